// An INI text held line by line, so that writing it back keeps everything the
// program does not own: other sections and keys, comments, blank lines, the
// line endings and the spelling of names.
//
// Values are read verbatim apart from the blanks around them: commas, quotes,
// semicolons and backslashes stay as they are, so a remembered command such as
// $PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28 survives a round trip.
// Section and key names compare case-insensitively (ASCII letters). When a
// section or key occurs twice, the first one counts.
//
// Reading and writing files is the platform's job; this class only turns text
// into lines and back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvos {

class IniFile {
public:
    IniFile() = default;

    // Accepts any bytes: LF or CR LF line ends (mixed too; a lone CR ends
    // only the last line, at the end of the text), NUL bytes, very
    // long lines, a UTF-8 byte-order mark. Lines that are neither a section
    // header nor a key line are kept and ignored.
    static IniFile parse(std::string_view text);
    // True for text a settings file of ours can hold: no NUL byte and valid
    // UTF-8 (a byte-order mark included). Anything else is not read and never
    // written over.
    static bool IsText(std::string_view bytes);
    // The text with every untouched line exactly as parsed.
    std::string serialize() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;
    // Every key line under a section header, in file order, as (section, key)
    // names trimmed of blanks; duplicates included.
    std::vector<std::pair<std::string, std::string>> keys() const;

    // Replaces the value of an existing key in place (the line becomes
    // key=value, the key keeping its spelling), or adds the key after the last
    // entry of its section, or adds the section with the key at the end.
    // Returns false, changing nothing, for a name or value the format cannot
    // hold: a line break or NUL anywhere, "]" in a section name, "=" in a key,
    // an empty key, or a key that would read as a comment or section.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);

    bool empty() const { return lines_.empty(); }

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text; // without its line end
        std::string end;  // "\n", "\r\n"; for the last line also "\r" or ""
        Kind kind = Kind::Other;
        std::string name; // section name or key, trimmed
        std::size_t valueStart = 0;
    };

    static void classify(Line& line, bool first);
    // Index of the first header of the section, or npos.
    std::size_t findSection(std::string_view section) const;
    // Line index just past the section starting at header index.
    std::size_t sectionEnd(std::size_t header) const;
    void insertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
    std::string newline_ = "\n"; // line end for added lines: the first one seen
};

} // namespace tarvos
