// The AGPS data update end to end: the main window on the real platform
// objects (Qt timers, QSerialPort on a pseudo terminal, QNetworkAccessManager)
// against the simulated MTK receiver and a real HTTP server on 127.0.0.1.
// The AGPS button opens the dialog, "Update" downloads the EPO file and
// uploads it; each case is one way this can go, right or wrong.
#include "app/tfm_epo.h"
#include "app/tfrm_tarvos.h"

#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_downloader.h"
#include "platform/qt_port_list.h"
#include "platform/qt_scheduler.h"
#include "platform/settings_file.h"
#include "serial/qt_serial_port.h"
#include "testing/fake_prompter.h"
#include "testing/sim_fixture.h"
#include "event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSslSocket>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tarvos {
namespace {

using testing::RunEventsUntil;

// How the simulated receiver behaves during the upload. The three fault kinds are armed at packet
// 5 through setEpoFaults, while Vanishes hangs up the line once the simulator has seen sequence 5.
enum class Receiver { Answers, Rejects, DropsAck, FallsSilent, Vanishes };

// One row of the parameter table. The fixture turns it into a server path, a receiver behaviour
// and a time limit, and the test checks the outcome against the remaining fields.
struct EpoCase {
    const char* name;
    std::string server;         // first path segment on the server; "refused": nobody listens
    Receiver receiver;
    bool success;
    std::string message;        // the box shown at the end ("" on success)
    // When true, the shown box only has to start with message, as in "Error transferring "
    // followed by whatever detail the client reports.
    bool messageIsPrefix;
    bool uploadStarts;          // the receiver was switched to binary mode
    // The port is expected to be disconnected once the outcome is reached.
    bool connectionClosed;
    int limitMs;                // how long the outcome may take
    bool installed;             // the window is given a cache folder, as an installed program is
};

// Lets gtest print a case by its name in failure output.
std::ostream& operator<<(std::ostream& os, const EpoCase& c) { return os << c.name; }

// Download failures (missing through refused) never switch the receiver to binary and keep the
// port open. Upload faults do switch it and end with the connection closed. OneByteShort and
// OneByteLong show no box, so their outcome is Close becoming enabled again.
const EpoCase Cases[] = {
    {"Success", "ok", Receiver::Answers, true, "", false, true, false, 90000, false},
    {"NotFound", "missing", Receiver::Answers, false, "The AGPS data is not available !", false, false, false, 20000, false},
    {"ServerError", "error", Receiver::Answers, false, "Error transferring ", true, false, false, 20000, false},
    {"RedirectLoop", "loop", Receiver::Answers, false, "Too many redirects", true, false, false, 20000, false},
    {"OneByteShort", "short", Receiver::Answers, false, "", false, false, false, 20000, false},
    {"OneByteLong", "long", Receiver::Answers, false, "", false, false, false, 20000, false},
    {"SlowBody", "slow", Receiver::Answers, false, "Read timed out.", false, false, false, 40000, false},
    {"Refused", "refused", Receiver::Answers, false, "Connection refused", false, false, false, 20000, false},
    {"Rejected", "ok", Receiver::Rejects, false, "---- [EPO Terminate !] at EPO Pkt :005", false, true, true, 30000, false},
    {"AckDropped", "ok", Receiver::DropsAck, false, "---- [EPO Time out !] at EPO Pkt :005", false, true, true, 120000, false},
    {"ReceiverSilent", "ok", Receiver::FallsSilent, false, "---- [EPO Time out !] at EPO Pkt :006", false, true, true,
     120000, false},
    {"ReceiverVanishes", "ok", Receiver::Vanishes, false, "---- [EPO Port lost !] at EPO Pkt :", true, true, true,
     30000, false},
    {"RejectedInstalled", "ok", Receiver::Rejects, false, "---- [EPO Terminate !] at EPO Pkt :005", false, true, true,
     30000, true},
};

// A port on 127.0.0.1 that nobody listens on.
quint16 FreePort()
{
    // Port 0 lets the system choose a free port. The probe is closed before returning, so a
    // connect to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Each case gets a fresh temporary folder, server process, simulated receiver and main window,
// built in SetUp and torn down in TearDown.
class EpoEndToEnd : public ::testing::TestWithParam<EpoCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // "gsRx3.bin" goes to the current folder.
        QDir::setCurrent(dir.path());
        const EpoCase& c = GetParam();
        quint16 port = 0;
        // The "refused" case starts no server and only points the program at an unused port.
        if (c.server == "refused") {
            port = FreePort();
        } else {
            // The server prints its listening port as its first line. If that line does not parse,
            // toUInt gives 0 and the assertion below stops the case.
            server.start(QStringLiteral(TARVOS_PYTHON), {QStringLiteral(TARVOS_EPO_SERVER)});
            ASSERT_TRUE(server.waitForStarted(10000));
            ASSERT_TRUE(RunEventsUntil([this] { return server.canReadLine(); }, 10000)) << "the server said nothing";
            port = static_cast<quint16>(server.readLine().trimmed().toUInt());
            ASSERT_NE(port, 0);
        }
        // The settings file points the program at the test's server.
        const QString program = dir.filePath(QStringLiteral("tarvos"));
        QFile ini(dir.filePath(QStringLiteral("tarvos.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[AGPS]\nServer=http://127.0.0.1:%1/%2\n").arg(port).arg(QString::fromStdString(c.server)).toLatin1());
        ini.close();

        sim.options().family = sim::Family::Mtk;
        sim.options().seed = 3;
        ASSERT_TRUE(sim.start()) << sim.error();
        // The pseudo terminal's slave path is added to the port list, so the window can open it as
        // its start port at 9600.
        ports.addExtraPort(sim.slavePath());
        // Fixes the local time text so the decoder's output does not depend on the clock.
        decoder.LocalTimeText = [] { return std::string("120000"); };
        // cacheFolder stays empty unless the case is "installed". The aborted-upload checks use
        // this to tell where gsRx3.bin is written.
        MainWindowEnvironment env{
            .scheduler = scheduler,
            .port = serial,
            .decoder = decoder,
            .portList = ports,
            .settings = LocateSettingsFile(program.toStdString()),
            .programFolder = dir.path().toStdString() + "/",
            .cacheFolder = c.installed ? dir.filePath(QStringLiteral("cache/tarvos")).toStdString() : std::string(),
            .prompter = &prompter,
            .startPort = sim.slavePath(),
            .startBaud = "9600",
        };
        window = std::make_unique<TFrmTarvos>(env);
        window->show();
    }
    void TearDown() override
    {
        // The window is destroyed first, so it lets go of the port before the simulated receiver
        // stops.
        window.reset();
        sim.stop();
        // No server runs in the "refused" case, so it is only killed when it is running.
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
        // Moves the current folder out of the temporary folder before that folder is removed along
        // with the fixture.
        QDir::setCurrent(QDir::tempPath());
    }

    template <typename T>
    T* dialogChild(const char* name)
    {
        // Returns nullptr until the dialog exists. Otherwise it looks the child up by its object
        // name.
        return window->agpsDialog() ? window->agpsDialog()->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    bool shown(const std::string& text, bool prefix) const
    {
        // rfind(text, 0) == 0 holds only when s.text starts with text. Without prefix, the whole
        // text must match.
        for (const auto& s : prompter.shown)
            if (prefix ? s.text.rfind(text, 0) == 0 : s.text == text)
                return true;
        return false;
    }
    bool simReceived(std::string_view needle)
    {
        // Searches every message the simulator received for the needle as a substring.
        for (const auto& m : sim->received())
            if (m.bytes.find(needle) != std::string::npos)
                return true;
        return false;
    }

    QTemporaryDir dir;
    QProcess server;
    testing::SimFixture sim;
    QtScheduler scheduler;
    QtSerialPort serial;
    QtPortList ports;
    TwsNMEA decoder;
    testing::FakePrompter prompter;
    std::unique_ptr<TFrmTarvos> window;
};

TEST_P(EpoEndToEnd, UpdateFromTheServer)
{
    const EpoCase& c = GetParam();
    auto* agpsButton = window->findChild<QToolButton*>(QStringLiteral("TBTP"));
    ASSERT_NE(agpsButton, nullptr);
    // The AGPS button is shown and enabled only once the MTK receiver has been identified.
    ASSERT_TRUE(RunEventsUntil([&] { return agpsButton->isVisible() && agpsButton->isEnabled(); }, 30000))
        << "the MTK receiver is identified and takes EPO data";

    // The dialog asks the receiver for its EPO status and shows it.
    agpsButton->click();
    ASSERT_NE(window->agpsDialog(), nullptr);
    auto* update = dialogChild<QPushButton>("btnUpdateEPO");
    auto* close = dialogChild<QPushButton>("btnOK");
    auto* gauge = dialogChild<QProgressBar>("ggEPO");
    auto* validity = dialogChild<QLabel>("lblEPOddhh");
    ASSERT_TRUE(update && close && gauge && validity);
    EXPECT_TRUE(window->agpsDialog()->isVisible());
    EXPECT_EQ(window->agpsDialog()->windowTitle(), QStringLiteral("AGPS Data Update"));
    // Update is enabled by the receiver's status reply. The simulator starts without EPO data,
    // hence the empty text.
    ASSERT_TRUE(RunEventsUntil([&] { return update->isEnabled(); }, 10000)) << "the status reply enables Update";
    EXPECT_EQ(validity->text(), QStringLiteral("AGPS data is empty !"));

    // Faults are armed only after the status exchange, so the dialog's opening queries run
    // unaffected. Each case sets one of the three positions to packet 5 and leaves the others at
    // -1.
    switch (c.receiver) {
    case Receiver::Rejects:
        sim->setEpoFaults(5, -1, -1);
        break;
    case Receiver::DropsAck:
        sim->setEpoFaults(-1, 5, -1);
        break;
    case Receiver::FallsSilent:
        sim->setEpoFaults(-1, -1, 5);
        break;
    default:
        break;
    }
    // Clears the log so that the PMTK253 check below sees only what Update sent.
    sim->clearReceived();
    update->click();
    // Both buttons go disabled as soon as the click is handled, before any network reply arrives.
    EXPECT_FALSE(update->isEnabled());
    EXPECT_FALSE(close->isEnabled());

    // Watch the gauge while it runs.
    QList<int> uploadSteps;
    bool vanished = false;
    const bool ended = RunEventsUntil(
        [&] {
            // Only values seen while the gauge's maximum is 598 count as upload steps. Repeats are
            // dropped, so readings 1, 2, 2, 3 are stored as 1, 2, 3.
            if (gauge->isVisible() && gauge->maximum() == 598 && (uploadSteps.isEmpty() || uploadSteps.back() != gauge->value()))
                uploadSteps.append(gauge->value());
            // The vanished flag makes the hangup happen at most once.
            if (c.receiver == Receiver::Vanishes && !vanished && sim->state().epoLastSequence >= 5) {
                vanished = true;
                sim->hangup();
            }
            // The wait ends on the success box, on the expected message, or, for cases with no
            // message, when Close is enabled again.
            if (c.success)
                return prompter.showedText("Update success !");
            if (!c.message.empty())
                return shown(c.message, c.messageIsPrefix);
            return close->isEnabled();
        },
        c.limitMs);
    // On timeout, reports how many boxes were shown and the text of the last one.
    ASSERT_TRUE(ended) << "no outcome; boxes shown: " << prompter.shown.size()
                       << (prompter.shown.empty() ? std::string() : ", last: " + prompter.shown.back().text);

    // PMTK253 appears only when the upload started, since that is the command switching the
    // receiver to binary mode.
    EXPECT_EQ(simReceived("PMTK253"), c.uploadStarts);
    EXPECT_EQ(window->core().portConnected(), !c.connectionClosed);
    EXPECT_TRUE(close->isEnabled()) << "the dialog can be closed";
    if (c.success) {
        // A successful update shows exactly one box.
        EXPECT_TRUE(prompter.shown.size() == 1) << prompter.shown.front().text;
        // The gauge moved packet by packet up to the last.
        EXPECT_GT(uploadSteps.size(), 10);
        EXPECT_EQ(uploadSteps.back(), 598);
        const sim::SimState s = sim->state();
        EXPECT_TRUE(s.epoUploadComplete);
        EXPECT_EQ(s.epoPacketsAcked, 598);
        EXPECT_EQ(s.epoSets, 56);
        // Both the receiver and the program's port are back at 9600.
        EXPECT_EQ(s.baud, 9600) << "the receiver is back in NMEA at its rate";
        EXPECT_EQ(serial.baudRate(), 9600);
        // The receiver's next status reply shows the new data.
        EXPECT_TRUE(RunEventsUntil([&] { return validity->text().startsWith(QStringLiteral("AGPS data is valid for 13 day(s)")); }, 5000))
            << validity->text().toStdString();
        // And the program reads NMEA again.
        const std::size_t before = window->core().listing().appendedCount();
        EXPECT_TRUE(RunEventsUntil([&] { return window->core().listing().appendedCount() > before + 5; }, 5000));
        EXPECT_TRUE(update->isEnabled());
        close->click();
        EXPECT_FALSE(window->agpsDialog()->isVisible());
    } else if (c.connectionClosed) {
        EXPECT_FALSE(window->agpsDialog()->isVisible()) << "an aborted upload closes the dialog";
        // An installed program keeps it in its cache folder, made for it;
        // otherwise it goes to the current folder.
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("cache/tarvos/gsRx3.bin"))), c.installed);
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("gsRx3.bin"))), !c.installed);
    } else {
        // A download failure leaves the dialog open with Update usable again. Cases without a
        // message must have shown no box at all.
        EXPECT_TRUE(update->isEnabled());
        EXPECT_TRUE(window->agpsDialog()->isVisible());
        if (c.message.empty()) {
            EXPECT_TRUE(prompter.shown.empty()) << prompter.shown.front().text;
        }
        close->click();
        EXPECT_FALSE(window->agpsDialog()->isVisible());
    }
}

// What the HTTP client sends: the Accept header asked for, and no cookie even
// after a server set one on the way (a redirect).
TEST(EpoHttp, RequestHeadersAndNoCookies)
{
    QProcess server;
    server.start(QStringLiteral(TARVOS_PYTHON), {QStringLiteral(TARVOS_EPO_SERVER)});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(RunEventsUntil([&] { return server.canReadLine(); }, 10000));
    const QByteArray port = server.readLine().trimmed();
    QtDownloader http;
    std::optional<DownloadResult> result;
    std::vector<std::int64_t> progress;
    // The server sets a cookie on the way through the redirect. The second round checks that the
    // client does not send it back.
    for (int round = 0; round < 2; ++round) {
        result.reset();
        DownloadRequest request;
        request.url = "http://127.0.0.1:" + port.toStdString() + "/cookie/EPO/MTK14.EPO";
        // The progress callback records the bytes received so far. The request headers are checked
        // in the body, which the assertions below expect the server to echo.
        http.get(
            request, [&](std::int64_t received, std::int64_t) { progress.push_back(received); },
            [&](DownloadResult r) { result = std::move(r); });
        ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 10000));
        ASSERT_TRUE(result->ok) << result->errorText;
        EXPECT_EQ(result->httpStatus, 200);
        EXPECT_NE(result->body.find("Accept: text/html, */*\n"), std::string::npos) << result->body;
        EXPECT_EQ(result->body.find("Cookie"), std::string::npos) << result->body;
    }
    // At least one progress report arrived across both rounds.
    EXPECT_FALSE(progress.empty());
    server.kill();
    server.waitForFinished(5000);
    // https needs the TLS backend.
    EXPECT_TRUE(QSslSocket::supportsSsl()) << QSslSocket::availableBackends().join(u',').toStdString();
}

// Names each instantiated test after its case's name.
INSTANTIATE_TEST_SUITE_P(Epo, EpoEndToEnd, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvos
