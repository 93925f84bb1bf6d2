// tarvos-decode's work without its command line: the capture bytes through
// the program's splitter and decoder, and each decoded sentence written as one
// JSON object per line (TDecodeRun, with the JSON writer shared with
// tarvos-qc). The fuzz target for capture files drives the same code.
#pragma once

#include "base/vocabulary.h"
#include "nmea/nmea_decoder.h"
#include "receive/log_reader.h"
#include "util/json_out.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace tarvos::decode {

// An unfinished sentence longer than this is cut back (see TLogLineReader).
constexpr std::size_t TailLimit = TLogLineReader::TailLimit;

using tarvos::TJsonOut;
using tarvos::TObject;

// Writes the time as a nested object of three keys into whatever slot out stands at; the object is
// opened by o's construction and is finished once o goes out of scope at the closing brace.
inline void WriteTime(TJsonOut& out, const TNmeaTime& t)
{
    TObject o(out);
    o.Key("Hour").Int(t.Hour);
    o.Key("Minute").Int(t.Minute);
    o.Key("Second").Double(t.Second);
}

inline void WriteDate(TJsonOut& out, const TNmeaDate& d)
{
    TObject o(out);
    o.Key("Year").Int(d.Year);
    o.Key("Month").Int(d.Month);
    o.Key("Day").Int(d.Day);
}

// Each record writer follows one pattern: Key returns the stream positioned for that key's value,
// so a nested writer such as WriteTime can be handed o.Key(...) to fill the value with an object
// of its own.
inline void WriteGga(TJsonOut& out, const TGgaRecord& r)
{
    TObject o(out);
    WriteTime(o.Key("Time"), r.Time);
    o.Key("Latitude").Double(r.Latitude);
    o.Key("LatHemisphere").Char(r.LatHemisphere);
    o.Key("Longitude").Double(r.Longitude);
    o.Key("LonHemisphere").Char(r.LonHemisphere);
    o.Key("FixQuality").Int(r.FixQuality);
    o.Key("SatellitesUsed").Int(r.SatellitesUsed);
    o.Key("Hdop").Double(r.Hdop);
    o.Key("Altitude").Double(r.Altitude);
    o.Key("GeoidSeparation").Double(r.GeoidSeparation);
    o.Key("DgpsAge").Double(r.DgpsAge);
    o.Key("DgpsStation").Int(r.DgpsStation);
    o.Key("RawText").String(r.RawText);
}

inline void WriteRmc(TJsonOut& out, const TRmcRecord& r)
{
    TObject o(out);
    WriteTime(o.Key("Time"), r.Time);
    o.Key("Status").Char(r.Status);
    o.Key("Latitude").Double(r.Latitude);
    o.Key("LatHemisphere").Char(r.LatHemisphere);
    o.Key("Longitude").Double(r.Longitude);
    o.Key("LonHemisphere").Char(r.LonHemisphere);
    o.Key("SpeedKnots").Double(r.SpeedKnots);
    o.Key("Course").Double(r.Course);
    WriteDate(o.Key("Date"), r.Date);
    o.Key("MagneticVariation").Double(r.MagneticVariation);
    o.Key("VariationDirection").Char(r.VariationDirection);
    o.Key("Mode").Char(r.Mode);
    o.Key("RawText").String(r.RawText);
    o.Key("NavStatus").Char(r.NavStatus);
}

inline void WriteGll(TJsonOut& out, const TGllRecord& r)
{
    TObject o(out);
    o.Key("Latitude").Double(r.Latitude);
    o.Key("LatHemisphere").Char(r.LatHemisphere);
    o.Key("Longitude").Double(r.Longitude);
    o.Key("LonHemisphere").Char(r.LonHemisphere);
    WriteTime(o.Key("Time"), r.Time);
    o.Key("Status").Char(r.Status);
    o.Key("RawText").String(r.RawText);
}

inline void WriteGsa(TJsonOut& out, const TGsaRecord& r)
{
    TObject o(out);
    o.Key("Mode").Char(r.Mode);
    o.Key("FixType").Int(r.FixType);
    o.Key("PrnCount").Int(r.PrnCount);
    // The PRN list is written by hand as a JSON array, a comma only before the second and later
    // items, so an empty Prns gives "[]".
    TJsonOut& prns = o.Key("Prns");
    prns.Raw("[");
    for (std::size_t i = 0; i < r.Prns.size(); ++i) {
        if (i > 0)
            prns.Raw(",");
        prns.Int(r.Prns[i]);
    }
    prns.Raw("]");
    o.Key("Pdop").Double(r.Pdop);
    o.Key("Hdop").Double(r.Hdop);
    o.Key("Vdop").Double(r.Vdop);
    o.Key("RawText").String(r.RawText);
    o.Key("SystemId").Int(r.SystemId);
    // The constellation of each used satellite, slot by slot as Prns.
    TJsonOut& systems = o.Key("Systems");
    systems.Raw("[");
    for (std::size_t i = 0; i < r.Systems.size(); ++i) {
        if (i > 0)
            systems.Raw(",");
        systems.String(TextOf(r.Systems[i]));
    }
    systems.Raw("]");
}

// Writes count ints starting at first as a JSON array; a count of 0 gives "[]".
inline void WriteIndexes(TJsonOut& out, const int* first, std::size_t count)
{
    out.Raw("[");
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out.Raw(",");
        out.Int(first[i]);
    }
    out.Raw("]");
}

// The two index arrays come from the decoder, not the record, and are written as given,
// FirstSatIndex before the satellites and FirstSystemIndex last.
inline void WriteGsv(TJsonOut& out, const TGsvRecord& r, const std::array<int, 4>& firstSatIndex,
                     const std::array<int, 3>& firstSystemIndex)
{
    TObject o(out);
    o.Key("Talker").Char(r.Talker);
    o.Key("GroupState").Int(r.GroupState);
    o.Key("TotalMessages").Int(r.TotalMessages);
    o.Key("MessageNumber").Int(r.MessageNumber);
    o.Key("InView").Int(r.InView);
    WriteIndexes(o.Key("FirstSatIndex"), firstSatIndex.data(), firstSatIndex.size());
    // Slot 1 up to the last slot with a PRN.
    std::size_t used = r.Satellites.size();
    // Only trailing empty slots are trimmed: four slots with PRNs 5, 12, 0, 0 give used = 2, while
    // a zero PRN between used slots is still written.
    while (used > 0 && r.Satellites[used - 1].Prn == 0)
        --used;
    TJsonOut& satellites = o.Key("Satellites");
    satellites.Raw("[");
    for (std::size_t i = 0; i < used; ++i) {
        if (i > 0)
            satellites.Raw(",");
        TObject s(satellites);
        s.Key("Prn").Int(r.Satellites[i].Prn);
        s.Key("Elevation").Int(r.Satellites[i].Elevation);
        s.Key("Azimuth").Int(r.Satellites[i].Azimuth);
        s.Key("Snr").Int(r.Satellites[i].Snr);
        s.Key("System").String(TextOf(r.Satellites[i].System));
        // Each signal the satellite was reported on, by signal ID (0 for a
        // sentence without one), with its C/N0.
        TJsonOut& signals = s.Key("Signals");
        signals.Raw("[");
        bool firstSignal = true;
        // Signals is a bit mask indexed by signal ID: a mask of 0b101 writes entries for IDs 0 and
        // 2, each with its SignalSnr slot, and IDs whose bit is clear are skipped.
        for (int id = 0; id < GsvSignalIds; ++id) {
            if ((r.Satellites[i].Signals & (1u << id)) == 0)
                continue;
            // A separate flag places the commas, because skipped IDs mean the loop index cannot
            // tell whether an entry has already been written.
            if (!firstSignal)
                signals.Raw(",");
            firstSignal = false;
            TObject signal(signals);
            signal.Key("Id").Int(id);
            signal.Key("Snr").Int(r.Satellites[i].SignalSnr[static_cast<std::size_t>(id)]);
        }
        signals.Raw("]");
    }
    satellites.Raw("]");
    o.Key("RawText").String(r.RawText);
    o.Key("SignalId").Int(r.SignalId);
    WriteIndexes(o.Key("FirstSystemIndex"), firstSystemIndex.data(), firstSystemIndex.size());
}

inline void WriteVtg(TJsonOut& out, const TVtgRecord& r)
{
    TObject o(out);
    o.Key("CourseTrue").Double(r.CourseTrue);
    o.Key("CourseMagnetic").Double(r.CourseMagnetic);
    o.Key("SpeedKnots").Double(r.SpeedKnots);
    o.Key("SpeedKmh").Double(r.SpeedKmh);
    o.Key("Mode").Char(r.Mode);
    o.Key("RawText").String(r.RawText);
}

inline void WriteGns(TJsonOut& out, const TGnsRecord& r)
{
    TObject o(out);
    WriteTime(o.Key("Time"), r.Time);
    o.Key("Latitude").Double(r.Latitude);
    o.Key("LatHemisphere").Char(r.LatHemisphere);
    o.Key("Longitude").Double(r.Longitude);
    o.Key("LonHemisphere").Char(r.LonHemisphere);
    o.Key("Mode").String(r.Mode);
    o.Key("SatellitesUsed").Int(r.SatellitesUsed);
    o.Key("Hdop").Double(r.Hdop);
    o.Key("Altitude").Double(r.Altitude);
    o.Key("GeoidSeparation").Double(r.GeoidSeparation);
    o.Key("DgpsAge").Double(r.DgpsAge);
    o.Key("DgpsStation").Int(r.DgpsStation);
    o.Key("NavStatus").Char(r.NavStatus);
    o.Key("RawText").String(r.RawText);
}

inline void WriteMss(TJsonOut& out, const TMssRecord& r)
{
    TObject o(out);
    o.Key("RawText").String(r.RawText);
}

// The computer's local time as "hhmmss", which the decoder shows in place of
// a receiver's time while it has no fix.
inline std::string LocalClockText()
{
    // localtime_r fills a caller-owned tm, so no shared static result is involved; 9:05:03 is
    // formatted as "090503", well inside the 16-byte buffer.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}


// The receive text, the decoder and the counts of one run.
class TDecodeRun {
public:
    // out is held by reference, so the writer must outlive the run; with summary true no
    // per-sentence lines are written, only the counts.
    TDecodeRun(TJsonOut& out, bool summary) : out_(out), summary_(summary) {}

    // A new stream: as on connect, nothing carries over from the last one.
    void BeginStream()
    {
        // Only the per-stream state is cleared here; bytes_, sentences_ and kindCounts_ are left
        // alone, so a summary after several files totals all of them.
        reader_.Reset();
        decoder_.LocalTimeText = LocalClockText;
        decoder_.ResetRecords();
        decoder_.FixValid = false;
        decoder_.SeenKinds.fill(false);
        streamKnown_ = 0;
    }

    // Whether the stream begun last held at least one sentence of a known
    // kind (not only NIL records).
    bool StreamHadSentence() const { return streamKnown_ > 0; }

    // Bytes are counted as they arrive, including those of a sentence still unfinished at the end
    // of the chunk; the reader calls OnSentence once for each complete sentence it splits out,
    // which may be none or many per chunk.
    void Feed(std::string_view bytes)
    {
        bytes_ += bytes.size();
        reader_.Feed(bytes, [this](std::string_view sentence) { OnSentence(sentence); });
    }

    // The inner braces close the JSON object before EndLine ends the line.
    void WriteSummary(double seconds)
    {
        {
            TObject o(out_);
            o.Key("bytes").Int(static_cast<long long>(bytes_));
            o.Key("sentences").Int(static_cast<long long>(sentences_));
            {
                TObject kinds(o.Key("kinds"));
                // The echo kind's text is a marker for the listing, not a name.
                for (std::size_t i = 0; i < SentenceKindText.size(); ++i)
                    kinds.Key(i == static_cast<std::size_t>(Index(TSentenceKind::Echo)) ? std::string_view("echo") : SentenceKindText[i])
                        .Int(static_cast<long long>(kindCounts_[i]));
            }
            o.Key("seconds").Double(seconds);
        }
        out_.EndLine();
    }

private:
    // Every split sentence is counted and, outside summary mode, written, NIL ones included; only
    // known kinds count toward streamKnown_ and update the decoder's last kind and seen kinds.
    void OnSentence(std::string_view sentence)
    {
        ++sentences_;
        TSentenceKind kind = TSentenceKind::NIL;
        // Identify sets kind and fills the decoder's matching record, which WriteSentence reads
        // afterwards.
        decoder_.Identify(sentence, kind);
        ++kindCounts_[static_cast<std::size_t>(Index(kind))];
        if (kind != TSentenceKind::NIL) {
            ++streamKnown_;
            // The satellite views take a completed group at the next other sentence.
            if (!IsGsvKind(kind) && decoder_.Gsv.GroupState == GsvGroupComplete)
                decoder_.Gsv.GroupState = GsvGroupTaken;
            decoder_.LastSentenceKind = kind;
            // The whole sentence must equal this exact text; the check runs after Identify, so
            // clearing FixValid here wins over anything Identify set.
            if (sentence == "$GPRMC,,*4B")
                decoder_.FixValid = false;
            decoder_.SeenKinds[static_cast<std::size_t>(Index(kind))] = true;
        }
        if (!summary_)
            WriteSentence(kind);
    }

    // Each line carries kind, name and FixValid; a record is added only for the kinds handled
    // below, so NIL, echo and other kinds get just those three keys.
    void WriteSentence(TSentenceKind kind)
    {
        {
            TObject o(out_);
            o.Key("kind").Int(Index(kind));
            o.Key("name").String(TextOf(kind));
            o.Key("FixValid").Bool(decoder_.FixValid);
            switch (kind) {
            // Each record written is the one the decoder holds at this moment, which Identify
            // filled for the current sentence.
            case TSentenceKind::RMC: WriteRmc(o.Key("RMC"), decoder_.Rmc); break;
            case TSentenceKind::GGA: WriteGga(o.Key("GGA"), decoder_.Gga); break;
            case TSentenceKind::GLL: WriteGll(o.Key("GLL"), decoder_.Gll); break;
            case TSentenceKind::VTG: WriteVtg(o.Key("VTG"), decoder_.Vtg); break;
            case TSentenceKind::MSS: WriteMss(o.Key("MSS"), decoder_.Mss); break;
            case TSentenceKind::GNS: WriteGns(o.Key("GNS"), decoder_.Gns); break;
            // GSA and GSV are each matched by a predicate rather than by one case label, since
            // each stands for more than one kind.
            default:
                if (IsGsaKind(kind))
                    WriteGsa(o.Key("GSA"), decoder_.Gsa);
                else if (IsGsvKind(kind))
                    WriteGsv(o.Key("GSV"), decoder_.Gsv, decoder_.FirstSatIndex, decoder_.FirstSystemIndex);
                break;
            }
        }
        // EndLine follows the closed object, giving one JSON object per line.
        out_.EndLine();
    }

    TJsonOut& out_;
    bool summary_;
    TwsNMEA decoder_;
    TLogLineReader reader_;
    std::uint64_t bytes_ = 0;
    std::uint64_t sentences_ = 0;
    // Reset by BeginStream; StreamHadSentence reads it to tell a stream with known sentences from
    // one of NIL records only.
    std::uint64_t streamKnown_ = 0;   // sentences of a known kind in the current stream
    // Indexed by Index(kind) and kept across streams, as are the byte and sentence counts.
    std::array<std::uint64_t, SentenceKindCount> kindCounts_{};
};

} // namespace tarvos::decode
