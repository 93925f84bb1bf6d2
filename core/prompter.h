// Questions and messages for the user. The GUI answers with message boxes;
// tests answer from a script. Every request is asynchronous: the answer comes
// back through the callback, later, on the event thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvos {

enum class BoxIcon { Error, Warning, Information, Question };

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
