/*
 * Simulates a GNSS receiver, or an FM/TMC tuner variant, on a serial link. Host bytes enter
 * through receive(), where the scanner frames them according to the current link mode. Each
 * dialect's handler can restart the receiver, change baud or rate, switch between NMEA and binary
 * modes or accept EPO uploads. advance() is called with engine time and queues due epochs, the
 * trailing epoch of a factory reset and replayed captures into out_, which takeOutput() drains;
 * nextDueMs() tells the caller when advance() next has work. Restart state (restartAtMs_,
 * fixAtMs_, restartTtff_, fix_) is shared by the handlers, epoch emission and state(), and
 * restarts and baud changes empty the queue.
 */
#include "sim/receiver_engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarvos::sim {

namespace {

constexpr std::int64_t kGpsEpochUnixSeconds = 315964800; // 1980-01-06, leap seconds not applied
// Length of one EPO set; EPO start times and the status's current set are floored to multiples of
// it in GPS seconds.
constexpr std::int64_t kSixHours = 6 * 3600;
// Splits GPS seconds into week number and time of week in PMTK707, state() and SiRF message 2.
constexpr std::int64_t kWeek = 7 * 86400;
// Cap on received_; receive() drops the oldest entry once it is exceeded.
constexpr std::size_t kMaxReceivedLog = 4000;

// One FM station of the simulated band; tmc marks the stations that carry traffic messages, which
// emitTuner() and the automatic search look for.
struct Station {
    int frequency; // 10 kHz units
    int rssi;      // dBuV
    std::string_view cc;
    std::string_view pi;
    std::string_view name; // 8 characters, as RDS sends it
    bool tmc;
};

// Kept in ascending frequency order: nextStation() in handleTmcCommand takes the first entry past
// a frequency in scan order as the nearest one, and its wrap-around takes the first or last
// matching entry.
constexpr std::array<Station, 6> kStations = {{
    {8830, 41, "D", "D3A1", "RADIO 1 ", true},
    {9150, 28, "D", "D402", "CITY FM ", false},
    {9810, 30, "D", "D311", "KLASSIK ", false},
    {10040, 47, "D", "D3C4", "TRAFFIC ", true},
    {10460, 36, "D", "D218", "JAZZ 24 ", false},
    {10777, 45, "D", "D5A0", "NEWS 101", true},
}};

// Exact match only, so a frequency between stations yields nullptr and emitTuner() then reports no
// station identity.
const Station* StationAt(int frequency)
{
    for (const Station& s : kStations)
        if (s.frequency == frequency)
            return &s;
    return nullptr;
}

// Integer division rounded toward negative infinity, unlike C++ truncation: FloorDiv(-7, 2)
// computes -7/2 = -3, sees a nonzero remainder with differing signs, and gives -4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Splits on every comma and keeps empty fields, so "A,,B" gives three fields and an empty body
// gives one empty field; the result is never empty, which is why handlers read f[0] without a size
// check.
std::vector<std::string_view> Fields(std::string_view body)
{
    std::vector<std::string_view> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        f.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return f;
        start = comma + 1;
    }
}

// Accepts only text that is wholly a decimal integer: empty text, trailing characters such as
// "12x" and out-of-range values give nullopt, and std::from_chars also rejects a leading '+'.
std::optional<long long> Int(std::string_view text)
{
    long long v = 0;
    if (text.empty())
        return std::nullopt;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

// printf-style formatting into a fixed buffer: output longer than 255 characters is cut to 255,
// and an encoding error gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Reads count bytes starting at offset at as a little-endian unsigned number, e.g. bytes 34 12
// give 0x1234; the caller must keep at + count within s.
std::uint32_t Le(std::string_view s, std::size_t at, int count)
{
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Appends the low count bytes of v, most significant first; higher bits are dropped, and PutBe(s,
// 0, 6) appends six zero bytes.
void PutBe(std::string& s, std::uint64_t v, int count)
{
    for (int i = count - 1; i >= 0; --i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Maps SiRF reset flag bits to a restart kind, and the highest bit wins: flags 0x0C give Factory,
// and none of the three bits gives Hot.
RestartKind SirfResetKind(unsigned flags)
{
    if (flags & 0x08)
        return RestartKind::Factory;
    if (flags & 0x04)
        return RestartKind::Cold;
    if (flags & 0x02)
        return RestartKind::Warm;
    return RestartKind::Hot;
}

} // namespace

// Display name of a link mode; "?" only for a value outside the enumeration.
std::string_view LinkModeName(LinkMode mode)
{
    switch (mode) {
    case LinkMode::Nmea:
        return "NMEA";
    case LinkMode::SirfBinary:
        return "SiRF binary";
    case LinkMode::MtkBinary:
        return "MTK binary";
    }
    return "?";
}

// The sky gets GLONASS and BeiDou from the profile or whenever NMEA 4.11 is chosen, QZSS only with
// the V3 edition, and Galileo only with 4.11; any rate other than 5 or 10 Hz becomes 1 Hz.
ReceiverEngine::ReceiverEngine(const SimOptions& options, std::int64_t utcAtStartMs, std::uint64_t seed)
    : options_(options), profile_(ProfileOf(options.family)), utc0_(utcAtStartMs), seed_(seed),
      track_(options.latitude, options.longitude, options.speedKmh),
      sky_(seed, profile_.glonass || options.nmea == NmeaEdition::V411,
           profile_.beidou || options.nmea == NmeaEdition::V411, profile_.qzss && options.nmea == NmeaEdition::V3,
           options.nmea == NmeaEdition::V411), baud_(options.baud), nmeaBaud_(options.baud),
      rateHz_(options.rateHz == 5 || options.rateHz == 10 ? options.rateHz : 1), easyOn_(options.easyOn)
{
    sky_.setCn0Offset(options_.cn0OffsetDb);
    // Preloaded EPO data begins epoAgeHours before start, floored to a 6-hour boundary: GPS second
    // 100000 at start with an age of 10 h gives 64000, floored to 43200.
    if (options_.epoSets > 0) {
        const std::int64_t start = gpsSecondsAt(0) - static_cast<std::int64_t>(options_.epoAgeHours * 3600.0);
        epoSets_ = options_.epoSets;
        epoStartGps_ = FloorDiv(start, kSixHours) * kSixHours;
    }
    // The tuner starts settled on the 10040 entry of kStations, a TMC station.
    fmFrequency_ = fmTarget_ = fmSeekStartFrequency_ = 10040;
    // A replay file that fails to load leaves replaying_ false and replayDone_ true, so the engine
    // runs its own simulation instead.
    if (!options_.replayFile.empty()) {
        std::string error;
        replaying_ = replay_.load(options_.replayFile, error);
        replayDone_ = !replaying_;
    }
    // A cold start at power-on acts as a restart at engine time 0 but is not counted in restarts_;
    // a cold TTFF of zero or less gives a fix from the first epoch.
    if (options_.startCold) {
        restartAtMs_ = 0;
        restartTtff_ = options_.ttffColdSeconds;
        fixAtMs_ = static_cast<std::int64_t>(restartTtff_ * 1000.0);
        fix_ = restartTtff_ <= 0;
    }
    // Starting in SiRF binary sends no banner, and neither does replaying, whose capture supplies
    // all output.
    if (options_.startBinary && profile_.sirfBinary)
        mode_ = LinkMode::SirfBinary;
    else if (!replaying_)
        sendBanner(false);
    // The first epoch falls on the first UTC multiple of the period at or after start, in engine
    // time: utc0_ = 1234567 ms at 5 Hz gives the boundary 1234600, so 33 ms.
    const std::int64_t period = 1000 / rateHz_;
    nextEpochMs_ = FloorDiv(utc0_ + period - 1, period) * period - utc0_;
}

// Only a replay run ends, and only once its last epoch has also left the output queue.
bool ReceiverEngine::finished() const { return replaying_ && replayDone_ && out_.empty(); }

// Fault injection for EPO uploads, matched against later packets by sequence number in
// handleMtkPacket().
void ReceiverEngine::setEpoFaults(int rejectPacket, int dropAckPacket, int silentAfterPacket)
{
    options_.epoRejectPacket = rejectPacket;
    options_.epoDropAckPacket = dropAckPacket;
    options_.epoSilentAfterPacket = silentAfterPacket;
}

// Floors milliseconds to whole seconds before shifting to the GPS epoch, so a time just before a
// second boundary counts to the earlier second.
std::int64_t ReceiverEngine::gpsSecondsAt(std::int64_t t) const
{
    return FloorDiv(utcAt(t), 1000) - kGpsEpochUnixSeconds;
}

// UBX frames are recognised only in NMEA mode with the u-blox dialect; each binary mode listens
// for its own framing alone.
Listening ReceiverEngine::listening() const
{
    Listening l;
    switch (mode_) {
    case LinkMode::Nmea:
        l.nmea = true;
        l.ubx = profile_.dialect == Dialect::Ublox;
        break;
    case LinkMode::SirfBinary:
        l.sirf = true;
        break;
    case LinkMode::MtkBinary:
        l.mtk = true;
        break;
    }
    return l;
}

// Every complete message, valid or not, is logged with its arrival time, but only valid ones are
// acted on.
void ReceiverEngine::receive(std::string_view bytes, std::int64_t now)
{
    scanner_.feed(bytes);
    // listening() is asked again for every message, so a mode switch made by one message changes
    // how the following bytes of the same buffer are framed.
    while (auto m = scanner_.next(listening())) {
        received_.push_back({m->kind, m->valid, m->bytes, now});
        if (received_.size() > kMaxReceivedLog)
            received_.pop_front();
        if (m->valid)
            handle(*m, now);
    }
}

void ReceiverEngine::handle(const InMessage& m, std::int64_t now)
{
    switch (m.kind) {
    case InMessage::Kind::Nmea:
        handleNmea(m.body(), now);
        break;
    case InMessage::Kind::Sirf:
        handleSirfFrame(m.payload(), now);
        break;
    case InMessage::Kind::Mtk:
        handleMtkPacket(m, now);
        break;
    case InMessage::Kind::Ubx:
        handleUbxFrame(m.bytes, now);
        break;
    }
}

void ReceiverEngine::handleNmea(std::string_view body, std::int64_t now)
{
    // When enabled, canned version replies take precedence over the dialect's commands: a body
    // starting with a reply's query gets that reply's lines and nothing else.
    if (options_.answerVersionQueries)
        for (const QueryReply& reply : profile_.versionReplies)
            if (body.substr(0, reply.query.size()) == reply.query) {
                for (std::string_view line : reply.lines) {
                    std::string text(line);
                    // {R} in a reply line becomes _R when tmcArTuner is set and is removed
                    // otherwise.
                    const std::size_t token = text.find("{R}");
                    if (token != std::string::npos)
                        text.replace(token, 3, options_.tmcArTuner ? "_R" : "");
                    sendLine(text);
                }
                return;
            }
    switch (profile_.dialect) {
    case Dialect::Mtk:
        handleMtkCommand(body, now);
        break;
    case Dialect::Sirf:
        handleSirfCommand(body, now);
        break;
    case Dialect::St:
        handleStCommand(body, now);
        break;
    case Dialect::Tmc:
        handleTmcCommand(body, now);
        break;
    case Dialect::Unav: {
        const auto f = Fields(body);
        // Unknown START arguments are ignored.
        if (f.size() >= 3 && f[0] == "PUNV" && f[1] == "START") {
            if (f[2] == "HOT")
                restart(RestartKind::Hot, now);
            else if (f[2] == "WARM")
                restart(RestartKind::Warm, now);
            else if (f[2] == "COLD")
                restart(RestartKind::Cold, now);
            else if (f[2] == "FACTORY")
                restart(RestartKind::Factory, now);
        }
        break;
    }
    case Dialect::Ublox:
    case Dialect::None:
        break;
    }
}

void ReceiverEngine::handleMtkCommand(std::string_view body, std::int64_t now)
{
    const auto f = Fields(body);
    const std::string_view id = f[0];
    if (id == "PMTK101") {
        restart(RestartKind::Hot, now);
    } else if (id == "PMTK102") {
        restart(RestartKind::Warm, now);
    } else if (id == "PMTK103") {
        restart(RestartKind::Cold, now);
    } else if (id == "PMTK104") {
        restart(RestartKind::Factory, now);
    } else if (id == "PMTK251" && f.size() >= 2) {
        const auto b = Int(f[1]);
        if (b && IsSupportedBaud(static_cast<int>(*b)))
            setBaud(static_cast<int>(*b));
    } else if (id == "PMTK220" && f.size() >= 2) {
        const auto ms = Int(f[1]);
        // Only 100, 200 and 1000 ms intervals are taken (10, 5 and 1 Hz) and acknowledged with
        // status 3; any other value gets status 2 and keeps the rate.
        if (ms && (*ms == 100 || *ms == 200 || *ms == 1000)) {
            rateHz_ = static_cast<int>(1000 / *ms);
            const std::int64_t period = 1000 / rateHz_;
            // The next epoch moves to the first boundary of the new period strictly after now: UTC
            // 5030 ms with a 100 ms period gives 5100.
            nextEpochMs_ = FloorDiv(utcAt(now) + period, period) * period - utc0_;
            sendLine("PMTK001,220,3");
        } else {
            sendLine("PMTK001,220,2");
        }
    } else if (id == "PMTK253" && f.size() >= 2 && profile_.mtkBinary) {
        const auto binary = Int(f[1]);
        // A missing baud field counts as 0, which keeps the current rate.
        const auto b = f.size() >= 3 ? Int(f[2]) : std::optional<long long>(0);
        if (binary && *binary == 1 && b) {
            // The NMEA rate is saved before switching so that leaving binary mode can restore it;
            // the queue and all upload counters are reset for a fresh EPO transfer.
            nmeaBaud_ = baud_;
            mode_ = LinkMode::MtkBinary;
            out_.clear();
            epoUpload_.clear();
            epoAcked_ = epoRejected_ = 0;
            epoLastSeq_ = -1;
            epoComplete_ = false;
            if (*b > 0 && IsSupportedBaud(static_cast<int>(*b)))
                setBaud(static_cast<int>(*b));
        }
    } else if (id == "PMTK607") {
        sendLine(epoStatus(now));
    } else if (id == "PMTK869" && f.size() >= 2) {
        // Field 1 of 0 queries EASY, and 1 sets it from field 2, where any value other than 1
        // switches it off.
        if (f[1] == "0") {
            sendLine(easyOn_ ? "PMTK869,2,1" : "PMTK869,2,0");
        } else if (f[1] == "1" && f.size() >= 3) {
            easyOn_ = f[2] == "1";
            sendLine("PMTK001,869,3");
        }
    }
}

void ReceiverEngine::handleSirfCommand(std::string_view body, std::int64_t now)
{
    const auto f = Fields(body);
    if (f[0] == "PSRF101" && f.size() >= 9) {
        // Field 8 holds the reset flags decoded by SirfResetKind().
        if (const auto k = Int(f[8]))
            restart(SirfResetKind(static_cast<unsigned>(*k)), now);
    } else if (f[0] == "PSRF100" && f.size() >= 3) {
        const auto protocol = Int(f[1]);
        const auto b = Int(f[2]);
        // A command with an unparsable protocol or an unsupported baud does nothing at all.
        if (!protocol || !b || !IsSupportedBaud(static_cast<int>(*b)))
            return;
        // Protocol 0 switches to SiRF binary only when the family supports it, and mode_ changes
        // before setBaud() so the binary rate leaves nmeaBaud_ alone; protocol 1 changes only the
        // NMEA baud.
        if (*protocol == 0 && profile_.sirfBinary) {
            mode_ = LinkMode::SirfBinary;
            out_.clear();
            setBaud(static_cast<int>(*b));
        } else if (*protocol == 1) {
            setBaud(static_cast<int>(*b));
        }
    }
}

void ReceiverEngine::handleStCommand(std::string_view body, std::int64_t now)
{
    const std::string_view id = Fields(body)[0];
    if (id == "PSTMHOT") {
        restart(RestartKind::Hot, now);
    } else if (id == "PSTMWARM") {
        restart(RestartKind::Warm, now);
    } else if (id == "PSTMCOLD") {
        restart(RestartKind::Cold, now);
    } else if (id == "PSTMRESTOREPAR") {
        // Restoring parameters is only armed here: the next PSTMSRR becomes a factory restart, and
        // any other PSTMSRR is a hot restart.
        stFactoryPending_ = true;
        sendLine("PSTMRESTOREPAROK");
    } else if (id == "PSTMSRR") {
        restart(stFactoryPending_ ? RestartKind::Factory : RestartKind::Hot, now);
        stFactoryPending_ = false;
    }
}

void ReceiverEngine::handleTmcCommand(std::string_view body, std::int64_t now)
{
    const auto f = Fields(body);
    if (f[0] != "PLTCM" || f.size() < 2)
        return;
    // Starts a seek from the current frequency; it takes 400 ms plus 8 ms per 100 kHz step, so
    // 10040 to 10460 is 42 steps and 736 ms.
    auto seekTo = [&](int target) {
        const int steps = std::abs(target - fmFrequency_) / 10;
        fmSeekStartFrequency_ = fmFrequency_;
        fmTarget_ = target;
        fmSeekStartMs_ = now;
        fmSeekEndMs_ = now + 400 + 8 * steps;
    };
    // Finds the nearest station strictly above or below from in the scan direction, optionally TMC
    // only; past the band edge it wraps to the lowest or highest match, and it returns -1 only
    // when no station qualifies.
    auto nextStation = [&](int from, int direction, bool tmcOnly) {
        int best = -1;
        for (int i = 0; i < static_cast<int>(kStations.size()); ++i) {
            const int k = direction > 0 ? i : static_cast<int>(kStations.size()) - 1 - i;
            const Station& s = kStations[static_cast<std::size_t>(k)];
            if ((direction > 0 ? s.frequency > from : s.frequency < from) && (!tmcOnly || s.tmc)) {
                best = s.frequency;
                break;
            }
        }
        if (best < 0) // wrap around the band
            for (int i = 0; i < static_cast<int>(kStations.size()); ++i) {
                const int k = direction > 0 ? i : static_cast<int>(kStations.size()) - 1 - i;
                const Station& s = kStations[static_cast<std::size_t>(k)];
                if (!tmcOnly || s.tmc) {
                    best = s.frequency;
                    break;
                }
            }
        return best;
    };
    // During a seek, steps count from the seek's target, so repeated presses move on from where
    // the tuner is heading.
    const int from = fmSeekEndMs_ >= 0 ? fmTarget_ : fmFrequency_;
    if (f[1] == "+") {
        seekTo(nextStation(from, +1, false));
    } else if (f[1] == "-") {
        seekTo(nextStation(from, -1, false));
    } else if (f[1] == "A1") {
        fmAuto_ = false;
    } else if (f[1] == "A2") {
        fmAuto_ = true;
        const Station* s = StationAt(from);
        if (!s || !s->tmc)
            seekTo(nextStation(from, +1, true));
    } else if (f[1] == "H2" && f.size() >= 3) {
        if (const auto v = Int(f[2])) {
            // Into the band first, then to the 100 kHz raster: any number on
            // the line, however large, stays a frequency of the band.
            const long long inBand = std::clamp<long long>(*v, 8750, 10800);
            // Rounds to the nearest 100 kHz: 10777 gives (10777 + 5) / 10 * 10 = 10780. A direct
            // tune ends any seek at once and turns the automatic search off.
            const int target = static_cast<int>((inBand + 5) / 10 * 10);
            fmFrequency_ = fmTarget_ = target;
            fmSeekEndMs_ = -1;
            fmAuto_ = false;
        }
    }
}

void ReceiverEngine::handleSirfFrame(std::string_view payload, std::int64_t now)
{
    if (payload.empty())
        return;
    const auto id = static_cast<std::uint8_t>(payload[0]);
    // Version poll: the reply is message 6, made of a length byte, a zero byte and the profile's
    // version text.
    if (id == 0x84) {
        const std::string_view text = profile_.sirfVersion;
        std::string reply = {'\x06', static_cast<char>(text.size()), '\x00'};
        reply += text;
        send(SirfFrame(reply), false);
    } else if (id == 0x81 && payload.size() >= 24) {
        // The rate sits in the last two bytes; rates above 65535 borrow the
        // checksum flag of the tenth message slot as their high byte.
        const auto b = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(payload[i])); };
        // Bytes 21 to 23 of 01 C2 00 give wide = 115200; when neither reading is a supported rate
        // the current baud is kept, but the mode still returns to NMEA.
        const int wide = (b(21) << 16) | (b(22) << 8) | b(23);
        const int narrow = (b(22) << 8) | b(23);
        const int rate = IsSupportedBaud(wide) ? wide : IsSupportedBaud(narrow) ? narrow : baud_;
        mode_ = LinkMode::Nmea;
        out_.clear();
        setBaud(rate);
    } else if (id == 0x80 && payload.size() >= 25) {
        // Byte 24 carries the reset flags.
        restart(SirfResetKind(static_cast<std::uint8_t>(payload[24])), now);
    }
}

void ReceiverEngine::handleMtkPacket(const InMessage& m, std::int64_t now)
{
    const std::string_view p = m.payload();
    const std::uint16_t command = m.mtkCommand();
    // EPO data packets carry a 2-byte little-endian sequence number followed by 180 bytes, which
    // hold three 60-byte records.
    if (command == 722) {
        if (p.size() != 182)
            return; // not an EPO data packet: no acknowledgement
        const int seq = static_cast<int>(Le(p, 0, 2));
        auto ack = [&](bool ok) {
            const std::string payload = {p[0], p[1], static_cast<char>(ok ? 1 : 0)};
            send(MtkPacket(2, payload), false);
        };
        // Sequence 0xFFFF closes the upload: the stored packets are evaluated before the
        // acknowledgement is queued.
        if (seq == 0xFFFF) {
            finishEpoUpload(now);
            ack(true);
            return;
        }
        epoLastSeq_ = seq;
        // The reject packet is refused and not stored; the drop-ack packet is stored but gets no
        // reply; the silent-after packet stops all output after its own reply is queued. A
        // repeated sequence number replaces its earlier data and counts again in epoAcked_.
        if (seq == options_.epoRejectPacket) {
            ++epoRejected_;
            ack(false);
        } else {
            epoUpload_[seq] = std::string(p.substr(2));
            if (seq != options_.epoDropAckPacket) {
                ++epoAcked_;
                ack(true);
            }
        }
        if (seq == options_.epoSilentAfterPacket)
            silent_ = true;
    } else if (command == 253 && p.size() >= 5) {
        // Byte 0 of 0 selects NMEA, with a 4-byte little-endian baud after it; an unsupported rate
        // falls back to the NMEA rate saved on entering binary mode.
        if (static_cast<std::uint8_t>(p[0]) == 0) {
            const auto requested = static_cast<int>(Le(p, 1, 4));
            mode_ = LinkMode::Nmea;
            setBaud(IsSupportedBaud(requested) ? requested : nmeaBaud_);
        }
    }
}

void ReceiverEngine::finishEpoUpload(std::int64_t now)
{
    // Counts every nonzero 60-byte record in the stored packets and takes the start time from the
    // first record met.
    int records = 0;
    std::optional<std::int64_t> firstHour;
    for (const auto& [seq, data] : epoUpload_) {
        for (std::size_t r = 0; r + 60 <= data.size(); r += 60) {
            const std::string_view record = std::string_view(data).substr(r, 60);
            if (record.find_first_not_of('\0') == std::string_view::npos)
                continue; // padding after the last record
            if (!firstHour)
                firstHour = Le(record, 0, 3);
            ++records;
        }
    }
    // 32 records make one set, and any remainder is left out: 100 records give 3 sets.
    epoSets_ = records / 32;
    // A record begins with the GPS hour it applies from; a plausible one
    // (years 2000 to 2100) places the data, otherwise it counts from now.
    if (firstHour && *firstHour > 175000 && *firstHour < 1052000)
        epoStartGps_ = *firstHour * 3600;
    else
        epoStartGps_ = FloorDiv(gpsSecondsAt(now), kSixHours) * kSixHours;
    epoComplete_ = true;
}

// Reply fields: set count, then week and time of week of the first set, the last set, the set
// holding now and, only when now lies in the data, the last set again; four sets from F make the
// last start F + 64800 s.
std::string ReceiverEngine::epoStatus(std::int64_t now) const
{
    if (epoSets_ <= 0)
        return "PMTK707,0,0,0,0,0,0,0,0,0";
    const std::int64_t first = epoStartGps_;
    const std::int64_t last = first + (epoSets_ - 1) * kSixHours;
    const std::int64_t nowGps = gpsSecondsAt(now);
    std::int64_t current = 0;
    // current stays 0 when now is before the first set or at or after the end of the last, and
    // that also zeroes the final two fields.
    if (nowGps >= first && nowGps < first + epoSets_ * kSixHours)
        current = first + FloorDiv(nowGps - first, kSixHours) * kSixHours;
    return Format("PMTK707,%d,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld", epoSets_, static_cast<long long>(first / kWeek),
                  static_cast<long long>(first % kWeek), static_cast<long long>(last / kWeek),
                  static_cast<long long>(last % kWeek), static_cast<long long>(current / kWeek),
                  static_cast<long long>(current % kWeek), static_cast<long long>(current ? last / kWeek : 0),
                  static_cast<long long>(current ? last % kWeek : 0));
}

void ReceiverEngine::handleUbxFrame(std::string_view frame, std::int64_t now)
{
    // frame is a whole UBX frame: two sync bytes, class, id and a 2-byte length come before the
    // payload, and a 2-byte checksum follows it, which p leaves out.
    const auto cls = static_cast<std::uint8_t>(frame[2]);
    const auto id = static_cast<std::uint8_t>(frame[3]);
    const std::string_view p = frame.substr(6, frame.size() - 8);
    if (cls == 0x0A && id == 0x04 && p.empty() && options_.answerVersionQueries && !profile_.ubxSoftware.empty()) {
        // MON-VER poll: software version (30 bytes), hardware version (10),
        // then 30-byte extensions.
        auto field = [](std::string_view text, std::size_t size) {
            // Each field is cut or zero-padded to its fixed width.
            std::string f(text.substr(0, size));
            f.resize(size, '\0');
            return f;
        };
        const std::string reply = field(profile_.ubxSoftware, 30) + field(profile_.ubxHardware, 10) +
                                  field("PROTVER 14.00", 30) + field("GPS;SBAS;GLO;QZSS", 30);
        send(UbxFrame(0x0A, 0x04, reply), false);
        return;
    }
    // Apart from MON-VER, only CFG messages are acted on.
    if (cls != 0x06)
        return;
    if (id == 0x04 && p.size() >= 4) { // CFG-RST
        const std::uint32_t mask = Le(p, 0, 2);
        // The low 16 bits of the first field choose the kind: 0 hot, 1 warm, any other value cold.
        restart(mask == 0 ? RestartKind::Hot : mask == 1 ? RestartKind::Warm : RestartKind::Cold, now);
    } else if (id == 0x09 && p.size() >= 12 && Le(p, 0, 4) != 0) { // CFG-CFG clearing the configuration
        // Within 2 s of a restart, the clear upgrades that restart instead of causing a second
        // one: restarts_ is not counted again, no banner is sent, and the cold TTFF runs from the
        // original restart time.
        if (restartAtMs_ >= 0 && now - restartAtMs_ < 2000) {
            // The reset that came just before turns into a factory reset.
            lastRestart_ = RestartKind::Factory;
            restartTtff_ = options_.ttffColdSeconds;
            fixAtMs_ = restartAtMs_ + static_cast<std::int64_t>(restartTtff_ * 1000.0);
            firstFixOutMs_ = -1;
            setBaud(options_.resetBaud ? options_.resetBaud : options_.baud);
        } else {
            restart(RestartKind::Factory, now);
        }
    }
}

void ReceiverEngine::restart(RestartKind kind, std::int64_t now)
{
    // The fix falls due restartTtff_ seconds after now; a warm start takes the mean, so a hot TTFF
    // of 2 s and a cold one of 34 s give 18 s.
    ++restarts_;
    lastRestart_ = kind;
    restartAtMs_ = now;
    switch (kind) {
    case RestartKind::Hot:
        restartTtff_ = options_.ttffHotSeconds;
        break;
    case RestartKind::Warm:
        restartTtff_ = (options_.ttffHotSeconds + options_.ttffColdSeconds) / 2;
        break;
    case RestartKind::Cold:
    case RestartKind::Factory:
        restartTtff_ = options_.ttffColdSeconds;
        break;
    }
    fixAtMs_ = now + static_cast<std::int64_t>(restartTtff_ * 1000.0);
    const bool hadFix = fix_;
    // A TTFF of zero or less keeps the fix through the restart.
    fix_ = restartTtff_ <= 0;
    firstFixOutMs_ = -1;
    out_.clear(); // what was waiting in the UART is lost with the reset
    trailAtMs_ = -1;
    trailSent_ = false;
    if (kind == RestartKind::Factory) {
        // A factory restart also returns mode, EASY, rate and baud to the configured values.
        const bool nmeaBefore = mode_ == LinkMode::Nmea;
        mode_ = LinkMode::Nmea;
        easyOn_ = options_.easyOn;
        rateHz_ = options_.rateHz == 5 || options_.rateHz == 10 ? options_.rateHz : 1;
        const int newBaud = options_.resetBaud ? options_.resetBaud : options_.baud;
        if (options_.resetTrailMs >= 0 && nmeaBefore && !silent_) {
            // The last words at the old rate first: the epoch it was about
            // to send, with the fix it had.
            trailAtMs_ = now + options_.resetTrailMs;
            trailBaud_ = newBaud;
            trailHadFix_ = hadFix;
            // Returning here defers both the baud switch and the factory banner to
            // switchAfterTrail(), which runs once the trailing epoch has been drained.
            return;
        }
        setBaud(newBaud);
    }
    sendBanner(kind == RestartKind::Factory);
}

// Both callers run this only when the queue is empty, so the baud change in setBaud() discards
// nothing before the full factory banner is queued.
void ReceiverEngine::switchAfterTrail()
{
    trailSent_ = false;
    setBaud(trailBaud_);
    sendBanner(true);
}

void ReceiverEngine::sendBanner(bool factory)
{
    // Banners exist only in NMEA mode; after a factory restart the factory lines follow the normal
    // banner.
    if (mode_ != LinkMode::Nmea)
        return;
    for (std::string_view line : profile_.banner)
        sendLine(line);
    if (factory)
        for (std::string_view line : profile_.factoryBanner)
            sendLine(line);
}

void ReceiverEngine::sendLine(std::string_view body) { send(NmeaSentence(body), false); }

void ReceiverEngine::send(std::string bytes, bool droppable)
{
    // silent_ swallows everything without counting it in dropped_.
    if (silent_)
        return;
    // Droppable epoch output is limited to about 1.5 s of line time at the current baud, at 10
    // bits per byte, but never below 1024 bytes: 9600 baud gives 1440, and 4800 gives 1024. A
    // message is kept or dropped whole, and any message that would pass 64 KiB is dropped.
    const std::size_t cap = std::max<std::size_t>(1024, static_cast<std::size_t>(baud_) / 10 * 3 / 2);
    if ((droppable && out_.size() + bytes.size() > cap) || out_.size() + bytes.size() > 65536) {
        dropped_ += bytes.size();
        return;
    }
    out_ += bytes;
}

void ReceiverEngine::setBaud(int baud)
{
    // nmeaBaud_ follows only rate changes made in NMEA mode, so it keeps the rate to return to
    // from binary; an unchanged rate keeps the queue.
    if (mode_ == LinkMode::Nmea)
        nmeaBaud_ = baud;
    if (baud == baud_)
        return;
    baud_ = baud;
    out_.clear(); // bytes queued at the old rate never make it
}

std::string ReceiverEngine::takeOutput(std::size_t maxBytes)
{
    const std::size_t n = std::min(maxBytes, out_.size());
    std::string chunk = out_.substr(0, n);
    out_.erase(0, n);
    // The trailing epoch has left at the old rate: the new rate from now on.
    if (trailSent_ && out_.empty())
        switchAfterTrail();
    return chunk;
}

void ReceiverEngine::discardOutput() { out_.clear(); }

// Earliest engine time at which advance() has work: the next epoch, a pending trail, the fix time
// while acquiring, the next replay epoch (0, meaning now, in fast replay) and the scheduled
// silence.
std::int64_t ReceiverEngine::nextDueMs() const
{
    std::int64_t due = nextEpochMs_;
    if (trailAtMs_ >= 0)
        due = std::min(due, trailAtMs_);
    if (!fix_ && restartAtMs_ >= 0)
        due = std::min(due, fixAtMs_);
    if (replaying_ && !replayDone_ && !replayHeld_)
        due = std::min(due, options_.replayFast ? 0 : replayNextMs_);
    if (options_.silenceAfterSeconds >= 0 && !silenceApplied_)
        due = std::min(due, static_cast<std::int64_t>(options_.silenceAfterSeconds * 1000.0));
    return due;
}

void ReceiverEngine::advance(std::int64_t now)
{
    // Due events run in a fixed order: silence first so nothing after it is sent, the fix before
    // epochs so the epoch at fixAtMs_ already carries it, then the end of a seek, then the
    // trailing epoch ahead of the regular epochs it holds back.
    if (options_.silenceAfterSeconds >= 0 && !silenceApplied_ &&
        now >= static_cast<std::int64_t>(options_.silenceAfterSeconds * 1000.0)) {
        silenceApplied_ = true;
        silent_ = true;
    }
    if (!fix_ && restartAtMs_ >= 0 && now >= fixAtMs_)
        fix_ = true;
    if (fmSeekEndMs_ >= 0 && now >= fmSeekEndMs_) {
        fmFrequency_ = fmTarget_;
        fmSeekEndMs_ = -1;
    }

    if (trailAtMs_ >= 0 && now >= trailAtMs_) {
        const bool fixNow = fix_;
        // The trailing epoch shows the fix the receiver had before the reset, and fix_ is restored
        // afterwards.
        fix_ = trailHadFix_;
        trailing_ = true;
        emitEpoch(trailAtMs_);
        trailing_ = false;
        fix_ = fixNow;
        trailAtMs_ = -1;
        trailSent_ = true;
        // If the trail left nothing queued, the switch happens now; otherwise takeOutput() makes
        // it once the trail is drained.
        if (out_.empty())
            switchAfterTrail();
    }
    const std::int64_t period = 1000 / rateHz_;
    // More than 3 s behind, the schedule jumps to the boundary at or before now, so only one epoch
    // goes out: with utc0_ aligned, a 1 s period, next at 5000 and now 9500 emit just the 9000
    // epoch.
    if (now - nextEpochMs_ > 3000) // stalled: skip the missed epochs
        nextEpochMs_ = FloorDiv(utcAt(now), period) * period - utc0_;
    while (nextEpochMs_ <= now) {
        emitEpoch(nextEpochMs_);
        // Each step goes to the next boundary of the current period after the epoch, which also
        // realigns the schedule after a rate change.
        nextEpochMs_ = FloorDiv(utcAt(nextEpochMs_) + period, period) * period - utc0_;
    }

    if (replaying_ && !replayDone_ && replayHeld_)
        replayNextMs_ = now;   // the first epoch goes out as soon as the hold ends
    if (replaying_ && !replayDone_ && !replayHeld_) {
        const auto& epochs = replay_.epochs();
        // Sends one captured epoch, only in NMEA mode though its time still passes, and at the end
        // wraps the index and finishes unless looping.
        auto emitNext = [&] {
            const CaptureReplay::Epoch& e = epochs[replayIndex_];
            if (mode_ == LinkMode::Nmea)
                send(e.bytes, false);
            replayNextMs_ += static_cast<std::int64_t>(e.secondsToNext * 1000.0);
            if (++replayIndex_ >= epochs.size()) {
                replayIndex_ = 0;
                replayDone_ = !options_.replayLoop;
            }
        };
        // Fast replay ignores capture timing and keeps about 256 bytes queued; the silent_ check
        // matters because send() discards while silent, so the queue would never grow.
        if (options_.replayFast) {
            while (!replayDone_ && out_.size() < 256 && !silent_)
                emitNext();
            replayNextMs_ = now;
        } else {
            while (!replayDone_ && now >= replayNextMs_)
                emitNext();
        }
    }
}

void ReceiverEngine::emitEpoch(std::int64_t t)
{
    if (silent_)
        return;
    // While a factory reset finishes its trailing output the receiver sends
    // nothing else.
    if (!trailing_ && (trailAtMs_ >= 0 || trailSent_))
        return;
    const std::int64_t utc = utcAt(t);
    // wholeSecond gates the output sent once a second: SiRF binary, the tuner, GSV and PGLOR.
    const bool wholeSecond = utc - FloorDiv(utc, 1000) * 1000 == 0;
    switch (mode_) {
    case LinkMode::SirfBinary:
        if (wholeSecond)
            emitSirfBinary(t);
        return;
    case LinkMode::MtkBinary:
        return;
    case LinkMode::Nmea:
        break;
    }
    if (profile_.fmTuner) {
        if (wholeSecond)
            emitTuner(t);
        return;
    }
    if (replaying_ || profile_.fixTalker.empty())
        return;

    // Acquisition progress for the sky is 2 when no restart is pending, otherwise the elapsed
    // fraction of the TTFF: 12 s into a 30 s cold start gives 0.4. The 0.999 cap leaves the fix to
    // fix_ alone.
    double progress = 2.0;
    if (restartAtMs_ >= 0 && !fix_) {
        progress = restartTtff_ > 0 ? static_cast<double>(t - restartAtMs_) / (restartTtff_ * 1000.0) : 1.0;
        if (lastRestart_ == RestartKind::Hot)
            progress = std::max(progress, 1.0); // a hot start keeps its satellites
        progress = std::min(progress, 0.999);
    }
    NavEpoch e;
    e.utcMs = utc;
    e.fix = fix_;
    e.withSatellites = wholeSecond;
    e.position = track_.at(static_cast<double>(t) / 1000.0);
    if (options_.positionNoiseHorizontal > 0 || options_.positionNoiseVertical > 0)
        addPositionNoise(e.position, t);
    e.satellites = sky_.view(static_cast<double>(utc) / 1000.0, progress, fix_);
    send(options_.nmea == NmeaEdition::V411 ? ModernNavigationSentences(e, options_.gll)
                                            : NavigationSentences(profile_, e, options_.gll),
         true);
    // Records the first epoch after a restart that goes out with a fix; the trailing epoch is
    // excluded because it shows the fix from before the reset, and state() derives the TTFF from
    // this time.
    if (fix_ && !trailing_ && restartAtMs_ >= 0 && firstFixOutMs_ < 0)
        firstFixOutMs_ = t;
    if (profile_.motionSensor)
        send(MotionSentences(seed_, static_cast<double>(t) / 1000.0, options_.speedKmh > 0), true);
    if (profile_.glorStatus && wholeSecond)
        send(NmeaSentence(Format("PGLOR,1,FIX,%.1f,%.1f", fix_ ? restartTtff_ : 0.0, fix_ ? restartTtff_ : 0.0)), true);
    ++epochs_;
}

void ReceiverEngine::addPositionNoise(TrackPoint& p, std::int64_t t) const
{
    // Normal draws (Box-Muller) from the --seed value and the epoch's time: the same
    // seed gives the same scatter, whenever the epoch is sent.
    const auto key = static_cast<std::uint64_t>(t);
    auto normal = [this, key](std::uint64_t which) {
        // u1 is 1 - Hash01, so it lies in (0, 1] and keeps the logarithm finite.
        const double u1 = 1.0 - Hash01(seed_, 601 + which, key);   // (0, 1]
        const double u2 = Hash01(seed_, 611 + which, key);
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
    };
    constexpr double earthRadius = 6371000.0;
    constexpr double deg = 3.14159265358979323846 / 180.0;
    const double east = normal(0) * options_.positionNoiseHorizontal;
    const double north = normal(1) * options_.positionNoiseHorizontal;
    // Metres become degrees on a sphere: 5 m north adds 5 / 6371000 rad, about 4.5e-5 degrees, and
    // east offsets are widened by 1/cos of the latitude.
    p.latitude += north / earthRadius / deg;
    p.longitude += east / (earthRadius * std::cos(p.latitude * deg)) / deg;
    p.altitude += normal(2) * options_.positionNoiseVertical;
}

// One tuner report a second: TMC groups and station identity when settled on a station, then the
// tuning status.
void ReceiverEngine::emitTuner(std::int64_t t)
{
    const bool seeking = fmSeekEndMs_ >= 0 && t < fmSeekEndMs_;
    int frequency = fmFrequency_;
    if (seeking) {
        // While seeking, the shown frequency moves linearly from start to target on the 100 kHz
        // raster: half way through 10040 to 10460 gives 21 steps, so 10250.
        const double fraction = static_cast<double>(t - fmSeekStartMs_) / static_cast<double>(fmSeekEndMs_ - fmSeekStartMs_);
        frequency = fmSeekStartFrequency_ +
                    static_cast<int>(std::lround((fmTarget_ - fmSeekStartFrequency_) * fraction / 10.0)) * 10;
    }
    const auto second = static_cast<std::uint64_t>(FloorDiv(utcAt(t), 1000));
    const Station* station = seeking ? nullptr : StationAt(frequency);
    // Jitter is -2 to +2 and stays the same for every call within one UTC second; with no station
    // the level is 10 plus jitter.
    const int jitter = static_cast<int>(Hash01(seed_, 501, second) * 5.0) - 2;
    const int rssi = station ? station->rssi + jitter : 10 + jitter;
    std::string out;
    if (station) {
        if (station->tmc) {
            // Zero to three TMC groups a second; the first block keeps 13 random bits and has its
            // top bit set.
            const int messages = static_cast<int>(Hash01(seed_, 502, second) * 4.0);
            for (int i = 0; i < messages; ++i) {
                const auto block = [&](int k) {
                    return static_cast<unsigned>(Hash01(seed_, 503 + static_cast<std::uint64_t>(k), second * 8 + static_cast<std::uint64_t>(i)) * 65536.0);
                };
                out += NmeaSentence(Format("PLTTM,%04X,%04X,%04X", (block(0) & 0x1FFFU) | 0x8000U, block(1), block(2)));
            }
        }
        out += NmeaSentence("PLTMT," + std::string(station->cc) + "," + std::string(station->pi));
        out += NmeaSentence("PLTCH,\"" + std::string(station->name) + "\"," + std::string(station->pi));
    }
    out += NmeaSentence(Format("PLTTQ,%d,%d,%s,%d,0", frequency, rssi, seeking ? "SEEK" : "STC", seeking ? 0 : 1));
    send(out, true);
    ++epochs_;
}

void ReceiverEngine::emitSirfBinary(std::int64_t t)
{
    // Message 2, measured navigation data.
    const TrackPoint p = track_.at(static_cast<double>(t) / 1000.0);
    // Geodetic to earth-centred coordinates on the WGS-84 ellipsoid, where n is the prime vertical
    // radius at the latitude.
    constexpr double a = 6378137.0, e2 = 6.69437999014e-3, deg = 3.14159265358979323846 / 180.0;
    const double lat = p.latitude * deg, lon = p.longitude * deg;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const double x = (n + p.altitude) * std::cos(lat) * std::cos(lon);
    const double y = (n + p.altitude) * std::cos(lat) * std::sin(lon);
    const double z = (n * (1 - e2) + p.altitude) * std::sin(lat);
    const std::int64_t gps = gpsSecondsAt(t);
    std::string mnd = {'\x02'};
    PutBe(mnd, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(x))), 4);
    PutBe(mnd, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(y))), 4);
    PutBe(mnd, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(z))), 4);
    PutBe(mnd, 0, 6);                         // velocity
    mnd += static_cast<char>(fix_ ? 4 : 0);   // mode 1: 3-D fix
    mnd += static_cast<char>(fix_ ? 5 : 0);   // HDOP * 5
    mnd += '\0';                              // mode 2
    // The week number is sent modulo 1024, and the time of week in hundredths of a second.
    PutBe(mnd, static_cast<std::uint64_t>((gps / kWeek) % 1024), 2);
    PutBe(mnd, static_cast<std::uint64_t>((gps % kWeek) * 100), 4);
    // Progress 2.0 makes binary output ignore acquisition; satellites are marked used only with a
    // fix.
    const std::vector<SatView> sats = sky_.view(static_cast<double>(utcAt(t)) / 1000.0, 2.0, fix_);
    std::string prns;
    // At most 12 used PRNs; the count byte comes before the list, which is zero-padded to 12
    // slots.
    for (const SatView& v : sats)
        if (v.used && prns.size() < 12)
            prns += static_cast<char>(v.prn);
    mnd += static_cast<char>(prns.size());
    prns.resize(12, '\0');
    mnd += prns;
    send(SirfFrame(mnd), true);
    // Message 9, CPU throughput.
    std::string cpu = {'\x09'};
    PutBe(cpu, 120, 2);
    PutBe(cpu, 40, 2);
    PutBe(cpu, 35, 2);
    PutBe(cpu, 600, 2);
    send(SirfFrame(cpu), true);
    ++epochs_;
}

SimState ReceiverEngine::state(std::int64_t now) const
{
    SimState s;
    s.family = options_.family;
    s.mode = mode_;
    s.baud = baud_;
    s.rateHz = rateHz_;
    // A fix that is due by now counts even if advance() has not yet run for it.
    s.fix = fix_ || (restartAtMs_ >= 0 && now >= fixAtMs_);
    s.silent = silent_;
    s.finished = finished();
    s.restarts = restarts_;
    s.lastRestart = lastRestart_;
    // Stays -1 until a commanded restart, because the power-on cold start does not count in
    // restarts_.
    s.secondsSinceRestart = restartAtMs_ >= 0 && restarts_ > 0 ? static_cast<double>(now - restartAtMs_) / 1000.0 : -1;
    s.ttffSeconds = firstFixOutMs_ >= 0 ? static_cast<double>(firstFixOutMs_ - restartAtMs_) / 1000.0 : -1;
    s.epochs = epochs_;
    s.epoSets = epoSets_;
    s.epoFirstWeek = epoSets_ > 0 ? static_cast<int>(epoStartGps_ / kWeek) : 0;
    s.epoFirstTow = epoSets_ > 0 ? static_cast<int>(epoStartGps_ % kWeek) : 0;
    s.epoPacketsAcked = epoAcked_;
    s.epoPacketsRejected = epoRejected_;
    s.epoLastSequence = epoLastSeq_;
    s.epoUploadComplete = epoComplete_;
    s.easyOn = easyOn_;
    // During a seek the reported frequency is the seek's target.
    s.fmFrequency = fmSeekEndMs_ >= 0 ? fmTarget_ : fmFrequency_;
    s.fmSeeking = fmSeekEndMs_ >= 0 && now < fmSeekEndMs_;
    return s;
}

} // namespace tarvos::sim
