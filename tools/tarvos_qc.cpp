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
#include "platform/qt_sql_connection.h"
#include "qc/qc_recorder.h"
#include "qc/qc_report.h"
#include "qc/qc_result.h"
#include "qc/qc_store.h"
#include "serial/qt_serial_port.h"
#include "serial/switched_port.h"

#include <QCoreApplication>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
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
    SwitchedPort port;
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

// Exit status when the database cannot be reached or a unit could be kept
// nowhere.
constexpr int DatabaseFailed = 3;

std::unique_ptr<DbConnection> OpenDb(const DbTarget& target, std::string& error)
{
    return QtSqlConnection::open(target, error);
}

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !*name)
        return "unknown";
    return name;
}

std::string LoginName()
{
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return pw->pw_name;
    const char* user = std::getenv("USER");
    return user && *user ? user : "unknown";
}

// The arguments as given, for the run's record.
std::string ArgumentsText(int argc, char** argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool plain = a.find_first_of(" \t\"'\\") == std::string::npos && !a.empty();
        text += (i > 1 ? " " : "") + (plain ? a : "'" + a + "'");
    }
    return text;
}

bool WriteFile(const std::string& path, const std::string& contents, std::string& error)
{
    // Written beside the target and renamed over it: a reader never sees
    // half a page.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << contents;
        out.flush();
        if (!out) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

int Report(const std::string& program, const QcReportOptions& options)
{
    std::string error;
    const auto target = ParseDbUrl(options.db, error);
    if (!target) {
        std::fprintf(stderr, "%s: report: %s\n", program.c_str(), error.c_str());
        return 2;
    }
    auto db = QtSqlConnection::open(*target, error, true);
    if (!db) {
        std::fprintf(stderr, "%s: report: database %s: %s\n", program.c_str(), target->display().c_str(),
                     error.c_str());
        return DatabaseFailed;
    }
    QcStore store(*db);
    const auto version = store.schemaVersion(error);
    if (!version || *version < 1 || *version > QcStore::SchemaVersion) {
        if (version)
            error = *version < 1 ? "it holds no tarvos-qc records"
                                 : "its records are of schema version " + std::to_string(*version) +
                                       ", newer than this program's";
        std::fprintf(stderr, "%s: report: database %s: %s\n", program.c_str(), target->display().c_str(),
                     error.c_str());
        return DatabaseFailed;
    }
    ReportData data;
    if (!LoadReportData(*db, ReportFilter{options.since, options.station}, data, error)) {
        std::fprintf(stderr, "%s: report: database %s: %s\n", program.c_str(), target->display().c_str(),
                     error.c_str());
        return DatabaseFailed;
    }
    if (!options.out.empty()) {
        if (!WriteFile(options.out, ReportHtml(data, UtcNowText()), error)) {
            std::fprintf(stderr, "%s: report: %s\n", program.c_str(), error.c_str());
            return 1;
        }
        std::fprintf(stderr, "%s: report of %zu units written to %s\n", program.c_str(), data.units.size(),
                     options.out.c_str());
    }
    if (!options.csvFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.csvFolder, ec);
        if (ec) {
            std::fprintf(stderr, "%s: report: cannot make %s: %s\n", program.c_str(), options.csvFolder.c_str(),
                         ec.message().c_str());
            return 1;
        }
        for (const auto& [name, contents] : ReportCsv(data))
            if (!WriteFile(options.csvFolder + "/" + name, contents, error)) {
                std::fprintf(stderr, "%s: report: %s\n", program.c_str(), error.c_str());
                return 1;
            }
        std::fprintf(stderr, "%s: tables written to %s\n", program.c_str(), options.csvFolder.c_str());
    }
    return 0;
}

// "--unit-id -": one identity per port from standard input, in the order the
// ports were named; blank lines (a scanner's extra Enter) are skipped.
bool ReadUnitIds(const std::string& program, QcOptions& options)
{
    const bool prompt = isatty(STDIN_FILENO);
    for (QcPort& port : options.ports) {
        if (prompt)
            std::fprintf(stderr, "Unit on %s: ", port.name.c_str());
        std::string line;
        std::optional<std::string> id;
        while (!id) {
            if (!std::getline(std::cin, line)) {
                std::fprintf(stderr, "%s: standard input ended before the unit identity of %s\n", program.c_str(),
                             port.name.c_str());
                return false;
            }
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            id = ReadUnitId(line);
            if (!id) {
                std::fprintf(stderr, "%s: the unit identity for %s is longer than 64 characters or holds control "
                             "characters\n", program.c_str(), port.name.c_str());
                return false;
            }
        }
        port.unitId = id;
    }
    return true;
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
    case QcCommandLine::Action::Report:
        break;
    }
    QcOptions options = cl.options;

    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The application took the user's locale; the report's numbers keep
    // their decimal point whatever the language.
    std::setlocale(LC_NUMERIC, "C");
    if (cl.action == QcCommandLine::Action::Report)
        return Report(program, cl.report);

    // The database first: one that cannot be reached ends the program
    // before any port is opened.
    std::unique_ptr<QcRecorder> recorder;
    QcRunRecord run;
    if (options.db) {
        std::string error;
        const auto target = ParseDbUrl(*options.db, error);
        if (!target) {
            std::fprintf(stderr, "%s: --db: %s\n", program.c_str(), error.c_str());
            return 2;
        }
        recorder = std::make_unique<QcRecorder>(*target, SpoolPathFor(*target), OpenDb);
        run.uid = NewRecordUid();
        run.station = options.station.empty() ? HostName() : options.station;
        run.operatorName = options.operatorName.empty() ? LoginName() : options.operatorName;
        run.startedAt = UtcNowText();
        run.options = ArgumentsText(argc, argv);
        run.programVersion = VersionLine();
        if (!options.pushSpool && !recorder->start(run, error)) {
            std::fprintf(stderr, "%s: database %s: %s\nNo port was opened.\n", program.c_str(),
                         target->display().c_str(), error.c_str());
            return DatabaseFailed;
        }
        int pushed = 0;
        if (!recorder->pushSpool(pushed, error)) {
            std::fprintf(stderr, "%s: the spool %s was not pushed to %s: %s\n", program.c_str(),
                         recorder->spoolPath().c_str(), target->display().c_str(), error.c_str());
            if (options.pushSpool)
                return DatabaseFailed;
        } else if (pushed > 0 || options.pushSpool) {
            std::fprintf(stderr, "%s: %d spooled unit(s) pushed to %s\n", program.c_str(), pushed,
                         target->display().c_str());
        }
        if (options.pushSpool)
            return 0;
        if (options.unitIdsFromInput && !ReadUnitIds(program, options))
            return 2;
    }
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

    // A golden receiver: connected and identified like the others, then
    // listened to until every receiver under test has measured. Each of
    // those is compared with it by a compare engine of its own (the golden
    // is side A, the receiver side B); a golden that fails fails them all.
    std::unique_ptr<Station> golden;
    std::vector<std::unique_ptr<stats::TCompareEngine>> engines;
    if (options.golden) {
        QcOptions g = options;
        g.restart = TRestartKind::None;
        g.repeat = 1;
        g.maxTtffSeconds.reset();
        g.epo = g.epoUpdate = false;
        g.expectVersion.reset();
        g.minCn0.reset();
        golden = std::make_unique<Station>();
        golden->check = std::make_unique<QcCheck>(scheduler, golden->port, g, QcPort{*options.golden, std::nullopt});
        golden->check->progress = [name = *options.golden](const std::string& line) {
            std::fprintf(stderr, "%s (golden): %s\n", name.c_str(), line.c_str());
        };
        golden->check->measuredSentence = [&engines](TSentenceKind kind, const TwsNMEA& decoder, double t) {
            for (auto& e : engines)
                e->OnSentence(stats::TCompareSide::A, kind, decoder, t);
        };
        golden->check->keepMeasuring = [&stations] {
            return std::any_of(stations.begin(), stations.end(),
                               [](const std::unique_ptr<Station>& s) { return !s->check->pastMeasuring(); });
        };
        for (auto& s : stations) {
            auto engine = std::make_unique<stats::TCompareEngine>();
            engine->SetMinElevation(options.minElevationDeg);
            stats::TCompareEngine* e = engine.get();
            engines.push_back(std::move(engine));
            s->check->measuredSentence = [e](TSentenceKind kind, const TwsNMEA& decoder, double t) {
                e->OnSentence(stats::TCompareSide::B, kind, decoder, t);
            };
            // A receiver ready before the golden waits for it to listen too.
            QcCheck* g = golden->check.get();
            s->check->keepMeasuring = [g] { return !g->isMeasuring() && !g->finished(); };
            s->check->measured = [e, g, name = *options.golden](QcResult& r) {
                if (!g->isMeasuring() && !g->pastMeasuring()) {
                    r.cn0->deltaPass = false;
                    r.failures.push_back("the golden receiver on " + name + " was not measuring");
                    return;
                }
                JudgeAgainstGolden(r, e->Figures());
            };
        }
    }

    // Ctrl+C (or SIGTERM) ends every check: the ports are closed and the
    // results so far printed. A second one ends the program at once.
    RouteStopSignals(&app, [&stations, &golden, &program] {
        RestoreDefaultStopSignals();
        std::fprintf(stderr, "%s: stopping: closing the ports\n", program.c_str());
        for (auto& s : stations)
            s->check->stop();
        if (golden)
            golden->check->stop();
    });

    // Each unit's results are stored as its check ends, in one transaction.
    auto record = [&](Station& s, const QcPort& port) {
        if (!recorder)
            return;
        const QcUnitRecord unit = UnitRecordOf(s.check->result(), port.unitId, NewRecordUid(), UtcNowText());
        std::string detail;
        if (recorder->store(unit, detail) != QcRecorder::Outcome::Stored)
            std::fprintf(stderr, "%s: %s\n", port.name.c_str(), detail.c_str());
    };
    std::size_t running = stations.size() + (golden ? 1 : 0);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        Station& s = *stations[i];
        const QcPort& port = options.ports[i];
        s.check->start([&running, &app, &record, &s, &port] {
            record(s, port);
            if (--running == 0)
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    }
    // The golden last: a golden that fails at once fails checks already begun.
    if (golden) {
        golden->check->start([&running, &app, &golden, &stations, name = *options.golden] {
            const QcResult& r = golden->check->result();
            // Lost or never ready: no receiver can be compared with it.
            if (!r.pass())
                for (auto& s : stations)
                    s->check->failFromOutside("the golden receiver on " + name + " failed: " + r.reason());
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
    if (golden) {
        QcResult r = golden->check->result();
        r.golden = true;
        if (r.cn0)
            r.cn0->golden.reset();   // it is not compared with itself
        results.push_back(r);
        std::printf("%s\n", ResultJson(r).c_str());
    }
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s", ResultTable(results).c_str());
    // The checks go before their ports.
    for (auto& s : stations)
        s->check.reset();
    if (golden)
        golden->check.reset();
    if (recorder) {
        std::fprintf(stderr, "%d unit(s) stored in %s", recorder->stored(), recorder->target().display().c_str());
        if (recorder->spooled() > 0)
            std::fprintf(stderr, ", %d kept in the spool %s until the next run (or --push-spool)", recorder->spooled(),
                         recorder->spoolPath().c_str());
        if (recorder->lost() > 0)
            std::fprintf(stderr, ", %d stored nowhere", recorder->lost());
        std::fprintf(stderr, "\n");
        if (recorder->lost() > 0)
            return DatabaseFailed;
    }
    return allPass ? 0 : 1;
}
