// Program entry: the command line, the decoder, the platform objects and the
// main window; the demo receiver when asked for; an orderly close on SIGINT,
// SIGTERM and the end of the desktop session.
#include "app/tfrm_tarvos.h"
#include "core/command_line.h"
#include "core/vocabulary.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_port_list.h"
#include "platform/qt_scheduler.h"
#include "platform/settings_file.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "platform/system_port_watcher.h"
#include "serial/qt_serial_port.h"

#ifdef TARVOS_HAVE_SIM
#include "sim/simulated_receiver.h"
#endif

#include <QApplication>
#include <QFileInfo>
#include <QProxyStyle>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hints show after 300 ms.
class HintPauseStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 300;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

bool AsksForHelpOrVersion(int argc, char** argv, int& exitCode)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--help" || a == "-h" || a == "--version") {
            const auto cl = tarvos::ParseCommandLine(args);
            if (cl.action == tarvos::CommandLine::Action::Help) {
                std::fputs(tarvos::HelpText(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString()).c_str(),
                           stdout);
                exitCode = 0;
                return true;
            }
            if (cl.action == tarvos::CommandLine::Action::Version) {
                std::printf("%s\n", tarvos::VersionLine().c_str());
                exitCode = 0;
                return true;
            }
        }
    }
    return false;
}

#ifdef TARVOS_HAVE_SIM
// The demo receiver: its pseudo terminal becomes the port to connect to.
std::unique_ptr<tarvos::sim::SimulatedReceiver> StartDemo(const std::string& familyName, tarvos::CommandLine& cl,
                                                          std::string& error)
{
    tarvos::sim::SimOptions options;
    if (!familyName.empty()) {
        const auto family = tarvos::sim::FamilyFromName(familyName);
        if (!family) {
            error = "unknown receiver family '" + familyName + "'";
            return nullptr;
        }
        options.family = *family;
        options.familyGiven = true;
    }
    if (cl.demoNmea == "4.11") {
        options.nmea = tarvos::sim::NmeaEdition::V411;
        options.baud = tarvos::sim::DefaultModernBaud;
    }
    auto sim = std::make_unique<tarvos::sim::SimulatedReceiver>();
    if (!sim->start(options, error))
        return nullptr;
    cl.port = sim->slavePath();
    cl.baud = std::to_string(options.baud);
    return sim;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Help and version need no display.
    if (int code = 0; AsksForHelpOrVersion(argc, argv, code))
        return code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvos"));
    QApplication::setStyle(new HintPauseStyle);
    QApplication::setApplicationVersion(QString::fromLatin1(tarvos::VersionText.data(),
                                                            static_cast<qsizetype>(tarvos::VersionText.size())));

    std::vector<std::string> args;
    const QStringList qtArgs = QApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i)
        args.push_back(qtArgs[i].toStdString());
    tarvos::CommandLine cl = tarvos::ParseCommandLine(args);
    const std::string programName = QFileInfo(QApplication::applicationFilePath()).fileName().toStdString();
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

    // The one decoder, before the window.
    tarvos::TwsNMEA decoder;
    decoder.LocalTimeText = [] { return tarvos::LocalTimeText(); };

    tarvos::QtScheduler scheduler;
    tarvos::QtSerialPort port;
    tarvos::QtPortList portList;
    tarvos::SystemPortWatcher portWatcher;

#ifdef TARVOS_HAVE_SIM
    std::unique_ptr<tarvos::sim::SimulatedReceiver> demo;
    if (cl.demo) {
        std::string error;
        demo = StartDemo(cl.demoFamily, cl, error);
        if (!demo) {
            std::fprintf(stderr, "%s: the demo receiver did not start: %s\n", programName.c_str(), error.c_str());
            return 1;
        }
    }
#else
    if (cl.demo) {
        std::fprintf(stderr, "%s: this build has no simulated receiver\n", programName.c_str());
        return 1;
    }
#endif
    if (cl.port && tarvos::IsDevicePath(*cl.port))
        portList.addExtraPort(*cl.port);

    const std::string programPath = QApplication::applicationFilePath().toStdString();
    tarvos::MainWindowEnvironment env{
        .scheduler = scheduler,
        .port = port,
        .decoder = decoder,
        .portList = portList,
        .settings = tarvos::LocateSettingsFile(programPath),
        .programFolder = QFileInfo(QString::fromStdString(programPath)).absolutePath().toStdString() + "/",
        .prompter = nullptr,
        .portWatcher = &portWatcher,
        .startPort = cl.port,
        .startBaud = cl.baud,
    };
    tarvos::TFrmTarvos window(env);

    // SIGINT and SIGTERM close the main window the way its close button does.
    tarvos::RouteStopSignals(&window, [&window] { window.close(); });
    // The end of the desktop session closes the window like the user does;
    // whatever is left when the loop ends is settled at once.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] { window.close(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.shutdownNow(); });

    window.show();
    const int code = QApplication::exec();
#ifdef TARVOS_HAVE_SIM
    if (demo)
        demo->stop();
#endif
    return code;
}
