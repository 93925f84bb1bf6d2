/*
 * Runs one quality check of a receiver on one port without a window, by driving a TarvosCore
 * wrapped in the headless view, prompter and observed port. A poll timer calls the handler of the
 * current stage. The stages run Opening, AwaitNmea, Identifying, then optionally Measuring C/N0,
 * the EPO status, download, upload and read-back, and timed restarts, and then Closing and Done.
 * Each stage entered through enter gets a fresh deadline. A handler either moves on, waits, or
 * calls fail, which records a failure and closes the port. Failures, notes and measurements
 * collect in result_, and the finished callback runs once when the check reaches Done.
 */
#include "qc/qc_check.h"

#include "base/vocabulary.h"
#include "families/family_traits.h"
#include "families/mtk_binary.h"
#include "receive/baud_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvos {

namespace {

// Whole values print without decimals and others with one: 30 gives "30 s" and 2.5 gives "2.5 s".
std::string SecondsText(double s)
{
    char text[32];
    if (std::floor(s) == s)
        std::snprintf(text, sizeof text, "%.0f s", s);
    else
        std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// What the rate search shows when it gave up.
constexpr std::string_view RateSearchFailed = "can not find GPS Data";
// The AGPS dialog's boxes that do not mean a failure.
constexpr std::string_view EpoStillFresh = "AGPS data does not need to update !";
constexpr std::string_view EpoUpdateSuccess = "Update success !";

// A measured time to a tenth of a second, "0.4 s".
std::string TenthsText(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// The difference is taken in milliseconds before converting: 1500 to 3900 gives 2.4.
double SecondsBetween(std::int64_t fromMs, std::int64_t toMs) { return static_cast<double>(toMs - fromMs) / 1000.0; }

} // namespace

// The core sees only this check's port. With no baud option, it starts at the first rate of the
// detection list, and opened() then starts the rate search.
QcCheck::QcCheck(Scheduler& scheduler, SerialPort& port, const QcOptions& options, const QcPort& qcPort)
    : scheduler_(scheduler), options_(options), qcPort_(qcPort), expected_(options.expectedVersionOf(qcPort)),
      view_(expected_), prompter_(scheduler, options.sirfToNmea), port_(port, scheduler),
      pollTimer_(scheduler, PollMs, [this] { poll(); })
{
    const std::string name = qcPort.name;
    CoreEnvironment environment;
    environment.listPorts = [name] { return std::vector<std::string>{name}; };
    core_ = std::make_unique<TarvosCore>(scheduler, port_, prompter_, view_, decoder_, std::move(environment));
    // A check writes no log, and a silent receiver is the check's business,
    // not a reason for the core to reconnect.
    core_->setLoggingAvailable(false);
    core_->setNoDataBypass(true);
    core_->portSelection().setPortList({name}, 0);
    core_->portSelection().selectBaudByText(std::to_string(options.baud.value_or(BaudDetection::DetectRates[0])));

    result_.port = qcPort.name;
    result_.expectedVersion = expected_;
    result_.restart = options.restart;
    // No restart kind means no restarts are counted, whatever the repeat option says.
    result_.restartsAsked = options.restart == TRestartKind::None ? 0 : options.repeat;
    result_.maxTtffSeconds = options.maxTtffSeconds;
    if (options.measuresCn0()) {
        result_.cn0.emplace();
        result_.cn0->durationSeconds = options.durationSeconds.value_or(0);
        result_.cn0->golden = options.golden;
        // The delta and elevation limits only apply to a golden comparison and stay empty
        // otherwise.
        if (options.golden) {
            result_.cn0->maxDelta = options.maxCn0Delta;
            result_.cn0->minElevation = options.minElevationDeg;
        }
        result_.cn0->minCn0 = options.minCn0;
    }
    view_.decoded = [this](TSentenceKind kind) { onDecoded(kind); };
    if (options.epo) {
        result_.epo.emplace();
        result_.epo->updateAsked = options.epoUpdate;
    }
    // The dialog's view is told of each change; the end of an upload shows
    // as its buttons coming back.
    agpsView_.changed = [this] {
        if (stage_ == Stage::EpoUploading && !uploadEndMs_ && !core_->epoTransfer().Running() &&
            core_->agps().dialog().updateEnabled)
            uploadEndMs_ = scheduler_.nowMs();
    };
    // Replies are queued in arrival order, with an empty entry for a reply that could not be read.
    // takeEpoStatus consumes them.
    core_->agps().setStatusReceived([this](const std::optional<EpoStatus>& status) { epoReplies_.push_back(status); });
}

// The download's timings are read only through this wrapper. Without this call, epoUpdating never
// leaves EpoDownloading for the upload.
void QcCheck::useEpoServer(Downloader& downloader, const EpoServerSettings& server)
{
    downloader_ = std::make_unique<ObservedDownloader>(downloader, scheduler_);
    core_->agps().setDownloader(downloader_.get());
    core_->agps().setServer(server);
}

QcCheck::~QcCheck()
{
    // The timer stops before the core goes, so no poll can reach a destroyed core.
    pollTimer_.stop();
    core_.reset();
}

void QcCheck::start(std::function<void()> finished)
{
    // A check starts once, and later calls are ignored. connectReceiver calls opened when the open
    // attempt ends.
    if (stage_ != Stage::Idle)
        return;
    finished_ = std::move(finished);
    enter(Stage::Opening);
    pollTimer_.start();
    core_->connectReceiver([this] { opened(); });
}

void QcCheck::stop()
{
    // stopRequested_ makes a second stop do nothing, as does a stop while closing or done.
    if (stage_ == Stage::Done || stage_ == Stage::Closing || stopRequested_)
        return;
    stopRequested_ = true;
    const char* during = "";
    switch (stage_) {
    case Stage::Idle:
        during = "before it began";
        break;
    case Stage::Opening:
        during = "while opening the port";
        break;
    case Stage::AwaitNmea:
        during = "while waiting for NMEA";
        break;
    case Stage::Identifying:
        during = "during identification";
        break;
    case Stage::EpoStatus:
        during = "during the EPO status query";
        break;
    case Stage::EpoReady:
        during = "before the EPO download";
        break;
    case Stage::EpoDownloading:
        during = "during the EPO download";
        break;
    case Stage::EpoUploading:
        during = "during the EPO upload";
        break;
    case Stage::EpoReadBack:
        during = "while reading the EPO status back";
        break;
    case Stage::Measuring:
        during = "while measuring C/N0";
        break;
    case Stage::Restarting:
        during = "during a restart";
        break;
    case Stage::Resting:
        during = "between restarts";
        break;
    case Stage::Closing:
    case Stage::Done:
        break;
    }
    result_.failures.push_back(std::string("stopped ") + during);
    // As the dialog's "Close" when the program ends: a download is dropped
    // and an upload ends with the connection, without a box.
    if (result_.epo)
        core_->agps().Stop();
    // In Idle, nothing is open and start has not stored a finished callback, so done only marks
    // the check Done.
    if (stage_ == Stage::Idle) {
        done();
        return;
    }
    // An open under way ends first; its end closes the port again.
    if (stage_ != Stage::Opening)
        close();
}

void QcCheck::enter(Stage stage)
{
    stage_ = stage;
    // Each stage gets the full timeout from its entry: a timeout of 2.5 s puts the deadline 2500
    // ms after now.
    deadline_ = scheduler_.nowMs() + static_cast<std::int64_t>(std::llround(options_.timeoutSeconds * 1000.0));
}

bool QcCheck::pastDeadline() const { return scheduler_.nowMs() >= deadline_; }

std::string QcCheck::timeoutText() const { return SecondsText(options_.timeoutSeconds); }

void QcCheck::tell(const std::string& line) const
{
    if (progress)
        progress(line);
}

// close does nothing while closing or done, so a later fail only adds its message.
void QcCheck::fail(std::string why)
{
    result_.failures.push_back(std::move(why));
    close();
}

void QcCheck::keepSatellites()
{
    // The last satellite table with a satellite tracked: a restart empties
    // the table, and the check may end before the next one is complete.
    const SatelliteTable& table = core_->displays().satellites();
    // Only the first Shown() entries count; the rest of Entries is not shown.
    const auto shown = table.Entries.begin() + table.Shown();
    if (std::none_of(table.Entries.begin(), shown, [](const SatelliteEntry& e) { return e.Cn0 > 0; }))
        return;
    result_.satellites.clear();
    for (auto e = table.Entries.begin(); e != shown; ++e)
        result_.satellites.push_back(
            {StyleOf(e->System, e->Prn).letter, e->Prn, e->Cn0, e->Elevation, e->Colour == SatUsedColour});
}

void QcCheck::poll()
{
    // Sentences still arrive (what the listing takes counts).
    const std::uint64_t listed = core_->listing().appendedCount();
    // A change in the listing's count marks the time of the last sentence, which silenceNote
    // reads.
    if (listed != listedCount_) {
        listedCount_ = listed;
        lastSentenceMs_ = scheduler_.nowMs();
    }
    keepSatellites();
    switch (stage_) {
    case Stage::AwaitNmea:
        awaitNmea();
        break;
    case Stage::Identifying:
        identifying();
        break;
    case Stage::EpoStatus:
        epoStatus();
        break;
    case Stage::EpoReady:
        epoReady();
        break;
    case Stage::EpoDownloading:
    case Stage::EpoUploading:
        epoUpdating();
        break;
    case Stage::EpoReadBack:
        epoReadBack();
        break;
    case Stage::Measuring:
        measuring();
        break;
    case Stage::Restarting:
        restarting();
        break;
    case Stage::Resting:
        // A lost connection while resting fails at once. Otherwise the next restart goes out once
        // restAt_ has passed.
        if (!core_->portConnected())
            failConnectionGone("between restarts");
        else if (scheduler_.nowMs() >= restAt_)
            sendRestart();
        break;
    case Stage::Idle:
    case Stage::Opening:
    case Stage::Closing:
    case Stage::Done:
        break;
    }
}

void QcCheck::opened()
{
    // A failed open is reported with the port's own error text when it gave one. done is called
    // directly, since there is nothing to close.
    if (!core_->portConnected()) {
        const std::string why = port_.openError().empty() ? std::string("the port did not open") : port_.openError();
        result_.failures.push_back(why);
        done();
        return;
    }
    if (stopRequested_) {
        close();
        return;
    }
    enter(Stage::AwaitNmea);
    // With a fixed rate, the core stays at it. Otherwise the core's rate search looks for the
    // receiver's rate, and awaitNmea waits for it to end.
    if (options_.baud) {
        tell("open at " + std::to_string(*options_.baud) + " baud");
    } else {
        tell("open, searching for the receiver's rate");
        core_->StartRateSearch();
    }
}

void QcCheck::failConnectionGone(const std::string& during)
{
    // Causes are tried in order: a reason the port gave for its loss, the rate search's give-up
    // text in status panel 1, a SiRF question the prompter was set to decline, and then a plain
    // closure.
    if (!port_.lostReason().empty())
        fail("port lost " + during + ": " + port_.lostReason());
    else if (view_.statusText(1) == RateSearchFailed)
        fail("no NMEA at any rate " + during + " (the rate search gave up)");
    else if (prompter_.questions() > 0 && !options_.sirfToNmea)
        fail("the receiver talks SiRF binary; --sirf-to-nmea switches it to NMEA (a factory reset)");
    else
        fail("the connection closed " + during);
}

std::string QcCheck::silenceNote() const
{
    const auto last = port_.lastDataMs();
    // No note is given before any byte has come in.
    if (!last)
        return {};
    const std::int64_t now = scheduler_.nowMs();
    const std::int64_t quietMs = now - *last;
    // The quiet time is cut to whole seconds before printing: 12700 ms gives "12 s". Total silence
    // is reported before a mere lack of sentences.
    if (quietMs >= SilenceNoteMs)
        return " (the receiver has sent nothing for " + SecondsText(static_cast<double>(quietMs / 1000)) + ")";
    // When no sentence was ever listed, this gap counts as zero and gives no note.
    const std::int64_t noSentenceMs = lastSentenceMs_ ? now - *lastSentenceMs_ : 0;
    if (noSentenceMs >= SilenceNoteMs)
        return " (no sentence for " + SecondsText(static_cast<double>(noSentenceMs / 1000)) +
               ", only other data: the receiver may have changed its rate)";
    return {};
}

std::string QcCheck::noNmeaReason() const
{
    const std::uint64_t bytes = port_.bytesRead();
    // The message depends on whether any bytes came and whether the rate was fixed or searched
    // for.
    if (bytes == 0)
        return "no data from the receiver within " + timeoutText();
    if (!options_.baud)
        return "no NMEA within " + timeoutText() + " at any rate tried (" + std::to_string(bytes) + " bytes of other data)";
    return "no NMEA within " + timeoutText() + " at " + std::to_string(*options_.baud) + " baud, only " +
           std::to_string(bytes) + " bytes of other data (a wrong rate? --baud auto searches for it)";
}

void QcCheck::awaitNmea()
{
    if (!core_->portConnected()) {
        failConnectionGone("before NMEA was heard");
        return;
    }
    // NMEA counts only once any rate search has ended. The rate actually in use is recorded, since
    // it may differ from the starting rate.
    if (core_->session().protocol() == TProtocolKind::NMEA && !core_->session().baudDetection().BaudDetectRunning) {
        result_.baud = core_->port().baudRate();
        if (!options_.baud)
            tell("NMEA at " + std::to_string(result_.baud) + " baud");
        enter(Stage::Identifying);
        return;
    }
    if (pastDeadline())
        fail(noNmeaReason());
}

void QcCheck::identifying()
{
    if (!core_->portConnected()) {
        failConnectionGone("during identification");
        return;
    }
    const Identification& id = core_->session().identification();
    using Outcome = Identification::Outcome;
    // Identified: once the QC panel shows the version (a quarter of a second
    // after the reply). Unanswered: once replies are no longer read, since a
    // late reply still names the receiver.
    const bool settled = (id.outcome() == Outcome::Identified && view_.qcVersion()) ||
                         id.outcome() == Outcome::Suspended ||
                         (id.outcome() == Outcome::TimedOut && core_->session().recognised());
    if (settled) {
        identified();
        return;
    }
    if (pastDeadline())
        fail("identification did not end within " + timeoutText() + silenceNote());
}

void QcCheck::identified()
{
    const Identification& id = core_->session().identification();
    result_.baud = core_->port().baudRate();
    switch (id.outcome()) {
    case Identification::Outcome::Identified:
        result_.family = std::string(TextOf(id.family()));
        result_.version = *view_.qcVersion();
        tell(*result_.family + " " + Quoted(*result_.version) + " at " + std::to_string(result_.baud) + " baud");
        break;
    case Identification::Outcome::Suspended:
        result_.notes.push_back("the receiver's firmware suspends the program (customer edition)");
        tell("not identified: the receiver's firmware suspends the program");
        break;
    default:
        result_.notes.push_back("the receiver answered no version query");
        tell("not identified: the receiver answered no version query");
        break;
    }
    // versionPass is false when the panel gave no verdict. The failure text says whether no
    // version was read or a different one was.
    if (expected_) {
        // The QC panel's verdict; none when no version could be compared.
        const auto& verdict = view_.verdict();
        result_.versionPass = verdict && *verdict == QcVerdict::Pass;
        if (!result_.version)
            result_.failures.push_back("no version read to compare with " + Quoted(*expected_));
        else if (!*result_.versionPass)
            result_.failures.push_back("version " + Quoted(*result_.version) + " is not the expected " +
                                       Quoted(*expected_));
    }
    // The optional steps run in this order: C/N0, then EPO, then restarts through afterEpo.
    if (options_.measuresCn0()) {
        beginMeasuring();
        return;
    }
    if (options_.epo) {
        beginEpo();
        return;
    }
    afterEpo();
}

void QcCheck::onDecoded(TSentenceKind kind)
{
    // The clock takes every sentence, even outside the measurement, so it already knows the time
    // when measuring begins. Only measured sentences with a known time feed the top-four average.
    clock_.Take(kind, decoder_);
    if (stage_ != Stage::Measuring || !clock_.HaveTime())
        return;
    topFour_.OnSentence(kind, decoder_);
    if (measuredSentence)
        measuredSentence(kind, decoder_, clock_.Now());
}

void QcCheck::beginMeasuring()
{
    enter(Stage::Measuring);
    measureEndMs_ = scheduler_.nowMs() + static_cast<std::int64_t>(std::llround(options_.durationSeconds.value_or(0) * 1000.0));
    tell("measuring C/N0 for " + SecondsText(options_.durationSeconds.value_or(0)));
}

void QcCheck::measuring()
{
    if (!core_->portConnected()) {
        failConnectionGone("while measuring C/N0");
        return;
    }
    // The keepMeasuring callback can extend the measurement past its set end.
    if (scheduler_.nowMs() < measureEndMs_ || (keepMeasuring && keepMeasuring()))
        return;
    measuredDone_ = true;
    QcCn0Result& cn0 = *result_.cn0;
    // The mean is left empty when no epoch had four satellites. minCn0Pass is then false, and the
    // failure names that case.
    if (topFour_.Epochs() > 0)
        cn0.topFourMean = topFour_.Mean();
    if (cn0.minCn0) {
        cn0.minCn0Pass = cn0.topFourMean && *cn0.topFourMean >= *cn0.minCn0;
        char text[128];
        if (!cn0.topFourMean)
            result_.failures.push_back("no epoch with four satellites tracked while measuring C/N0");
        else if (!*cn0.minCn0Pass) {
            std::snprintf(text, sizeof text, "the four strongest satellites average %.1f dB-Hz, below %.1f",
                          *cn0.topFourMean, *cn0.minCn0);
            result_.failures.push_back(text);
        }
    }
    if (measured)
        measured(result_);
    if (options_.epo) {
        beginEpo();
        return;
    }
    afterEpo();
}

void QcCheck::failFromOutside(const std::string& why)
{
    // After the check has ended, the failure is only added if not already recorded. Before NMEA,
    // stop adds its own "stopped" line as well.
    if (stage_ == Stage::Done || stage_ == Stage::Closing) {
        if (std::find(result_.failures.begin(), result_.failures.end(), why) == result_.failures.end())
            result_.failures.push_back(why);
        return;
    }
    if (stage_ == Stage::Idle || stage_ == Stage::Opening) {
        result_.failures.push_back(why);
        stop();
        return;
    }
    fail(why);
}

void QcCheck::beginEpo()
{
    // Only a receiver the identification marked as EPO capable takes the EPO step.
    if (!core_->session().identification().EpoCapable) {
        fail("no EPO step: " + (result_.family ? "the " + *result_.family + " receiver" : std::string("the receiver")) +
             " does not take EPO data");
        return;
    }
    enter(Stage::EpoStatus);
    epoReplies_.clear();
    // Boxes shown before this point are skipped, so only the dialog's own boxes are read as EPO
    // results.
    messagesSeen_ = prompter_.messages().size();
    core_->agps().setView(&agpsView_);
    // As the AGPS button does: the status query, the dialog shown.
    core_->agps().btnEPOClick();
}

std::optional<QcEpoStatus> QcCheck::takeEpoStatus()
{
    // The queue must not be empty, and the oldest reply is taken first. An empty reply gives no
    // status.
    const std::optional<EpoStatus> s = epoReplies_.front();
    epoReplies_.erase(epoReplies_.begin());
    if (!s)
        return std::nullopt;
    // The dialog has worded the reply's validity by the time it is passed on.
    return QcEpoStatus{s->sets, s->week, s->timeOfWeek, core_->agps().dialog().validity};
}

void QcCheck::epoStatus()
{
    // Boxes are read first, because a box can end the step before any reply is read.
    if (epoMessages())
        return;
    if (!epoReplies_.empty()) {
        const std::optional<QcEpoStatus> status = takeEpoStatus();
        if (!status) {
            fail("the receiver's EPO status reply could not be read");
            return;
        }
        result_.epo->before = status;
        tell("EPO: " + status->validity);
        if (!options_.epoUpdate) {
            afterEpo();
            return;
        }
        enter(Stage::EpoReady);
        // epoReady runs at once rather than waiting a poll, since Update may already be enabled.
        epoReady();
        return;
    }
    if (!core_->portConnected())
        failConnectionGone("during the EPO status query");
    else if (pastDeadline())
        fail("no EPO status reply within " + timeoutText() + silenceNote());
}

void QcCheck::epoReady()
{
    if (!core_->portConnected()) {
        failConnectionGone("during the EPO status query");
        return;
    }
    AgpsUpdate& agps = core_->agps();
    // "Update" is enabled once the status query is answered.
    if (agps.dialog().updateEnabled) {
        enter(Stage::EpoDownloading);
        epoReplies_.clear();
        uploadEndMs_.reset();
        epoSuccess_ = false;
        messagesSeen_ = prompter_.messages().size();
        tell("EPO: updating");
        // The download starts as the dialog's Update button would start it. epoUpdating then runs
        // at once to read any box it produced.
        agps.btnUpdateEPOClick();
        epoUpdating();
        return;
    }
    if (pastDeadline())
        fail("the EPO update could not begin within " + timeoutText());
}

// The boxes the dialog showed since the last look: a success, data too fresh
// to replace, or a failure in the dialog's words. True when the step ended.
bool QcCheck::epoMessages()
{
    const std::vector<std::string>& messages = prompter_.messages();
    while (messagesSeen_ < messages.size()) {
        // messagesSeen_ advances past each box read, so each box is judged once.
        const std::string& text = messages[messagesSeen_++];
        if (text == EpoUpdateSuccess) {
            epoSuccess_ = true;
        } else if (text == EpoStillFresh) {
            result_.epo->updated = false;
            result_.notes.push_back("EPO data not updated: it is less than 26 hours old");
            tell("EPO: not updated, the data is less than 26 hours old");
            afterEpo();
            return true;
        } else {
            fail("EPO update: " + text);
            return true;
        }
    }
    return false;
}

void QcCheck::epoUpdating()
{
    if (epoMessages())
        return;
    AgpsUpdate& agps = core_->agps();
    EpoTransfer& transfer = core_->epoTransfer();
    // The download has ended once the wrapper has an end time and the dialog no longer downloads.
    // A running transfer then means the upload has begun.
    if (stage_ == Stage::EpoDownloading && downloader_ && downloader_->endedMs() && !agps.Downloading()) {
        result_.epo->downloadSeconds = SecondsBetween(downloader_->startedMs(), *downloader_->endedMs());
        if (transfer.Running()) {
            // The whole file came and went straight to the receiver.
            result_.epo->packets = transfer.EpoPacketCount;
            enter(Stage::EpoUploading);
            tell("EPO: " + std::to_string(downloader_->bodySize()) + " bytes downloaded in " +
                 TenthsText(*result_.epo->downloadSeconds) + ", uploading " +
                 std::to_string(transfer.EpoPacketCount) + " packets");
        } else if (agps.dialog().updateEnabled) {
            // A file of the wrong size goes nowhere, without a box.
            fail("EPO update: the file downloaded has " + std::to_string(downloader_->bodySize()) +
                 " bytes, not the " + std::to_string(agps.EpoExpectedSize) + " the receiver takes");
            return;
        }
    }
    // The upload is done when its end time was taken and the transfer has stopped.
    if (stage_ == Stage::EpoUploading && uploadEndMs_ && !transfer.Running()) {
        epoUploaded();
        return;
    }
    if (!core_->portConnected()) {
        failConnectionGone(stage_ == Stage::EpoUploading ? "during the EPO upload" : "during the EPO download");
        return;
    }
    if (pastDeadline())
        fail(std::string(stage_ == Stage::EpoUploading ? "the EPO upload" : "the EPO download") +
             " did not end within " + timeoutText());
}

void QcCheck::epoUploaded()
{
    result_.epo->updated = true;
    // The upload runs from the end of the download to the dialog's buttons
    // coming back: the switch to binary mode and back included.
    result_.epo->uploadSeconds = SecondsBetween(*downloader_->endedMs(), *uploadEndMs_);
    tell("EPO: " + std::to_string(result_.epo->packets) + " packets uploaded in " +
         TenthsText(*result_.epo->uploadSeconds));
    // The receiver is asked for its status again as the upload ends; the
    // dialog says "Update success !" soon after.
    enter(Stage::EpoReadBack);
    epoReadBack();
}

void QcCheck::epoReadBack()
{
    if (epoMessages())
        return;
    if (!result_.epo->after && !epoReplies_.empty()) {
        result_.epo->after = takeEpoStatus();
        if (!result_.epo->after) {
            fail("the receiver's EPO status reply after the upload could not be read");
            return;
        }
        tell("EPO after the upload: " + result_.epo->after->validity);
    }
    // The status reply and the success box may come in either order, and both are needed before
    // moving on.
    if (result_.epo->after && epoSuccess_) {
        afterEpo();
        return;
    }
    if (!core_->portConnected())
        failConnectionGone("after the EPO upload");
    else if (pastDeadline())
        fail(std::string(result_.epo->after ? "no \"Update success !\"" : "no EPO status reply") + " within " +
             timeoutText() + " after the EPO upload" + silenceNote());
}

void QcCheck::afterEpo()
{
    // With no restarts asked, the check ends here.
    if (options_.restart == TRestartKind::None) {
        close();
        return;
    }
    beginRestarts();
}

void QcCheck::beginRestarts()
{
    const std::string kind(RestartName(options_.restart));
    // A restart needs a known family whose traits give a command for this restart kind.
    if (!result_.family) {
        fail("no " + kind + " start: the receiver's family is not known");
        return;
    }
    const FamilyTraits& traits = Traits(core_->session().family());
    if (traits.restartCommand(options_.restart, RestartOptions{}).empty()) {
        fail("no " + kind + " start: the " + *result_.family + " family has no restart command");
        return;
    }
    sendRestart();
}

void QcCheck::sendRestart()
{
    // After a stop, no further restart is sent, even from the rest between restarts.
    if (stopRequested_)
        return;
    enter(Stage::Restarting);
    // As the tool bar's restart button does.
    core_->SendRestart(options_.restart);
}

void QcCheck::restarting()
{
    // The attempt number is the count of times recorded plus one: with 2 recorded and a repeat of
    // 3, it is "start 3 of 3".
    const int number = static_cast<int>(result_.ttffSeconds.size()) + 1;
    const std::string which = std::string(RestartName(options_.restart)) + " start " + std::to_string(number) +
                              " of " + std::to_string(options_.repeat);
    if (!core_->portConnected()) {
        failConnectionGone("during " + which);
        return;
    }
    if (const auto& ttff = core_->session().restartTiming().LastTimeToFixSeconds) {
        result_.ttffSeconds.push_back(*ttff);
        // A factory reset may have brought the receiver back at another rate.
        result_.baud = core_->port().baudRate();
        // The time is rounded to tenths before printing: 31.46 gives "31.5 s", and 30.96 gives
        // 31.0, printed as "31 s".
        tell(which + ": fix after " + SecondsText(std::round(*ttff * 10) / 10));
        if (static_cast<int>(result_.ttffSeconds.size()) >= options_.repeat) {
            finishRestarts();
            return;
        }
        // Resting is set without enter, so no new deadline is taken. sendRestart enters Restarting
        // with a fresh one.
        stage_ = Stage::Resting;
        restAt_ = scheduler_.nowMs() + RestartGapMs;
        return;
    }
    if (pastDeadline())
        fail("no fix within " + timeoutText() + " after " + which + silenceNote());
}

void QcCheck::finishRestarts()
{
    if (options_.maxTtffSeconds) {
        const auto stats = StatisticsOf(result_.ttffSeconds);
        // The median is compared with the limit. With no times at all, ttffPass is false but no
        // failure text is added.
        result_.ttffPass = stats && stats->median <= *options_.maxTtffSeconds;
        if (stats && !*result_.ttffPass) {
            char text[160];
            std::snprintf(text, sizeof text, "median time to fix %.1f s exceeds %s", stats->median,
                          SecondsText(*options_.maxTtffSeconds).c_str());
            result_.failures.push_back(text);
        }
    }
    close();
}

void QcCheck::close()
{
    if (stage_ == Stage::Closing || stage_ == Stage::Done)
        return;
    // A port already disconnected needs no disconnect, so done is called at once. Otherwise done
    // is called when the disconnect ends.
    if (!core_->portConnected()) {
        done();
        return;
    }
    stage_ = Stage::Closing;
    core_->disconnectReceiver([this] { done(); });
}

void QcCheck::done()
{
    if (stage_ == Stage::Done)
        return;
    stage_ = Stage::Done;
    pollTimer_.stop();
    if (finished_) {
        // The callback is moved out and cleared before it runs, so it runs only once even if it
        // calls back into the check.
        auto finished = std::move(finished_);
        finished_ = {};
        finished();
    }
}

} // namespace tarvos
