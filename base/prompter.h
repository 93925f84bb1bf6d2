// Questions and messages for the user. The GUI answers with message boxes;
// tests answer from a script. Every request is asynchronous: the answer comes
// back through the callback, later, on the event thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvos {

enum class BoxIcon { Error, Warning, Information, Question };

// A save dialog: where it opens and what it proposes.
struct SaveFileRequest {
    std::string name;              // the dialog's name
    std::string filter;            // "caption|pattern|caption|pattern..."
    std::string defaultExtension;  // added to a file name typed without one, without "."
    std::string folder;            // the folder it opens in
    std::string fileName;          // the proposed file name
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // A Yes/No question.
    virtual void confirm(const std::string& text, std::function<void(bool yes)> answer) = 0;
    // A message with an OK button; done runs when it is dismissed.
    virtual void message(BoxIcon icon, const std::string& text, std::function<void()> done = {}) = 0;
    // A line of text; an empty optional when cancelled. A secret input is not
    // echoed.
    virtual void inputText(const std::string& caption, const std::string& prompt, bool secret,
                           std::function<void(std::optional<std::string>)> answer) = 0;
    // A file to save to, as a full path; an empty optional when cancelled.
    // The caller asks its own question before it overwrites a file.
    virtual void chooseSaveFile(const SaveFileRequest& /*request*/,
                                std::function<void(std::optional<std::string>)> answer)
    {
        answer(std::nullopt);
    }
};

// The program's four standard boxes.
inline void ConfirmBox(Prompter& p, const std::string& text, std::function<void(bool)> answer)
{
    p.confirm(text, std::move(answer));
}
inline void ErrorBox(Prompter& p, const std::string& text) { p.message(BoxIcon::Error, text); }
inline void WarningBox(Prompter& p, const std::string& text) { p.message(BoxIcon::Warning, text); }
inline void InfoBox(Prompter& p, const std::string& text) { p.message(BoxIcon::Question, text); }

} // namespace tarvos
