// The core with fakes all round: a scheduler to advance, a port to inject
// bytes into, a prompter that answers from a script and a view that records.
#pragma once

#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "testing/fake_main_view.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "testing/fake_serial_port.h"
#include "util/helpers.h"

#include <memory>
#include <string>

namespace tarvos::testing {

// Frames a sentence body as "$body*hh" with its checksum.
inline std::string Nmea(std::string_view body)
{
    std::string s = "$" + std::string(body);
    return s + AddChecksum(s);
}

// Records what the core asks of the logging seam and when it reports the
// receiver identified.
class RecordingHooks : public ReceiverHooks {
public:
    int identified = 0;
    std::vector<std::string> logged;
    bool logging = false;
    void receiverIdentified() override { ++identified; }
    bool loggingRunning() const override { return logging; }
    void logLine(std::string_view line) override { logged.emplace_back(line); }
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
    std::unique_ptr<TarvosCore> core;

    CoreFixture()
    {
        decoder.LocalTimeText = [] { return std::string("120000"); };
        core = std::make_unique<TarvosCore>(scheduler, port, prompter, view, decoder);
        core->setHooks(&hooks);
        core->listPorts = [this] { return port.existingPorts; };
        port.existingPorts = {"ttyUSB0", "ttyUSB1"};
        core->setPortList(port.existingPorts, 0);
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
    // Feeds NMEA until the stream is recognised and split.
    void recogniseNmea()
    {
        receive(Nmea("GPGGA,,,,,,0,00,,,M,,M,,") + "\r\n");
    }
};

} // namespace tarvos::testing
