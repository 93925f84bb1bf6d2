// The simulated receiver's behaviour without any I/O: it is handed the bytes
// the program sent and the time, and produces the bytes a receiver of its
// family would send. The pseudo-terminal shell (SimulatedReceiver) drives it;
// tests may drive it directly with made-up time.
#pragma once

#include "sim/family_table.h"
#include "sim/frames.h"
#include "sim/navigation.h"
#include "sim/replay.h"
#include "sim/sim_options.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarvos::sim {

enum class LinkMode { Nmea, SirfBinary, MtkBinary };
std::string_view LinkModeName(LinkMode mode);

// A snapshot of what the receiver is doing, for tests and the demo.
struct SimState {
    Family family = Family::Mtk;
    LinkMode mode = LinkMode::Nmea;
    int baud = 9600;               // the receiver's line rate
    int rateHz = 1;
    bool fix = false;
    bool silent = false;
    bool finished = false;         // the scenario has ended (replay done, hung up)
    int restarts = 0;              // restarts obeyed since power-on
    std::optional<RestartKind> lastRestart;
    double secondsSinceRestart = -1;
    // From the last restart to the first epoch with a fix that went out
    // after it; -1 until then.
    double ttffSeconds = -1;
    int epochs = 0;                // navigation epochs produced

    // MTK assistance data
    int epoSets = 0;
    int epoFirstWeek = 0;
    int epoFirstTow = 0;           // seconds into the week
    int epoPacketsAcked = 0;       // data packets acknowledged in the last upload
    int epoPacketsRejected = 0;
    int epoLastSequence = -1;      // last data packet sequence number received
    bool epoUploadComplete = false;
    bool easyOn = true;

    // FM tuner
    int fmFrequency = 0;           // 10 kHz units
    bool fmSeeking = false;

    // Line, filled in by the pseudo-terminal shell
    int programBaud = 0;           // the rate the program has set, 0 when unknown
    bool rateMatched = false;
    std::uint64_t bytesSent = 0;     // bytes written to the line (text, frames or noise)
    std::uint64_t bytesDropped = 0;  // produced but not sent (reader too slow, queue full)
    std::uint64_t noiseBytes = 0;    // sent as line noise while the rates differed
    std::uint64_t bytesReceived = 0; // read from the program (also those ignored)
};

// A message the receiver took from the line, as received.
struct ReceivedMessage {
    InMessage::Kind kind = InMessage::Kind::Nmea;
    bool valid = false;
    std::string bytes;      // NMEA: the sentence without its line end; binary: the whole frame
    std::int64_t atMs = 0;  // receiver time
};

class ReceiverEngine {
public:
    // utcAtStartMs: UTC at receiver time 0.
    ReceiverEngine(const SimOptions& options, std::int64_t utcAtStartMs, std::uint64_t seed);

    // Bytes from the program, received at the receiver's own rate.
    void receive(std::string_view bytes, std::int64_t nowMs);
    // Produces everything due up to nowMs (epochs, replies that wait, replay).
    void advance(std::int64_t nowMs);
    // Receiver time at which advance() has something new to do.
    std::int64_t nextDueMs() const;

    // Bytes waiting to go out on the line, oldest first.
    std::string takeOutput(std::size_t maxBytes);
    std::size_t pendingOutput() const { return out_.size(); }
    void discardOutput();

    int baud() const { return baud_; }
    LinkMode mode() const { return mode_; }
    bool silent() const { return silent_; }
    bool finished() const;
    // A replay waits, held, until someone listens at the receiver's rate, so
    // that a capture played once is heard from its start.
    void holdReplay(bool held) { replayHeld_ = held; }
    bool replayHeld() const { return replayHeld_; }
    bool replayActive() const { return replaying_ && !replayDone_; }

    // Scripting: restart as if the family's command had arrived, fall
    // silent or speak again, change the fault options.
    void restart(RestartKind kind, std::int64_t nowMs);
    void setSilent(bool silent) { silent_ = silent; }
    void setEpoFaults(int rejectPacket, int dropAckPacket, int silentAfterPacket);
    void setNoiseFraction(double fraction) { options_.noiseFraction = fraction; }
    double noiseFraction() const { return options_.noiseFraction; }

    SimState state(std::int64_t nowMs) const;
    const std::deque<ReceivedMessage>& received() const { return received_; }
    void clearReceived() { received_.clear(); }
    std::uint64_t droppedBytes() const { return dropped_; }

private:
    void handle(const InMessage& m, std::int64_t now);
    void handleNmea(std::string_view body, std::int64_t now);
    void handleMtkCommand(std::string_view body, std::int64_t now);
    void handleSirfCommand(std::string_view body, std::int64_t now);
    void handleStCommand(std::string_view body, std::int64_t now);
    void handleTmcCommand(std::string_view body, std::int64_t now);
    void handleSirfFrame(std::string_view payload, std::int64_t now);
    void handleMtkPacket(const InMessage& m, std::int64_t now);
    void handleUbxFrame(std::string_view frame, std::int64_t now);
    void finishEpoUpload(std::int64_t now);

    void emitEpoch(std::int64_t t);
    void addPositionNoise(TrackPoint& p, std::int64_t t) const;
    void emitTuner(std::int64_t t);
    void emitSirfBinary(std::int64_t t);
    void sendBanner(bool factory);
    void sendLine(std::string_view body);       // framed reply, never dropped
    void send(std::string bytes, bool droppable);
    void setBaud(int baud);
    Listening listening() const;

    std::int64_t utcAt(std::int64_t t) const { return utc0_ + t; }
    std::int64_t gpsSecondsAt(std::int64_t t) const;
    std::string epoStatus(std::int64_t now) const;

    SimOptions options_;
    const FamilyProfile& profile_;
    std::int64_t utc0_;
    std::uint64_t seed_;
    Track track_;
    Sky sky_;
    InputScanner scanner_;
    std::string out_;
    std::uint64_t dropped_ = 0;
    std::deque<ReceivedMessage> received_;

    LinkMode mode_ = LinkMode::Nmea;
    int baud_;
    int nmeaBaud_;        // rate to return to from MTK binary mode
    int rateHz_;
    bool silent_ = false;
    bool silenceApplied_ = false;
    int epochs_ = 0;
    std::int64_t nextEpochMs_ = 0;

    // Fix and restarts
    bool fix_ = true;
    std::int64_t fixAtMs_ = 0;
    std::int64_t restartAtMs_ = -1;
    double restartTtff_ = 0;
    int restarts_ = 0;
    std::optional<RestartKind> lastRestart_;
    bool stFactoryPending_ = false;
    std::int64_t firstFixOutMs_ = -1;   // the first epoch with a fix after the last restart
    // A factory reset with trailing output: the last epoch at the old rate is
    // due at trailAtMs_; once it has left, the receiver switches to trailBaud_.
    std::int64_t trailAtMs_ = -1;
    bool trailSent_ = false;
    int trailBaud_ = 0;
    bool trailHadFix_ = false;
    bool trailing_ = false;   // the trailing epoch is being produced
    void switchAfterTrail();

    // MTK assistance data
    int epoSets_ = 0;
    std::int64_t epoStartGps_ = 0; // GPS seconds of the first set
    bool easyOn_;
    std::map<int, std::string> epoUpload_;
    int epoAcked_ = 0;
    int epoRejected_ = 0;
    int epoLastSeq_ = -1;
    bool epoComplete_ = false;

    // FM tuner
    int fmFrequency_ = 9810;
    int fmTarget_ = 9810;
    std::int64_t fmSeekEndMs_ = -1;
    std::int64_t fmSeekStartMs_ = -1;
    int fmSeekStartFrequency_ = 9810;
    bool fmAuto_ = false;

    // Replay
    CaptureReplay replay_;
    bool replaying_ = false;
    std::size_t replayIndex_ = 0;
    std::int64_t replayNextMs_ = 0;
    bool replayDone_ = false;
    bool replayHeld_ = false;
};

} // namespace tarvos::sim
