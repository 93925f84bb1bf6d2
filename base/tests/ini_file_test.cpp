/*
 * Tests IniFile, the text container behind the settings file. Parsing keeps the whole raw text, so
 * serialize gives it back byte for byte. value finds a key by section and key name, ignoring case,
 * and the first duplicate wins. setValue changes one line in place or adds a line, and refuses
 * anything a single line cannot hold. IsText sorts bytes that are UTF-8 text without NUL from
 * anything else.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using tarvos::IniFile;
using namespace std::string_literals;

namespace {

// Texts that must come back byte for byte.
TEST(IniFile, SerializeGivesBackTheParsedTextUnchanged)
{
    // The cases mix LF, CR LF and lone CR, leave out the final line end, put a byte-order mark
    // first and include malformed lines. The s suffix makes std::string literals that keep their
    // embedded NULs, which a plain char literal would cut at the first one.
    const std::string cases[] = {
        "",
        "[A]\nk=v\n",
        "[A]\r\nk=v\r\n; comment\r\n\r\n[B]\r\nx = 1 ,2\r\n",
        "[A]\nk=v\r\nmixed=1\nno newline at end",
        "\xEF\xBB\xBF[GPSCOM]\nCOMPort=ttyS0\n",
        "junk line\n=no key\n[unterminated\n  [Spaced] ; note\n",
        "[Bin]\nk=\x01\x02\xff\x80"s + "\0\0"s + "\n\0\n"s,
        "\r\n\r\n\n",
        "lone\rcarriage\rreturns\n",
    };
    // No edit is made, so parse followed by serialize must return exactly the input; the text is
    // printed on failure.
    for (const auto& text : cases)
        EXPECT_EQ(IniFile::parse(text).serialize(), text) << text;
}

TEST(IniFile, EveryByteValueSurvivesARoundTrip)
{
    // 768 bytes, 0 through 255 three times over. They include NUL, CR, LF and bytes that are not
    // valid UTF-8, and parse must alter none of them.
    std::string text;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            text += static_cast<char>(b);
    EXPECT_EQ(IniFile::parse(text).serialize(), text);
}

// One lookup: the text is parsed and value(section, key) is compared with expected, where nullopt
// means the key must not be found.
struct LookupCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(IniFile, ValueLookup)
{
    // Values keep quotes, semicolons, backslashes and further equals signs as written; only blanks
    // around the key and the value are trimmed, and line-end bytes never join the value. With a
    // repeated key or section the first one counts, so j, which sits only in the second [S], is
    // not found. Lines before any header or under an unterminated header belong to no section.
    const LookupCase cases[] = {
        {"command with commas", "[GPSCommand]\nCommand0=$PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28\n",
         "GPSCommand", "Command0", "$PMTK314,0,1,0,1,1,5,0,0,0,0,0,0,0,0,0,0,0,0,0*28"},
        {"quotes and semicolon kept", "[S]\nk=\"quoted\" ; not a comment\n", "S", "k",
         "\"quoted\" ; not a comment"},
        {"backslashes kept", "[S]\nk=C:\\dir\\n\\t\n", "S", "k", "C:\\dir\\n\\t"},
        {"equals sign in value", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"blanks around trimmed", "[S]\n\t key \t=  v a l \t\n", "S", "key", "v a l"},
        {"empty value", "[S]\nk=\n", "S", "k", ""},
        {"names ignore case", "[gpscom]\ncomport=ttyUSB0\n", "GPSCOM", "COMPort", "ttyUSB0"},
        {"CR LF not part of value", "[S]\r\nk=v\r\n", "S", "k", "v"},
        {"last line without newline", "[S]\nk=v", "S", "k", "v"},
        {"lone CR ending the text is a line end", "[S]\nk=v\r", "S", "k", "v"},
        {"byte-order mark before first header", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"header with trailing comment", "[ S ] ; note\nk=v\n", "S", "k", "v"},
        {"first duplicate key wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        {"first duplicate section wins", "[S]\nk=1\n[S]\nk=2\nj=3\n", "S", "j", std::nullopt},
        {"key of another section", "[A]\nk=1\n[B]\n", "B", "k", std::nullopt},
        {"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
        {"comment is not a key", "[S]\n;k=1\n# k=2\n", "S", "k", std::nullopt},
        {"missing section", "[S]\nk=1\n", "T", "k", std::nullopt},
        {"unterminated header is no section", "[S\nk=1\n", "S", "k", std::nullopt},
        {"NUL bytes inside value", "[S]\nk=a\0b\n"s, "S", "k", "a\0b"s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniFile::parse(c.text).value(c.section, c.key), c.expected) << c.name;
}

struct SetCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST(IniFile, SetValueEditsInPlaceOrAppends)
{
    // A replaced line is rewritten as key=value in the key's existing spelling, so "  comport =
    // old " becomes "comport=new". A new key goes right after the section's last key, ahead of any
    // comment or blank lines after it. A new section goes at the end, once the last line has been
    // given a line end. A CR LF file gets CR LF lines.
    const SetCase cases[] = {
        {"replaces in place, key keeps its spelling", "[a]\r\n  comport = old \r\nz=2\r\n", "A", "COMPORT", "new",
         "[a]\r\ncomport=new\r\nz=2\r\n"},
        {"appends after the last key of the section", "[A]\nx=1\n; about B\n\n[B]\ny=2\n", "A", "n", "3",
         "[A]\nx=1\nn=3\n; about B\n\n[B]\ny=2\n"},
        {"key into a section with no keys", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
        {"new section at the end", "[A]\nx=1\n", "B", "k", "v,1;2", "[A]\nx=1\n[B]\nk=v,1;2\n"},
        {"last line gets a line end first", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"a lone CR ending the last line gets its LF", "[A]\nx=1\r", "B", "k", "v",
         "[A]\nx=1\r\n[B]\nk=v\n"},
        {"empty text", "", "GPSCOM", "COMPort", "ttyS0", "[GPSCOM]\nCOMPort=ttyS0\n"},
        {"CR LF file gets CR LF lines", "[A]\r\nx=1\r\n", "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"only the first duplicate changes", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
    };
    // Each edit must be accepted, must produce exactly the expected text and must read back as the
    // new value.
    for (const auto& c : cases) {
        auto ini = IniFile::parse(c.before);
        EXPECT_TRUE(ini.setValue(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ini.serialize(), c.after) << c.name;
        EXPECT_EQ(ini.value(c.section, c.key), std::string(c.value)) << c.name;
    }
}

// Only input with no NUL whose byte sequences are all well-formed UTF-8 passes; tab and other
// control bytes are allowed.
TEST(IniFile, IsTextTakesValidUtf8WithoutNulOnly)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"[GPSCOM]\r\nCOMPort=ttyUSB0\n", true},
        {"\xEF\xBB\xBF[Unit]\nName=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x9B\xB0\n", true},
        {"tab\tand \x01 control", true},
        {"a\0b"s, false},                 // NUL
        {"\xFF\xFE[Unit]", false},        // bytes that never occur in UTF-8
        {"caf\xE9", false},                // Latin-1
        {"\xC3", false},                   // cut short at the end
        {"\xC3(", false},                  // bad continuation
        {"\xC0\xAF", false},              // overlong
        {"\xE0\x80\xAF", false},         // overlong, three bytes
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},    // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
    };
    // PrintToString prints the bytes escaped, which keeps a failure message readable when it holds
    // NUL or high bytes.
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(IniFile::IsText(bytes), text) << ::testing::PrintToString(bytes);
}

// The texts end in a lone CR, CR CR, CR CR LF, no line end, or LF.
TEST(IniFile, ValuesReadTheSameAfterASave)
{
    // A save rewrites the text with one key changed or added; every other
    // value must read as it did before.
    const std::string texts[] = {"[s]\nk=v\r",     "[s]\r\nk=v\r", "[s]\nk=v\r\r", "[s]\nk=v\r\r\n",
                                 "[s]\nk=v",       "[s]\nk=v\n"};
    for (const auto& text : texts) {
        const auto before = IniFile::parse(text).value("s", "k");
        // Adding a key to the same section s and to a new section t, then parsing the saved text
        // again, must not change how k reads.
        for (const char* section : {"s", "t"}) {
            auto ini = IniFile::parse(text);
            ASSERT_TRUE(ini.setValue(section, "other", "1"));
            const auto saved = IniFile::parse(ini.serialize());
            EXPECT_EQ(saved.value("s", "k"), before) << text << " + [" << section << "]";
            EXPECT_EQ(saved.value(section, "other"), "1") << text << " + [" << section << "]";
        }
    }
}

// Each bad case holds one of these: a CR, LF or NUL; an empty name; "]" in the section; "=" in the
// key; or a leading ";", "[" or blank.
TEST(IniFile, SetValueRefusesWhatTheFormatCannotHold)
{
    struct Bad {
        std::string section, key, value;
    };
    const Bad cases[] = {
        {"S", "k", "two\nlines"}, {"S", "k", "cr\r"},     {"S", "k", "nul\0"s},  {"S\n", "k", "v"},
        {"S]", "k", "v"},         {"", "k", "v"},         {"S", "", "v"},        {"S", "a=b", "v"},
        {"S", ";k", "v"},         {"S", "[k", "v"},       {"S", " k", "v"},      {" S", "k", "v"},
    };
    const std::string text = "[S]\nk=1\n";
    for (const auto& c : cases) {
        auto ini = IniFile::parse(text);
        EXPECT_FALSE(ini.setValue(c.section, c.key, c.value)) << c.section << "/" << c.key;
        // A refused edit must leave the text exactly as it was.
        EXPECT_EQ(ini.serialize(), text);
    }
}

// 50,000 keys and a 2,000,000-byte value: the last key, the long value's size and a section after
// the long line must all read correctly, and the text must round-trip.
TEST(IniFile, HugeTextAndLongLines)
{
    std::string text = "[Big]\n";
    for (int i = 0; i < 50000; ++i)
        text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    text += "long=" + std::string(2'000'000, 'x') + "\n";
    text += "[Unit]\nIndex=2\n";
    auto ini = IniFile::parse(text);
    EXPECT_EQ(ini.value("Big", "key49999"), "value 49999");
    EXPECT_EQ(ini.value("Big", "long")->size(), 2'000'000u);
    EXPECT_EQ(ini.value("Unit", "Index"), "2");
    EXPECT_EQ(ini.serialize(), text);
}

} // namespace
