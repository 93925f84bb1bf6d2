// The receiver's behaviour with made-up time: restarts per family, assistance
// data, the FM tuner, the motion sensor, the navigation output and replay.
#include "sim/receiver_engine.h"
#include "stats/compare.h"
#include "stats/stats_engine.h"
#include "stats/stats_run.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace tarvos::sim {
namespace {

using tarvos::testing::Hex;

using testing::ChecksumOk;
using testing::Field;
using testing::NmeaLines;
using testing::WithChecksum;

// Exercises a simulated receiver engine on a made-up millisecond clock that starts at kStartUtc.
// Each test fills SimOptions, wraps a ReceiverEngine in a Drive, advances it, feeds it commands,
// and checks both the bytes it sends back and the SimState it reports. Helpers split that output
// into NMEA lines and pick sentences by talker, type or prefix, and build the MTK EPO packets,
// acknowledgements and records the upload tests send. Parameterised suites cover restarts per
// family, faults during EPO upload and the sentence order of one epoch per family. Tests that
// compare two Drives rely on equal options and seed giving equal output.
constexpr std::int64_t kStartUtc = 1709294400000; // 2024-03-01 12:00:00 UTC

// Drives an engine in 50 ms steps and keeps everything it sends.
struct Drive {
    explicit Drive(SimOptions o, std::uint64_t seed = 1) : engine(o, kStartUtc, seed) {}
    // Calls advance at now, now + 50 and so on up to and including ms, draining up to 1 MiB after
    // each step. It leaves now at the first step past ms. For example, from 0, until(2000) makes
    // 41 calls and leaves now at 2050. A later call therefore continues from there rather than
    // repeating a time.
    std::string until(std::int64_t ms)
    {
        std::string out;
        for (; now <= ms; now += 50) {
            engine.advance(now);
            out += engine.takeOutput(1 << 20);
        }
        return out;
    }
    // The bytes arrive at the current now without advancing the clock, so the reply holds only
    // what the engine queues in direct answer.
    std::string send(std::string_view bytes)
    {
        engine.receive(bytes, now);
        return engine.takeOutput(1 << 20);
    }
    ReceiverEngine engine;
    std::int64_t now = 0;
};

// A prefix matches either as the start of the line or, when it is four characters long, as a
// sentence type after any two-letter talker. So "$GSV" would pick both "$GPGSV" and "$GLGSV"
// lines, while a six-character "$GPGSV" matches only that talker.
std::vector<std::string> WithPrefix(const std::string& text, std::string_view prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : NmeaLines(text))
        if (l.rfind(prefix, 0) == 0 || (prefix.size() == 4 && l.size() > 6 && l.substr(3, 3) == prefix.substr(1)))
            out.push_back(l);
    return out;
}

// One satellite block of a GSV line: number, elevation, azimuth and signal strength.
struct GsvSat {
    int prn, elevation, azimuth, snr; // snr -1 when empty
};

std::vector<GsvSat> GsvSats(const std::string& line)
{
    std::vector<GsvSat> sats;
    // A GSV line has three commas before its first satellite and four for each satellite. Two
    // satellites give 3 + 8 = 11 commas, and (11 - 3) / 4 = 2. The extra signal-ID field of NMEA
    // 4.11 adds one comma, which the integer division drops.
    const int n = (static_cast<int>(std::count(line.begin(), line.end(), ',')) - 3) / 4;
    // Field 0 is the id and fields 1 to 3 the counts, so satellite k starts at field 4 + 4k. An
    // empty strength field becomes -1 instead of being passed to stoi.
    for (int k = 0, i = 4; k < n; ++k, i += 4)
        sats.push_back({std::stoi(Field(line, i)), std::stoi(Field(line, i + 1)), std::stoi(Field(line, i + 2)),
                        Field(line, i + 3).empty() ? -1 : std::stoi(Field(line, i + 3))});
    return sats;
}

// RMC/GGA/GSA lines of any talker.
std::vector<std::string> OfType(const std::string& text, std::string_view type)
{
    // Characters 3 to 5 are the type after "$" and a two-letter talker, so proprietary sentences
    // such as "$PVZR" only match by chance of their letters.
    std::vector<std::string> out;
    for (const std::string& l : NmeaLines(text))
        if (l.size() > 6 && l.substr(3, 3) == type)
            out.push_back(l);
    return out;
}

// A SiRF text sentence with checksum whose last field is k. The restart table uses 1, 4, 8 and 9
// as the hot, cold, factory and ROM-patch triggers.
std::string S(int k) { return WithChecksum("PSRF101,-2686700,-4304200,3851624,96000,497260,921,12," + std::to_string(k)); }
// Raw u-blox frames used as restart commands. The factory case sends the cold frame followed by
// the clear frame.
const std::string kUbxHot = Hex("B5 62 06 04 04 00 00 00 02 00 10 68");
const std::string kUbxCold = Hex("B5 62 06 04 04 00 FF 07 02 00 16 79");
const std::string kUbxClear = Hex("B5 62 06 09 0C 00 FF FF FF FF 00 00 00 00 FF FF FF FF 13 5B");

// One restart scenario. The command goes to an engine of the given family, which must report kind
// as its last restart and send a reply containing banner. An empty banner matches any reply, since
// find("") returns 0.
struct RestartCase {
    const char* name;
    Family family;
    std::string command;
    RestartKind kind;
    std::string banner;
};
// gtest prints this name instead of the raw bytes of the struct when a case fails.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class Restarts : public ::testing::TestWithParam<RestartCase> {};

// With hot and cold times to fix of 2 s and 5 s, the receiver must have a fix before the command,
// report none until shortly before the time to fix, and have one again a little after it.
TEST_P(Restarts, LoseTheFixAndRegainItAfterTheTimeToFix)
{
    const RestartCase& c = GetParam();
    SimOptions o;
    o.family = c.family;
    o.ttffHotSeconds = 2;
    o.ttffColdSeconds = 5;
    o.resetBaud = 115200;
    Drive run(o);
    std::string before = run.until(2000);
    ASSERT_FALSE(OfType(before, "RMC").empty());
    EXPECT_EQ(Field(OfType(before, "RMC").back(), 2), "A");

    const std::string reply = run.send(c.command);
    EXPECT_NE(reply.find(c.banner), std::string::npos) << reply;
    // Only a hot restart uses the 2 s time; cold and factory restarts both use the 5 s one.
    const double ttff = c.kind == RestartKind::Hot ? 2.0 : 5.0;
    const SimState st = run.engine.state(run.now);
    ASSERT_TRUE(st.lastRestart.has_value());
    EXPECT_EQ(*st.lastRestart, c.kind);
    // Only a factory restart moves the link to resetBaud; every other kind stays at 9600.
    EXPECT_EQ(run.engine.baud(), c.kind == RestartKind::Factory ? 115200 : 9600);

    const std::int64_t t0 = run.now;
    // This stops 300 ms before the time to fix is over: for a hot restart, at t0 + 1700 ms.
    const std::string lost = run.until(t0 + static_cast<std::int64_t>(ttff * 1000) - 300);
    ASSERT_FALSE(OfType(lost, "RMC").empty());
    // RMC status V, GGA quality 0, and GSA mode 1 with no satellite in its first slot together
    // mean no fix.
    for (const std::string& l : OfType(lost, "RMC"))
        EXPECT_EQ(Field(l, 2), "V") << l;
    for (const std::string& l : OfType(lost, "GGA"))
        EXPECT_EQ(Field(l, 6), "0") << l;
    for (const std::string& l : OfType(lost, "GSA")) {
        EXPECT_EQ(Field(l, 2), "1") << l;
        EXPECT_EQ(Field(l, 3), "") << l;
    }
    // This window runs to 1200 ms past the time to fix, which allows for the next whole-second
    // epoch to carry the new fix.
    const std::string regained = run.until(t0 + static_cast<std::int64_t>(ttff * 1000) + 1200);
    ASSERT_FALSE(OfType(regained, "RMC").empty());
    EXPECT_EQ(Field(OfType(regained, "RMC").back(), 2), "A");
    EXPECT_EQ(Field(OfType(regained, "GGA").back(), 6), "1");
}

// With trailing output a factory reset first finishes the current output at
// the old rate, then comes back at the new rate with its banner.
TEST(FactoryResetTrail, OneEpochAtTheOldRateThenTheNewRate)
{
    SimOptions o;
    o.family = Family::Mtk;
    o.ttffColdSeconds = 5;
    o.resetBaud = 115200;
    // With resetTrailMs the reset is held back for 200 ms, and then one epoch still goes out at
    // 9600 before the rate changes.
    o.resetTrailMs = 200;
    Drive run(o);
    run.until(1300);
    const std::int64_t t0 = run.now;
    EXPECT_EQ(run.send("$PMTK104*37\r\n"), "") << "nothing while it acts on the reset";
    std::string quiet;
    // Steps of 10 ms from t0 to t0 + 190 ms stay inside the trail window, so nothing may be sent
    // during it.
    for (; run.now < t0 + 200; run.now += 10) {
        run.engine.advance(run.now);
        quiet += run.engine.takeOutput(1 << 20);
    }
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(run.engine.baud(), 9600);
    // The step at exactly t0 + 200 ms releases the trailing epoch. The rate is still 9600 until
    // that output has been taken.
    run.engine.advance(run.now);
    ASSERT_EQ(run.engine.baud(), 9600);
    const std::string trail = run.engine.takeOutput(1 << 20);
    ASSERT_FALSE(OfType(trail, "RMC").empty()) << trail;
    EXPECT_EQ(Field(OfType(trail, "RMC").back(), 2), "A") << "the output it had";
    // The trailing epoch is the old output, so the restart banner must not be in it.
    EXPECT_EQ(trail.find("$PMTK010"), std::string::npos);
    // The rate change happens when takeOutput drains the trail, not when advance queues it.
    EXPECT_EQ(run.engine.baud(), 115200) << "the new rate once that epoch has left";
    const std::string after = run.until(t0 + 7000);
    EXPECT_EQ(after.rfind("$PMTK010,001*2E", 0), 0u) << "its banner first, at the new rate";
    const SimState st = run.engine.state(run.now);
    // The time to fix counts from the reset and may run up to about one epoch past the 5 s asked
    // for.
    EXPECT_GE(st.ttffSeconds, 5.0);
    EXPECT_LT(st.ttffSeconds, 6.05);
}

// The third argument names each generated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Families, Restarts,
    ::testing::Values(
        RestartCase{"mtk_hot", Family::Mtk, "$PMTK101*32\r\n", RestartKind::Hot, "$PMTK010,001*2E"},
        RestartCase{"mtk_cold", Family::Mtk, "$PMTK103*30\r\n", RestartKind::Cold, "$PMTK010,001*2E"},
        RestartCase{"mtk7_factory", Family::Mtk7, "$PMTK104*37\r\n", RestartKind::Factory, "$PMTK010,001*2E"},
        RestartCase{"sirf_hot", Family::Sirf, S(1) , RestartKind::Hot, "$PSRF150,1*3E"},
        RestartCase{"sirf_cold", Family::Sirf, S(4), RestartKind::Cold, "$PSRF150,1*3E"},
        RestartCase{"sirf_factory", Family::Sirf, S(8), RestartKind::Factory, "$PSRF150,1*3E"},
        RestartCase{"sirf4_factory_rom_patch", Family::Sirf4, S(9), RestartKind::Factory, "$PSRFTXT,Version"},
        RestartCase{"sirf4_probe", Family::Sirf4, "$PSRF101,0,0,0,96000,0,0,12,1*1A\r\n", RestartKind::Hot, "$PSRF15"},
        RestartCase{"cms_cold", Family::Cms, S(4), RestartKind::Cold, "$PVZR,OkToSend"},
        RestartCase{"ublox_hot", Family::Ublox, kUbxHot, RestartKind::Hot, "$GPTXT,01,01,02,Resetting"},
        RestartCase{"ublox_cold", Family::Ublox, kUbxCold, RestartKind::Cold, "$GPTXT,01,01,02,Resetting"},
        RestartCase{"ublox_factory", Family::Ublox, kUbxCold + kUbxClear, RestartKind::Factory, ""},
        RestartCase{"unav_hot", Family::Unav, "$PUNV,START,HOT*0E\r\n", RestartKind::Hot, "$PUNV,START"},
        RestartCase{"ah_cold", Family::Ah, "$PUNV,START,COLD*59\r\n", RestartKind::Cold, "$PUNV,START"},
        RestartCase{"ah_factory", Family::Ah, "$PUNV,START,FACTORY*09\r\n", RestartKind::Factory, "$PUNV,START"},
        RestartCase{"st_hot", Family::St, "$PSTMHOT\r\n", RestartKind::Hot, "VER,GNSSLIB"},
        RestartCase{"st_cold", Family::St, "$PSTMCOLD,15\r\n", RestartKind::Cold, "TXT,ST-"},
        RestartCase{"st_factory", Family::St, "$PSTMRESTOREPAR\r\n$PSTMSRR\r\n", RestartKind::Factory,
                    "TXT,DEFAULT CONF"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// Bcm and Generic engines receive an MTK, SiRF, ST and UNAV cold restart at once. None may count
// as a restart, and the fix must still be valid 1.5 s later.
TEST(Restarts, FamiliesWithoutRestartDialectIgnoreEveryDialect)
{
    for (Family f : {Family::Bcm, Family::Generic}) {
        SimOptions o;
        o.family = f;
        Drive run(o);
        run.until(1000);
        run.send("$PMTK103*30\r\n" + S(4) + "$PSTMCOLD,15\r\n$PUNV,START,COLD*59\r\n");
        EXPECT_EQ(run.engine.state(run.now).restarts, 0) << FamilyName(f);
        EXPECT_EQ(Field(OfType(run.until(2500), "RMC").back(), 2), "A");
    }
}

TEST(Restarts, StartColdHasNoFixUntilTheColdTimeToFix)
{
    SimOptions o;
    // startCold begins as if a cold restart had just happened, so the first fix waits for
    // ttffColdSeconds, here 4 s.
    o.startCold = true;
    o.ttffColdSeconds = 4;
    Drive run(o);
    std::string early = run.until(3500);
    for (const std::string& l : OfType(early, "RMC"))
        EXPECT_EQ(Field(l, 2), "V");
    // Satellites are being acquired: some appear with a signal before the fix.
    bool someSignal = false;
    for (const std::string& l : OfType(early, "GSV"))
        someSignal = someSignal || std::regex_search(l, std::regex(R"(,\d{3},\d{2}(,|\*))"));
    EXPECT_TRUE(someSignal);
    EXPECT_EQ(Field(OfType(run.until(5000), "RMC").back(), 2), "A");
}

// The payload is a little-endian 16-bit sequence number followed by records. resize pads it with
// zeros, or cuts it, to 182 bytes, which is two bytes plus three 60-byte records.
std::string EpoPacket(int seq, std::string_view records)
{
    std::string payload = {static_cast<char>(seq & 0xFF), static_cast<char>((seq >> 8) & 0xFF)};
    payload += records;
    payload.resize(182, '\0');
    return MtkPacket(722, payload);
}

// An acknowledgement of packet type 2 carrying the little-endian sequence and a one-byte result.
// The tests expect 1 for accepted and 0 for rejected.
std::string Ack(int seq, int result)
{
    return MtkPacket(2, std::string{static_cast<char>(seq & 0xFF), static_cast<char>((seq >> 8) & 0xFF),
                                     static_cast<char>(result)});
}

// A record of 60 bytes that begins with the GPS hour it applies from.
std::string Record(std::uint32_t gpsHour)
{
    // Only the first three bytes carry the hour, little-endian; the rest stays fill.
    std::string r(60, '\x55');
    r[0] = static_cast<char>(gpsHour & 0xFF);
    r[1] = static_cast<char>((gpsHour >> 8) & 0xFF);
    r[2] = static_cast<char>((gpsHour >> 16) & 0xFF);
    return r;
}

// Advances 500 ms, then sends PMTK253 to enter MTK binary mode at 115200. It checks the switch
// here so that each EPO test starts from the same link state.
Drive MtkInBinary(SimOptions o = {})
{
    Drive run(o);
    run.until(500);
    run.send("$PMTK253,1,115200*00\r\n");
    EXPECT_EQ(run.engine.mode(), LinkMode::MtkBinary);
    EXPECT_EQ(run.engine.baud(), 115200);
    return run;
}

// The three fault settings are packet sequence numbers, with -1 for none. packet is the sequence
// sent first and expected is the exact reply to it. silentAfterwards says whether the next packet
// gets no reply at all.
struct EpoFaultCase {
    const char* name;
    int reject, dropAck, silentAfter;
    int packet;
    std::string expected; // reply to the packet
    bool silentAfterwards;
};
void PrintTo(const EpoFaultCase& c, std::ostream* os) { *os << c.name; }

class EpoFaults : public ::testing::TestWithParam<EpoFaultCase> {};

TEST_P(EpoFaults, AnswerTheDataPacket)
{
    const EpoFaultCase& c = GetParam();
    SimOptions o;
    o.epoRejectPacket = c.reject;
    o.epoDropAckPacket = c.dropAck;
    o.epoSilentAfterPacket = c.silentAfter;
    Drive run = MtkInBinary(o);
    // 1234567 % 1000000 is 234567, any hour that fits the record's three bytes. The second packet
    // checks whether the engine still answers after the fault.
    EXPECT_EQ(run.send(EpoPacket(c.packet, Record(1234567 % 1000000))), c.expected);
    EXPECT_EQ(run.send(EpoPacket(c.packet + 1, Record(1))).empty(), c.silentAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Mtk, EpoFaults,
    ::testing::Values(EpoFaultCase{"accepted", -1, -1, -1, 4, Ack(4, 1), false},
                      EpoFaultCase{"rejected", 4, -1, -1, 4, Ack(4, 0), false},
                      EpoFaultCase{"ack_dropped", -1, 4, -1, 4, "", false},
                      EpoFaultCase{"silent_after", -1, -1, 4, 4, Ack(4, 1), true},
                      EpoFaultCase{"other_packet_unaffected", 5, 5, 5, 4, Ack(4, 1), false}),
    [](const ::testing::TestParamInfo<EpoFaultCase>& info) { return std::string(info.param.name); });

TEST(Epo, MalformedPacketsGetNoAcknowledgement)
{
    Drive run = MtkInBinary();
    std::string bad = EpoPacket(0, Record(1));
    // Flipping one bit of the byte marked as the checksum must make the engine ignore the whole
    // packet.
    bad[bad.size() - 3] ^= 0x01; // checksum
    EXPECT_EQ(run.send(bad), "");
    EXPECT_EQ(run.send(MtkPacket(722, std::string(100, '\0'))), ""); // short payload
    EXPECT_EQ(run.send("$PMTK607*33\r\n"), "");                       // text while in binary mode
    // A valid packet after three ignored inputs shows the parser was not left stuck.
    EXPECT_EQ(run.send(EpoPacket(0, Record(1))), Ack(0, 1));          // still listening
}

TEST(Epo, UploadReplacesTheStatusAndReturnsToNmea)
{
    SimOptions o;
    o.epoSets = 28;
    o.epoAgeHours = 200;
    Drive run(o);
    run.until(500);
    // Status held at power-on: 28 sets from the 6-hour boundary 200 h ago.
    const std::string before = NmeaLines(run.send("$PMTK607*33\r\n")).at(0);
    EXPECT_TRUE(ChecksumOk(before));
    ASSERT_EQ(Field(before, 0), "$PMTK707");
    EXPECT_EQ(Field(before, 1), "28");
    // Subtracting 315964800 turns Unix seconds into seconds since the GPS epoch, with no
    // leap-second correction: 1393329600 here.
    const long long gpsNow = kStartUtc / 1000 - 315964800;
    // The first set starts 200 h back, rounded down to a 6-hour boundary (21600 s): (1393329600 -
    // 720000) / 21600 * 21600 = 1392595200. That is GPS week 2302 at 345600 s.
    const long long first = (gpsNow - 200 * 3600) / 21600 * 21600;
    EXPECT_EQ(Field(before, 2), std::to_string(first / 604800));
    EXPECT_EQ(Field(before, 3), std::to_string(first % 604800));
    // The 28th set starts 27 * 21600 s after the first, at 1393178400, which falls in week 2303.
    EXPECT_EQ(Field(before, 4), std::to_string((first + 27 * 21600) / 604800));

    run.send("$PMTK253,1,115200*00\r\n");
    // Two sets: 64 records, 22 packets (the last carries one record and padding).
    const std::uint32_t hour = static_cast<std::uint32_t>(gpsNow / 3600 / 6 * 6);
    std::string records;
    for (int i = 0; i < 64; ++i)
        records += Record(hour + static_cast<std::uint32_t>(i / 32) * 6);
    for (int k = 0; k < 22; ++k) {
        // 64 records of 60 bytes make 3840 bytes. Twenty-one packets of 180 bytes leave 60, so the
        // 22nd packet carries one record and EpoPacket pads it.
        const std::string part = records.substr(static_cast<std::size_t>(k) * 180, 180);
        ASSERT_EQ(run.send(EpoPacket(k, part)), Ack(k, 1)) << k;
    }
    // Sequence 0xFFFF with no records ends the upload and must itself be acknowledged.
    EXPECT_EQ(run.send(EpoPacket(0xFFFF, "")), Ack(0xFFFF, 1));
    SimState st = run.engine.state(run.now);
    EXPECT_TRUE(st.epoUploadComplete);
    EXPECT_EQ(st.epoPacketsAcked, 22);
    EXPECT_EQ(st.epoSets, 2);

    // Sends this binary packet expecting the engine back in NMEA mode at its earlier rate.
    run.send(Hex("04 24 0E 00 FD 00 00 00 00 00 00 F3 0D 0A"));
    EXPECT_EQ(run.engine.mode(), LinkMode::Nmea);
    EXPECT_EQ(run.engine.baud(), 9600); // back at the rate it had before binary mode
    const std::string after = NmeaLines(run.send("$PMTK607*33\r\n")).at(0);
    EXPECT_EQ(Field(after, 1), "2");
    // The status now starts at the first uploaded hour: 387036 * 3600 = 1393329600 s, which is
    // week 2303 at 475200 s.
    EXPECT_EQ(Field(after, 2), std::to_string(hour * 3600LL / 604800));
    EXPECT_EQ(Field(after, 3), std::to_string(hour * 3600LL % 604800));
}

TEST(Epo, EmptyStatusAndEasy)
{
    SimOptions o;
    o.easyOn = false;
    Drive run(o);
    run.until(100);
    // Without EPO data every field of the status is 0.
    EXPECT_EQ(run.send("$PMTK607*33\r\n"), "$PMTK707,0,0,0,0,0,0,0,0,0*2E\r\n");
    // Querying EASY reports 2 and then its state, 0 here because easyOn is false. Setting it is
    // acknowledged with result 3, and the next query reports 1.
    EXPECT_EQ(run.send("$PMTK869,0*29\r\n"), "$PMTK869,2,0*37\r\n");
    EXPECT_EQ(run.send(WithChecksum("PMTK869,1,1")), "$PMTK001,869,3*37\r\n");
    EXPECT_EQ(run.send("$PMTK869,0*29\r\n"), "$PMTK869,2,1*36\r\n");
}

// A SiRF engine ignores the MTK command to enter binary mode, keeping NMEA at 9600.
TEST(Epo, BinaryModeOnlyForEpoCapableFamilies)
{
    SimOptions o;
    o.family = Family::Sirf;
    Drive run(o);
    run.until(100);
    run.send("$PMTK253,1,115200*00\r\n");
    EXPECT_EQ(run.engine.mode(), LinkMode::Nmea);
    EXPECT_EQ(run.engine.baud(), 9600);
}

TEST(Tuner, SentencesAndTuningCommands)
{
    SimOptions o;
    o.family = Family::Tmc;
    Drive run(o);
    const std::string out = run.until(3000);
    // The tuner status sentence must carry six separators, five commas and the "*", in every line.
    const auto tq = WithPrefix(out, "$PLTTQ");
    ASSERT_GE(tq.size(), 3u);
    for (const std::string& l : tq) {
        EXPECT_TRUE(ChecksumOk(l)) << l;
        EXPECT_EQ(std::count(l.begin(), l.end(), ',') + std::count(l.begin(), l.end(), '*'), 6) << l;
    }
    // 10040 is the frequency tuned at start, and field 4 is 1 once tuned. SeekingIsReported
    // expects 0 there while a seek runs.
    EXPECT_EQ(Field(tq.back(), 1), "10040");
    EXPECT_EQ(Field(tq.back(), 4), "1");
    EXPECT_EQ(Field(WithPrefix(out, "$PLTMT").back(), 1), "D");
    // The station name is eight printable ASCII characters in double quotes.
    EXPECT_TRUE(std::regex_match(Field(WithPrefix(out, "$PLTCH").back(), 1), std::regex("\"[ -~]{8}\"")));
    EXPECT_FALSE(WithPrefix(out, "$PLTTM").empty()); // a TMC station sends messages
    EXPECT_EQ(out.find("$GP"), std::string::npos);    // and no position at all

    struct Step {
        std::string command;
        int frequency;
    };
    // "+" seeks up through 10040, 10460, 10777 and wraps to 8830, and "-" goes back down to 10777.
    // "H2" tunes directly and clamps to 8750..10800, even for the extreme 64-bit values. "A2"
    // tunes 8830.
    for (const Step& s : {Step{"$PLTCM,+\r\n", 10460}, Step{"$PLTCM,+\r\n", 10777}, Step{"$PLTCM,+\r\n", 8830},
                          Step{"$PLTCM,-\r\n", 10777}, Step{"$PLTCM,H2,9810\r\n", 9810},
                          Step{"$PLTCM,H2,-9223372036854775808\r\n", 8750},
                          Step{"$PLTCM,H2,9223372036854775807\r\n", 10800}, Step{"$PLTCM,H2,8744\r\n", 8750},
                          Step{"$PLTCM,H2,11000\r\n", 10800}, Step{"$PLTCM,A2\r\n", 8830}}) {
        run.send(s.command);
        // The state shows the new frequency at once, and the status sentence three seconds later
        // carries the same value.
        EXPECT_EQ(run.engine.state(run.now).fmFrequency, s.frequency) << s.command;
        const std::string after = run.until(run.now + 3000);
        EXPECT_EQ(Field(WithPrefix(after, "$PLTTQ").back(), 1), std::to_string(s.frequency)) << s.command;
    }
}

TEST(Tuner, SeekingIsReported)
{
    SimOptions o;
    o.family = Family::Tmc;
    Drive run(o);
    // After until(950), now is 1000. The seek starts there, and until(1100) covers only the status
    // sent at the one-second boundary.
    run.until(950);
    run.send("$PLTCM,H2,8750\r\n");
    run.send("$PLTCM,+\r\n"); // a long way to the first station
    const auto tq = WithPrefix(run.until(1100), "$PLTTQ");
    ASSERT_EQ(tq.size(), 1u);
    EXPECT_EQ(Field(tq[0], 4), "0");
    EXPECT_TRUE(run.engine.state(run.now).fmSeeking);
}

TEST(MotionSensor, HeadingAndAttitudeSentences)
{
    SimOptions o;
    o.family = Family::Cms;
    Drive run(o);
    const std::string out = run.until(20000);
    // Motion sentences are "$PVZR,245," followed by a kind, 1 or 2, and nine integers in fields 3
    // to 11.
    const auto all = WithPrefix(out, "$PVZR,245,");
    std::vector<int> headings;
    int alarms = 0;
    for (const std::string& l : all) {
        ASSERT_TRUE(ChecksumOk(l)) << l;
        ASSERT_EQ(std::count(l.begin(), l.end(), ','), 11) << l;
        std::vector<int> v;
        for (int i = 3; i <= 11; ++i)
            v.push_back(std::stoi(Field(l, i)));
        if (Field(l, 2) == "1") {
            headings.push_back(v[0]);
            EXPECT_GE(v[0], 0);
            EXPECT_LT(v[0], 360);
            // For kind 1, the second value must have its lowest bit set.
            EXPECT_EQ(v[1] & 1, 1);
            // Values 3 to 5 are divided by 255.5 and must give a magnitude of about 1, and the
            // ninth value counts as an alarm when it is 0 or below.
            const double g = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]) / 255.5;
            EXPECT_NEAR(g, 1.0, 0.1) << l;
            alarms += v[8] <= 0;
        } else {
            ASSERT_EQ(Field(l, 2), "2");
            // For kind 2 each group of three values is a row of a rotation scaled by 1000, so its
            // length must be 1000 within 3.
            for (int r = 0; r < 3; ++r) // rows of a rotation, scaled by 1000
                EXPECT_NEAR(std::hypot(v[3 * r], v[3 * r + 1], v[3 * r + 2]), 1000.0, 3.0) << l;
        }
    }
    // At least 19 kind-1 sentences in 20 s, and the first and last headings differ.
    ASSERT_GE(headings.size(), 19u);
    EXPECT_NE(headings.front(), headings.back()); // the body turns
    EXPECT_EQ(alarms, 0);                          // no disturbance in the first 30 s
    EXPECT_FALSE(OfType(out, "RMC").empty());      // it is a GPS receiver too
}

TEST(SirfBinary, SwitchToNmeaTakesTheRateTheFrameCarries)
{
    // The frames share this head and differ only in their last bytes. Each is paired with the rate
    // the engine must take when it switches to NMEA.
    const std::string head = "A0 A2 00 18 81 02 01 01 00 01 01 01 05 01 01 01 00 01 00 01 00 01 00 01 ";
    const std::vector<std::pair<std::string, int>> frames = {
        {head + "00 01 12 C0 01 67 B0 B3", 4800},
        {head + "00 00 96 00 01 2A B0 B3", 38400},
        {head + "00 01 C2 00 01 57 B0 B3", 115200},
    };
    for (const auto& [frame, rate] : frames) {
        // A fresh engine per frame, started in SiRF binary mode, so one switch cannot affect the
        // next case.
        SimOptions o;
        o.family = Family::Sirf;
        o.startBinary = true;
        Drive run(o);
        run.until(1000);
        EXPECT_EQ(run.engine.mode(), LinkMode::SirfBinary);
        run.send(Hex(frame));
        EXPECT_EQ(run.engine.mode(), LinkMode::Nmea) << rate;
        EXPECT_EQ(run.engine.baud(), rate);
        EXPECT_FALSE(OfType(run.until(run.now + 1100), "RMC").empty());
    }
}

struct OutputCase {
    Family family;
    // Consecutive GSV lines with the same id count once, since their number varies with the sky.
    // Repeats of other ids, such as two GSA lines, stay.
    std::vector<std::string> ids; // sentence ids of one epoch, in order, repeats included
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << FamilyName(c.family); }

class NavigationOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(NavigationOutput, EpochHasTheFamilysSentences)
{
    const OutputCase& c = GetParam();
    SimOptions o;
    o.family = c.family;
    o.gll = true;
    Drive run(o);
    // The window up to 100 ms holds the banner. The next window, from 150 to 1000 ms, then holds
    // exactly one epoch.
    run.until(100); // the banner
    const std::string epoch = run.until(1000);
    std::vector<std::string> ids;
    std::map<std::string, std::vector<std::string>> gsv;
    for (const std::string& l : NmeaLines(epoch)) {
        ASSERT_TRUE(ChecksumOk(l)) << l;
        const std::string id = Field(l, 0);
        if (id.size() > 3 && id.substr(3) == "GSV")
            gsv[id].push_back(l);
        // Collapses only runs of the same GSV id, matching how OutputCase lists them.
        if (ids.empty() || ids.back() != id || id.substr(3) != "GSV")
            ids.push_back(id);
    }
    EXPECT_EQ(ids, c.ids);
    for (const auto& [id, lines] : gsv) {
        // Sentence count, numbering and satellite count agree.
        const int total = std::stoi(Field(lines[0], 1));
        EXPECT_EQ(static_cast<int>(lines.size()), total) << id;
        const int sats = std::stoi(Field(lines[0], 3));
        int listed = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Field(lines[i], 2), std::to_string(i + 1));
            // The same satellite count as GsvSats: four commas per satellite after the first
            // three.
            listed += (static_cast<int>(std::count(lines[i].begin(), lines[i].end(), ',')) - 3) / 4;
        }
        EXPECT_EQ(listed, sats) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, NavigationOutput,
    ::testing::Values(
        OutputCase{Family::Mtk, {"$GNGGA", "$GNGSA", "$GNGSA", "$GPGSV", "$GLGSV", "$GNRMC", "$GNVTG", "$GNGLL"}},
        OutputCase{Family::Mtk7, {"$GPGGA", "$GPGSA", "$GPGSV", "$GPRMC", "$GPVTG", "$GPGLL"}},
        OutputCase{Family::Unav, {"$GPGGA", "$GPGSA", "$GLGSA", "$GPGSV", "$GLGSV", "$GPRMC", "$GPVTG", "$GPGLL"}},
        OutputCase{Family::Ah, {"$GNGGA", "$GPGSA", "$BDGSA", "$GPGSV", "$BDGSV", "$GNRMC", "$GNVTG", "$GNGLL"}},
        OutputCase{Family::St, {"$GPGGA", "$GNGSA", "$GNGSA", "$GPGSV", "$GLGSV", "$GPRMC", "$GPVTG", "$GPGLL"}},
        OutputCase{Family::Bcm,
                   {"$GNGGA", "$GNGSA", "$GNGSA", "$GPGSV", "$GLGSV", "$QZGSV", "$GNRMC", "$GNVTG", "$GNGLL", "$PGLOR"}},
        OutputCase{Family::Cms,
                   {"$GPGGA", "$GPGSA", "$GPGSV", "$GPRMC", "$GPVTG", "$GPGLL", "$PVZR", "$PVZR"}}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(FamilyName(info.param.family)); });

TEST(NavigationOutput, Nmea411ReceiverSendsEveryConstellationWithSystemAndSignalIds)
{
    SimOptions o;
    o.family = Family::Ublox;
    o.nmea = NmeaEdition::V411;
    // One epoch of every constellation is 2 to 3 kB, more than a slow link can send in a second.
    o.baud = DefaultModernBaud;   // an epoch is 2-3 kB
    Drive run(o, 7);
    run.until(100);
    const std::string epoch = run.until(1000);
    std::vector<std::string> ids;
    std::map<std::string, std::map<std::string, int>> satellitesBySignal;   // talker: signal ID: satellites
    std::map<std::string, std::set<int>> seen;                                  // talker: satellite numbers
    for (const std::string& l : NmeaLines(epoch)) {
        ASSERT_TRUE(ChecksumOk(l)) << l;
        const std::string id = Field(l, 0);
        if (ids.empty() || ids.back() != id || id.substr(3) != "GSV")
            ids.push_back(id);
        if (id.substr(3) == "GSV") {
            // Four fields per satellite after the counts, then the signal ID.
            const int commas = static_cast<int>(std::count(l.begin(), l.end(), ','));
            // In NMEA 4.11 each GSV line ends with a signal ID after its satellites, so the commas
            // are 3 + 4n + 1.
            ASSERT_EQ((commas - 3) % 4, 1) << l;
            const std::string signal = Field(l, commas);
            // The satellites in view for a signal are taken from the first line of each group,
            // keyed by the two-letter talker.
            if (Field(l, 2) == "1")
                satellitesBySignal[id.substr(1, 2)][signal] = std::stoi(Field(l, 3));
            // (commas - 4) / 4 leaves out the signal-ID field when counting satellites.
            for (int k = 0, i = 4; k < (commas - 4) / 4; ++k, i += 4)
                seen[id.substr(1, 2)].insert(std::stoi(Field(l, i)));
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"$GNGGA", "$GNGNS", "$GNGSA", "$GNGSA", "$GNGSA", "$GNGSA", "$GPGSV",
                                             "$GLGSV", "$GAGSV", "$GBGSV", "$GNRMC", "$GNVTG"}));
    // GPS and Galileo on two signals each; GLONASS and BeiDou on one.
    const std::map<std::string, std::set<std::string>> signals = {
        {"GP", {"1", "6"}}, {"GL", {"1"}}, {"GA", {"2", "7"}}, {"GB", {"1"}}};
    for (const auto& [talker, expected] : signals) {
        std::set<std::string> got;
        for (const auto& [signal, count] : satellitesBySignal[talker])
            got.insert(signal);
        EXPECT_EQ(got, expected) << talker;
        EXPECT_FALSE(seen[talker].empty()) << talker << " has satellites in view";
    }
    int inView = 0;
    for (const auto& [talker, prns] : seen)
        inView += static_cast<int>(prns.size());
    // More than 32 distinct satellites must be in view across all talkers.
    EXPECT_GT(inView, 32) << "more satellites than the older record held";

    // Each GSA names its constellation by system ID, in order; RMC carries
    // the navigational status after the mode, GNS one mode letter per system.
    const auto gsa = OfType(epoch, "GSA");
    ASSERT_EQ(gsa.size(), 4u);
    for (std::size_t i = 0; i < gsa.size(); ++i)
        EXPECT_EQ(Field(gsa[i], 18), std::to_string(i + 1)) << gsa[i];
    const auto rmc = OfType(epoch, "RMC");
    ASSERT_EQ(rmc.size(), 1u);
    // The 4.11 RMC has 13 commas: mode "A" in field 12, then navigational status "V" in field 13.
    EXPECT_EQ(std::count(rmc[0].begin(), rmc[0].end(), ','), 13) << rmc[0];
    EXPECT_EQ(Field(rmc[0], 12), "A");
    EXPECT_EQ(Field(rmc[0], 13), "V");
    const auto gns = OfType(epoch, "GNS");
    ASSERT_EQ(gns.size(), 1u);
    // GNS carries one mode letter per system, four here, and must count satellites used the same
    // way GGA does.
    EXPECT_EQ(Field(gns[0], 6), "AAAA");
    EXPECT_EQ(Field(gns[0], 7), Field(OfType(epoch, "GGA").at(0), 7)) << "satellites used, as GGA counts them";
}

TEST(NavigationOutput, SatellitesInViewTrackedAndUsed)
{
    SimOptions o;
    Drive run(o, 42);
    const std::string first = run.until(1000);
    // Records each satellite's place in the first second to compare with ten minutes later.
    std::map<int, std::pair<int, int>> where; // prn: elevation, azimuth
    int untracked = 0, tracked = 0;
    std::set<int> withSignal;
    for (const std::string& l : WithPrefix(first, "$GPGSV"))
        for (const GsvSat& v : GsvSats(l)) {
            where[v.prn] = {v.elevation, v.azimuth};
            if (v.snr < 0) {
                ++untracked;
            } else {
                ++tracked;
                EXPECT_LE(v.snr, 50);
                withSignal.insert(v.prn);
            }
        }
    EXPECT_GE(tracked, 5);
    EXPECT_GE(untracked, 1);
    // Satellites used in the fix are tracked ones.
    const std::string gsa = OfType(first, "GSA").at(0);
    // GSA lists satellites used in fields 3 to 14 and stops at the first empty one. Each must be
    // among those with a signal.
    for (int i = 3; i <= 14 && !Field(gsa, i).empty(); ++i)
        EXPECT_TRUE(withSignal.count(std::stoi(Field(gsa, i)))) << gsa;

    // Ten minutes later the sky has moved.
    run.until(600000);
    const std::string later = run.until(601000);
    int moved = 0;
    for (const std::string& l : WithPrefix(later, "$GPGSV"))
        for (const GsvSat& v : GsvSats(l)) {
            auto it = where.find(v.prn);
            if (it != where.end() && (it->second.first != v.elevation || it->second.second != v.azimuth))
                ++moved;
        }
    // At least three satellites seen at both times must have a different elevation or azimuth.
    EXPECT_GE(moved, 3);
}

TEST(NavigationOutput, TrackTimeAndSpeed)
{
    SimOptions o;
    o.speedKmh = 72;
    o.latitude = -33.5;
    o.longitude = -70.25;
    Drive run(o);
    const auto rmc = OfType(run.until(10000), "RMC");
    ASSERT_GE(rmc.size(), 10u);
    EXPECT_EQ(Field(rmc[0], 1), "120000.000");
    // Field 9 is the date as ddmmyy and field 1 the time, both from kStartUtc.
    EXPECT_EQ(Field(rmc[0], 9), "010324");
    // -33.5 degrees is 33 degrees and 30 minutes south, and -70.25 is 70 degrees and 15 minutes
    // west, in ddmm.mmmm and dddmm.mmmm.
    EXPECT_EQ(Field(rmc[0], 3), "3330.0000");
    EXPECT_EQ(Field(rmc[0], 4), "S");
    EXPECT_EQ(Field(rmc[0], 5), "07015.0000");
    EXPECT_EQ(Field(rmc[0], 6), "W");
    EXPECT_EQ(Field(rmc[9], 1), "120009.000");
    // Field 7 is speed in knots, and 72 km/h / 1.852 is about 38.9 knots.
    EXPECT_NEAR(std::stod(Field(rmc[5], 7)) * 1.852, 72.0, 2.0);
    // 20 m/s on a 500 m circle: the course turns about 2.3 degrees a second.
    EXPECT_NEAR(std::stod(Field(rmc[9], 8)) - std::stod(Field(rmc[0], 8)), 20.6, 1.0);
}

TEST(NavigationOutput, RateOptionAndCommand)
{
    SimOptions o;
    o.rateHz = 5;
    Drive run(o);
    // until(999) leaves now at 1000, so the next window covers 1000 to 1950 ms. At 5 Hz it holds
    // epochs at .0, .2, .4, .6 and .8 s.
    run.until(999);
    const std::string second = run.until(1999);
    const auto rmc = OfType(second, "RMC");
    ASSERT_EQ(rmc.size(), 5u);
    EXPECT_EQ(Field(rmc[1], 1), "120001.200");
    int groups = 0; // GSV once a second only
    for (const std::string& l : WithPrefix(second, "$GPGSV"))
        groups += Field(l, 2) == "1";
    EXPECT_EQ(groups, 1);

    // PMTK220 sets the interval in milliseconds and is acknowledged with result 3. The next second
    // lets the old rate run out before three 1 Hz epochs are counted.
    EXPECT_EQ(run.send(WithChecksum("PMTK220,1000")), "$PMTK001,220,3*30\r\n");
    run.until(run.now + 1000);
    EXPECT_EQ(OfType(run.until(run.now + 3000), "RMC").size(), 3u);
}

TEST(NavigationOutput, SameSeedSameOutput)
{
    SimOptions o;
    // Two drives with seed 9 must send identical bytes for 5 s, and seed 10 must differ.
    Drive a(o, 9), b(o, 9), c(o, 10);
    const std::string outA = a.until(5000);
    EXPECT_EQ(outA, b.until(5000));
    EXPECT_NE(outA, c.until(5000));
}

TEST(Replay, EpochsFollowTheCapturedTime)
{
    CaptureReplay replay;
    using namespace std::string_literals;
    // Lines starting with "#" are dropped. The GSV line with no time and the binary frame join the
    // epoch of the next timed sentence. A ZDA with the same time as the GGA before it joins that
    // epoch.
    replay.loadText("# header\n# more\n$GPGSV,1,1,00*79\r\n$GPGGA,120000.000,x*00\r\n$GPRMC,120000.000,y*00\r\n"
                    "\xA0\xA2\x00\x02\x84\x00\x00\x84\xB0\xB3\n"
                    "$GPGGA,120000.500,x*00\n$GPGGA,120002.500,x*00\r\n# note\n$GPZDA,120002.500,z*00\r\n"s);
    const auto& e = replay.epochs();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].bytes, "$GPGSV,1,1,00*79\r\n$GPGGA,120000.000,x*00\r\n$GPRMC,120000.000,y*00\r\n"
                          "\xA0\xA2\x00\x02\x84\x00\x00\x84\xB0\xB3\n"s);
    // secondsToNext is the gap between epoch times: 120000.000 to 120000.500 gives 0.5, and
    // 120000.500 to 120002.500 gives 2.0.
    EXPECT_DOUBLE_EQ(e[0].secondsToNext, 0.5);
    EXPECT_EQ(e[1].bytes, "$GPGGA,120000.500,x*00\r\n"); // bare line feed restored to CR LF
    EXPECT_DOUBLE_EQ(e[1].secondsToNext, 2.0);
    EXPECT_EQ(e[2].bytes, "$GPGGA,120002.500,x*00\r\n$GPZDA,120002.500,z*00\r\n");
}


// The position noise of a static receiver: its figures are those of a
// normal scatter of the given deviations (the horizontal distance follows a
// Rayleigh distribution: median sigma sqrt(2 ln 2), 2DRMS 2 sqrt(2) sigma;
// the median of |up| is 0.6745 sigma), within what 3000 epochs can tell.
TEST(PositionNoise, AStaticReceiverScattersAsAsked)
{
    struct TCase {
        double h, v;
        std::uint64_t seed;
    };
    for (const TCase c : {TCase{2.0, 3.0, 5}, TCase{0.5, 0.5, 6}}) {
        SimOptions o;
        // A static receiver at 10 Hz for 300 s gives about 3000 fixes, and at least 2900 must
        // reach the statistics.
        o.speedKmh = 0;
        o.rateHz = 10;
        o.positionNoiseHorizontal = c.h;
        o.positionNoiseVertical = c.v;
        Drive d(o, c.seed);
        const std::string out = d.until(300000);
        tarvos::stats::TStatsEngine stats;
        tarvos::stats::TStatsRun(stats).Feed(out);
        const auto p = stats.Positions();
        ASSERT_GE(p.Fixes, 2900u);
        // For h = 2 m, CEP50 must be 2 * 1.1774 = 2.35 m within 0.16 m, and 2DRMS 5.66 m within
        // 0.12 m.
        EXPECT_NEAR(p.Cep50, c.h * std::sqrt(2 * std::log(2.0)), 0.08 * c.h) << c.h;
        EXPECT_NEAR(p.Drms2, 2 * std::sqrt(2.0) * c.h, 0.06 * c.h) << c.h;
        // For v = 3 m, the median of the vertical error must be 2.02 m within 0.3 m.
        EXPECT_NEAR(p.Vertical50, 0.6745 * c.v, 0.1 * c.v) << c.v;
        EXPECT_NEAR(p.StdDev.East, c.h, 0.06 * c.h);
        EXPECT_NEAR(p.StdDev.North, c.h, 0.06 * c.h);
        EXPECT_NEAR(p.StdDev.Up, c.v, 0.06 * c.v);

        // The same seed gives the same scatter; another seed another one.
        Drive same(o, c.seed), other(o, c.seed + 100);
        // A third drive with the same seed is built inline so that the two compared here are
        // independent of each other.
        const auto gga = OfType(Drive(o, c.seed).until(3000), "GGA");
        EXPECT_EQ(OfType(same.until(3000), "GGA"), gga);
        EXPECT_NE(OfType(other.until(3000), "GGA"), gga);
    }
}

TEST(Cn0Offset, ShiftsEveryCn0SentWithinTheFieldsRange)
{
    struct TCase {
        NmeaEdition nmea;
        double offset;
    };
    for (const TCase c : {TCase{NmeaEdition::V3, -3}, TCase{NmeaEdition::V411, -3}, TCase{NmeaEdition::V3, 60},
                          TCase{NmeaEdition::V411, 2}, TCase{NmeaEdition::V3, -60}}) {
        SimOptions o;
        o.nmea = c.nmea;
        // At 115200 every satellite of the sky fits each second, so all the C/N0 values are
        // compared.
        o.baud = 115200;   // room for every satellite of the sky each second
        // plain and shifted share seed 9 and differ only in cn0OffsetDb, so their satellites and
        // positions pair one to one.
        Drive plain(o, 9);
        o.cn0OffsetDb = c.offset;
        Drive shifted(o, 9);
        const std::string a = plain.until(90000), b = shifted.until(90000);

        tarvos::stats::TCompareEngine compare;
        tarvos::stats::TCompareRun run(compare);
        std::istringstream sa(a), sb(b);
        tarvos::stats::CompareStreams(run, sa, sb);
        const auto f = compare.Figures();
        ASSERT_GE(f.Epochs, 80u) << c.offset;
        // At -60 every C/N0 drops to 0, so no sample pairs are formed, but positions are still
        // compared over at least 80 epochs.
        if (c.offset == -60) {
            // Every C/N0 is 0: nothing is tracked, but the fix stays.
            EXPECT_EQ(f.All.Samples, 0u);
            EXPECT_GE(compare.Distance().Epochs, 80u);
            continue;
        }
        ASSERT_GT(f.All.Samples, 500u);
        for (const auto& p : compare.LastPairs())
            EXPECT_EQ(p.Cn0B, std::min(99, p.Cn0A + static_cast<int>(c.offset))) << c.offset;
        // At +60 the cap at 99 cuts some differences short, so the mean and spread are checked
        // only for other offsets.
        if (c.offset != 60) {
            EXPECT_DOUBLE_EQ(f.All.MeanDifference, c.offset);
            EXPECT_DOUBLE_EQ(f.All.StdDev, 0);
        }
        // The same positions: the offset changes nothing else.
        EXPECT_DOUBLE_EQ(compare.Distance().Max, 0);
    }
}

} // namespace
} // namespace tarvos::sim
