// The command box: the line being typed, the lines sent before (newest
// first), and the access word that unlocks the command panel.
#pragma once

#include "core/main_view.h"

#include <string>
#include <vector>

namespace tarvos {

namespace testing {
class CoreAccess;
}

class CommandBox {
public:
    explicit CommandBox(MainView& view) : view_(view) {}

    // The user's edit; the window already shows it.
    void setText(std::string text) { text_ = std::move(text); }
    const std::string& text() const { return text_; }
    // The box's text replaced, and shown.
    void show(std::string text);
    void setHistory(std::vector<std::string> history);
    const std::vector<std::string>& history() const { return history_; }
    // A line that went out joins the history unless it is there already,
    // told apart without regard to case; the box is shown again.
    void remember(const std::string& line);

    void setAccessWord(std::string word) { accessWord_ = std::move(word); }
    // The key given unlocks the command panel when it is the access word
    // (never while no word is set). Says whether it did.
    bool unlock(const std::string& key);
    bool unlocked() const { return unlocked_; }

private:
    friend class testing::CoreAccess;

    MainView& view_;
    std::string text_;
    std::vector<std::string> history_;
    std::string accessWord_;
    bool unlocked_ = false;
};

} // namespace tarvos
