/*
 * Runs the EPO upload as a chain. Start switches the receiver and the port to binary mode through
 * two 100 ms steps, then CnTm_EPO ticks drive sendNext and checkReplies until each data packet and
 * the end packet are acknowledged. Success goes through finish; failures go through
 * AbortEpoTransfer, Abandon, an I/O line error or a refused baud rate into fail. Each of these
 * ends in end, which clears the run state and calls finished. running_ blocks a second Start, and
 * ending_ keeps ticks and arrival checks out during the switch back to NMEA.
 */
#include "families/epo_transfer.h"

#include "families/mtk_binary.h"

#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>

namespace tarvos {

std::string EpoTransferResult::message() const
{
    char text[256];
    // %.3d pads to three digits: packet 7 gives "at EPO Pkt :007".
    std::snprintf(text, sizeof text, "---- [%s] at EPO Pkt :%.3d", reason.c_str(), packetNo);
    return text;
}

namespace {
// The line failed, or the port did not take a rate the transfer needs.
constexpr const char* PortErrorReason = "EPO Port Error !";

// False when the file cannot be opened or the write or close fails; trunc replaces an earlier
// file.
bool WriteWhole(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string DefaultCurrentFolder()
{
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    // Empty on error, which SaveEpoReplies skips.
    return error ? std::string() : path.string();
}

std::string DefaultTempFolder()
{
    std::error_code error;
    const auto path = std::filesystem::temp_directory_path(error);
    // Falls back to "/tmp" when the system gives no temporary directory.
    return error ? std::string("/tmp") : path.string();
}

} // namespace

std::string SaveEpoReplies(std::string_view bytes, const std::string& currentFolder, const std::string& tempFolder)
{
    // The temporary folder is tried only when the current one is empty or cannot be written.
    for (const std::string& folder : {currentFolder, tempFolder}) {
        if (folder.empty())
            continue;
        const std::filesystem::path path = std::filesystem::path(folder) / "gsRx3.bin";
        if (WriteWhole(path, bytes))
            return path.string();
    }
    return {};
}

EpoTransfer::EpoTransfer(Scheduler& scheduler, SerialPort& port, EpoTransferHost& host)
    : CnTm_EPO(scheduler, FirstInterval),
      scheduler_(scheduler), port_(port), host_(host),
      currentFolder_(DefaultCurrentFolder), tempFolder_(DefaultTempFolder), steps_(scheduler)
{
    CnTm_EPO.setHandler([this] { EpoTransferTick(); });
}

// A queued arrival check holds alive_, so one that runs after destruction sees false and returns.
EpoTransfer::~EpoTransfer() { *alive_ = false; }

bool EpoTransfer::Start(std::string epoData, Progress progress, Finished finished)
{
    if (running_ || !host_.portConnected() || tarvos::EpoPacketCount(epoData.size()) == 0)
        return false;
    // Set before the asynchronous steps, so a Start during the mode switch is refused.
    running_ = true;
    ending_ = false;
    data_ = std::move(epoData);
    progress_ = std::move(progress);
    finished_ = std::move(finished);
    EpoPacketCount = tarvos::EpoPacketCount(data_.size());

    // The main window's sentence processing pauses; received bytes keep
    // arriving in the receive ring.
    host_.stopReceiveTimers();
    host_.sendBytes(MtkBinaryModeCommand);
    steps_.after(SwitchWaitMs, [this] {
        SavedBaudRate = port_.baudRate();
        if (!port_.setBaudRate(MtkBinaryBaud)) {
            // The receiver now waits at the binary rate the port cannot take:
            // nothing can reach it, so the connection closes.
            EpoReplyText += host_.takeReceivedBytes();
            fail(PortErrorReason, true);
            return;
        }
        steps_.after(SwitchWaitMs, [this] {
            // Bytes that arrived during the mode and rate switch are dropped before any
            // acknowledgement is looked for.
            EpoReplyText.clear();
            if (progress_)
                progress_(0, EpoPacketCount);
            EpoTransferState = Settle;
            EpoAckPending = false;
            EpoPacketNo = 0;
            EpoTicksSinceSend = 0;
            EpoTicksSinceStart = 0;
            // Settle lasts SettleTicks ticks; at 50 ms a tick that is 500 ms before packet 0.
            CnTm_EPO.start();
        });
    });
    return true;
}

void EpoTransfer::EpoTransferTick()
{
    ++EpoTicksSinceSend;
    ++EpoTicksSinceStart;
    switch (EpoTransferState) {
    case Settle:
        if (EpoTicksSinceStart >= SettleTicks) {
            EpoTransferState = SendNext;
            sendNext();
        }
        break;
    case SendNext:
        sendNext();
        break;
    case AwaitAck:
        checkReplies();
        // checkReplies may have moved on, failed or begun ending, so the state is checked again.
        // At 5 ms a tick the time-out comes 10000 × 5 ms = 50 s after the packet.
        if (running_ && !ending_ && EpoTransferState == AwaitAck && EpoTicksSinceSend > TimeoutTicks)
            AbortEpoTransfer("EPO Time out !");
        break;
    default:
        break;
    }
}

void EpoTransfer::sendNext()
{
    // The send path restarts the timer at PacketInterval, which stays for later transfers until
    // someone sets it back.
    CnTm_EPO.stop();
    // Packet numbers run from 0 to EpoPacketCount: with 10 data packets there are 11 sends, the
    // last one being the end packet.
    if (EpoPacketNo > EpoPacketCount) {
        // The end packet has been acknowledged.
        finish();
        return;
    }
    const int sequence = EpoSequenceOf(data_, EpoPacketNo);
    // Success and failure acknowledgements expected for this packet's sequence.
    EpoAckOk = EpoAck(sequence, true);
    EpoAckFail = EpoAck(sequence, false);
    host_.sendBytes(BuildEpoPacket(data_, EpoPacketNo));
    EpoAckPending = true;
    EpoTicksSinceSend = 0;
    CnTm_EPO.setInterval(PacketInterval);
    CnTm_EPO.start();
    EpoTransferState = AwaitAck;
}

void EpoTransfer::checkReplies()
{
    ReadEpoReplies();
    // ReadEpoReplies may have failed the transfer already.
    if (!running_ || ending_ || !EpoAckPending)
        return;
    if (ContainsMtkPacket(EpoReplyText, EpoAckOk)) {
        // Cleared so that bytes of this acknowledgement cannot match the next packet's.
        EpoReplyText.clear();
        EpoAckPending = false;
        ++EpoPacketNo;
        if (progress_)
            progress_(EpoPacketNo, EpoPacketCount);
        EpoTransferState = SendNext;
        sendNext();
    } else if (ContainsMtkPacket(EpoReplyText, EpoAckFail)) {
        AbortEpoTransfer("EPO Terminate !");
    }
}

void EpoTransfer::ReadEpoReplies()
{
    EpoReplyText += host_.takeReceivedBytes();
    if (port_.lineErrors() & LineErrorIo) {
        // The line is broken: nothing more will come, and the connection
        // cannot be used as it is.
        steps_.cancelAll();
        CnTm_EPO.stop();
        fail(PortErrorReason, true);
    }
}

void EpoTransfer::BytesArrived()
{
    // Checks only while an acknowledgement is awaited, with at most one check queued at a time.
    if (!running_ || !reactOnArrival_ || EpoTransferState != AwaitAck || checkQueued_)
        return;
    // Looked at from the event loop, not from inside the received event.
    checkQueued_ = true;
    scheduler_.after(0, [this, alive = alive_] {
        if (!*alive)
            return;
        checkQueued_ = false;
        if (running_ && !ending_ && EpoTransferState == AwaitAck)
            checkReplies();
    });
}

void EpoTransfer::SwitchMtkToNmea(std::function<void()> then)
{
    host_.sendBytes(MtkSwitchToNmeaPacket());
    steps_.after(SwitchWaitMs, [this, then = std::move(then)]() mutable {
        // When the port is already gone, the rate is not restored and the sequence carries on.
        if (host_.portConnected() && !port_.setBaudRate(SavedBaudRate)) {
            // Without its rate back the connection cannot read NMEA: it closes.
            EpoReplyText += host_.takeReceivedBytes();
            fail(PortErrorReason, true);
            return;
        }
        steps_.after(SwitchWaitMs, std::move(then));
    });
}

void EpoTransfer::finish()
{
    ending_ = true;
    CnTm_EPO.stop();
    SwitchMtkToNmea([this] {
        host_.clearReceiveText();
        host_.startReceiveTimers();
        // Done is set before end, so finished already sees it.
        EpoTransferState = Done;
        EpoTransferResult result;
        result.ok = true;
        result.packetNo = EpoPacketNo;
        // The status query goes out only after the receiver is back in NMEA and the receive timers
        // run.
        host_.queryEpoStatus();
        end(std::move(result));
    });
}

void EpoTransfer::AbortEpoTransfer(const std::string& reason)
{
    // The timer stops first: a tick during the switch-back waits would
    // abort a second time.
    ending_ = true;
    CnTm_EPO.stop();
    SwitchMtkToNmea([this, reason] {
        // Replies read during the switch back are saved with the rest, and the failure follows
        // another 100 ms later.
        EpoReplyText += host_.takeReceivedBytes();
        const std::string file = saveReplies();
        steps_.after(SwitchWaitMs, [this, reason, file] { fail(reason, true, file); });
    });
}

void EpoTransfer::Abandon(const std::string& reason)
{
    if (!running_)
        return;
    steps_.cancelAll();
    CnTm_EPO.stop();
    EpoReplyText += host_.takeReceivedBytes();
    fail(reason, false);
}

void EpoTransfer::fail(const std::string& reason, bool closeConnection, std::optional<std::string> savedFile)
{
    EpoTransferResult result;
    result.reason = reason;
    result.packetNo = EpoPacketNo;
    // Saved here unless AbortEpoTransfer has already saved them.
    result.replyFile = savedFile ? *savedFile : saveReplies();
    // Closing the connection ends whatever uses the port; this transfer has
    // already ended.
    running_ = false;
    if (closeConnection && host_.portConnected())
        host_.closeConnection();
    end(std::move(result));
}

std::string EpoTransfer::saveReplies()
{
    // A folder function that is unset gives an empty folder, which is skipped; the buffer is
    // cleared either way.
    const std::string path = SaveEpoReplies(EpoReplyText, currentFolder_ ? currentFolder_() : std::string(),
                                            tempFolder_ ? tempFolder_() : std::string());
    EpoReplyText.clear();
    return path;
}

void EpoTransfer::end(EpoTransferResult result)
{
    steps_.cancelAll();
    CnTm_EPO.stop();
    running_ = false;
    ending_ = false;
    EpoAckPending = false;
    data_.clear();
    // Releases the upload data's memory, not only its contents.
    data_.shrink_to_fit();
    progress_ = {};
    // finished_ is moved out and running_ is already false, so the callback can call Start without
    // its new finished being wiped.
    Finished finished = std::move(finished_);
    finished_ = {};
    if (finished)
        finished(result);
}

} // namespace tarvos
