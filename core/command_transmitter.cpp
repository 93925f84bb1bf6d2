// What the user sends by hand, through the link: the
// free-form command line with its history and special words, and the plain
// command routine of the TMC modules.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

#include <deque>
#include <cctype>
#include <cstdio>

namespace tarvos {

namespace {
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}
} // namespace

void TarvosCore::SendCommandLine()
{
    const std::string full(Trim(commandBox_.text()));
    std::string cmd = full;
    if (const auto paren = full.find('('); paren != std::string::npos)
        cmd = std::string(TrimRight(std::string_view(full).substr(0, paren)));
    if (cmd.empty())
        return;
    // A sentence starts with "$" (or "!"): one typed without it would go out
    // with a checksum over the wrong characters and be ignored by the
    // receiver, so the "$" is added. Tuner modules also take plain text.
    const bool tuner = Traits(session_.family()).tunerModule;
    if (cmd.front() != '$' && cmd.front() != '!' && !tuner)
        cmd.insert(cmd.begin(), '$');

    // A "*" in the first five characters is part of the command, not the
    // start of a checksum.
    if (cmd.size() < 6 || cmd.find('*', 5) == std::string::npos) {
        cmd += AddChecksum(cmd);
    } else {
        bool good = cmd.size() >= 4;
        if (good) {
            unsigned x = 0;
            for (std::size_t i = 1; i + 3 < cmd.size(); ++i)
                x ^= static_cast<unsigned char>(cmd[i]);
            good = HexDigits(x, 2) == std::string_view(cmd).substr(cmd.size() - 2);
        }
        if (!good) {
            ErrorBox(prompter_, "\"" + cmd + "\" Checksum error !");
            view_.focusCommandBox();
            return;
        }
    }
    if (tuner) {
        if (const auto star = cmd.find('*'); star != std::string::npos)
            cmd.resize(star);
    }
    if (link_.send(cmd + "\r\n")) {
        AddListingLine("  <" + cmd + ">");
        Log.AddSentLine(cmd);
    }
    commandBox_.remember(full);
}

void TarvosCore::cbCOMMANDEnter()
{
    const std::string word = Upper(commandBox_.text());
    if (word == "QC") {
        // The QC panel belongs to identification; the window toggles it.
        const bool show = !view_.qcPanelVisible();
        view_.setQcPanelVisible(show);
        if (show && session_.recognised())
            view_.showQcVersion(session_.identification().FirmwareVersionText);
        return;
    }
    if (word == "VER") {
        commandBox_.show(window_.caption());
        return;
    }
    if (word == "FORM") {
        char text[64];
        std::snprintf(text, sizeof text, "Width:%d, Height:%d", view_.windowWidth(), view_.windowHeight());
        commandBox_.show(text);
        return;
    }
    SendCommandLine();
}

void TarvosCore::SendTmcCommand(std::string_view text)
{
    std::string_view t = Trim(text);
    if (const auto paren = t.find('('); paren != std::string_view::npos)
        t = Trim(t.substr(0, paren));
    if (t.empty())
        return;
    link_.send(std::string(t) + "\r\n");
}

void TarvosCore::ImgLogoMouseDown(bool ctrlHeld)
{
    if (!ctrlHeld) {
        view_.openUrl(makerWebSite_);
        return;
    }
    if (window_.controls().commandPanelVisible)
        return;
    prompter_.inputText("Input", "Key :", true, [this, alive = alive_](std::optional<std::string> key) {
        if (*alive && key && commandBox_.unlock(*key))
            window_.unlockCommandPanel();
    });
}

void TarvosCore::popClearClick()
{
    if (!tm1s_.running()) {
        // Not connected: the satellite displays go too.
        router_.forgetRecords();
        router_.ClearSatelliteView();
    }
    listing_.clear();
    // The FM monitor's spectrum goes with the listing.
    instruments_.clearFmSpectrum();
}

bool TarvosCore::LoadListing(LoadedLog log, const std::string& path)
{
    if (link_.connected())
        return false;
    listing_.replace(std::move(log), path);
    return true;
}

} // namespace tarvos
