// TLogThread: the log writer thread. The event thread hands it batches of
// log lines and chunks of the binary capture; it writes each batch to its
// file as one write followed by one flush, so that the event thread never
// waits for the disk.
//
// One lock, LogLock, guards everything the two threads share: the buffers
// handed over (WriterLogBuffers), the capture bytes handed over, the requests
// and the results. The writer holds it only to take work and to publish what
// became of it, never while it writes, and a hand-over moves buffers without
// copying them, so the event thread waits at most for a few pointer moves.
//
// A batch that cannot be written (a full disk, a medium pulled out) is kept
// and written again, from the same place in the file, together with the next
// batch: every line reaches the file exactly once and in order as soon as the
// medium takes data again.
#pragma once

#include "logging/log_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvos {

// Log lines as the file will hold them: each line followed by CR LF.
struct LogBuffer {
    std::string text;
    std::size_t lines = 0;

    void add(std::string_view line)
    {
        text.append(line);
        text.append("\r\n", 2);
        ++lines;
    }
    bool empty() const { return lines == 0; }
    void clear()
    {
        text.clear();   // keeps the capacity for the next round
        lines = 0;
    }
};

class TLogThread {
public:
    // Bytes of one file kept for a later attempt while its medium refuses
    // them; what comes beyond is counted as not written and reported. (A
    // writer merely behind, on a slow medium, keeps everything.)
    static constexpr std::size_t DefaultHeldLimit = std::size_t{256} << 20;

    struct Health {
        bool failing = false;     // the last attempt on the text log or the capture failed
        std::string error;
    };
    // What became of a finished log.
    struct Result {
        std::size_t unwrittenLines = 0;          // text lines not known to be in the file
        std::string textError;                   // why, or a failed close
        std::uint64_t unwrittenCaptureBytes = 0;
        std::string captureError;
        bool textSaved() const { return unwrittenLines == 0 && textError.empty(); }
        bool captureSaved() const { return unwrittenCaptureBytes == 0 && captureError.empty(); }
    };

    explicit TLogThread(std::size_t heldLimit = DefaultHeldLimit);
    ~TLogThread();
    TLogThread(const TLogThread&) = delete;
    TLogThread& operator=(const TLogThread&) = delete;

    // --- event thread ---
    // A new text log (and optionally a capture) begins in these files.
    void OpenText(std::unique_ptr<LogFile> file);
    void OpenCapture(std::unique_ptr<LogFile> file);
    // Hands the active buffer's lines to the writer and returns at once with
    // an empty active buffer: the one the writer emptied last time, so that
    // two buffers take turns. When the writer has not yet taken the lines
    // handed last time (the disk holds it up), the new ones queue behind.
    void SwapLogBuffers(LogBuffer& active);
    // The same, but only when LogLock is free this instant; false (and
    // nothing handed) when the writer holds it: the once-a-second steps try
    // again next time instead of waiting.
    bool TrySwapLogBuffers(LogBuffer& active);
    // Hands capture bytes over; bytes comes back empty.
    void HandCapture(std::string& bytes);
    bool TryHandCapture(std::string& bytes);
    // Ends the log: what was handed over is written (saveText false: the text
    // lines not yet written are dropped), then both files are closed. The
    // result is collected with TakeResult.
    void Finish(bool saveText);
    std::optional<Result> TakeResult();
    // Blocks until a requested finish is done (program end only).
    Result WaitResult();
    Health health() const;
    // health().failing, without taking the lock.
    bool failing() const { return failing_.load(std::memory_order_relaxed); }
    // The lines of the text log known to be on the medium.
    std::uint64_t LinesWritten() const { return linesWritten_.load(std::memory_order_relaxed); }
    // Stops the thread once its work is done; also done by the destructor.
    void Terminate();

private:
    struct Output {
        std::unique_ptr<LogFile> file;
        std::uint64_t written = 0;      // bytes known to be on the medium
        std::string held;               // bytes after those, not yet on it
        std::size_t heldLines = 0;
        std::uint64_t writtenLines = 0;   // lines known to be on the medium
        std::size_t droppedLines = 0;
        std::uint64_t droppedBytes = 0;
        bool failing = false;
        std::string error;
    };

    void Execute();
    void swapLocked(LogBuffer& active);
    void handCaptureLocked(std::string& bytes);
    bool WorkPending() const;
    void Keep(Output& out, std::string& bytes, std::size_t lines) const;
    static void WriteOut(Output& out);
    static void CloseOut(Output& out);

    const std::size_t heldLimit_;
    mutable std::mutex LogLock;
    std::condition_variable wake_;
    std::condition_variable finished_;
    // Shared, under LogLock.
    std::vector<LogBuffer> WriterLogBuffers;   // handed over, oldest first
    std::vector<std::string> captureHanded_;
    std::vector<std::string> captureFree_;     // emptied capture chunks, to be filled again
    std::vector<LogBuffer> free_;              // emptied by the writer, to be active again
    std::unique_ptr<LogFile> newText_;
    std::unique_ptr<LogFile> newCapture_;
    bool finishRequested_ = false;
    bool saveText_ = true;
    bool terminate_ = false;
    bool exited_ = false;
    std::optional<Result> result_;
    Health health_;
    std::atomic<bool> failing_{false};
    std::atomic<std::uint64_t> linesWritten_{0};
    // The writer's own.
    std::vector<LogBuffer> taken_;
    std::vector<std::string> captureTaken_;
    Output text_;
    Output capture_;

    std::thread thread_;
};

} // namespace tarvos
