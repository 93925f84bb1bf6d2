// A prompter for tests: records every box shown and answers questions from a
// script (default: Yes / OK / cancelled input).
#pragma once

#include "base/prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace tarvos::testing {

class FakePrompter : public Prompter {
public:
    struct Shown {
        BoxIcon icon;
        std::string text;
    };
    std::vector<Shown> shown;               // messages and questions, in order
    std::deque<bool> confirmAnswers;        // next answers to confirm(); empty means Yes
    std::deque<std::optional<std::string>> inputAnswers;
    // Save dialogs: what was asked, and the next answers (empty: cancelled).
    std::vector<SaveFileRequest> saveRequests;
    std::deque<std::optional<std::string>> saveAnswers;
    // When false, confirm() keeps the callback in pendingConfirm for the test to answer.
    bool answerAtOnce = true;
    std::function<void(bool)> pendingConfirm;

    void confirm(const std::string& text, std::function<void(bool)> answer) override
    {
        shown.push_back({BoxIcon::Question, text});
        if (!answerAtOnce) {
            pendingConfirm = std::move(answer);
            return;
        }
        bool yes = true;
        if (!confirmAnswers.empty()) {
            yes = confirmAnswers.front();
            confirmAnswers.pop_front();
        }
        answer(yes);
    }
    void message(BoxIcon icon, const std::string& text, std::function<void()> done) override
    {
        shown.push_back({icon, text});
        if (done)
            done();
    }
    void inputText(const std::string& caption, const std::string& prompt, bool,
                   std::function<void(std::optional<std::string>)> answer) override
    {
        shown.push_back({BoxIcon::Question, caption + "|" + prompt});
        std::optional<std::string> a;
        if (!inputAnswers.empty()) {
            a = inputAnswers.front();
            inputAnswers.pop_front();
        }
        answer(a);
    }

    void chooseSaveFile(const SaveFileRequest& request, std::function<void(std::optional<std::string>)> answer) override
    {
        saveRequests.push_back(request);
        std::optional<std::string> a;
        if (!saveAnswers.empty()) {
            a = saveAnswers.front();
            saveAnswers.pop_front();
        }
        answer(a);
    }

    bool showedText(const std::string& text) const
    {
        for (const auto& s : shown)
            if (s.text == text)
                return true;
        return false;
    }
};

} // namespace tarvos::testing
