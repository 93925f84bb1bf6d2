// JSON text for the command-line tools: numbers as the shortest text that
// reads back the same, strings as ASCII (every byte taken as a Latin-1
// character), buffered and written to a stdio stream.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarvos {

// Buffered JSON text on a stdio stream, or kept as text when there is no
// stream (file null).
class TJsonOut {
public:
    explicit TJsonOut(std::FILE* file = nullptr) : file_(file)
    {
        if (file_)
            buffer_.reserve(FlushAt + 4096);
    }
    ~TJsonOut() { Flush(); }
    TJsonOut(const TJsonOut&) = delete;
    TJsonOut& operator=(const TJsonOut&) = delete;

    void Raw(std::string_view text) { buffer_.append(text); }

    void Int(long long value)
    {
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, value);
        buffer_.append(text, result.ptr);
    }

    // The shortest text that reads back as the same double.
    void Double(double value)
    {
        if (!std::isfinite(value)) {
            buffer_.append("null");
            return;
        }
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        buffer_.append(text, result.ptr);
    }

    void Bool(bool value) { buffer_.append(value ? "true" : "false"); }
    void Null() { buffer_.append("null"); }

    // A JSON string of the bytes of text, each byte taken as a Latin-1
    // character, so that the output is ASCII whatever the input.
    void String(std::string_view text)
    {
        static constexpr char Hex[] = "0123456789abcdef";
        buffer_.push_back('"');
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\')
                continue;
            buffer_.append(text.data() + run, i - run);
            run = i + 1;
            if (c == '"' || c == '\\') {
                const char escaped[2] = {'\\', static_cast<char>(c)};
                buffer_.append(escaped, 2);
            } else {
                const char escaped[6] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 0x0F]};
                buffer_.append(escaped, 6);
            }
        }
        buffer_.append(text.data() + run, text.size() - run);
        buffer_.push_back('"');
    }

    // A record character: a one-character string, "" when unset.
    void Char(char c) { String(c == '\0' ? std::string_view() : std::string_view(&c, 1)); }

    void EndLine()
    {
        buffer_.push_back('\n');
        if (buffer_.size() >= FlushAt)
            Flush();
    }

    // The text so far (without a stream: everything written).
    const std::string& Text() const { return buffer_; }

    void Flush()
    {
        if (!file_)
            return;
        if (!buffer_.empty())
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        buffer_.clear();
        std::fflush(file_);
    }

private:
    static constexpr std::size_t FlushAt = 1 << 20;
    std::FILE* file_;
    std::string buffer_;
};

// Writes the braces and the commas of one JSON object.
class TObject {
public:
    explicit TObject(TJsonOut& out) : out_(out) { out_.Raw("{"); }
    ~TObject() { out_.Raw("}"); }
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    TJsonOut& Key(std::string_view name)
    {
        out_.Raw(first_ ? "\"" : ",\"");
        first_ = false;
        out_.Raw(name);
        out_.Raw("\":");
        return out_;
    }

private:
    TJsonOut& out_;
    bool first_ = true;
};

} // namespace tarvos
