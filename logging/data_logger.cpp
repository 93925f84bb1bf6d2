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
    request.folder = lastFolder_.empty() ? DefaultFolder : lastFolder_;
    request.fileName = ProposedName(LocalNow());
    ActiveLogBuffer.clear();
    setPhase(Phase::Choosing);
    prompter_.chooseSaveFile(request, [this, alive = alive_, ctrlHeld](std::optional<std::string> path) {
        if (*alive)
            fileChosen(path, ctrlHeld);
    });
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
    const std::string temp = ChangeFileExt(path, ".tmp");
    std::string error;
    std::unique_ptr<LogFile> file = Files->create(temp, error);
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
    failingShown_ = false;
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
    const std::string path = ChangeFileExt(logFileName_, ".bin");
    std::string error;
    std::unique_ptr<LogFile> file = Files->create(path, error);
    if (!file) {
        ErrorBox(prompter_, "Cannot create file " + Quoted(path) + ". " + error);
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
    LogThread.TryHandCapture(CaptureBuffer);
    const bool failing = LogThread.failing();
    if (failing != failingShown_) {
        failingShown_ = failing;
        ShowStatus(failing ? "Log failing" : "Start Log");
    }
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
        } else {
            // The data stay in the ".tmp" file.
            icon = BoxIcon::Error;
            message = "Unable to create Log file.";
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
