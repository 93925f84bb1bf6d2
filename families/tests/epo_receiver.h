// An MTK receiver behind the fake port for the EPO tests: it takes binary
// mode, acknowledges EPO packets and shows the faults receivers show.
#pragma once

#include "families/mtk_binary.h"
#include "testing/core_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvos::testing {

// An EPO file whose records can be told apart: every byte of record r is
// (r % 251) + 1, so no record is all zeros.
inline std::string EpoFile(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i / EpoRecordSize) % 251 + 1);
    return data;
}

// An MTK receiver in binary mode: it answers each EPO packet heard at 115200
// baud after replyMs with its acknowledgement.
class EpoReceiver {
public:
    enum class Fault { None, Reject, DropAck, Silent, Vanish, IoError, BadChecksum, StaleAck, SplitAck, Flood };

    // Listens after whoever listened before (a scripted NMEA receiver).
    explicit EpoReceiver(CoreFixture& f) : f_(f), before_(f.port.onWrite)
    {
        f_.port.onWrite = [this](std::string_view bytes) {
            if (before_)
                before_(bytes);
            heard(bytes);
        };
    }
    ~EpoReceiver() { f_.port.onWrite = before_; }

    Fault fault = Fault::None;
    int faultPacket = -1;
    int replyMs = 17;              // a 191-byte packet at 115200 baud, then the reply
    std::vector<int> sequences;    // EPO packets heard, in order
    std::vector<std::int64_t> packetTimes;
    bool binary = false;
    int switchesToNmea = 0;
    std::string rateAtBinaryCommand;   // the port's rate when "$PMTK253" went out

private:
    void heard(std::string_view bytes)
    {
        if (bytes == MtkBinaryModeCommand) {
            binary = true;
            rateAtBinaryCommand = std::to_string(f_.port.baudRate());
            return;
        }
        if (bytes == MtkSwitchToNmeaPacket()) {
            ++switchesToNmea;
            binary = false;
            return;
        }
        if (!binary || f_.port.baudRate() != MtkBinaryBaud || !IsValidMtkPacket(bytes) ||
            MtkPacketCommand(bytes) != MtkCommandEpoData)
            return;
        const std::string_view p = MtkPacketPayload(bytes);
        const int seq = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
        sequences.push_back(seq);
        packetTimes.push_back(f_.scheduler.nowMs());
        const bool hit = seq == faultPacket;
        if (hit && fault == Fault::Vanish) {
            reply("\x04\x24\x0C", replyMs / 2);   // the start of an answer, then the device is gone
            f_.scheduler.after(replyMs, [this] { f_.port.vanish("Resource error"); });
            return;
        }
        if (hit && fault == Fault::IoError) {
            f_.scheduler.after(replyMs, [this] { f_.port.setLineErrors(LineErrorIo); });
            return;
        }
        if (silentNow_ || (hit && fault == Fault::DropAck))
            return;
        // Silent: this packet is still acknowledged, then nothing more comes.
        if (hit && fault == Fault::Silent)
            silentNow_ = true;
        std::string ack = EpoAck(seq, !(hit && fault == Fault::Reject));
        if (hit && fault == Fault::BadChecksum)
            ack[9] = static_cast<char>(ack[9] ^ 0x40);
        if (hit && fault == Fault::StaleAck)
            ack = EpoAck(seq - 1, true);
        if (hit && fault == Fault::SplitAck) {
            reply(ack.substr(0, 5), replyMs);
            reply(ack.substr(5), replyMs + 12);
            return;
        }
        if (hit && fault == Fault::Flood) {
            // More than the receive ring holds before the acknowledgement.
            std::string flood;
            while (flood.size() < 12000)
                flood += "$GPTXT,01,01,02,still talking NMEA*00\r\n";
            reply(flood + ack, replyMs);
            return;
        }
        reply("$GPTXT,noise*00\r\n" + ack, replyMs);
    }

    void reply(std::string bytes, int delayMs)
    {
        f_.scheduler.after(delayMs, [this, bytes] {
            if (f_.port.baudRate() == MtkBinaryBaud)
                f_.port.inject(bytes);
        });
    }

    CoreFixture& f_;
    std::function<void(std::string_view)> before_;
    bool silentNow_ = false;
};

} // namespace tarvos::testing
