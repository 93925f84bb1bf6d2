// The sentence splitter: cuts every complete text from "$" to CR LF out of the
// receive text and keeps the unfinished tail for the next drain.
#pragma once

#include <string>
#include <string_view>

namespace tarvos {

// Sentences the splitter drops before anyone sees them: the receivers' text
// messages, the MTK "unknown command" acknowledgement and uNav error replies.
bool IsSkippedSentence(std::string_view sentence);

// Cuts receiveText into sentences and calls onSentence(sentence) for each one
// that is not skipped (onSkipped(sentence) for the others); the sentence runs from its "$" up to, not including,
// the CR of its CR LF (it may contain further "$" characters). Characters
// between a CR LF and the next "$" are dropped. Afterwards receiveText holds
// the unfinished tail: from the last "$" that has no CR LF yet, or nothing.
// onSentence must not touch receiveText.
template <typename OnSentence>
void SplitSentences(std::string& receiveText, OnSentence&& onSentence);

template <typename OnSkipped, typename OnSentence>
void SplitSentences(std::string& receiveText, OnSkipped&& onSkipped, OnSentence&& onSentence)
{
    const std::string_view text(receiveText);
    std::size_t start = text.find('$');
    std::size_t end = text.find("\r\n", start == std::string_view::npos ? 0 : start);
    while (end != std::string_view::npos) {
        if (start != std::string_view::npos && start < end) {
            const std::string_view sentence = text.substr(start, end - start);
            if (!IsSkippedSentence(sentence))
                onSentence(sentence);
            else
                onSkipped(sentence);
        }
        start = text.find('$', end + 2);
        if (start == std::string_view::npos)
            break;
        end = text.find("\r\n", start);
    }
    if (start == std::string_view::npos)
        receiveText.clear();
    else if (start > 0)
        receiveText.erase(0, start);
}

template <typename OnSentence>
void SplitSentences(std::string& receiveText, OnSentence&& onSentence)
{
    SplitSentences(receiveText, [](std::string_view) {}, onSentence);
}

} // namespace tarvos
