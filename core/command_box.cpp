/*
 * Keeps the command box's text and history and sends both to the view after every change to either
 * and after each remembered line.
 */
#include "core/command_box.h"

#include <algorithm>
#include <strings.h>

namespace tarvos {

void CommandBox::show(std::string text)
{
    text_ = std::move(text);
    view_.showCommandBox(text_, history_);
}

void CommandBox::setHistory(std::vector<std::string> history)
{
    history_ = std::move(history);
    view_.showCommandBox(text_, history_);
}

void CommandBox::remember(const std::string& line)
{
    const bool known = std::any_of(history_.begin(), history_.end(), [&](const std::string& h) {
        // Matches case-insensitively and only at equal length; a new line goes first, while a
        // known one leaves the order as it is.
        return h.size() == line.size() && strncasecmp(h.data(), line.data(), line.size()) == 0;
    });
    if (!known)
        history_.insert(history_.begin(), line);
    view_.showCommandBox(text_, history_);
}

bool CommandBox::unlock(const std::string& key)
{
    // An empty access word never unlocks.
    if (accessWord_.empty() || key != accessWord_)
        return false;
    unlocked_ = true;
    return true;
}

} // namespace tarvos
