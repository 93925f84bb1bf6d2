// Questions and messages as message boxes. Every box is window-modal and
// opened without a nested event loop: the answer reaches the core from the
// box's finished signal, after the box has closed, on the event thread.
#pragma once

#include "base/prompter.h"

#include <QPointer>

class QString;
class QWidget;

namespace tarvos {

// A file dialog's "every file" filter: the caption with its bracketed
// patterns replaced by "*", which also shows files without an extension
// ("Other type (*.* )" becomes "Other type (*)").
QString AnyFileFilter(const QString& caption);

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent) : parent_(parent) {}

    void confirm(const std::string& text, std::function<void(bool yes)> answer) override;
    void message(BoxIcon icon, const std::string& text, std::function<void()> done = {}) override;
    void inputText(const std::string& caption, const std::string& prompt, bool secret,
                   std::function<void(std::optional<std::string>)> answer) override;
    void chooseSaveFile(const SaveFileRequest& request,
                        std::function<void(std::optional<std::string>)> answer) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace tarvos
