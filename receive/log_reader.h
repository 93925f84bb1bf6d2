// Reading a log or capture file as the receive path reads a stream: bytes in
// any pieces, lines cut into sentences by the program's splitter. A file that
// went through text tools may have lost the CR of each line end; a receiver
// always sends CR LF, so a bare LF is read as CR LF. An unfinished sentence
// longer than TailLimit (a file of binary data) is cut back to its first
// TailKeep characters, as the supervisor does with a stream that brings no
// sentence. tarvos-decode, tarvos-stats, the track reader and the replay
// share this one reader.
#pragma once

#include "receive/splitter.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvos {

class TLogLineReader {
public:
    static constexpr std::size_t TailLimit = 64 * 1024;
    static constexpr std::size_t TailKeep = 512;

    // A new stream: nothing of the last one carries over.
    void Reset()
    {
        text_.clear();
        lastByte_ = '\0';
    }

    // Calls onSentence(sentence) for each sentence the bytes complete, from
    // its "$" up to, not including, its CR LF (skipped sentences excluded, as
    // on the live path).
    template <typename OnSentence>
    void Feed(std::string_view bytes, OnSentence&& onSentence)
    {
        while (!bytes.empty()) {
            const std::size_t lf = bytes.find('\n');
            if (lf == std::string_view::npos) {
                text_.append(bytes);
                break;
            }
            const char before = lf > 0 ? bytes[lf - 1] : lastByte_;
            text_.append(bytes.data(), lf);
            if (before != '\r')
                text_.push_back('\r');
            text_.push_back('\n');
            bytes.remove_prefix(lf + 1);
            lastByte_ = '\n';
        }
        if (!text_.empty())
            lastByte_ = text_.back();
        SplitSentences(text_, onSentence);
        if (text_.size() > TailLimit)
            text_.resize(TailKeep);
    }

    // The unfinished tail kept for the next bytes.
    const std::string& Pending() const { return text_; }

private:
    std::string text_;
    char lastByte_ = '\0';
};

} // namespace tarvos
