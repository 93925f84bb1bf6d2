/*
 * Turns INI text into a vector of Line records and back, so a save rewrites only the lines it
 * changes. parse splits the text at LF, records each line's own ending, and has classify tag the
 * line as a section header, a key line or other text. Lookups find the first header whose name
 * matches without regard to ASCII case; a section runs from its header up to the next header.
 * setValue checks that the names and value fit the format, then edits a key line in place or
 * inserts lines through insertLine. IsText is a separate UTF-8 check made before anything is
 * parsed.
 */
#include "base/ini_file.h"

namespace tarvos {

namespace {

// The UTF-8 byte-order mark, which classify skips on the first line only.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only A–Z fold, so names that differ in the case of non-ASCII letters count as different names.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The length 3 puts the NUL in the set; a plain literal would end the set before it.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

} // namespace

void IniFile::classify(Line& line, bool first)
{
    // Resetting the fields here means a line's kind, name and valueStart come from its text alone.
    line.kind = Kind::Other;
    line.name.clear();
    line.valueStart = 0;

    std::string_view t = line.text;
    std::size_t i = 0;
    if (first && t.starts_with(ByteOrderMark))
        i = ByteOrderMark.size();
    while (i < t.size() && IsBlank(t[i]))
        ++i;
    // Blank lines, and lines whose first non-blank is ';' or '#', stay Other and are never matched
    // as keys.
    if (i == t.size() || t[i] == ';' || t[i] == '#')
        return;
    // A header needs its ']'; anything after it is ignored, and "[ GPS ]" is named "GPS".
    if (t[i] == '[') {
        const auto close = t.find(']', i + 1);
        if (close == std::string_view::npos)
            return;
        line.kind = Kind::Section;
        line.name = TrimBlanks(t.substr(i + 1, close - i - 1));
        return;
    }
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c"; value() trims the
    // value later.
    const auto eq = t.find('=', i);
    if (eq == std::string_view::npos)
        return;
    const auto key = TrimBlanks(t.substr(i, eq - i));
    // A line such as "=x" has no name and stays Other.
    if (key.empty())
        return;
    line.kind = Kind::Key;
    line.name = key;
    line.valueStart = eq + 1;
}

IniFile IniFile::parse(std::string_view text)
{
    IniFile ini;
    // Added lines copy the first line end seen; text without any LF keeps the default "\n".
    bool newlineSeen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        const auto lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            std::size_t end = lf;
            // The end > pos test keeps the CR check inside this line, so an empty line never takes
            // a CR from the line before it.
            if (end > pos && text[end - 1] == '\r') {
                --end;
                line.end = "\r\n";
            } else {
                line.end = "\n";
            }
            line.text = text.substr(pos, end - pos);
            pos = lf + 1;
            if (!newlineSeen) {
                ini.newline_ = line.end;
                newlineSeen = true;
            }
        }
        // This can only happen on the final line, which has no LF.
        if (line.end.empty() && !line.text.empty() && line.text.back() == '\r') {
            // A CR that ends the text ends its last line, as it would once
            // a line is added after it.
            line.text.pop_back();
            line.end = "\r";
        }
        // True only for the first line, the one place a byte-order mark is honoured.
        classify(line, ini.lines_.empty());
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

std::string IniFile::serialize() const
{
    // The total size is summed first so the output buffer is allocated once.
    std::size_t size = 0;
    for (const auto& line : lines_)
        size += line.text.size() + line.end.size();
    std::string out;
    out.reserve(size);
    for (const auto& line : lines_) {
        out += line.text;
        out += line.end;
    }
    return out;
}

std::size_t IniFile::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, section))
            return i;
    return std::string::npos;
}

std::size_t IniFile::sectionEnd(std::size_t header) const
{
    std::size_t i = header + 1;
    // Lines before the first header belong to no section, so value() and keys() never see keys
    // placed there.
    while (i < lines_.size() && lines_[i].kind != Kind::Section)
        ++i;
    return i;
}

bool IniFile::hasSection(std::string_view section) const { return findSection(section) != std::string::npos; }

std::vector<std::pair<std::string, std::string>> IniFile::keys() const
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::string* section = nullptr;
    for (const auto& line : lines_) {
        // The pointer aims into lines_, which nothing changes during this loop.
        if (line.kind == Kind::Section)
            section = &line.name;
        else if (line.kind == Kind::Key && section)
            out.emplace_back(*section, line.name);
    }
    return out;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const auto header = findSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    const auto end = sectionEnd(header);
    // Only the first section of that name is searched; keys under a later header with the same
    // name are never read.
    for (std::size_t i = header + 1; i < end; ++i) {
        const auto& line = lines_[i];
        if (line.kind == Kind::Key && SameName(line.name, key))
            return std::string(TrimBlanks(std::string_view(line.text).substr(line.valueStart)));
    }
    return std::nullopt;
}

void IniFile::insertLine(std::size_t at, std::string text)
{
    // The old last line had no ending, so it gets one; "a=1" with no LF plus an added "b=2" gives
    // "a=1\nb=2\n".
    if (at > 0 && lines_[at - 1].end.empty())
        lines_[at - 1].end = newline_;
    else if (at > 0 && lines_[at - 1].end == "\r")
        lines_[at - 1].end = "\r\n";   // the CR stays a line end once a line follows
    Line line;
    line.text = std::move(text);
    line.end = newline_;
    classify(line, at == 0);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

bool IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    // Names are stored trimmed, so a name with blanks around it could never be found again and is
    // refused.
    if (section.empty() || HasLineBreakOrNul(section) || section.find(']') != std::string_view::npos ||
        TrimBlanks(section) != section)
        return false;
    // A key beginning with ';', '#' or '[' would parse back as a comment or a header.
    if (key.empty() || HasLineBreakOrNul(key) || key.find('=') != std::string_view::npos ||
        TrimBlanks(key) != key || key.front() == ';' || key.front() == '#' || key.front() == '[')
        return false;
    if (HasLineBreakOrNul(value))
        return false;

    const auto header = findSection(section);
    if (header == std::string::npos) {
        // The new section goes at the end; text "x" becomes "x\n[S]\nk=v\n".
        insertLine(lines_.size(), "[" + std::string(section) + "]");
        insertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return true;
    }
    const auto end = sectionEnd(header);
    // Starting at the header puts the first key of a section directly under its header.
    std::size_t lastKey = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        auto& line = lines_[i];
        if (line.kind != Kind::Key)
            continue;
        if (SameName(line.name, key)) {
            // The whole line is rebuilt, so blanks around '=' and anything after the old value are
            // dropped; only the key keeps its spelling.
            line.text = line.name + "=" + std::string(value);
            line.valueStart = line.name.size() + 1;
            return true;
        }
        lastKey = i;
    }
    // Inserting after the last key leaves trailing comments and blank lines at the end of the
    // section.
    insertLine(lastKey + 1, std::string(key) + "=" + std::string(value));
    return true;
}

bool IniFile::IsText(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0)
            return false;
        // ASCII bytes other than NUL are accepted one at a time.
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte, which
        // rules out overlong forms, surrogates and values above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        // Lead bytes 80–C1 and F5–FF end up in the final else and are refused: stray continuation
        // bytes, overlong two-byte forms, and values past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused.
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            // Only the second byte's range depends on the lead byte, so E0 80 80 (overlong) and ED
            // A0 80 (a surrogate) fail here.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace tarvos
