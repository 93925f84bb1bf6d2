// A receiver behind the fake port: once a second it
// sends its navigation sentences (with or without a fix), and it answers
// what it hears after a delay, as a module on a serial line does. While the
// program's port runs at another rate than the receiver, what it sends
// arrives as noise.
#pragma once

#include "families/ublox.h"
#include "testing/core_fixture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvos::testing {

// A sentence as a receiver sends it: "$", body, checksum, CR LF.
inline std::string Line(std::string_view body) { return Nmea(body) + "\r\n"; }

// A u-blox MON-VER reply: software version, hardware version and one
// extension, each in its fixed-size field.
inline std::string MonVerReply(std::string_view sw, std::string_view hw)
{
    auto field = [](std::string_view text, std::size_t size) {
        std::string f(text);
        f.resize(size, '\0');
        return f;
    };
    return UbxFrame(0x0A, 0x04, field(sw, 30) + field(hw, 10) + field("PROTVER 14.00", 30));
}

class ScriptedReceiver {
public:
    struct Write {
        std::int64_t atMs;
        std::string bytes;
    };

    explicit ScriptedReceiver(CoreFixture& f) : ScriptedReceiver(f.scheduler, f.port) {}
    ScriptedReceiver(FakeScheduler& scheduler, FakeSerialPort& port) : scheduler_(scheduler), port_(port)
    {
        port_.onWrite = [this](std::string_view bytes) { heard(bytes); };
    }
    ~ScriptedReceiver() { port_.onWrite = {}; }

    // When a write contains `mark`, the reply's parts arrive one after the
    // other, the first delayMs later and each further one gapMs after it.
    void answer(std::string mark, std::vector<std::string> parts, int delayMs = 60, int gapMs = 70)
    {
        rules_.push_back({std::move(mark), std::move(parts), delayMs, gapMs, nullptr});
    }
    void answer(std::string mark, std::string reply, int delayMs = 60)
    {
        answer(std::move(mark), std::vector<std::string>{std::move(reply)}, delayMs);
    }
    // Runs fn when a write contains mark (for receivers that change state).
    void onHearing(std::string mark, std::function<void()> fn)
    {
        rules_.push_back({std::move(mark), {}, 0, 0, std::move(fn)});
    }

    void clearRules() { rules_.clear(); }

    // Bytes on the line now, at the receiver's rate.
    void send(std::string_view bytes)
    {
        if (silent)
            return;
        if (port_.baudRate() == baud) {
            port_.inject(bytes);
            return;
        }
        std::string noise(bytes.size(), 'x');
        for (std::size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>(0xC1 + (i * 7) % 60);   // never "$", A0 or B0
        port_.inject(noise);
    }

    // Moves time on, sending the navigation sentences at every whole second.
    void run(std::int64_t ms)
    {
        const std::int64_t end = scheduler_.nowMs() + ms;
        while (scheduler_.nowMs() < end) {
            const std::int64_t now = scheduler_.nowMs();
            if (now >= nextEpochMs_) {
                if (nmeaOutput)
                    send(epoch());
                else if (!binaryOutput.empty())
                    send(binaryOutput);
                nextEpochMs_ = now - now % 1000 + 1000;
            }
            scheduler_.advance(std::min<std::int64_t>(10, end - now));
        }
    }

    std::string epoch() const
    {
        std::string out = fix ? Nmea("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,")
                              : Nmea("GPGGA,092750.000,,,,,0,0,,,M,,M,,");
        out += "\r\n";
        out += fix ? Nmea("GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A")
                   : Nmea("GPRMC,092750.000,V,,,,,,,280511,,,N");
        out += "\r\n";
        for (const std::string& extra : extraSentences)
            out += extra;
        return out;
    }

    // Every write of the program, with its time.
    std::vector<Write> writes;
    // Writes that contain mark.
    std::vector<Write> writesWith(std::string_view mark) const
    {
        std::vector<Write> found;
        for (const Write& w : writes)
            if (w.bytes.find(mark) != std::string::npos)
                found.push_back(w);
        return found;
    }

    bool fix = true;
    bool silent = false;
    bool nmeaOutput = true;      // false: binaryOutput goes out once a second instead
    std::string binaryOutput;
    int baud = 9600;
    std::vector<std::string> extraSentences;   // sent with every epoch, line ends included

private:
    struct Rule {
        std::string mark;
        std::vector<std::string> parts;
        int delayMs;
        int gapMs;
        std::function<void()> action;
    };

    void heard(std::string_view bytes)
    {
        writes.push_back({scheduler_.nowMs(), std::string(bytes)});
        for (const Rule& r : rules_) {
            if (bytes.find(r.mark) == std::string_view::npos)
                continue;
            if (r.action)
                r.action();
            std::int64_t at = r.delayMs;
            for (const std::string& part : r.parts) {
                scheduler_.after(at, [this, part] { send(part); });
                at += r.gapMs;
            }
        }
    }

    FakeScheduler& scheduler_;
    FakeSerialPort& port_;
    std::vector<Rule> rules_;
    std::int64_t nextEpochMs_ = 0;
};

} // namespace tarvos::testing
