// The production check of one receiver, without a window: the same core the
// main window runs on connects to the port (at the given rate, or searching
// for it), identifies the receiver, compares its version text as the QC panel
// does, reads and updates the EPO assistance data of an MTK receiver as the
// AGPS dialog does, and presses the restart button as often as asked, taking
// each time to fix as the status panel shows it. Each step has a time limit; whatever
// ends the check early (a port that will not open, a receiver that says
// nothing, a pulled cable, Ctrl+C) is written into the result.
//
//   open ─> NMEA heard ─> identified ─> EPO status ─> download ─> upload ─> status again
//        ─> restart 1 … N ─> closed
#pragma once

#include "base/scheduler.h"
#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "qc/headless_host.h"
#include "qc/qc_options.h"
#include "qc/qc_result.h"
#include "stats/compare.h"
#include "stats/stats_run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvos {

class QcCheck {
public:
    // How often the check looks at the core's state.
    static constexpr std::int64_t PollMs = 100;
    // Pause between a fix and the next restart.
    static constexpr std::int64_t RestartGapMs = 1000;
    // A receiver quiet for this long when a step gives up is said to be silent.
    static constexpr std::int64_t SilenceNoteMs = 2000;

    // port must outlive the check.
    QcCheck(Scheduler& scheduler, SerialPort& port, const QcOptions& options, const QcPort& qcPort);
    ~QcCheck();
    QcCheck(const QcCheck&) = delete;
    QcCheck& operator=(const QcCheck&) = delete;

    // Where the EPO update downloads from; downloader must outlive the check.
    // Without it an update fails for want of an HTTP client.
    void useEpoServer(Downloader& downloader, const EpoServerSettings& server);

    // Starts the check; finished runs once, when the port is closed again.
    void start(std::function<void()> finished);
    // Ends the check early: the step under way fails, the port is closed and
    // finished runs. Nothing happens once the check has finished.
    void stop();

    bool finished() const { return stage_ == Stage::Done; }
    const QcResult& result() const { return result_; }
    const TarvosCore& core() const { return *core_; }

    // A line for the operator at each step (the receiver found, each time to
    // fix); the port's name is not in it.
    std::function<void(const std::string&)> progress;

    // The C/N0 measurement (--golden, --min-cn0): after identification the
    // check listens for the measuring time, handing each sentence with the
    // receiver's UTC to `measuredSentence`. `keepMeasuring`, when set, holds
    // the measurement open past that time while it answers true (the golden
    // receiver listens until every receiver under test is done).
    // `measured` runs at the measurement's end and may add to the result.
    std::function<void(TSentenceKind, const TwsNMEA&, double)> measuredSentence;
    std::function<bool()> keepMeasuring;
    std::function<void(QcResult&)> measured;
    // Fails the check with this reason (the golden receiver was lost) unless
    // it has finished.
    void failFromOutside(const std::string& why);
    bool isMeasuring() const { return stage_ == Stage::Measuring; }
    bool pastMeasuring() const { return measuredDone_ || stage_ == Stage::Done; }

private:
    enum class Stage {
        Idle,
        Opening,
        AwaitNmea,
        Identifying,
        EpoStatus,
        EpoReady,
        EpoDownloading,
        EpoUploading,
        EpoReadBack,
        Measuring,
        Restarting,
        Resting,
        Closing,
        Done
    };

    void poll();
    void keepSatellites();
    void opened();
    void awaitNmea();
    void identifying();
    void identified();
    void beginMeasuring();
    void measuring();
    void onDecoded(TSentenceKind kind);
    void beginEpo();
    void epoStatus();
    void epoReady();
    void epoUpdating();
    bool epoMessages();
    void epoUploaded();
    void epoReadBack();
    std::optional<QcEpoStatus> takeEpoStatus();
    void afterEpo();
    void beginRestarts();
    void sendRestart();
    void restarting();
    void finishRestarts();
    void fail(std::string why);
    void failConnectionGone(const std::string& during);
    std::string noNmeaReason() const;
    std::string silenceNote() const;
    void close();
    void done();
    void enter(Stage stage);
    bool pastDeadline() const;
    std::string timeoutText() const;
    void tell(const std::string& line) const;

    Scheduler& scheduler_;
    QcOptions options_;
    QcPort qcPort_;
    std::optional<std::string> expected_;

    TwsNMEA decoder_;
    HeadlessView view_;
    HeadlessPrompter prompter_;
    ObservedPort port_;
    HeadlessAgpsView agpsView_;
    std::unique_ptr<ObservedDownloader> downloader_;
    std::unique_ptr<TarvosCore> core_;
    Timer pollTimer_;

    Stage stage_ = Stage::Idle;
    std::int64_t deadline_ = 0;
    std::int64_t restAt_ = 0;
    std::uint64_t listedCount_ = 0;
    std::optional<std::int64_t> lastSentenceMs_;
    bool stopRequested_ = false;
    // The EPO status replies as they came, not yet looked at (an empty one:
    // a reply whose fields could not be read).
    std::vector<std::optional<EpoStatus>> epoReplies_;
    // The AGPS dialog's boxes already looked at.
    std::size_t messagesSeen_ = 0;
    // When the upload's end showed (the dialog's buttons enabled again).
    std::optional<std::int64_t> uploadEndMs_;
    bool epoSuccess_ = false;
    std::function<void()> finished_;
    QcResult result_;
    stats::TReceiverClock clock_;
    stats::TTopFourMeter topFour_;
    std::int64_t measureEndMs_ = 0;
    bool measuredDone_ = false;
};

} // namespace tarvos
