// The EPO upload to an MTK receiver: the receiver is switched to binary mode
// at 115200 baud, the data goes out one packet at a time, each waiting for
// its acknowledgement, and the receiver is switched back to NMEA at the
// port's old rate. While it runs it owns the link: the main window's receive
// timers are stopped and the replies are read from the receive ring.
//
//   "$PMTK253,1,115200" → 100 ms → port at 115200 → 100 ms → settle: ten ticks of CnTm_EPO
//   packet k → its acknowledgement → packet k+1 ... → end packet 0xFFFF → acknowledged
//   switch to NMEA → 100 ms → port at the saved rate → 100 ms → done
//
// The transfer timer CnTm_EPO ticks every 50 ms until the first packet goes
// out and every 5 ms from then on (also in later transfers). Each tick counts
// towards the time-out (10000 ticks after a packet: "EPO Time out !"). An
// acknowledgement is also looked for as soon as bytes arrive, so the next
// packet follows without waiting for a tick.
//
// Use without a window (a headless tool does the same as the AGPS dialog):
//
//     EpoTransfer& t = core.epoTransfer();
//     t.Start(std::move(epoData),
//             [](int acked, int total) { ... },                  // progress
//             [](const EpoTransferResult& r) { ... });           // once, at the end
//
// On success the receiver is back in NMEA at the old rate, the receive timers
// run again and an EPO status query has been sent. On failure (rejected,
// timed out, port lost) what the receiver sent is in "gsRx3.bin" and the
// connection has been closed.
#pragma once

#include "base/scheduler.h"
#include "base/serial_port.h"
#include "base/step_timers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

// What the transfer needs of the program around the port.
class EpoTransferHost {
public:
    virtual ~EpoTransferHost() = default;
    virtual bool portConnected() const = 0;
    virtual bool sendBytes(std::string_view bytes) = 0;   // to the receiver while connected
    // Pause and resume the main window's sentence processing.
    virtual void stopReceiveTimers() = 0;
    virtual void startReceiveTimers() = 0;
    // The unread bytes of the receive ring, taken (ReadEpoReplies).
    virtual std::string takeReceivedBytes() = 0;
    virtual void clearReceiveText() = 0;
    // Closes the connection the way the connect button does.
    virtual void closeConnection() = 0;
    // Marks a status query pending and sends it.
    virtual void queryEpoStatus() = 0;
};

struct EpoTransferResult {
    bool ok = false;
    std::string reason;       // "EPO Terminate !", "EPO Time out !", ...
    int packetNo = 0;         // the packet in flight when it ended
    std::string replyFile;    // where the receiver's bytes were saved on failure ("" if nowhere)
    // "---- [reason] at EPO Pkt :NNN"
    std::string message() const;
};

// Writes the bytes to "gsRx3.bin" in currentFolder, or in tempFolder when
// that cannot be written. Returns the file's path, empty when neither worked.
std::string SaveEpoReplies(std::string_view bytes, const std::string& currentFolder, const std::string& tempFolder);

class EpoTransfer {
public:
    enum State { Idle = -1, Settle = 0, SendNext = 1, AwaitAck = 2, Done = 3 };
    using Progress = std::function<void(int acked, int total)>;
    using Finished = std::function<void(const EpoTransferResult&)>;

    static constexpr int SettleTicks = 10;
    static constexpr int TimeoutTicks = 10000;
    static constexpr int FirstInterval = 50;
    static constexpr int PacketInterval = 5;
    static constexpr int SwitchWaitMs = 100;

    EpoTransfer(Scheduler& scheduler, SerialPort& port, EpoTransferHost& host);
    ~EpoTransfer();
    EpoTransfer(const EpoTransfer&) = delete;
    EpoTransfer& operator=(const EpoTransfer&) = delete;

    // StartEpoUpload. The data must be whole 60-byte records (see
    // ValidateEpoSize). False, with nothing sent, while a transfer runs or when
    // the port is not connected or the data is empty.
    bool Start(std::string epoData, Progress progress, Finished finished);
    bool Running() const { return running_; }

    // The receive ring has new bytes: look for the acknowledgement now.
    void BytesArrived();
    // The port went away (or the connection is being closed under the
    // transfer): keep what came back in "gsRx3.bin" and end with a failure.
    // Nothing is sent and the connection is not touched.
    void Abandon(const std::string& reason);
    // Stops the transfer timer (the dialog's "Close").
    void StopTimer() { CnTm_EPO.stop(); }

    // Where "gsRx3.bin" goes: the current folder, else the temporary one.
    void setCurrentFolder(std::function<std::string()> folder) { currentFolder_ = std::move(folder); }
    void setTempFolder(std::function<std::string()> folder) { tempFolder_ = std::move(folder); }
    // Look for acknowledgements as bytes arrive, not only on ticks.
    void setReactOnArrival(bool on) { reactOnArrival_ = on; }

    // --- state, named as the rest of the program knows it ---
    int EpoTransferState = Idle;
    int EpoPacketNo = 0;
    int EpoPacketCount = 0;
    bool EpoAckPending = false;
    int EpoTicksSinceSend = 0;
    int EpoTicksSinceStart = 0;
    std::string EpoReplyText;
    std::string EpoAckOk;
    std::string EpoAckFail;
    int SavedBaudRate = 0;
    Timer CnTm_EPO;

    // The transfer has reached its done state (reset by the dialog).
    void ResetDoneState() { EpoTransferState = Idle; }

private:
    void EpoTransferTick();
    void sendNext();
    void checkReplies();
    void ReadEpoReplies();
    void finish();
    void AbortEpoTransfer(const std::string& reason);
    // SwitchMtkToNmea, then `then`.
    void SwitchMtkToNmea(std::function<void()> then);
    std::string saveReplies();
    // Ends with a failure: the replies saved (unless savedFile names them
    // already), the connection closed when asked.
    void fail(const std::string& reason, bool closeConnection, std::optional<std::string> savedFile = {});
    void end(EpoTransferResult result);

    Scheduler& scheduler_;
    SerialPort& port_;
    EpoTransferHost& host_;
    std::function<std::string()> currentFolder_;
    std::function<std::string()> tempFolder_;
    bool reactOnArrival_ = true;
    StepTimers steps_;
    std::string data_;
    Progress progress_;
    Finished finished_;
    bool running_ = false;
    bool ending_ = false;
    bool checkQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tarvos
