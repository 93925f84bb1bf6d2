// The data log under a day of a fast receiver, compressed in time: a 10 Hz
// multi-GNSS stream (GPS, GLONASS, Galileo, BeiDou; 26 sentences, 1.9 kB an
// epoch, a fifth of what a 921600-baud line carries) goes line by line into
// the logger as the router hands it over, with the one-second hand-over to
// the writer thread, into a real file. Time runs as fast as the disk takes
// the data: the feed rests (outside the measured steps, as the program's
// event thread rests between drains) while the file lags more than 32 MB
// behind. Printed:
//   lines_per_s    lines through the writer, from the first line to the file closed
//   MB_per_s       the same in bytes
//   gui_ns_line    the event thread's cost per appended line (appends and hand-overs)
//   gui_max_us     its longest single step (an epoch's appends, or a hand-over)
//   gui_steps_1ms  how many steps took longer than a millisecond
//   gui_waits      how often the event thread went to sleep inside a step
//                  (voluntary context switches: a lock or the disk). 0 says it
//                  never waited; long steps with 0 waits are the machine taking
//                  the core away (involuntary switches, gui_preempted)
// Arguments: hours of stream, and 1 to run the binary capture as well.
//   build/bench/log_bench
#include "base/scheduler.h"
#include "logging/data_logger.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"
#include "util/helpers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarvos;
using Clock = std::chrono::steady_clock;

std::string Sentence(const std::string& body) { return "$" + body + AddChecksum("$" + body); }

// One epoch of a multi-GNSS receiver.
std::vector<std::string> Epoch(int tenth)
{
    char time[16];
    std::snprintf(time, sizeof time, "1234%02d.%d0", tenth / 10 % 60, tenth % 10);
    const std::string t = time;
    std::vector<std::string> lines = {
        Sentence("GNRMC," + t + ",A,2503.0000,N,12130.0000,E,10.5,90.0,050512,,,A,V"),
        Sentence("GNGGA," + t + ",2503.0000,N,12130.0000,E,1,32,0.6,50.0,M,15.0,M,,"),
        Sentence("GNGSA,A,3,01,03,06,09,12,17,19,22,25,31,,,1.0,0.6,0.8,1"),
        Sentence("GNGSA,A,3,65,66,72,73,74,80,81,,,,,,1.0,0.6,0.8,2"),
        Sentence("GNGSA,A,3,02,05,07,11,19,27,30,,,,,,1.0,0.6,0.8,3"),
        Sentence("GNGSA,A,3,06,09,14,16,19,20,21,22,,,,,1.0,0.6,0.8,4"),
        Sentence("GNVTG,90.0,T,,M,10.5,N,19.4,K,A"),
        Sentence("GNZDA," + t + ",05,05,2012,00,00"),
    };
    const char* talkers[] = {"GP", "GL", "GA", "GB"};
    const int messages[] = {5, 4, 4, 5};
    for (int k = 0; k < 4; ++k)
        for (int m = 1; m <= messages[k]; ++m)
            lines.push_back(Sentence(std::string(talkers[k]) + "GSV," + std::to_string(messages[k]) + "," +
                                     std::to_string(m) + ",18,01,45,123,44,03,12,045,38,06,67,301,47,09,22,270,35,1"));
    return lines;
}

// The file lags far behind what was fed.
bool Behind(const std::string& file, std::int64_t fed)
{
    constexpr std::int64_t Lag = 32 << 20;
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && fed - static_cast<std::int64_t>(st.st_size) > Lag;
}

void BM_LogADay(benchmark::State& state)
{
    const long seconds = static_cast<long>(state.range(0)) * 3600;
    const bool capture = state.range(1) != 0;
    std::vector<std::vector<std::string>> second;
    std::vector<std::string> secondBytes;
    for (int e = 0; e < 10; ++e) {
        second.push_back(Epoch(e));
        std::string bytes;
        for (const auto& l : second.back())
            bytes += l + "\r\n";
        secondBytes.push_back(bytes);
    }

    char folderTemplate[] = "/tmp/tarvos-log-bench-XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/day.txt";

    for (auto _ : state) {
        testing::FakeScheduler scheduler;
        testing::FakePrompter prompter;
        DataLogger logger(scheduler, prompter);
        prompter.saveAnswers.push_back(path);
        logger.TBStartLogClick(capture);
        if (!logger.LoggingOn) {
            state.SkipWithError("the log did not start");
            break;
        }

        std::int64_t lines = 0, bytes = 0, slowSteps = 0, waits = 0, preempted = 0;
        Clock::duration gui{}, longest{};
        auto timed = [&](auto&& step) {
            rusage before{}, after{};
            ::getrusage(RUSAGE_THREAD, &before);
            const auto t0 = Clock::now();
            step();
            const auto d = Clock::now() - t0;
            ::getrusage(RUSAGE_THREAD, &after);
            gui += d;
            longest = std::max(longest, d);
            slowSteps += d > std::chrono::milliseconds(1) ? 1 : 0;
            waits += after.ru_nvcsw - before.ru_nvcsw;
            preempted += after.ru_nivcsw - before.ru_nivcsw;
        };
        const auto start = Clock::now();
        for (long s = 0; s < seconds; ++s) {
            for (int e = 0; e < 10; ++e) {
                timed([&] {
                    if (capture)
                        logger.CaptureBytes(secondBytes[e]);
                    for (const auto& line : second[e])
                        logger.AddLogLine(line);
                });
                lines += static_cast<std::int64_t>(second[e].size());
                bytes += static_cast<std::int64_t>(secondBytes[e].size());
            }
            timed([&] { logger.FlushCheck(); });
            scheduler.advance(1000);   // the capture's hand-over and the log's health
            while (Behind(logger.TempFileName(), bytes))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        logger.TBStartLogClick(false);
        while (logger.Busy()) {
            scheduler.advance(20);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

        state.counters["lines"] = static_cast<double>(lines);
        state.counters["lines_per_s"] = static_cast<double>(lines) / elapsed;
        state.counters["MB_per_s"] = static_cast<double>(bytes) * (capture ? 2 : 1) / elapsed / 1e6;
        state.counters["gui_ns_line"] =
            std::chrono::duration<double, std::nano>(gui).count() / static_cast<double>(lines);
        state.counters["gui_max_us"] = std::chrono::duration<double, std::micro>(longest).count();
        state.counters["gui_steps_1ms"] = static_cast<double>(slowSteps);
        state.counters["gui_waits"] = static_cast<double>(waits);
        state.counters["gui_preempted"] = static_cast<double>(preempted);
        if (!prompter.showedText(path + " was saved !"))
            state.SkipWithError("the log was not saved");
    }
    std::remove(path.c_str());
    std::remove((std::string(folder) + "/day.bin").c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_LogADay)->Args({24, 0})->Args({24, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
