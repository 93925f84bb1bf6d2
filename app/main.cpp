// Program entry: the command line, the decoder, the platform objects and the
// main window; the demo receiver when asked for; an orderly close on SIGINT,
// SIGTERM and the end of the desktop session.
#include "app/hint_pause.h"
#include "app/tfrm_tarvos.h"
#include "app/track_session.h"
#include "core/command_line.h"
#include "core/tarvos_core.h"
#include "base/vocabulary.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_port_list.h"
#include "platform/qt_scheduler.h"
#include "platform/program_places.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "platform/system_port_watcher.h"
#include "serial/nmea_server.h"
#include "serial/switched_port.h"
#include "views/paint_pacer.h"

#ifdef TARVOS_HAVE_SIM
#include "sim/simulated_receiver.h"
#endif

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int RepaintGapMs = 100;

// The command line as typed, without the options Qt reads for itself.
tarvos::CommandLine ReadCommandLine(int argc, char** argv)
{
    return tarvos::ParseCommandLine(tarvos::WithoutToolkitOptions(std::vector<std::string>(argv + 1, argv + argc)));
}

#ifdef TARVOS_HAVE_SIM
// The demo receiver: its pseudo terminal becomes the port to connect to.
std::unique_ptr<tarvos::sim::SimulatedReceiver> StartDemo(const tarvos::sim::SimOptions& options,
                                                          tarvos::CommandLine& cl, std::string& error)
{
    auto sim = std::make_unique<tarvos::sim::SimulatedReceiver>();
    if (!sim->start(options, error))
        return nullptr;
    cl.port = sim->slavePath();
    cl.baud = std::to_string(options.baud);
    return sim;
}
#endif

// The log to replay, checked before any window exists: a log that cannot be
// read is an error of the command line. Empty when it can be read.
std::string ReplayLogProblem(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error)
        return "cannot read the log '" + path + "': " + error.message();
    if (!std::filesystem::is_regular_file(status))
        return "cannot read the log '" + path + "': it is not a file";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "cannot read the log '" + path + "': " + std::strerror(errno);
    const int first = std::fgetc(file);
    std::fclose(file);
    if (first == EOF)
        return "the log '" + path + "' is empty";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // The command line is read before any window exists: a wrong one, --help
    // and --version need no display.
    tarvos::CommandLine cl = ReadCommandLine(argc, argv);
    const std::string programName = argc > 0 ? std::string(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString())
                                             : std::string("tarvos");
    switch (cl.action) {
    case tarvos::CommandLine::Action::Help:
        std::fputs(tarvos::HelpText(programName).c_str(), stdout);
        return 0;
    case tarvos::CommandLine::Action::Version:
        std::printf("%s\n", tarvos::VersionLine().c_str());
        return 0;
    case tarvos::CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\n\n%s", programName.c_str(), cl.error.c_str(), tarvos::HelpText(programName).c_str());
        return 2;
    case tarvos::CommandLine::Action::Run:
        break;
    }
    if (!cl.replay.empty()) {
        if (const std::string problem = ReplayLogProblem(cl.replay); !problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", programName.c_str(), problem.c_str());
            return 2;
        }
    }
#ifdef TARVOS_HAVE_SIM
    tarvos::sim::SimOptions demoOptions;
    if (cl.demo && !cl.demoFamily.empty()) {
        const auto family = tarvos::sim::FamilyFromName(cl.demoFamily);
        if (!family) {
            std::fprintf(stderr, "%s: unknown receiver family '%s'; the families are: %s\n", programName.c_str(),
                         cl.demoFamily.c_str(), tarvos::sim::FamilyNameList().c_str());
            return 1;
        }
        demoOptions.family = *family;
        demoOptions.familyGiven = true;
    }
    if (cl.demoNmea == "4.11") {
        demoOptions.nmea = tarvos::sim::NmeaEdition::V411;
        demoOptions.baud = tarvos::sim::DefaultModernBaud;
    }
#else
    if (cl.demo) {
        std::fprintf(stderr, "%s: this build has no simulated receiver\n", programName.c_str());
        return 1;
    }
#endif

    QApplication app(argc, argv);
    // QApplication took the user's locale for everything; numbers are read
    // and written with a decimal point whatever the language (the receiver's
    // sentences, the settings file, the demo receiver's output).
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("tarvos"));
#ifdef TARVOS_APP_ID
    // The desktop finds the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TARVOS_APP_ID));
#endif
    tarvos::InstallHintPause(app);
    QApplication::setApplicationVersion(QString::fromLatin1(tarvos::VersionText.data(),
                                                            static_cast<qsizetype>(tarvos::VersionText.size())));

    // The one decoder, before the window.
    tarvos::TwsNMEA decoder;
    decoder.LocalTimeText = [] { return tarvos::LocalTimeText(); };

    tarvos::QtScheduler scheduler;
    tarvos::SwitchedPort port;
    tarvos::QtPortList portList;
    tarvos::SystemPortWatcher portWatcher;

#ifdef TARVOS_HAVE_SIM
    std::unique_ptr<tarvos::sim::SimulatedReceiver> demo;
    if (cl.demo) {
        std::string error;
        demo = StartDemo(demoOptions, cl, error);
        if (!demo) {
            std::fprintf(stderr, "%s: the demo receiver did not start: %s\n", programName.c_str(), error.c_str());
            return 1;
        }
        std::printf("Demo receiver: %s on %s\n", std::string(tarvos::sim::FamilyName(demoOptions.family)).c_str(),
                    cl.port->c_str());
        std::fflush(stdout);
    }
#endif
    if (cl.port && (tarvos::IsDevicePath(*cl.port) || tarvos::IsNetworkSource(*cl.port)))
        portList.addExtraPort(*cl.port);
    // Those paths send no device events: the watcher looks at them itself.
    portWatcher.watchAddedPaths([&portList] { return portList.extraPorts(); });

    const std::string programPath = QApplication::applicationFilePath().toStdString();
    const tarvos::ProgramPlaces places = tarvos::LocateProgramPlaces(programPath);
    tarvos::MainWindowEnvironment env{
        .scheduler = scheduler,
        .port = port,
        .decoder = decoder,
        .portList = portList,
        .settings = places.settings,
        .programFolder = QFileInfo(QString::fromStdString(programPath)).absolutePath().toStdString() + "/",
        .logFolder = places.logFolder,
        .cacheFolder = places.cacheFolder,
        .prompter = nullptr,
        .portWatcher = &portWatcher,
        .startPort = cl.port,
        .startBaud = cl.baud,
        // The demo's terminal is gone after this run: the stored port and
        // rate stay the user's own.
        .savePortAndRate = !cl.demo,
        .replayLog = cl.replay.empty() ? std::nullopt : std::optional<std::string>(cl.replay),
        .replaySpeed = cl.speed,
        .showStatistics = cl.statistics,
        .startCompare = cl.compare.empty() ? std::nullopt : std::optional<std::string>(cl.compare),
    };
    tarvos::TFrmTarvos window(env);
    // The window repaints at most every RepaintGapMs: the read-outs, the
    // data lamp and the counter's roll, changed a few milliseconds apart,
    // share one repaint (a tenth of a second is the stream's own pace).
    new tarvos::PaintPacer(&window, RepaintGapMs);

    // Tracks, the live KML file and the network sources the user added.
    tarvos::TrackSession tracks(window, portList, env.settings, env.programFolder,
                                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
    // The NMEA server (--serve, or [NmeaServer] Listen in the settings file)
    // and the session's track see every byte the program reads.
    tarvos::NmeaServer server;
    const std::string serve = !cl.serve.empty() ? cl.serve : tracks.settings().serve;
    if (!serve.empty()) {
        std::string error;
        if (!server.listen(serve, error)) {
            std::fprintf(stderr, "%s: %s\n", programName.c_str(), error.c_str());
            return 1;
        }
        std::printf("NMEA server on port %u\n", static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        server.setDroppedHandler([&window](const std::string& line) { window.core().AddListingLine(line); });
    }
    port.setTap([&server, &tracks](std::string_view bytes) {
        if (server.isListening())
            server.broadcast(bytes);
        tracks.feed(bytes);
    });

    // SIGINT and SIGTERM close the main window the way its close button does.
    tarvos::RouteStopSignals(&window, [&window] { window.close(); });
    // The end of the desktop session closes the window like the user does;
    // whatever is left when the loop ends is settled at once.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] { window.close(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.shutdownNow(); });

    window.show();
    const int code = QApplication::exec();
    port.setTap({});
#ifdef TARVOS_HAVE_SIM
    if (demo)
        demo->stop();
#endif
    return code;
}
