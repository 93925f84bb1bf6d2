// The window's track and network-source features, kept beside the main
// window rather than inside it:
//   - the session's track, read from every byte the program takes from the
//     receiver, and "Export track…" / "Export log track…" in the listing's menu
//     (GPX or KML by the file's suffix);
//   - the live KML file ("Live KML file" in the same menu), rewritten once a
//     second for a map program's network link while it is on;
//   - "Add network source…" on the port selector's menu: a tcp:// or udp://
//     source joins the port list and the settings file.
#pragma once

#include "base/settings.h"
#include "track/track.h"
#include "track/track_settings.h"

#include <QObject>
#include <QTimer>

#include <string>
#include <string_view>

namespace tarvos {

class QtPortList;
class TFrmTarvos;

class TrackSession : public QObject {
public:
    TrackSession(TFrmTarvos& window, QtPortList& portList, SettingsPlace place, const std::string& programFolder,
                 const std::string& dataFolder);

    // Every byte read from the receiver.
    void feed(std::string_view bytes) { reader_.Feed(bytes); }

    // Writes the track so far to `path`: GPX for a ".gpx" name, else KML.
    bool exportSession(const std::string& path, std::string& errorText);
    // Writes the live file when the track has changed since the last write.
    void liveTick();

    const TrackSettings& settings() const { return settings_; }
    // Adds a network source (remembered in the settings file) and selects
    // it. On a name that is no network source returns false with the reason.
    bool addNetworkSource(const std::string& name, std::string& errorText);
    void setLive(bool on);

private:
    void saveSettings();
    void exportClicked();
    void exportLogClicked();
    void addSourceClicked();

    TFrmTarvos& window_;
    QtPortList& portList_;
    SettingsPlace place_;
    TrackSettings settings_;
    TTrackReader reader_;
    QTimer liveTimer_;
    std::size_t liveWritten_ = static_cast<std::size_t>(-1);
    bool liveErrorShown_ = false;
};

} // namespace tarvos
