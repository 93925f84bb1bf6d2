// Every receiver family the simulator plays, end to end: the main window on
// the real platform objects (Qt timers, QSerialPort on a pseudo terminal)
// identifies the receiver, names it in the window title, and measures the
// time to fix of a hot start, a cold start and a factory reset pressed on its
// tool bar. The families run side by side in one program, each with its own
// window, port and receiver, so the whole table takes as long as its slowest
// receiver.
#include "app/tfrm_tarvos.h"

#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "platform/qt_port_list.h"
#include "platform/qt_scheduler.h"
#include "platform/settings_file.h"
#include "serial/qt_serial_port.h"
#include "testing/fake_prompter.h"
#include "testing/sim_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <regex>

namespace tarvos {
namespace {

using namespace std::chrono_literals;

const std::string Title = "KESTRIN Tarvos V:0.89x";

struct Scenario {
    const char* name;
    sim::Family family;
    // In the caption after identification ("" for the timeout mark); a
    // second form when the receiver may be named by either of two replies.
    std::string version;
    bool restarts = true;         // hot, cold and factory are measured
    int resetBaud = 0;            // the rate a factory reset brings the receiver back at
    bool startBinary = false;     // powers on in SiRF binary mode
    std::string otherVersion = "";
    int resetTrailMs = -1;        // the factory reset's last epoch at the old rate, after the command
};

const Scenario Scenarios[] = {
    // Its factory reset finishes the current output at 9600 before it comes
    // back at 115200.
    {"mtk", sim::Family::Mtk, "MC-GG1613,5632,AXN_3.8_3333_16082200", true, 115200, false, "", 200},
    {"mtk7", sim::Family::Mtk7, "MC-1612A,0000,AXN_1.30_2920_11050900"},
    {"mtk3337", sim::Family::Mtk3337, "AXN_2.31_3337_13101700"},
    {"mtk-generic", sim::Family::MtkGeneric, "AXN_3.8_3333_16070500,0000,GNSS3333,1.0"},
    {"sirf", sim::Family::Sirf, "SC-GSW3.5.0_3.5.00.00-SDK-3EP2.01"},
    {"sirf4", sim::Family::Sirf4, "SiRF IV: GSD4e_4.0.4-P1_RPATCH.07-GS008-F-GPS-4R-1201128,01/12/2012 012"},
    {"cms", sim::Family::Cms, "GSW3.5.0_3.5.00.00-SDK-3EP2.01.CMS_1.02"},
    {"ublox", sim::Family::Ublox, "7.03 (45969),00070000"},
    {"unav", sim::Family::Unav, "1.2.0-20130521,UC-530M"},
    {"ah", sim::Family::Ah, "AH:EPC.4.2.0-64_DBG_,ffff,UBP_3.0"},
    // Its version reply, or its start-up line when that is still on the line.
    {"st", sim::Family::St, "STGG.B1.0.5", true, 0, false, "ST-STGG.B1.0.5"},
    {"bcm", sim::Family::Bcm, "BCM47511"},
    {"tmc", sim::Family::Tmc, "VZTMC_V2.10", false},
    {"generic", sim::Family::Generic, "", false},
    {"sirf-binary", sim::Family::Sirf, "SC-GSW3.5.0_3.5.00.00-SDK-3EP2.01", false, 0, true},
};

// One family: its receiver, the program's window on it, and the steps of the
// test as a small state machine the shared event loop moves on.
class FamilyRun {
public:
    FamilyRun(const Scenario& s, QtScheduler& scheduler, const QString& folder) : s_(s), folder_(folder)
    {
        sim::SimOptions& o = sim_.options();
        o.family = s.family;
        o.ttffHotSeconds = 1.5;
        o.ttffColdSeconds = 6.5;
        o.resetBaud = s.resetBaud;
        o.resetTrailMs = s.resetTrailMs;
        o.startBinary = s.startBinary;
        o.seed = 7;
        started_ = sim_.start();
        if (!started_) {
            fail("the simulated receiver did not start: " + sim_.error());
            return;
        }
        ports_.addExtraPort(sim_.slavePath());
        decoder_.LocalTimeText = [] { return std::string("120000"); };
        const std::string program = (folder + "/" + s.name + "/tarvos").toStdString();
        MainWindowEnvironment env{
            .scheduler = scheduler,
            .port = port_,
            .decoder = decoder_,
            .portList = ports_,
            .settings = LocateSettingsFile(program),
            .programFolder = (folder + "/" + s.name + "/").toStdString(),
            .prompter = &prompter_,
            .startPort = sim_.slavePath(),
            .startBaud = "9600",
        };
        window_ = std::make_unique<TFrmTarvos>(env);
        window_->show();
        clock_.start();
        steps_ = {
            {"identification", 25000, [this] { return identified(); }, {}},
        };
        if (s.restarts) {
            addRestart("TBHotStart", "H", 25000);
            addRestart("TBColdStart", "C", 40000);
            addRestart("TBFactory", "F", 45000);
        }
        if (!s.restarts && s.version.empty()) {
            steps_.push_back({"an enabled command line", 5000, [this] { return commandLineEnabled(); }, {}});
            steps_.push_back({"a typed command", 5000, [this] { return commandSent(); }, [this] { typeCommand(); }});
        }
        begin();
    }
    ~FamilyRun()
    {
        if (window_) {
            window_->shutdownNow();
            window_.reset();
        }
        sim_.stop();
    }

    bool done() const { return step_ >= steps_.size() || !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    const char* name() const { return s_.name; }
    std::string caption() const { return window_ ? window_->windowTitle().toStdString() : std::string(); }
    std::string expectedCaption() const
    {
        const std::string shown = window_ ? window_->windowTitle().toStdString() : std::string();
        if (!s_.otherVersion.empty() && shown == Title + " (" + s_.otherVersion + ")")
            return shown;
        return Title + (s_.version.empty() ? " (?\?)" : " (" + s_.version + ")");
    }
    const std::vector<std::string>& fixTexts() const { return fixTexts_; }
    // Each restart's time to fix: as the window took it, and as the
    // simulated receiver had it (from the command to its first fix).
    struct Measured {
        double window;
        double receiver;
    };
    const std::vector<Measured>& measured() const { return measured_; }
    int baudAfterFactory() const { return baudAfterFactory_; }
    std::string selectedBaudAfterFactory() const { return selectedAfterFactory_; }
    bool askedAboutBinary() const
    {
        return prompter_.showedText(
            "GPS is in SiRF Binary mode.\r\n\r\nDo you want to switch to NMEA mode (Factory Default) ?");
    }

    // Called from the event loop: moves the run on when its step is done.
    void poll()
    {
        if (done())
            return;
        const Step& step = steps_[step_];
        if (step.done()) {
            ++step_;
            begin();
            return;
        }
        if (clock_.elapsed() - stepStart_ > step.limitMs)
            fail("no " + step.what + " within " + std::to_string(step.limitMs / 1000) + " s; caption \"" + caption() +
                 "\", status 5 \"" + window_->statusText(5).toStdString() + "\", status 1 \"" +
                 window_->statusText(1).toStdString() + "\"");
    }

private:
    struct Step {
        std::string what;
        qint64 limitMs;
        std::function<bool()> done;
        std::function<void()> start;
    };

    void begin()
    {
        stepStart_ = clock_.elapsed();
        if (step_ < steps_.size() && steps_[step_].start)
            steps_[step_].start();
    }
    void fail(const std::string& why) { failure_ = why; }

    bool identified() const
    {
        return window_->windowTitle().toStdString() == expectedCaption() &&
               window_->core().session().protocol() == TProtocolKind::NMEA;
    }

    void addRestart(const char* button, const std::string& letter, qint64 limitMs)
    {
        const std::regex shown("Fix \\(" + letter + "\\):\\+?\\d\\d:\\d\\d:\\d\\d(\\.\\d)?");
        steps_.push_back({std::string("Fix (") + letter + ")", limitMs,
                          [this, shown, letter] {
                              const std::string text = window_->statusText(5).toStdString();
                              if (!std::regex_match(text, shown))
                                  return false;
                              fixTexts_.push_back(text);
                              measured_.push_back({window_->core().session().restartTiming().LastTimeToFixSeconds.value_or(-1),
                                                   sim_->state().ttffSeconds});
                              if (letter == "F") {
                                  baudAfterFactory_ = port_.baudRate();
                                  selectedAfterFactory_ =
                                      window_->findChild<QComboBox*>(QStringLiteral("cbCOMBR"))->currentText().toStdString();
                              }
                              return true;
                          },
                          [this, button] {
                              auto* b = window_->findChild<QToolButton*>(QLatin1String(button));
                              if (!b || !b->isEnabled()) {
                                  fail(std::string(button) + " is not enabled");
                                  return;
                              }
                              b->click();
                          }});
    }

    bool commandLineEnabled() const
    {
        auto* send = window_->findChild<QAbstractButton*>(QStringLiteral("btnCMDSend"));
        return send && send->isEnabled();
    }

    void typeCommand()
    {
        auto* box = window_->findChild<QComboBox*>(QStringLiteral("cbCOMMAND"));
        auto* send = window_->findChild<QAbstractButton*>(QStringLiteral("btnCMDSend"));
        if (!box || !send || !send->isEnabled()) {
            fail("the command line is not enabled");
            return;
        }
        box->setEditText(QStringLiteral("$PMTK000"));
        send->click();
    }
    bool commandSent() { return sim_->waitReceived("$PMTK000*32", 0ms); }

    const Scenario& s_;
    QString folder_;
    testing::SimFixture sim_;
    bool started_ = false;
    QtSerialPort port_;
    QtPortList ports_;
    testing::FakePrompter prompter_;
    TwsNMEA decoder_;
    std::unique_ptr<TFrmTarvos> window_;
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    QElapsedTimer clock_;
    qint64 stepStart_ = 0;
    std::string failure_;
    std::vector<std::string> fixTexts_;
    std::vector<Measured> measured_;
    int baudAfterFactory_ = 0;
    std::string selectedAfterFactory_;
};

// The titles of the top-level windows as the X server has them.
std::string XWindowTitles()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return p.readAllStandardOutput().toStdString();
}

// The seconds a time-to-fix text shows: "Fix (H):+00:00:02.1" gives 2.1.
double ShownSeconds(const std::string& text)
{
    std::smatch m;
    static const std::regex clock(R"(:\+?(\d\d):(\d\d):(\d\d(\.\d)?)$)");
    if (!std::regex_search(text, m, clock))
        return -1;
    return std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stod(m[3]);
}

// Runs the families `take` selects side by side and checks each.
void RunFamilies(const std::function<bool(const Scenario&)>& take)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtScheduler scheduler;
    std::vector<std::unique_ptr<FamilyRun>> runs;
    // TARVOS_E2E_FAMILIES="mtk,st" runs only those (for a closer look).
    const QStringList only = qEnvironmentVariable("TARVOS_E2E_FAMILIES").split(',', Qt::SkipEmptyParts);
    for (const Scenario& s : Scenarios)
        if (take(s) && (only.isEmpty() || only.contains(QLatin1String(s.name))))
            runs.push_back(std::make_unique<FamilyRun>(s, scheduler, folder.path()));
    if (runs.empty())
        GTEST_SKIP() << "no family of this test is in TARVOS_E2E_FAMILIES";

    QElapsedTimer wall;
    wall.start();
    bool xTitlesChecked = false;
    std::string xTitles;
    while (wall.elapsed() < 150000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        bool all = true;
        bool allIdentified = true;
        for (auto& r : runs) {
            r->poll();
            all = all && r->done();
            allIdentified = allIdentified && (r->done() || r->caption() == r->expectedCaption());
        }
        if (allIdentified && !xTitlesChecked) {
            xTitlesChecked = true;
            xTitles = XWindowTitles();
        }
        if (all)
            break;
    }
    std::printf("families end to end: %.1f s\n", wall.elapsed() / 1000.0);

    for (auto& r : runs) {
        SCOPED_TRACE(r->name());
        EXPECT_TRUE(r->failure().empty()) << r->failure();
        EXPECT_TRUE(r->done()) << "still running when the time was up";
        EXPECT_EQ(r->caption(), r->expectedCaption());
        if (!xTitles.empty()) {
            EXPECT_NE(xTitles.find("\"" + r->expectedCaption() + "\""), std::string::npos) << "X window title";
        }
        for (std::size_t i = 0; i < r->fixTexts().size(); ++i) {
            const std::string& fix = r->fixTexts()[i];
            const auto& m = r->measured()[i];
            std::printf("  %-12s %-22s receiver %.2f s\n", r->name(), fix.c_str(), m.receiver);
            if (m.receiver < 0) {
                // A family without restart commands (Broadcom): the receiver
                // never restarted and its fix never went away.
                EXPECT_EQ(m.window, 1.0) << fix;
                continue;
            }
            // The time shown is the receiver's own, within a second.
            EXPECT_NEAR(m.window, m.receiver, 1.0) << fix;
            const double shown = ShownSeconds(fix);
            ASSERT_GE(shown, 0) << fix;
            EXPECT_NEAR(shown, m.receiver, 1.0) << fix;
        }
    }
    if (xTitles.empty())
        std::printf("X window titles not read (no X display or no xwininfo): checked the window captions\n");

    for (auto& r : runs) {
        // The factory reset that returns at 115200 is followed there.
        if (std::string(r->name()) == "mtk") {
            EXPECT_EQ(r->baudAfterFactory(), 115200);
            EXPECT_EQ(r->selectedBaudAfterFactory(), "115200");
        }
        // The receiver that started in SiRF binary was asked about and is back in NMEA.
        if (std::string(r->name()) == "sirf-binary") {
            EXPECT_TRUE(r->askedAboutBinary());
        }
    }
}

// The compass receiver opens the motion-sensor window, whose 3D view draws
// with OpenGL: it runs on its own, so that the others keep every check of a
// sanitizer build (the OpenGL driver's allocations cannot be told apart).
bool OpensTheMotionWindow(const Scenario& s) { return s.family == sim::Family::Cms; }

TEST(FamiliesEndToEnd, EveryFamilyIsIdentifiedAndItsRestartsTimed)
{
    RunFamilies([](const Scenario& s) { return !OpensTheMotionWindow(s); });
}

TEST(FamiliesEndToEnd, CompassFamilyWithItsMotionWindow)
{
    RunFamilies(OpensTheMotionWindow);
}

} // namespace
} // namespace tarvos
