// Data logging: the received NMEA stream into a text file, and optionally the
// raw received bytes into a binary capture beside it.
//
// The user starts and stops a log with the log button. Lines collect on the
// event thread in ActiveLogBuffer; once a second, when it holds more than 500
// lines, they are handed to the writer thread TLogThread, which writes them
// to "<name>.tmp" while the log runs; once a second whatever has come is
// handed over too, so that the file follows the stream within two seconds.
// Stopping writes the rest and moves the file to the chosen name. A
// Ctrl+click that starts a log also starts the binary capture "<name>.bin",
// handed to the writer once a second.
//
// No file the user did not agree to replace is emptied or replaced: a
// ".tmp" or ".bin" left from an earlier run makes the new one take a free
// name ("<name>-1.tmp"), the capture never takes the log's own name, and the
// final move fails rather than replace a file that appeared meanwhile.
//
// Nothing here waits for the disk: file creation, deletion and renaming are
// the only file operations on the event thread.
#pragma once

#include "base/prompter.h"
#include "base/scheduler.h"
#include "logging/log_file.h"
#include "logging/log_thread.h"
#include "util/helpers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

// The log button's hint, and what a click on it says, where the program runs
// from read-only media.
inline constexpr std::string_view LoggingUnavailableText =
    "The Log function was disabled when run the utility from CD-ROM !";

class DataLogger {
public:
    // More lines than this in the active buffer are handed to the writer at
    // the next one-second step.
    static constexpr std::size_t HandOverAbove = 500;
    // The capture goes to the writer at least this often.
    static constexpr std::int64_t CaptureHandOverMs = 1000;

    DataLogger(Scheduler& scheduler, Prompter& prompter);
    ~DataLogger();
    DataLogger(const DataLogger&) = delete;
    DataLogger& operator=(const DataLogger&) = delete;

    // --- wiring, set by the owner ---
    LogFileSystem* Files = &DiskFileSystem();
    // The computer's local date and time.
    std::function<DateTime()> LocalNow = [] { return DateTime{0}; };
    // Where the save dialog first opens, ending in "/"; when no file can be
    // made there, HomeFolder.
    std::string DefaultFolder;
    std::string HomeFolder;
    // The capture's header line; none while the receiver is not identified.
    std::function<std::optional<std::string>()> CaptureHeader = [] { return std::nullopt; };
    // Status panel 8 and the log button's state.
    std::function<void(const std::string&)> ShowStatus = [](const std::string&) {};
    std::function<void()> ButtonChanged = [] {};

    // --- the log button ---
    // Starts a log (asking for the file) or stops the running one. With Ctrl
    // held, a log that starts also starts the binary capture.
    void TBStartLogClick(bool ctrlHeld);
    bool ButtonDown() const { return phase_ != Phase::Idle; }
    int ButtonImage() const { return running() ? 18 : 19; }
    std::string ButtonHint() const { return running() ? "Stop Log" : "Start to Log data"; }
    // A file is being chosen or a stop is being written.
    bool Busy() const { return phase_ == Phase::Choosing || phase_ == Phase::Stopping; }

    // --- what is logged ---
    // A received sentence line; version queries and replies stay out.
    void AddLogLine(std::string_view line);
    // A command the user sent from the command line.
    void AddSentLine(std::string_view command);
    // Received bytes, as they come from the port.
    void CaptureBytes(std::string_view bytes);

    // --- hand-over to the writer ---
    // The one-second step: hands the active buffer over when it holds more
    // than HandOverAbove lines.
    void FlushCheck();
    // Hands over everything collected so far (the connection ends).
    void HandOver();

    // --- program end ---
    // Asks whether to save a running log, saves or drops it, then runs done.
    void QuitQuestion(std::function<void()> done);
    // Saves a running log at once, without questions or boxes, waiting for
    // the writer (the program is going away).
    void FinishNow();

    bool LoggingOn = false;
    bool CaptureOn = false;
    const std::string& LogFileName() const { return logFileName_; }
    const std::string& TempFileName() const { return tempFileName_; }
    const std::string& CaptureFileName() const { return captureFileName_; }
    // Status panel 8 while a log runs: the file's name and the lines on disk.
    std::string RunningStatus() const;

private:
    enum class Phase { Idle, Choosing, Logging, Stopping };

    bool running() const { return phase_ == Phase::Logging || phase_ == Phase::Stopping; }
    void setPhase(Phase phase);
    void fileChosen(const std::optional<std::string>& path, bool ctrlHeld);
    void begin(const std::string& path, bool ctrlHeld);
    void startCapture();
    void Stop(bool saveText, bool quiet, std::function<void()> done);
    void pollStop();
    void stopFinished(const TLogThread::Result& result);
    void tick();
    void showRunning();
    std::string dialogFolder();

    Prompter& prompter_;
    Phase phase_ = Phase::Idle;
    LogBuffer ActiveLogBuffer;
    std::string CaptureBuffer;
    std::string logFileName_;
    std::string tempFileName_;
    std::string captureFileName_;
    std::string lastFolder_;
    std::string statusShown_;
    bool saveOnStop_ = true;
    bool quietStop_ = false;
    std::function<void()> afterStop_;
    Timer tick_;
    Timer poll_;
    TLogThread LogThread;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tarvos
