// The settings file's text on arbitrary bytes. Properties:
//   - parsing and writing back gives the text byte for byte;
//   - a second parse of the written text equals the first;
//   - setting one value, as a save does, reads back as set after a re-parse
//     and leaves every other value as it read before;
//   - the program's own settings read the same after their own save;
//   - the text cut in two, a preset and a user's file, layers as the program
//     reads them: each section's values come from the user's file when it has
//     the section, else from the preset, and never from the other.
#include "check.h"

#include "base/ini_file.h"
#include "core/program_places.h"
#include "base/settings.h"
#include "base/vocabulary.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace tarvos;

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

void CheckSameValues(const IniFile& a, const IniFile& b, std::string_view skipSection, std::string_view skipKey)
{
    for (const auto& [section, key] : a.keys()) {
        if (SameName(section, skipSection) && SameName(key, skipKey))
            continue;
        FUZZ_CHECK(a.value(section, key) == b.value(section, key));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string key = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    // Whether the file is text of ours: never with a NUL byte.
    if (IniFile::IsText(text))
        FUZZ_CHECK(text.find('\0') == std::string::npos);
    const IniFile ini = IniFile::parse(text);
    FUZZ_CHECK(ini.serialize() == text);
    const IniFile again = IniFile::parse(ini.serialize());
    FUZZ_CHECK(again.keys() == ini.keys());
    CheckSameValues(ini, again, {}, {});

    IniFile edited = ini;
    if (edited.setValue(section, key, value)) {
        const IniFile saved = IniFile::parse(edited.serialize());
        FUZZ_CHECK(saved.value(section, key) == TrimBlanks(value));
        FUZZ_CHECK(saved.keys() == edited.keys());
        CheckSameValues(ini, saved, section, key);
    } else {
        FUZZ_CHECK(edited.serialize() == text);
    }

    const std::vector<std::string> ports = {"ttyS0", "ttyUSB0", "/dev/pts/3"};
    const LoadedSettings first = LoadSettings(ini, ports);
    FUZZ_CHECK(first.portIndex && *first.portIndex >= 0 && *first.portIndex < static_cast<int>(ports.size()));
    FUZZ_CHECK(first.baudIndex >= 0 && first.baudIndex < static_cast<int>(BaudRates.size()));
    FUZZ_CHECK(first.unitIndex >= 0 && first.unitIndex < static_cast<int>(UnitText.size()));
    FUZZ_CHECK(first.commands.size() <= static_cast<std::size_t>(MaxRememberedCommands));
    IniFile stored = ini;
    SaveSettings(stored, ports[static_cast<std::size_t>(*first.portIndex)],
                 BaudRates[static_cast<std::size_t>(first.baudIndex)], first.unitIndex, first.showDegMinSec);
    const IniFile reread = IniFile::parse(stored.serialize());
    const LoadedSettings second = LoadSettings(reread, ports);
    FUZZ_CHECK(second.portIndex == first.portIndex);
    FUZZ_CHECK(second.baudIndex == first.baudIndex);
    FUZZ_CHECK(second.unitIndex == first.unitIndex);
    FUZZ_CHECK(second.showDegMinSec == first.showDegMinSec);
    FUZZ_CHECK(second.commands == first.commands);
    FUZZ_CHECK(LoadAccessWord(reread) == LoadAccessWord(ini));

    // Files that are not text are never read; the cut is taken from the
    // section and key lengths so that it moves with the input.
    if (IniFile::IsText(text)) {
        const std::size_t cut = text.empty() ? 0 : (section.size() * 17 + key.size()) % (text.size() + 1);
        const IniFile preset = IniFile::parse(text.substr(0, cut));
        const IniFile user = IniFile::parse(text.substr(cut));
        const IniFile merged = LayerSettings({preset}, user);
        // A value the format cannot hold again (a line break inside it) is
        // left out rather than changed.
        const auto from = [&](const IniFile& owner, const std::string& s, const std::string& k) {
            const auto got = merged.value(s, k);
            FUZZ_CHECK(!got || got == owner.value(s, k));
        };
        for (const auto& [s, k] : user.keys())
            from(user, s, k);
        for (const auto& [s, k] : preset.keys())
            from(user.hasSection(s) ? user : preset, s, k);
        for (const auto& [s, k] : merged.keys())
            FUZZ_CHECK(user.value(s, k) || preset.value(s, k));
        CheckSameValues(merged, IniFile::parse(merged.serialize()), {}, {});
    }
    return 0;
}
