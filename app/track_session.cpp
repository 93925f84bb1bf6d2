/*
 * Adds track export, a live KML file and network receivers to the main window. The constructor
 * reads the track settings once, puts the saved network sources into the port list, and hangs its
 * actions on the listing's context menu and the port selector. Session exports and the live file
 * use the points in reader_'s recorder. A log export feeds a separate reader. Any change to the
 * sources or the live switch is written back to the settings file at once.
 */
#include "app/track_session.h"

#include "app/tfrm_tarvos.h"
#include "core/tarvos_core.h"
#include "platform/qt_port_list.h"
#include "platform/settings_file.h"
#include "serial/network_port.h"
#include "views/nmea_listing.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace tarvos {

namespace {

// QFileInfo takes the text after the last dot and compares it ignoring case, so "trip.GPX" counts
// but "trip.gpx.kml" does not.
bool IsGpxName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).suffix().compare(QStringLiteral("gpx"), Qt::CaseInsensitive) == 0;
}

// Every name not ending in .gpx, including one with no suffix, gets KML.
std::string Document(const std::vector<TTrackPoint>& points, const std::string& path, const std::string& name)
{
    return IsGpxName(path) ? GpxDocument(points, name) : KmlDocument(points, name);
}

} // namespace

TrackSession::TrackSession(TFrmTarvos& window, QtPortList& portList, SettingsPlace place,
                           const std::string& programFolder, const std::string& dataFolder)
    : window_(window), portList_(portList), place_(std::move(place))
{
    // Later changes live only in settings_ until saveSettings writes them back.
    settings_ = LoadTrackSettings(ReadSettingsFile(place_.fileName).forLoading(),
                                  WritableFolder(programFolder, dataFolder));
    // Saved sources appear in the selector before the user adds any in this run.
    for (const std::string& source : settings_.networkSources)
        portList_.addExtraPort(source);

    // The actions go after a separator at the end of the listing's existing menu. The object names
    // let other code find them.
    QMenu* menu = window_.listing().contextMenu();
    menu->addSeparator();
    QAction* exportAction = menu->addAction(QStringLiteral("Export track…"));
    exportAction->setObjectName(QStringLiteral("popExportTrack"));
    connect(exportAction, &QAction::triggered, this, [this] { exportClicked(); });
    QAction* exportLog = menu->addAction(QStringLiteral("Export log track…"));
    exportLog->setObjectName(QStringLiteral("popExportLogTrack"));
    connect(exportLog, &QAction::triggered, this, [this] { exportLogClicked(); });
    QAction* live = menu->addAction(QStringLiteral("Live KML file"));
    live->setObjectName(QStringLiteral("popLiveKml"));
    live->setCheckable(true);
    live->setChecked(settings_.live);
    connect(live, &QAction::toggled, this, [this](bool on) { setLive(on); });

    // If no child combo box has this name, the selector simply gets no add-source action.
    if (auto* ports = window_.findChild<QComboBox*>(QStringLiteral("cbGPSCOM"))) {
        auto* add = new QAction(QStringLiteral("Add network source…"), ports);
        add->setObjectName(QStringLiteral("actAddNetworkSource"));
        ports->addAction(add);
        ports->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(add, &QAction::triggered, this, [this] { addSourceClicked(); });
    }

    // The live file is checked once a second.
    liveTimer_.setInterval(1000);
    connect(&liveTimer_, &QTimer::timeout, this, [this] { liveTick(); });
    if (settings_.live)
        liveTimer_.start();
}

bool TrackSession::exportSession(const std::string& path, std::string& errorText)
{
    // The epoch in progress is not finished: the last second may still get its GGA.
    return WriteFileAtomically(path, Document(reader_.Recorder().Points(), path, "Tarvos session"), errorText);
}

void TrackSession::liveTick()
{
    const auto& points = reader_.Recorder().Points();
    // liveWritten_ is the point count at the last good write. With 12 written and still 12 points,
    // nothing happens. At 13, the whole file is rewritten with all 13.
    if (!settings_.live || points.size() == liveWritten_)
        return;
    std::string error;
    if (WriteFileAtomically(settings_.liveFile, LiveKmlDocument(points), error)) {
        liveWritten_ = points.size();
        liveErrorShown_ = false;
    } else if (!liveErrorShown_) {
        // Said once in the listing, not in a box every second.
        window_.core().AddListingLine("Live KML file not written: " + error);
        liveErrorShown_ = true;
    }
}

void TrackSession::setLive(bool on)
{
    settings_.live = on;
    // Setting it to the largest size_t makes the next tick's count differ, so the file is
    // rewritten even if no point came in; with 0 points an empty track is written.
    liveWritten_ = static_cast<std::size_t>(-1);
    if (on) {
        liveTimer_.start();
        // Writes at once rather than a second later.
        liveTick();
    } else {
        liveTimer_.stop();
    }
    saveSettings();
}

bool TrackSession::addNetworkSource(const std::string& name, std::string& errorText)
{
    NetworkAddress address;
    // The address is parsed only to check it. On failure the parser's errorText goes back to the
    // caller and nothing is added.
    if (!ParseNetworkAddress(name, address, errorText))
        return false;
    portList_.addExtraPort(name);
    auto& sources = settings_.networkSources;
    // A name already saved is not added twice. A new one goes first, and once the list is over
    // MaxNetworkSources the last, oldest entry is dropped.
    if (std::find(sources.begin(), sources.end(), name) == sources.end()) {
        sources.insert(sources.begin(), name);
        if (sources.size() > static_cast<std::size_t>(MaxNetworkSources))
            sources.pop_back();
        saveSettings();
    }
    // The list is refreshed first so the new name is there to be selected.
    window_.core().portSelection().listOnDropDown();
    window_.core().portSelection().selectPortByName(name);
    return true;
}

void TrackSession::saveSettings()
{
    if (!place_.saveAllowed)
        return;
    // Rereading the file and writing only the track values into its contents keeps the other
    // values it holds. A file read as Unusable is left alone.
    SettingsFileRead read = ReadSettingsFile(place_.fileName);
    if (read.state == SettingsFileRead::State::Unusable)
        return;   // not ours to write over
    SaveTrackSettings(read.ini, settings_);
    WriteSettingsFile(place_.fileName, read.ini);
}

void TrackSession::exportClicked()
{
    const QString path = QFileDialog::getSaveFileName(&window_, QStringLiteral("Export track"),
                                                      QString::fromStdString(settings_.trackFile),
                                                      QStringLiteral("KML track (*.kml);;GPX track (*.gpx)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    std::string error;
    if (!exportSession(path.toStdString(), error))
        QMessageBox::warning(&window_, QStringLiteral("Export track"), QString::fromStdString(error));
    else if (reader_.Recorder().Points().empty())
        QMessageBox::information(&window_, QStringLiteral("Export track"),
                                 QStringLiteral("The session has no position with a valid fix yet: the track is empty."));
}

void TrackSession::exportLogClicked()
{
    const QString log = QFileDialog::getOpenFileName(&window_, QStringLiteral("Export log track"),
                                                     QFileInfo(QString::fromStdString(settings_.trackFile)).path());
    if (log.isEmpty())
        return;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::warning(&window_, QStringLiteral("Export log track"), log + QStringLiteral(": ") + file.errorString());
        return;
    }
    // A reader of its own, so the session's live track and export are not touched.
    TTrackReader reader;
    while (!file.atEnd()) {
        // Reads 64 KiB at a time and stops at the end or on an empty read. Finish is called once
        // after the last chunk.
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        reader.Feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
    }
    reader.Finish();
    // Proposes the log's base name with .kml. The chosen suffix still decides the format, and the
    // track is named after the log's file name.
    const QString path = QFileDialog::getSaveFileName(&window_, QStringLiteral("Export track"),
                                                      QFileInfo(log).completeBaseName() + QStringLiteral(".kml"),
                                                      QStringLiteral("KML track (*.kml);;GPX track (*.gpx)"));
    if (path.isEmpty())
        return;
    std::string error;
    const std::string target = path.toStdString();
    if (!WriteFileAtomically(target, Document(reader.Recorder().Points(), target, QFileInfo(log).fileName().toStdString()),
                             error))
        QMessageBox::warning(&window_, QStringLiteral("Export log track"), QString::fromStdString(error));
}

void TrackSession::addSourceClicked()
{
    bool ok = false;
    const QString name = QInputDialog::getText(&window_, QStringLiteral("Add network source"),
                                               QStringLiteral("tcp://HOST:PORT or udp://:PORT"), QLineEdit::Normal,
                                               QStringLiteral("tcp://127.0.0.1:2000"), &ok);
    // Surrounding blanks are trimmed; cancel or an all-blank entry does nothing.
    if (!ok || name.trimmed().isEmpty())
        return;
    std::string error;
    if (!addNetworkSource(name.trimmed().toStdString(), error))
        QMessageBox::warning(&window_, QStringLiteral("Add network source"), QString::fromStdString(error));
}

} // namespace tarvos
