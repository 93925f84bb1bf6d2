// Whole sessions recorded call by call: every view call, port write and
// question with the fake clock's time, over scripted sessions of each
// simulated receiver family (connect, identify, restarts, silence and
// reconnect, port lost, disconnect) and over the real receivers' captures.
// The texts of a known-good build are kept in recordings/; any change in
// what the program shows, sends or asks, or when, shows up as a difference.
//
// To write the files anew after an intended change of behaviour:
//     TARVOS_WRITE_RECORDINGS=1 build/core/recording_test
#include "core/tarvos_core.h"
#include "testing/core_access.h"
#include "nmea/nmea_decoder.h"
#include "sim/receiver_engine.h"
#include "testing/fake_log_files.h"
#include "testing/fake_serial_port.h"
#include "testing/recording_view.h"
#include "util/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvos::testing {
namespace {

constexpr std::int64_t StartUtcMs = 1'700'000'000'000;   // 2023-11-14 22:13:20 UTC
constexpr std::int64_t StepMs = 10;

// The core with a recording view, its port joined to a simulated receiver
// that runs on the fake clock.
class RecordedSession {
public:
    explicit RecordedSession(const sim::SimOptions& options)
        : recording_(scheduler_), view_(recording_), prompter_(recording_),
          engine_(options, StartUtcMs, 7), t0_(scheduler_.nowMs())
    {
        decoder_.LocalTimeText = [] { return std::string("120000"); };
        core_ = std::make_unique<TarvosCore>(scheduler_, port_, prompter_, view_, decoder_);
        tarvos::testing::CoreAccess(*core_).utcNow() = [this] {
            return static_cast<double>(StartUtcMs + (scheduler_.nowMs() - t0_)) / 86400000.0 + 25569.0;
        };
        port_.existingPorts = {"ttyUSB0"};
        tarvos::testing::CoreAccess(*core_).listPorts() = [this] { return port_.existingPorts; };
        tarvos::testing::CoreAccess(*core_).Log().Files = &logFiles_;
        tarvos::testing::CoreAccess(*core_).Log().LocalNow = [] { return EncodeDateTime(2023, 11, 14, 22, 13, 20); };
        tarvos::testing::CoreAccess(*core_).Log().DefaultFolder = "/opt/tarvos/";
        view_.listing = [this] {
            const auto& l = core_->listing();
            return std::to_string(l.size()) + (l.size() ? " '" + Escaped(l.line(l.size() - 1)) + "'" : "");
        };
        port_.onWrite = [this](std::string_view bytes) {
            recording_.add("write " + std::to_string(port_.baudRate()) + " " + Escaped(bytes));
            if (port_.baudRate() == engine_.baud())
                engine_.receive(bytes, receiverMs());
        };
        core_->portSelection().setPortList(port_.existingPorts, 0);
    }
    ~RecordedSession() { port_.onWrite = {}; }

    TarvosCore& core() { return *core_; }
    sim::ReceiverEngine& receiver() { return engine_; }
    FakeSerialPort& port() { return port_; }

    void note(const std::string& what) { recording_.add("--- " + what); }

    // Time passes: the receiver produces its output, at most what its line
    // rate carries, and the program hears it (as noise at another rate).
    void run(std::int64_t ms)
    {
        const std::int64_t end = scheduler_.nowMs() + ms;
        while (scheduler_.nowMs() < end) {
            engine_.advance(receiverMs());
            const std::size_t carried = static_cast<std::size_t>(std::max(1, engine_.baud() / 1000));
            std::string bytes = engine_.takeOutput(carried);
            if (!bytes.empty() && port_.isOpen()) {
                if (port_.baudRate() != engine_.baud())
                    for (std::size_t i = 0; i < bytes.size(); ++i)
                        bytes[i] = static_cast<char>(0xC1 + (i * 7) % 60);   // never "$", A0 or B0
                port_.inject(bytes);
            }
            scheduler_.advance(StepMs);
        }
    }

    // The connect/disconnect button, and the click's closing pause.
    void click()
    {
        core_->TBOpenClick();
        run(100);
    }

    std::string text() { return recording_.text(); }

private:
    std::int64_t receiverMs() const { return scheduler_.nowMs() - t0_; }

    FakeScheduler scheduler_;
    Recording recording_;
    RecordingView view_;
    RecordingPrompter prompter_;
    FakeSerialPort port_;
    TwsNMEA decoder_;
    FakeLogFiles logFiles_;
    sim::ReceiverEngine engine_;
    std::int64_t t0_;
    std::unique_ptr<TarvosCore> core_;
};

std::filesystem::path GoldenFolder() { return std::filesystem::path(TARVOS_RECORDINGS); }

// Compares with the golden file (or writes it when asked to).
void ExpectSameAsGolden(const std::string& name, const std::string& actual)
{
    const auto path = GoldenFolder() / (name + ".rec");
    if (std::getenv("TARVOS_WRITE_RECORDINGS")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no recording " << path << " (write it with TARVOS_WRITE_RECORDINGS=1)";
    std::stringstream golden;
    golden << in.rdbuf();
    const std::string expected = golden.str();
    if (expected == actual)
        return;
    std::istringstream e(expected), a(actual);
    std::string le, la;
    int n = 0;
    for (;;) {
        ++n;
        const bool moreE = static_cast<bool>(std::getline(e, le));
        const bool moreA = static_cast<bool>(std::getline(a, la));
        if (!moreE && !moreA)
            break;
        if (!moreE || !moreA || le != la) {
            const auto saved = std::filesystem::temp_directory_path() / (name + ".actual.rec");
            std::ofstream(saved, std::ios::binary) << actual;
            FAIL() << name << " differs from its recording at line " << n << "\n  recorded: "
                   << (moreE ? le : "(end)") << "\n  now:      " << (moreA ? la : "(end)") << "\n(whole run in "
                   << saved << ")";
        }
    }
}

// A receiver of each family through a whole working session.
class FamilySession : public ::testing::TestWithParam<sim::Family> {};

TEST_P(FamilySession, BehavesAsRecorded)
{
    sim::SimOptions options;
    options.family = GetParam();
    options.startTimeUtcMs = StartUtcMs;
    options.ttffHotSeconds = 2;
    options.ttffColdSeconds = 6;
    options.seed = 7;
    RecordedSession s(options);

    s.note("connect and identify");
    s.click();
    s.run(12'000);
    s.note("hot start");
    s.core().TBHotStartClick();
    s.run(8'000);
    s.note("cold start");
    s.core().TBColdStartClick();
    s.run(10'000);
    s.note("factory reset");
    s.core().TBFactoryClick();
    s.run(15'000);
    s.note("receiver silent");
    s.receiver().setSilent(true);
    s.run(9'000);
    s.receiver().setSilent(false);
    s.run(6'000);
    s.note("port lost");
    s.port().vanish();
    s.run(2'000);
    s.note("connect again, then disconnect");
    s.click();
    s.run(5'000);
    s.click();
    s.run(1'000);

    ExpectSameAsGolden(std::string(sim::FamilyName(GetParam())), s.text());
}

INSTANTIATE_TEST_SUITE_P(Families, FamilySession, ::testing::ValuesIn(sim::AllFamilies()),
                         [](const ::testing::TestParamInfo<sim::Family>& info) {
                             std::string name(sim::FamilyName(info.param));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// A real receiver's capture played at its own pace, connected and then disconnected.
class CaptureSession : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptureSession, BehavesAsRecorded)
{
    // The captures lie beside the project (TARVOS_TESTDATA names another place).
    const char* dir = std::getenv("TARVOS_TESTDATA");
    const auto file = std::filesystem::path(dir ? dir : TARVOS_TESTDATA) / GetParam();
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no capture " << file;
    sim::SimOptions options;
    options.family = sim::Family::Generic;
    options.replayFile = file.string();
    options.startTimeUtcMs = StartUtcMs;
    options.seed = 7;
    options.baud = 115200;
    RecordedSession s(options);
    s.core().portSelection().selectBaudByText("115200");

    s.click();
    s.run(40'000);
    s.click();
    s.run(1'000);

    std::string name = file.stem().string();
    for (char& c : name)
        if (c == '-' || c == '.')
            c = '_';
    ExpectSameAsGolden("capture_" + name, s.text());
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureSession,
                         ::testing::Values("bu353-glonass.log", "bu353s4.log", "mt3339.log", "mtk-3329.log",
                                           "sirfstarv-nmea.log", "st-teseo-liv3f.log",
                                           "modern/quectel-l76k-nmea.log", "modern/ublox-8.log",
                                           "modern/ublox-f9p-hpnmea.log"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace tarvos::testing
