// The receiver on its pseudo terminal: what the program sees at the right and
// the wrong rate, restarts, the SiRF and MTK binary exchanges, replay of real
// captures, faults and hang-up.
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvos::sim {
namespace {

using tarvos::testing::Hex;

using namespace std::chrono_literals;
using testing::ChecksumOk;
using testing::Field;
using testing::NmeaLines;
using testing::SimFixture;
using testing::SimPort;
using testing::WithChecksum;
using Clock = std::chrono::steady_clock;

// Counts lines whose checksum matches; each bool adds 0 or 1.
int ValidLines(const std::string& text)
{
    int n = 0;
    for (const std::string& l : NmeaLines(text))
        n += ChecksumOk(l);
    return n;
}

// Reads until a whole RMC sentence has arrived; its status field, or "" when
// none came within the timeout.
std::string NextRmcStatus(SimPort& port, std::chrono::milliseconds timeout)
{
    // text carries only the unfinished tail from one read to the next, so a sentence split across
    // reads is still found whole.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        text += port.readUntil("\r\n", 200ms);
        // substr(3, 3) skips '$' and the two-letter talker, so RMC from any talker counts; field 2
        // is its status, A or V.
        for (const std::string& l : NmeaLines(text))
            if (l.size() > 6 && l.substr(3, 3) == "RMC")
                return Field(l, 2);
        // Scanned lines are dropped; the part after the last CR LF stays for the next read.
        const std::size_t end = text.rfind("\r\n");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return "";
}

std::filesystem::path TestData(const char* name)
{
    const char* dir = std::getenv("TARVOS_TESTDATA");
    return std::filesystem::path(dir ? dir : "../shared/testdata") / name;
}

// Rebuilds what replay should send: lines starting with '#' are left out and each kept line gets
// back the line feed getline stripped, while a CR before it stays.
std::string CaptureBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string out, line;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '#')
            out += line + "\n";
    return out;
}

TEST(Line, EveryByteBelongsToAValidSentence)
{
    SimFixture sim;
    sim.options().family = Family::Mtk;
    sim.options().gll = true;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    const std::string text = port.read(3500ms);
    // Cut at the first line start and after the last line end: what lies
    // between is nothing but whole, valid sentences.
    const std::size_t first = text.find("\r\n$");
    const std::size_t last = text.rfind("\r\n");
    ASSERT_NE(first, std::string::npos);
    // Starts at the first '$' that follows a CR LF and ends after the last LF: with first = 10 and
    // last = 500 it takes bytes 12 to 501, 490 bytes.
    const std::string whole = text.substr(first + 2, last - first);
    const auto lines = NmeaLines(whole);
    std::size_t covered = 0;
    for (const std::string& l : lines) {
        EXPECT_TRUE(ChecksumOk(l)) << l;
        // Each line plus its CR LF; equal totals below mean no byte between the cuts lies outside
        // a valid sentence.
        covered += l.size() + 2;
    }
    EXPECT_EQ(covered, whole.size());
    int epochs = 0;
    // rfind(x, 0) == 0 is a starts-with test; two GNRMC lines mean at least two epochs in 3.5 s.
    for (const std::string& l : lines)
        epochs += l.rfind("$GNRMC", 0) == 0;
    EXPECT_GE(epochs, 2);
}

TEST(Line, NoiseAtTheWrongRateTextAtTheRightOneAndRateChangesFollowed)
{
    SimFixture sim;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    // The port starts at 38400 while the receiver, as the rest of the test shows, talks at 9600.
    ASSERT_TRUE(port.open(sim.slavePath(), 38400)) << port.error();

    // Wrong rate: bytes keep coming, but nothing that looks like a sentence,
    // and a query is not understood.
    ASSERT_TRUE(port.write("$PMTK605*31\r\n"));
    std::string noise = port.read(1500ms);
    // Over 1000 bytes in 1.5 s show the line is busy; no '$' among them shows none decodes as a
    // sentence start.
    EXPECT_GT(noise.size(), 1000u);
    EXPECT_EQ(noise.find('$'), std::string::npos);
    // The query reached the receiver as bytes but not as a sentence, and the rate is not marked
    // matched.
    EXPECT_FALSE(sim->waitReceived("$PMTK605", 100ms));
    EXPECT_GT(sim->state().bytesReceived, 0u);
    EXPECT_FALSE(sim->state().rateMatched);

    // Right rate: sentences.
    ASSERT_TRUE(port.setBaud(9600));
    port.drain();
    std::string text = port.read(2500ms);
    EXPECT_GE(ValidLines(text), 5) << text;
    EXPECT_TRUE(sim->state().rateMatched);

    // The receiver is told to change its rate; the program follows.
    ASSERT_TRUE(port.write(WithChecksum("PMTK251,38400")));
    // The receiver's own switch is awaited before reading, so the noise check below sees the
    // mismatch, not leftovers.
    ASSERT_TRUE(sim.waitState([](const SimState& s) { return s.baud == 38400; }, 1s));
    port.read(200ms); // in flight before the switch
    // With the receiver at 38400 and the port still at 9600, the output again holds no '$' and the
    // simulator counts noise bytes.
    noise = port.read(1500ms);
    EXPECT_EQ(noise.find('$'), std::string::npos);
    EXPECT_GT(sim->state().noiseBytes, 0u);
    ASSERT_TRUE(port.setBaud(38400));
    port.drain();
    text = port.read(2500ms);
    EXPECT_GE(ValidLines(text), 5) << text;
    EXPECT_EQ(sim->state().programBaud, 38400);
}

TEST(Line, RestartLosesTheFixAndRegainsItAfterTheTimeToFix)
{
    SimFixture sim;
    sim.options().ttffHotSeconds = 1.5;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    ASSERT_EQ(NextRmcStatus(port, 2500ms), "A");

    // The restart is acknowledged with PMTK010,001; the first RMC after it must report V, no fix.
    ASSERT_TRUE(port.write("$PMTK101*32\r\n"));
    const auto sent = Clock::now();
    const std::string text = port.readUntil("$PMTK010,001*2E\r\n", 1s);
    ASSERT_NE(text.find("$PMTK010,001*2E"), std::string::npos);
    EXPECT_EQ(NextRmcStatus(port, 1500ms), "V");
    std::string status;
    // Polls RMC status until A, for at most 5 s after the restart command left.
    while (status != "A" && Clock::now() - sent < 5s)
        status = NextRmcStatus(port, 1500ms);
    EXPECT_EQ(status, "A");
    // The bound sits 100 ms under the 1.5 s time to fix, as slack between this clock and the
    // simulator's.
    EXPECT_GE(Clock::now() - sent, 1400ms);
}

TEST(Line, FactoryResetComesBackAtTheResetRate)
{
    SimFixture sim;
    // After PMTK104 the receiver comes back at 115200, not at the 9600 the port is on.
    sim.options().resetBaud = 115200;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    port.read(300ms);
    ASSERT_TRUE(port.write("$PMTK104*37\r\n"));
    ASSERT_TRUE(sim.waitState([](const SimState& s) { return s.baud == 115200; }, 1s));
    port.read(200ms);
    EXPECT_EQ(port.read(1200ms).find('$'), std::string::npos);
    ASSERT_TRUE(port.setBaud(115200));
    port.drain();
    EXPECT_GE(ValidLines(port.read(2500ms)), 5);
}

// The 9600 switch-to-NMEA frame the program sends after a binary exchange.
const std::string kSwitchToNmea9600 =
    Hex("A0 A2 00 18 81 02 01 01 00 01 01 01 05 01 01 01 00 01 00 01 00 01 00 01 00 00 25 80 01 39 B0 B3");

TEST(Line, SirfBinaryRoundTrip)
{
    SimFixture sim;
    sim.options().family = Family::Sirf4;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    port.read(200ms);

    // Switches the receiver to SiRF binary at 38400; the pause lets the command leave at 9600
    // before the port changes rate.
    ASSERT_TRUE(port.write("$PSRF100,0,38400,8,1,0*3C\r\n"));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(port.setBaud(38400));
    std::this_thread::sleep_for(50ms);
    port.drain();
    // A frame with a 9-byte payload and message id 0x09 can only arrive if the receiver now sends
    // binary at 38400.
    std::string binary = port.readUntil(Hex("A0 A2 00 09 09"), 1500ms);
    EXPECT_NE(binary.find(Hex("A0 A2 00 09 09")), std::string::npos);
    EXPECT_EQ(sim->state().mode, LinkMode::SirfBinary);

    ASSERT_TRUE(port.write(Hex("A0 A2 00 02 84 00 00 84 B0 B3")));
    const std::string reply = port.readUntil(Hex("B0 B3"), 300ms) + port.read(100ms);
    const std::size_t at = reply.find(Hex("A0 A2"));
    std::string version;
    // Walks every A0 A2 in the reply; n is the big-endian length, and only frames wholly received
    // (8 + n bytes) whose first payload byte is 0x06 are examined.
    for (std::size_t p = at; p != std::string::npos; p = reply.find(Hex("A0 A2"), p + 2)) {
        const std::size_t n = static_cast<std::uint8_t>(reply[p + 2]) * 256u + static_cast<std::uint8_t>(reply[p + 3]);
        if (p + 8 + n <= reply.size() && reply[p + 4] == '\x06') {
            const std::string payload = reply.substr(p + 4, n);
            // Rebuilding the frame from the received payload and comparing its last four bytes
            // checks checksum and end mark at once.
            EXPECT_EQ(reply.substr(p + 4 + n, 4), SirfFrame(payload).substr(4 + n, 4)); // checksum and end mark
            // The version text runs from payload offset 3 to the first NUL; with no NUL, find
            // gives npos and substr takes the rest.
            version = payload.substr(3, payload.find('\0', 3) - 3);
        }
    }
    EXPECT_EQ(version.rfind("GSD4e_", 0), 0u) << version;

    ASSERT_TRUE(port.write(kSwitchToNmea9600));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(port.setBaud(9600));
    port.drain();
    EXPECT_GE(ValidLines(port.read(2500ms)), 5);
    EXPECT_EQ(sim->state().mode, LinkMode::Nmea);
}

TEST(Line, StuckInBinaryUntilTheFactoryResetFrame)
{
    SimFixture sim;
    sim.options().family = Family::Sirf;
    // The receiver starts in SiRF binary, so 2.2 s of output carry binary frames and no GP
    // sentences.
    sim.options().startBinary = true;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    const std::string binary = port.read(2200ms);
    EXPECT_NE(binary.find(Hex("A0 A2 00 09 09")), std::string::npos);
    EXPECT_EQ(binary.find("$GP"), std::string::npos);
    // Text commands mean nothing in binary mode.
    ASSERT_TRUE(port.write("$PSRF125*21\r\n"));
    EXPECT_EQ(port.read(500ms).find("$PSRF195"), std::string::npos);

    // The same frame the builder test makes from a 25-byte payload; after it the receiver
    // announces $PSRF150,1 and resumes NMEA, and readUntil stops at the first GPRMC.
    ASSERT_TRUE(port.write(
        Hex("A0 A2 00 19 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01 77 FA 00 00 00 00 00 00 0C 38 02 36 B0 B3")));
    const std::string text = port.readUntil("$GPRMC", 2500ms);
    EXPECT_NE(text.find("$PSRF150,1*3E"), std::string::npos);
    EXPECT_GE(ValidLines(text), 3);
}

// Payload is a little-endian 16-bit sequence then the records, zero-padded to 182 bytes, room for
// three 60-byte records; a packet with no records is the sequence and 180 zeros.
std::string EpoPacket(int seq, std::string_view records)
{
    std::string payload = {static_cast<char>(seq & 0xFF), static_cast<char>((seq >> 8) & 0xFF)};
    payload += records;
    payload.resize(182, '\0');
    return MtkPacket(722, payload);
}

// Packet id 2 with the little-endian sequence and a one-byte result; the test expects 1 for an
// accepted packet and 0 for a rejected one.
std::string Ack(int seq, int result)
{
    return MtkPacket(2, std::string{static_cast<char>(seq & 0xFF), static_cast<char>((seq >> 8) & 0xFF),
                                     static_cast<char>(result)});
}

TEST(Line, EpoUploadWithRejectedAndUnansweredPackets)
{
    SimFixture sim;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    port.read(200ms);
    ASSERT_TRUE(port.write("$PMTK253,1,115200*00\r\n"));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(port.setBaud(115200));
    std::this_thread::sleep_for(100ms);
    port.drain();

    // 32 records (one set) starting at GPS hour 385000, in 11 packets.
    std::string records;
    // 32 records of 60 bytes make 1920 bytes; 1920 / 180 rounds up to 11 packets, the last
    // carrying 120 bytes, padded by EpoPacket.
    for (int i = 0; i < 32; ++i) {
        std::string r(60, '\x11');
        r[0] = static_cast<char>(385000 & 0xFF);
        r[1] = static_cast<char>((385000 >> 8) & 0xFF);
        r[2] = static_cast<char>(385000 >> 16);
        records += r;
    }
    // Packet k carries bytes k * 180 onward; for k = 10 substr starts at 1800 and is clipped to
    // the 120 left.
    auto packet = [&](int k) { return EpoPacket(k, std::string_view(records).substr(static_cast<std::size_t>(k) * 180, 180)); };
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(port.write(packet(k)));
        EXPECT_NE(port.readUntil(Ack(k, 1), 1s).find(Ack(k, 1)), std::string::npos) << k;
    }
    // With these faults set, packet 3 is answered with result 0 and packet 4 gets no answer within
    // 400 ms.
    sim->setEpoFaults(3, 4, -1);
    ASSERT_TRUE(port.write(packet(3)));
    EXPECT_NE(port.readUntil(Ack(3, 0), 1s).find(Ack(3, 0)), std::string::npos);
    ASSERT_TRUE(port.write(packet(4)));
    EXPECT_EQ(port.read(400ms), "");
    // Faults cleared, the upload resumes at packet 3, so the rejected and the unanswered packet
    // are sent again before the rest.
    sim->setEpoFaults(-1, -1, -1);
    for (int k = 3; k < 11; ++k) {
        ASSERT_TRUE(port.write(packet(k)));
        EXPECT_NE(port.readUntil(Ack(k, 1), 1s).find(Ack(k, 1)), std::string::npos) << k;
    }
    ASSERT_TRUE(port.write(EpoPacket(0xFFFF, "")));
    EXPECT_NE(port.readUntil(Ack(0xFFFF, 1), 1s).find(Ack(0xFFFF, 1)), std::string::npos);

    // The return-to-NMEA packet from the scanner table; the port goes back to 9600 after it.
    ASSERT_TRUE(port.write(Hex("04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0A")));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(port.setBaud(9600));
    std::this_thread::sleep_for(100ms);
    port.drain();
    ASSERT_TRUE(port.write("$PMTK607*33\r\n"));
    std::string got = port.readUntil("$PMTK707", 1500ms);
    got += port.readUntil("\r\n", 300ms);
    std::string status;
    for (const std::string& l : NmeaLines(got))
        if (l.rfind("$PMTK707", 0) == 0)
            status = l;
    // GPS hour 385000 is week 2291, second 403200; the data lies in the past.
    EXPECT_EQ(status + "\r\n", WithChecksum("PMTK707,1,2291,403200,2291,403200,0,0,0,0"));
    const SimState st = sim->state();
    // One set stored and one packet rejected: the unanswered packet 4 is not counted as rejected.
    EXPECT_EQ(st.epoSets, 1);
    EXPECT_EQ(st.epoPacketsRejected, 1);
}

TEST(Line, ReplayOfARealCapture)
{
    const auto file = TestData("mt3339.log");
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no capture at " << file;
    SimFixture sim;
    sim.options().replayFile = file.string();
    // Fast replay drops the captured pace, so the whole capture fits within the 4 s read.
    sim.options().replayFast = true;
    sim.options().family = Family::Mtk;
    sim.options().baud = 115200;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 115200)) << port.error();
    // Everything but the comment lines, byte for byte; then the line ends.
    const std::string expected = CaptureBytes(file);
    const std::string got = port.read(4s);
    EXPECT_EQ(got, expected);
    // Without looping, the line hangs up at the end of the capture and the simulator finishes.
    EXPECT_TRUE(port.hungUp());
    EXPECT_TRUE(sim->waitFinished(1s));
}

TEST(Line, ReplayKeepsTheCapturedPaceAndLoops)
{
    const auto file = TestData("bu353s4.log");
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no capture at " << file;
    SimFixture sim;
    sim.options().replayFile = file.string();
    sim.options().family = Family::Generic;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    const auto lines = NmeaLines(port.read(2500ms)); // the capture has bare line feeds
    std::vector<std::string> times;
    for (const std::string& l : lines)
        if (l.rfind("$GPGGA", 0) == 0)
            times.push_back(Field(l, 1));
    // One epoch a second: the first three epochs of the capture.
    ASSERT_GE(times.size(), 2u);
    // Two or three GGA times in 2.5 s match one epoch a second, the captured pace.
    ASSERT_LE(times.size(), 3u);
    EXPECT_EQ(times[0], "030719.000");
    EXPECT_EQ(times[1], "030720.000");

    SimFixture looping;
    looping.options().replayFile = file.string();
    looping.options().replayFast = true;
    looping.options().replayLoop = true;
    // Fast looping at 921600 runs through the capture more than once in 1.5 s; two starts of its
    // first epoch prove the loop, and the line stays up.
    looping.options().baud = 921600;
    ASSERT_TRUE(looping.start()) << looping.error();
    SimPort fast;
    ASSERT_TRUE(fast.open(looping.slavePath(), 921600)) << fast.error();
    const std::string text = fast.read(1500ms);
    int starts = 0;
    for (std::size_t p = text.find("$GPGGA,030719.000"); p != std::string::npos; p = text.find("$GPGGA,030719.000", p + 1))
        ++starts;
    EXPECT_GE(starts, 2);
    EXPECT_FALSE(fast.hungUp());
}

TEST(Line, HangupEndsTheLine)
{
    // Both ways of ending the line: hangupAfterSeconds set before start, or hangup() called after
    // 300 ms of running.
    for (bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "hangup()" : "--hangup-after");
        SimFixture sim;
        if (!scripted)
            sim.options().hangupAfterSeconds = 0.8;
        ASSERT_TRUE(sim.start()) << sim.error();
        SimPort port;
        ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
        EXPECT_TRUE(sim->running());
        if (scripted) {
            port.read(300ms);
            sim->hangup();
        }
        port.read(3s);
        EXPECT_TRUE(port.hungUp());
        EXPECT_TRUE(sim->waitFinished(1s));
        EXPECT_FALSE(sim->running());
        EXPECT_TRUE(sim->state().finished);
        port.close();
        SimPort again;
        // Once the simulator has finished and the port is closed, the slave path no longer opens.
        EXPECT_FALSE(again.open(sim.slavePath(), 9600));
    }
}

TEST(Line, SilenceAndSpeakingAgain)
{
    SimFixture sim;
    sim.options().silenceAfterSeconds = 0.5;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    ASSERT_TRUE(sim.waitState([](const SimState& s) { return s.silent; }, 1s));
    port.read(1200ms); // what was already on its way
    EXPECT_EQ(port.read(1500ms), "");
    sim->setSilent(false);
    EXPECT_GE(ValidLines(port.read(2200ms)), 5);
}

TEST(Line, WhatTheProgramSendsTakesItsLineTime)
{
    SimFixture sim;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    // 950 filler bytes and a query: a second at 960 bytes a second before the
    // receiver has the query's last byte.
    const auto sent = Clock::now();
    ASSERT_TRUE(port.write(std::string(950, ' ') + WithChecksum("PMTK605")));
    ASSERT_TRUE(sim->waitReceived("PMTK605", 5s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    // The write is 950 + 13 = 963 bytes, about 1003 ms at 960 bytes a second, so 950 ms is a lower
    // bound with margin; 4 s caps it against a stalled line.
    EXPECT_GE(took.count(), 950);
    EXPECT_LT(took.count(), 4000);
}

TEST(Line, NoiseCorruptsAFractionOfTheBytes)
{
    SimFixture sim;
    sim.options().noiseFraction = 0.01;
    sim.options().seed = 5;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 9600)) << port.error();
    const auto lines = NmeaLines(port.read(3200ms));
    int bad = 0;
    for (const std::string& l : lines)
        bad += !ChecksumOk(l);
    ASSERT_GE(lines.size(), 20u);
    EXPECT_GE(bad, 1);
    // Some but at most half of the lines fail their checksum, as 1% of corrupted bytes should
    // give.
    EXPECT_LE(bad, static_cast<int>(lines.size()) / 2);
}

TEST(Line, NobodyReadingDoesNotStallTheReceiver)
{
    SimFixture sim;
    sim.options().baud = 115200;
    sim.options().rateHz = 10;
    ASSERT_TRUE(sim.start()) << sim.error();
    SimPort port;
    ASSERT_TRUE(port.open(sim.slavePath(), 115200)) << port.error();
    std::this_thread::sleep_for(2500ms); // the program is busy and reads nothing
    int waiting = 0;
    // FIONREAD gives the bytes waiting unread on the port; at most 4096 and a nonzero bytesDropped
    // show the simulator drops output rather than let the queue grow.
    ASSERT_EQ(ioctl(port.fd(), FIONREAD, &waiting), 0);
    EXPECT_LE(waiting, 4096);
    EXPECT_GT(sim->state().bytesDropped, 0u);
    // It still answers at once.
    port.drain();
    ASSERT_TRUE(port.write("$PMTK605*31\r\n"));
    EXPECT_NE(port.readUntil("$PMTK705", 1s).find("$PMTK705"), std::string::npos);
}

} // namespace
} // namespace tarvos::sim
