#include "logging/data_logger.h"

#include <cmath>
#include <cstdio>

namespace tarvos {

namespace {

// Version queries and their replies never go into the log.
constexpr std::string_view UnloggedMarks[] = {"$PVZC,201", "$PMTK705", "$PVZTGETSWVER", "$PLTCM,V", "$PSRF125"};

constexpr std::int64_t StopPollMs = 20;

std::string ProposedName(DateTime now)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    DecodeDateTime(now, year, month, day, hour, minute, second);
    char name[48];
    std::snprintf(name, sizeof name, "NMEA_%04d%02d%02d-%02d%02d%02d.txt", year, month, day, hour, minute,
                  static_cast<int>(std::floor(second)));
    return name;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

} // namespace

DataLogger::DataLogger(Scheduler& scheduler, Prompter& prompter)
    : prompter_(prompter), tick_(scheduler, CaptureHandOverMs),
      poll_(scheduler, StopPollMs)
{
    tick_.setHandler([this] { tick(); });
    poll_.setHandler([this] { pollStop(); });
}

DataLogger::~DataLogger()
{
    *alive_ = false;
    tick_.stop();
    poll_.stop();
}

void DataLogger::setPhase(Phase phase)
{
    phase_ = phase;
    ButtonChanged();
}

// ---------------------------------------------------------------------------
// Start

void DataLogger::TBStartLogClick(bool ctrlHeld)
{
    switch (phase_) {
    case Phase::Choosing:
    case Phase::Stopping:
        return;
    case Phase::Logging:
        Stop(true, false, {});
        return;
    case Phase::Idle:
        break;
    }
    SaveFileRequest request;
    request.name = "SaveDialog1";
    request.filter = "Text File (*.txt)|*.txt|NMEA log File (*.log)|*.log|Other type (*.* )|*.*";
    request.defaultExtension = "txt";
    request.folder = dialogFolder();
    request.fileName = ProposedName(LocalNow());
    ActiveLogBuffer.clear();
    setPhase(Phase::Choosing);
    prompter_.chooseSaveFile(request, [this, alive = alive_, ctrlHeld](std::optional<std::string> path) {
        if (*alive)
            fileChosen(path, ctrlHeld);
    });
}

std::string DataLogger::dialogFolder()
{
    // Where the user went last, else the program's folder; either only while
    // files can be made there.
    for (const std::string* folder : {&lastFolder_, &DefaultFolder})
        if (!folder->empty() && Files->writableFolder(*folder))
            return *folder;
    return HomeFolder.empty() ? DefaultFolder : HomeFolder;
}

void DataLogger::fileChosen(const std::optional<std::string>& path, bool ctrlHeld)
{
    if (phase_ != Phase::Choosing)
        return;
    if (!path || path->empty()) {
        setPhase(Phase::Idle);
        return;
    }
    lastFolder_ = ExtractFilePath(*path);
    if (!Files->exists(*path)) {
        begin(*path, ctrlHeld);
        return;
    }
    ConfirmBox(prompter_, "[" + *path + "] exists !  overwrite it ?",
               [this, alive = alive_, chosen = *path, ctrlHeld](bool yes) {
                   if (!*alive || phase_ != Phase::Choosing)
                       return;
                   if (!yes) {
                       setPhase(Phase::Idle);
                       return;
                   }
                   std::string error;
                   if (!Files->remove(chosen, error)) {
                       setPhase(Phase::Idle);
                       ErrorBox(prompter_, "Cannot delete file " + Quoted(chosen) + ". " + error);
                       return;
                   }
                   begin(chosen, ctrlHeld);
               });
}

void DataLogger::begin(const std::string& path, bool ctrlHeld)
{
    // A ".tmp" already there may hold the unsaved log of an earlier run: it
    // is kept, and this log takes a free name. A log chosen under a ".tmp"
    // name is written in place.
    const std::string temp = ChangeFileExt(path, ".tmp") == path ? path : FreeFileName(*Files, path, ".tmp");
    std::string error = "No free temporary name.";
    std::unique_ptr<LogFile> file = temp.empty() ? nullptr : Files->create(temp, error);
    if (!file) {
        setPhase(Phase::Idle);
        ErrorBox(prompter_, "Cannot create file " + Quoted(temp) + ". " + error);
        return;
    }
    logFileName_ = path;
    tempFileName_ = temp;
    captureFileName_.clear();
    ActiveLogBuffer.clear();
    CaptureBuffer.clear();
    statusShown_.clear();
    LogThread.OpenText(std::move(file));
    LoggingOn = true;
    tick_.start();
    ShowStatus("Start Log");
    setPhase(Phase::Logging);
    if (ctrlHeld)
        startCapture();
}

void DataLogger::startCapture()
{
    // Never the log's own name (a log chosen as "run.bin"), nor a capture
    // of an earlier run.
    const std::string path = FreeFileName(*Files, logFileName_, ".bin", {logFileName_});
    std::string error = "No free name.";
    std::unique_ptr<LogFile> file = path.empty() ? nullptr : Files->create(path, error);
    if (!file) {
        ErrorBox(prompter_, "Cannot create file " + Quoted(path.empty() ? ChangeFileExt(logFileName_, ".bin") : path) +
                                ". " + error);
        return;
    }
    captureFileName_ = path;
    LogThread.OpenCapture(std::move(file));
    CaptureOn = true;
    CaptureBuffer.clear();
    if (const std::optional<std::string> header = CaptureHeader())
        CaptureBuffer = *header;
}

// ---------------------------------------------------------------------------
// Collecting and handing over

void DataLogger::AddLogLine(std::string_view line)
{
    if (!LoggingOn)
        return;
    for (std::string_view mark : UnloggedMarks)
        if (line.find(mark) != std::string_view::npos)
            return;
    ActiveLogBuffer.add(line);
}

void DataLogger::AddSentLine(std::string_view command)
{
    if (LoggingOn)
        ActiveLogBuffer.add(command);
}

void DataLogger::CaptureBytes(std::string_view bytes)
{
    if (CaptureOn)
        CaptureBuffer.append(bytes);
}

void DataLogger::FlushCheck()
{
    // Should the writer hold the lock this instant, the lines wait for the
    // next second rather than the event thread for the lock.
    if (LoggingOn && ActiveLogBuffer.lines > HandOverAbove)
        LogThread.TrySwapLogBuffers(ActiveLogBuffer);
}

void DataLogger::HandOver()
{
    if (!LoggingOn)
        return;
    LogThread.SwapLogBuffers(ActiveLogBuffer);
    LogThread.HandCapture(CaptureBuffer);
}

void DataLogger::tick()
{
    if (!LoggingOn) {
        tick_.stop();
        return;
    }
    // Whatever came in the last second goes to the file, not only full
    // batches, so that a reader of the file sees the stream.
    LogThread.TrySwapLogBuffers(ActiveLogBuffer);
    LogThread.TryHandCapture(CaptureBuffer);
    showRunning();
}

std::string DataLogger::RunningStatus() const
{
    if (LogThread.failing())
        return "Log failing";
    return "Logging " + ExtractFileName(logFileName_) + ": " + std::to_string(LogThread.LinesWritten()) + " lines";
}

void DataLogger::showRunning()
{
    std::string status = RunningStatus();
    if (status == statusShown_)
        return;
    statusShown_ = std::move(status);
    ShowStatus(statusShown_);
}

// ---------------------------------------------------------------------------
// Stop

void DataLogger::Stop(bool saveText, bool quiet, std::function<void()> done)
{
    LoggingOn = false;
    tick_.stop();
    // The capture and the lines not yet handed over go last, so that the
    // file gets every line in arrival order.
    LogThread.HandCapture(CaptureBuffer);
    CaptureOn = false;
    if (saveText)
        LogThread.SwapLogBuffers(ActiveLogBuffer);
    ActiveLogBuffer.clear();
    LogThread.Finish(saveText);
    saveOnStop_ = saveText;
    quietStop_ = quiet;
    afterStop_ = std::move(done);
    setPhase(Phase::Stopping);
    poll_.start();
}

void DataLogger::pollStop()
{
    if (const std::optional<TLogThread::Result> result = LogThread.TakeResult())
        stopFinished(*result);
}

void DataLogger::stopFinished(const TLogThread::Result& result)
{
    poll_.stop();
    std::string message;
    BoxIcon icon = BoxIcon::Information;
    if (saveOnStop_ && result.textSaved()) {
        std::string error;
        if (tempFileName_ == logFileName_ || Files->rename(tempFileName_, logFileName_, error)) {
            message = logFileName_ + " was saved !";
            // A capture that could not take the usual name says where it is.
            if (!captureFileName_.empty() && result.captureSaved() &&
                captureFileName_ != ChangeFileExt(logFileName_, ".bin"))
                message += "\r\nThe binary capture is in " + captureFileName_ + ".";
        } else {
            // The data stay in the ".tmp" file; a file that took the chosen
            // name meanwhile is not replaced.
            icon = BoxIcon::Error;
            message = "Unable to create Log file.\r\n" + logFileName_ + ": " + error + "\r\nThe log is in " +
                      tempFileName_ + ".";
        }
    } else if (saveOnStop_) {
        icon = BoxIcon::Error;
        message = "The log could not be written completely (" + result.textError + ").\r\n" +
                  std::to_string(result.unwrittenLines) + " lines could not be written; the lines before them are in " +
                  tempFileName_ + ".";
    }
    if (!result.captureSaved() && !captureFileName_.empty()) {
        if (icon == BoxIcon::Information)
            icon = BoxIcon::Warning;
        if (!message.empty())
            message += "\r\n\r\n";
        message += std::to_string(result.unwrittenCaptureBytes) +
                   " bytes of the binary capture could not be written to " + captureFileName_ + " (" +
                   result.captureError + ").";
    }
    ShowStatus("Stop Log");
    setPhase(Phase::Idle);
    std::function<void()> done = std::move(afterStop_);
    afterStop_ = {};
    if (!quietStop_ && !message.empty()) {
        prompter_.message(icon, message, [alive = alive_, done = std::move(done)] {
            if (*alive && done)
                done();
        });
        return;
    }
    if (done)
        done();
}

// ---------------------------------------------------------------------------
// Program end

void DataLogger::QuitQuestion(std::function<void()> done)
{
    switch (phase_) {
    case Phase::Idle:
    case Phase::Choosing:
        if (done)
            done();
        return;
    case Phase::Stopping: {
        // A stop is being written: quit once it is done.
        auto before = std::move(afterStop_);
        afterStop_ = [before = std::move(before), done = std::move(done)] {
            if (before)
                before();
            if (done)
                done();
        };
        return;
    }
    case Phase::Logging:
        break;
    }
    ConfirmBox(prompter_, "Do you want to save log data before quit ? ",
               [this, alive = alive_, done = std::move(done)](bool yes) mutable {
                   if (!*alive)
                       return;
                   if (phase_ != Phase::Logging) {
                       QuitQuestion(std::move(done));
                       return;
                   }
                   // No: the capture is still saved; the lines not yet
                   // written are dropped and the ".tmp" file stays as it is.
                   Stop(yes, !yes, std::move(done));
               });
}

void DataLogger::FinishNow()
{
    if (phase_ == Phase::Logging)
        Stop(true, true, {});
    if (phase_ != Phase::Stopping)
        return;
    quietStop_ = true;
    stopFinished(LogThread.WaitResult());
}

} // namespace tarvos
