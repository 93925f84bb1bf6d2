// Receiver identification: once the link carries NMEA, a burst of firmware
// version queries (one per family) goes out, is repeated twice on the
// supervisor's schedule, and every dispatch pass offers the received text to
// the families' parsers in a fixed order until one recognises its family's
// reply. The result (family, version text, EPO days…) is kept here; what the
// window does with it is the host's business.
//
//   supervisor count:  0 (NMEA seen)   1       3 (+ SiRF probe)   7 " (??)"   8 replies no longer read
//   bursts:            x               x       x
#pragma once

#include "base/step_timers.h"
#include "base/vocabulary.h"
#include "families/version_reply.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

namespace testing {
class CoreAccess;
}

// What identification needs of the program.
class IdentificationHost {
public:
    virtual ~IdentificationHost() = default;
    virtual bool supervisorRunning() const = 0;       // no queries while the one-second timer is off
    virtual int secondsConnected() const = 0;
    virtual bool streamRecognised() const = 0;
    virtual bool sendBytes(std::string_view bytes) = 0;
    // Reads a SiRF IV's version through binary mode; done gets the version or nothing.
    virtual void querySirfVersion(std::function<void(std::optional<std::string>)> done) = 0;

    // The firmware names the customer whose edition suspends the window.
    virtual void receiverSuspended() = 0;
    // A parser recognised its family: the program takes the family and lays
    // out the window for it (the stream counts as recognised from here on).
    virtual void familyFound(const VersionReply& reply) = 0;
    // A quarter of a second later: the caption, the QC check and the
    // finishing touches.
    virtual void identificationSettled(const VersionReply& reply) = 0;
    // Seven counts without a reply.
    virtual void versionQueriesUnanswered() = 0;
    // Replies are no longer read.
    virtual void versionRepliesClosed() = 0;
};

class Identification {
public:
    static constexpr int MaxVersionQueries = 7;
    static constexpr int SettleMs = 250;

    enum class Outcome { NotStarted, Querying, Identified, Suspended, TimedOut };

    Identification(Scheduler& scheduler, IdentificationHost& host);

    // A click of the connect button: back to the start. The version text, the
    // EPO days, the SiRF probe mark and the family survive: while
    // disconnected the listing and the panel still show the last receiver.
    void ResetForConnect();
    // A new connection: the family of the receiver behind it is not known.
    void ForgetFamily() { family_ = TChipFamily::Unknow; }
    // One burst of version queries (an asynchronous sequence; data keeps
    // flowing during its waits).
    void SendVersionQueries();
    // The link became NMEA and a burst was (or would have been) sent.
    void CountNmeaRecognition() { ++VersionQueryCount; }
    // The supervisor's second while the stream is NMEA and not recognised.
    void SupervisorTick();
    // Offered the whole receive text before it is split. True when it was
    // looked at (a reply is awaited and the stream is not recognised).
    bool IdentifyReceiver(std::string_view text);
    // Raw received bytes, for replies that are binary frames inside the NMEA
    // stream (they do not survive the splitter).
    void ObserveBytes(std::string_view chunk);
    // Received bytes were dropped (heard right after a rate change, or taken
    // by a private exchange with the receiver): what is kept of the bytes
    // before them does not continue into the ones after.
    void BytesLost();

    Outcome outcome() const { return outcome_; }
    bool identified() const { return outcome_ == Outcome::Identified; }
    // The receiver's family: the one record of it in the program.
    TChipFamily family() const { return family_; }

    // State, by the names the rest of the program uses.
    bool AwaitingVersion = false;
    int VersionQueryCount = 0;
    int LastVersionQueryTick = 0;
    bool StRestartProbeSent = false;
    bool SirfRestartProbeSent = false;   // kept for the program's whole run
    std::string FirmwareVersionText;     // kept after the connection closes
    bool EpoCapable = false;
    int EpoDays = 7;                     // kept across connections
    bool SirfRomPatch = false;
    bool StUsbVariant = false;

private:
    friend class testing::CoreAccess;

    void runParsers(std::string_view text, bool sirfProbeAnswered);
    void succeed(const VersionReply& reply);

    IdentificationHost& host_;
    StepTimers burst_;
    StepTimers settle_;
    Outcome outcome_ = Outcome::NotStarted;
    TChipFamily family_ = TChipFamily::Unknow;
    bool sirfQueryRunning_ = false;
    bool closedReported_ = false;
    // Raw bytes since the last burst, from the last frame start on.
    std::string binaryTail_;
    // Whole lines of a reply that is not complete yet (the splitter takes
    // them out of the receive text): offered again ahead of what follows.
    std::string carry_;
    // Bumped at every reset, so that a SiRF round trip of an old connection
    // does not report into a new one.
    unsigned generation_ = 0;
};

} // namespace tarvos
