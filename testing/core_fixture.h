// The core with fakes all round: a scheduler to advance, a port to inject
// bytes into, a prompter that answers from a script and a view that records.
#pragma once

#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "testing/core_access.h"
#include "testing/fake_log_files.h"
#include "testing/fake_main_view.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "testing/fake_serial_port.h"
#include "testing/nmea_text.h"
#include "util/helpers.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace tarvos::testing {

// The seams of the instruments, left as they are.
class RecordingHooks : public ReceiverHooks {
};

// How many version-query bursts the bytes hold (each begins with the
// maker's own query).
inline int VersionBursts(std::string_view written)
{
    int n = 0;
    for (std::size_t at = written.find("$PVZC,201"); at != std::string_view::npos; at = written.find("$PVZC,201", at + 1))
        ++n;
    return n;
}

struct CoreFixture {
    FakeScheduler scheduler;
    FakeSerialPort port;
    FakePrompter prompter;
    FakeMainView view;
    TwsNMEA decoder;
    RecordingHooks hooks;
    FakeLogFiles logFiles;
    std::unique_ptr<TarvosCore> core;

    CoreFixture()
    {
        decoder.LocalTimeText = [] { return std::string("120000"); };
        core = std::make_unique<TarvosCore>(scheduler, port, prompter, view, decoder);
        tarvos::testing::CoreAccess(*core).setHooks(&hooks);
        tarvos::testing::CoreAccess(*core).listPorts() = [this] { return port.existingPorts; };
        port.existingPorts = {"ttyUSB0", "ttyUSB1"};
        core->portSelection().setPortList(port.existingPorts, 0);
        tarvos::testing::CoreAccess(*core).Log().Files = &logFiles;
        tarvos::testing::CoreAccess(*core).Log().LocalNow = [] { return EncodeDateTime(2012, 5, 5, 12, 34, 56); };
        tarvos::testing::CoreAccess(*core).Log().DefaultFolder = "/opt/tarvos/";
    }

    // Connects at the selected port and rate and lets the click finish.
    void connect()
    {
        core->TBOpenClick();
        scheduler.advance(50);
    }
    // Bytes arrive and one drain tick passes.
    void receive(std::string_view bytes, std::int64_t ms = 70)
    {
        port.inject(bytes);
        scheduler.advance(ms);
    }
    // Starts a log through the log button, the save dialog answering path.
    void startLog(const std::string& path, bool ctrlHeld = false)
    {
        prompter.saveAnswers.push_back(path);
        core->TBStartLogClick(ctrlHeld);
    }
    // Lets the scheduler run until the log writer has finished a stop (the
    // writer is a real thread: this waits for it, a few seconds at most).
    bool waitLogIdle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (core->dataLog().Busy()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            scheduler.advance(20);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Stops the running log with the log button and waits for the writer.
    bool stopLog()
    {
        core->TBStartLogClick(false);
        return waitLogIdle();
    }
    // Waits (in real time) until the writer has taken what was handed over
    // and written it, or failed to.
    template <typename Pred>
    static bool waitFor(Pred pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Feeds NMEA until the stream is recognised and split.
    void recogniseNmea()
    {
        receive(Nmea("GPGGA,,,,,,0,00,,,M,,M,,") + "\r\n");
    }
};

} // namespace tarvos::testing
