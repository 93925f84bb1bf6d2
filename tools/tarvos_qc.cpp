// tarvos-qc: the production check of many receivers at once, without a
// window. Each port gets its own core (the one the main window runs on) over
// its own serial port; all of them share one event loop and one scheduler.
//
//   tarvos-qc [OPTIONS] PORT[=VERSION]...      (tarvos-qc --help)
//
// Standard output: one JSON object per port, in the order the ports were
// named. Standard error: progress lines and a table. Exit status 0 when every
// port passes, 1 when any fails, 2 on bad usage.
#include "core/command_line.h"
#include "platform/qt_downloader.h"
#include "platform/qt_scheduler.h"
#include "platform/program_places.h"
#include "platform/settings_file.h"
#include "platform/stop_signals.h"
#include "qc/qc_check.h"
#include "qc/qc_options.h"
#include "qc/qc_result.h"
#include "serial/qt_serial_port.h"

#include <QCoreApplication>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarvos;

std::string ProgramName(const char* argv0)
{
    const std::string path = argv0 ? argv0 : "tarvos-qc";
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One receiver under test: its serial port and the check on it.
struct Station {
    QtSerialPort port;
    std::unique_ptr<QtDownloader> downloader;   // only for an EPO update
    std::unique_ptr<QcCheck> check;
};

// Where EPO files come from: [AGPS] in the settings file the window would
// use beside this program, the server replaced by --epo-server.
EpoServerSettings EpoServer(const QcOptions& options)
{
    const QString window = QCoreApplication::applicationDirPath() + QStringLiteral("/tarvos");
    const SettingsPlace place = LocateSettingsFile(window.toStdString());
    EpoServerSettings server = LoadEpoServerSettings(ReadSettingsWithPresets(place).forLoading());
    if (!options.epoServer.empty())
        server.server = options.epoServer;
    return server;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    const QcCommandLine cl = ParseQcCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (cl.action) {
    case QcCommandLine::Action::Help:
        std::fputs(QcHelpText(program).c_str(), stdout);
        return 0;
    case QcCommandLine::Action::Version:
        std::printf("%s %s\n", program.c_str(), VersionLine().c_str());
        return 0;
    case QcCommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), cl.error.c_str(), program.c_str());
        return 2;
    case QcCommandLine::Action::Run:
        break;
    }
    const QcOptions& options = cl.options;

    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The application took the user's locale; the report's numbers keep
    // their decimal point whatever the language.
    std::setlocale(LC_NUMERIC, "C");
    QtScheduler scheduler;
    const EpoServerSettings epoServer = EpoServer(options);

    std::vector<std::unique_ptr<Station>> stations;
    for (const QcPort& p : options.ports) {
        auto station = std::make_unique<Station>();
        station->check = std::make_unique<QcCheck>(scheduler, station->port, options, p);
        if (options.epoUpdate) {
            station->downloader = std::make_unique<QtDownloader>();
            station->check->useEpoServer(*station->downloader, epoServer);
        }
        station->check->progress = [name = p.name](const std::string& line) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), line.c_str());
        };
        stations.push_back(std::move(station));
    }

    // Ctrl+C (or SIGTERM) ends every check: the ports are closed and the
    // results so far printed. A second one ends the program at once.
    RouteStopSignals(&app, [&stations, &program] {
        RestoreDefaultStopSignals();
        std::fprintf(stderr, "%s: stopping: closing the ports\n", program.c_str());
        for (auto& s : stations)
            s->check->stop();
    });

    std::size_t running = stations.size();
    for (auto& s : stations) {
        s->check->start([&running, &app] {
            if (--running == 0)
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    }
    if (running > 0)
        QCoreApplication::exec();
    RestoreDefaultStopSignals();

    std::vector<QcResult> results;
    bool allPass = true;
    for (auto& s : stations) {
        results.push_back(s->check->result());
        allPass = allPass && s->check->result().pass();
        std::printf("%s\n", ResultJson(s->check->result()).c_str());
    }
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s", ResultTable(results).c_str());
    // The checks go before their ports.
    for (auto& s : stations)
        s->check.reset();
    return allPass ? 0 : 1;
}
