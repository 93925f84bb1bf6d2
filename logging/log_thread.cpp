/*
 * Runs the writer loop on its own thread and gives the event thread calls that only move buffers
 * under LogLock. Execute takes every pending request at once, writes and flushes outside the lock,
 * and then publishes health, the line count and, on finish, a Result. Emptied buffers return to
 * two small free lists, so a hand-over usually gets back a buffer that already has capacity.
 * OpenText must come before the batches meant for that file, and Finish ends both files at once.
 */
#include "logging/log_thread.h"

#include <utility>

namespace tarvos {

// thread_ is the last member declared, so every other member is initialized before Execute starts
// running.
TLogThread::TLogThread(std::size_t heldLimit) : heldLimit_(heldLimit), thread_([this] { Execute(); }) {}

TLogThread::~TLogThread() { Terminate(); }

// ---------------------------------------------------------------------------
// Event thread

void TLogThread::OpenText(std::unique_ptr<LogFile> file)
{
    {
        const std::lock_guard lock(LogLock);
        // Clearing result_ and the count means a result or count left from the previous log is not
        // taken for this one.
        newText_ = std::move(file);
        result_.reset();
        linesWritten_ = 0;
    }
    wake_.notify_one();
}

void TLogThread::OpenCapture(std::unique_ptr<LogFile> file)
{
    {
        const std::lock_guard lock(LogLock);
        newCapture_ = std::move(file);
    }
    wake_.notify_one();
}

// The filled buffer joins the queue; active gets a recycled buffer or a new one.
void TLogThread::swapLocked(LogBuffer& active)
{
    WriterLogBuffers.push_back(std::move(active));
    if (free_.empty()) {
        active = LogBuffer{};
    } else {
        active = std::move(free_.back());
        free_.pop_back();
    }
    // A moved-from string is valid but unspecified, so clear guarantees that the buffer handed
    // back is empty.
    active.clear();
}

void TLogThread::SwapLogBuffers(LogBuffer& active)
{
    // Nothing is handed over and the writer is not woken, so an idle step costs no lock.
    if (active.empty())
        return;
    {
        const std::lock_guard lock(LogLock);
        swapLocked(active);
    }
    wake_.notify_one();
}

bool TLogThread::TrySwapLogBuffers(LogBuffer& active)
{
    if (active.empty())
        return true;
    {
        // When the writer holds the lock, false returns with active untouched, and its lines stay
        // for the next try.
        const std::unique_lock lock(LogLock, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        swapLocked(active);
    }
    wake_.notify_one();
    return true;
}

void TLogThread::handCaptureLocked(std::string& bytes)
{
    captureHanded_.push_back(std::move(bytes));
    if (captureFree_.empty()) {
        bytes = std::string();
    } else {
        bytes = std::move(captureFree_.back());
        captureFree_.pop_back();
    }
    bytes.clear();
}

void TLogThread::HandCapture(std::string& bytes)
{
    if (bytes.empty())
        return;
    {
        const std::lock_guard lock(LogLock);
        handCaptureLocked(bytes);
    }
    wake_.notify_one();
}

bool TLogThread::TryHandCapture(std::string& bytes)
{
    if (bytes.empty())
        return true;
    {
        const std::unique_lock lock(LogLock, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        handCaptureLocked(bytes);
    }
    wake_.notify_one();
    return true;
}

void TLogThread::Finish(bool saveText)
{
    {
        const std::lock_guard lock(LogLock);
        finishRequested_ = true;
        saveText_ = saveText;
        // The queued batches are dropped at once; the writer also drops the text it still holds.
        if (!saveText)
            WriterLogBuffers.clear();
    }
    wake_.notify_one();
}

// Stays empty until the writer publishes a result; reset, so each result is taken once.
std::optional<TLogThread::Result> TLogThread::TakeResult()
{
    const std::lock_guard lock(LogLock);
    std::optional<Result> r = std::move(result_);
    result_.reset();
    return r;
}

TLogThread::Result TLogThread::WaitResult()
{
    std::unique_lock lock(LogLock);
    // The wait also ends when the writer has exited, and a default Result is returned then instead
    // of blocking forever.
    finished_.wait(lock, [this] { return result_.has_value() || exited_; });
    Result r = result_.value_or(Result{});
    result_.reset();
    return r;
}

TLogThread::Health TLogThread::health() const
{
    const std::lock_guard lock(LogLock);
    return health_;
}

void TLogThread::Terminate()
{
    {
        const std::lock_guard lock(LogLock);
        terminate_ = true;
    }
    wake_.notify_one();
    // Joining from the writer thread itself would throw, so the join is skipped there.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// ---------------------------------------------------------------------------
// Writer thread

bool TLogThread::WorkPending() const
{
    return newText_ || newCapture_ || !WriterLogBuffers.empty() || !captureHanded_.empty() || finishRequested_;
}

void TLogThread::Execute()
{
    std::unique_lock lock(LogLock);
    for (;;) {
        // Parked until there is work; told to terminate, it first finishes
        // what was handed over.
        wake_.wait(lock, [this] { return terminate_ || WorkPending(); });
        // Pending work is done first even when terminate_ is set; the loop leaves only when there
        // is none left.
        if (!WorkPending())
            break;
        // All requests are taken in one step, then the lock is released, so hand-overs can go on
        // during the writes.
        std::unique_ptr<LogFile> openText = std::move(newText_);
        std::unique_ptr<LogFile> openCapture = std::move(newCapture_);
        taken_.swap(WriterLogBuffers);
        captureTaken_.swap(captureHanded_);
        const bool finish = finishRequested_;
        const bool saveText = saveText_;
        finishRequested_ = false;
        lock.unlock();

        // A new file replaces the whole Output, so the offsets and counts start from zero.
        if (openText) {
            text_ = Output{};
            text_.file = std::move(openText);
        }
        if (openCapture) {
            capture_ = Output{};
            capture_.file = std::move(openCapture);
        }
        if (finish && !saveText) {
            // Quit without saving: what is not yet in the file stays out.
            taken_.clear();
            text_.held.clear();
            text_.heldLines = 0;
        }
        for (LogBuffer& batch : taken_)
            Keep(text_, batch.text, batch.lines);
        WriteOut(text_);
        // The published count follows the text file only while one is open.
        if (text_.file)
            linesWritten_ = text_.writtenLines;
        for (std::string& bytes : captureTaken_)
            Keep(capture_, bytes, 0);
        WriteOut(capture_);

        Result result;
        if (finish) {
            // Counted before closing: held bytes are ones the medium refused, and dropped bytes
            // are ones over the limit or with no file. Errors are read after CloseOut, so a failed
            // close shows too.
            result.unwrittenLines = text_.heldLines + text_.droppedLines;
            result.unwrittenCaptureBytes = capture_.held.size() + capture_.droppedBytes;
            CloseOut(text_);
            CloseOut(capture_);
            result.textError = text_.error;
            result.captureError = capture_.error;
        }
        // The text log's error takes precedence over the capture's.
        Health health{text_.failing || capture_.failing, text_.failing ? text_.error : capture_.error};
        // After a finish both outputs and the health reset, so the next log starts clean.
        if (finish) {
            text_ = Output{};
            capture_ = Output{};
            health = Health{};
        }

        // The emptied buffers go back to be filled again (two are enough);
        // the rest are freed here, outside the lock.
        if (taken_.size() > 2)
            taken_.resize(2);
        if (captureTaken_.size() > 2)
            captureTaken_.resize(2);
        lock.lock();
        for (LogBuffer& batch : taken_) {
            batch.clear();
            if (free_.size() < 2)
                free_.push_back(std::move(batch));
        }
        taken_.clear();
        for (std::string& bytes : captureTaken_) {
            bytes.clear();
            if (captureFree_.size() < 2)
                captureFree_.push_back(std::move(bytes));
        }
        captureTaken_.clear();
        // failing_ mirrors health_, so failing() can be read without the lock.
        failing_ = health.failing;
        health_ = std::move(health);
        if (finish) {
            result_ = std::move(result);
            finished_.notify_all();
        }
    }
    // Set under the lock so the wait in WaitResult sees it; the files are closed after unlocking.
    exited_ = true;
    lock.unlock();
    CloseOut(text_);
    CloseOut(capture_);
    finished_.notify_all();
}

namespace {
// Empties a buffer; one that grew large (while the writer caught up with a
// backlog) gives its memory back.
void Release(std::string& bytes)
{
    // 1 MiB: a 3 MiB buffer left by a backlog is freed, while a 4 KiB one keeps its capacity.
    constexpr std::size_t KeepCapacity = std::size_t{1} << 20;
    if (bytes.capacity() > KeepCapacity)
        std::string().swap(bytes);
    else
        bytes.clear();
}
} // namespace

void TLogThread::Keep(Output& out, std::string& bytes, std::size_t lines) const
{
    if (bytes.empty())
        return;
    // Bytes are dropped with no file open, or while failing once the held bytes would pass the
    // limit. With the default 256 MiB, 255 MiB held plus a 2 MiB batch is dropped. A writer that
    // is not failing keeps everything.
    if (!out.file || (out.failing && out.held.size() + bytes.size() > heldLimit_)) {
        out.droppedLines += lines;
        out.droppedBytes += bytes.size();
    } else if (out.held.empty()) {
        // The first batch is swapped in rather than copied.
        out.held.swap(bytes);
        out.heldLines = lines;
    } else {
        out.held.append(bytes);
        out.heldLines += lines;
    }
    Release(bytes);
}

void TLogThread::WriteOut(Output& out)
{
    if (!out.file || out.held.empty())
        return;
    // One write of everything not yet on the medium, from where the medium's
    // data ends, then one flush (also after a failed write).
    std::string writeError;
    // The write starts at written, the end of the confirmed bytes. On failure held stays whole, so
    // the next attempt rewrites the same range together with the new bytes.
    const std::size_t n = out.file->writeAt(out.written, out.held, writeError);
    std::string flushError;
    const bool flushed = out.file->flush(flushError);
    if (n == out.held.size() && flushed) {
        out.written += n;
        Release(out.held);
        out.writtenLines += out.heldLines;
        out.heldLines = 0;
        out.failing = false;
        out.error.clear();
        return;
    }
    out.failing = true;
    // A short write reports the write error; otherwise the flush error is reported.
    out.error = n != out.held.size() ? writeError : flushError;
}

void TLogThread::CloseOut(Output& out)
{
    if (!out.file)
        return;
    std::string error;
    // A failed close marks the output failing so the Result reports it; the file is released
    // either way.
    if (!out.file->close(error)) {
        out.failing = true;
        out.error = error;
    }
    out.file.reset();
}

} // namespace tarvos
