#include "nmea/nmea_decoder.h"

#include "util/helpers.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>

namespace tarvos {

namespace {

// Finds the first text of a kind table, from index 1 on, that occurs anywhere
// in a line, in one pass over the line: at each position only the texts that
// start with that byte and come before the best match so far are compared.
template <std::size_t N>
class TKindMatcher {
    static_assert(N <= 32, "one bit per table entry");

public:
    constexpr explicit TKindMatcher(const std::array<std::string_view, N>& texts) : texts_(&texts)
    {
        for (std::size_t k = 1; k < N; ++k)
            if (!texts[k].empty())
                startsWith_[static_cast<unsigned char>(texts[k][0])] |= 1u << k;
    }

    int Find(std::string_view line) const
    {
        unsigned best = N;
        const std::size_t size = line.size();
        for (std::size_t i = 0; i < size && best > 1; ++i) {
            std::uint32_t candidates = startsWith_[static_cast<unsigned char>(line[i])] & ((1u << best) - 1);
            while (candidates != 0) {
                const auto k = static_cast<unsigned>(std::countr_zero(candidates));
                candidates &= candidates - 1;
                const std::string_view text = (*texts_)[k];
                if (text.size() <= size - i && Matches(line.data() + i, text)) {
                    best = k;
                    break;
                }
            }
        }
        return best == N ? 0 : static_cast<int>(best);
    }

private:
    // The texts are a few characters long: a plain loop beats a library call.
    static bool Matches(const char* at, std::string_view text)
    {
        for (std::size_t j = 1; j < text.size(); ++j)
            if (at[j] != text[j])
                return false;
        return true;   // the first character selected the candidate
    }

    const std::array<std::string_view, N>* texts_;
    std::array<std::uint32_t, 256> startsWith_{};
};

constexpr TKindMatcher<SentenceKindCount> SentenceMatcher{SentenceKindText};
constexpr TKindMatcher<TmcSentenceKindText.size()> TmcMatcher{TmcSentenceKindText};

bool IsGsaKind(TSentenceKind k)
{
    return k == TSentenceKind::GPGSA || k == TSentenceKind::GNGSA || k == TSentenceKind::GLGSA;
}

bool IsGsvKind(TSentenceKind k)
{
    return k == TSentenceKind::GNGSV || k == TSentenceKind::QZGSV || k == TSentenceKind::GPGSV ||
           k == TSentenceKind::GLGSV;
}

// The fields of one valid sentence, split once. Field(n) ends at "," only;
// FieldToStar(n) also ends at "*", so the last field stops at the checksum.
class TFields {
public:
    explicit TFields(std::string_view s) : s_(s)
    {
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == ',') {
                if (commas_ < MaxKept)
                    comma_[static_cast<std::size_t>(commas_)] = i;
                ++commas_;
            } else if (s[i] == '*') {
                ++stars_;
            }
        }
    }

    // The "," and "*" characters of the whole sentence.
    int Separators() const { return commas_ + stars_; }

    std::string_view Field(int n) const
    {
        if (n < 1 || n - 1 > commas_)
            return {};
        if (n > MaxKept)
            return FieldByIndex(n, s_, ",");
        const std::size_t start = n == 1 ? 0 : comma_[static_cast<std::size_t>(n - 2)] + 1;
        const std::size_t end = n - 1 == commas_ ? s_.size() : comma_[static_cast<std::size_t>(n - 1)];
        return s_.substr(start, end - start);
    }

    std::string_view FieldToStar(int n) const
    {
        // A valid sentence has a "*" third from the end; when that is the only
        // one, splitting at "*" too just cuts the checksum off the last field.
        if (stars_ != 1)
            return FieldByIndex(n, s_, ",*");
        if (n == commas_ + 2)
            return s_.substr(s_.size() - 2);
        const std::string_view field = Field(n);
        if (n - 1 == commas_ && field.size() >= 3)
            return field.substr(0, field.size() - 3);
        return field;
    }

private:
    static constexpr int MaxKept = 48;
    std::string_view s_;
    std::array<std::size_t, MaxKept> comma_{};
    int commas_ = 0;
    int stars_ = 0;
};

double Float(std::string_view field)
{
    double value = 0;
    return ReadFloat(field, value) ? value : 0.0;
}

std::int32_t Int(std::string_view field)
{
    std::int32_t value = 0;
    return ReadInt(field, value) ? value : 0;
}

// A one-character number such as a fix quality; 0 otherwise.
std::uint8_t Digit(std::string_view field)
{
    return field.size() == 1 && field[0] >= '0' && field[0] <= '9' ? static_cast<std::uint8_t>(field[0] - '0') : 0;
}

char Char(std::string_view field, char unset = '\0') { return field.empty() ? unset : field[0]; }

// ddmm.mmmm as decimal degrees, negative unless the hemisphere is the
// positive one.
double Coordinate(std::string_view field, char hemisphere, char positive)
{
    const double value = Float(field);
    const double degrees = std::trunc(value / 100);
    const double result = degrees + (value - degrees * 100) / 60;
    return hemisphere != positive && result != 0 ? -result : result;
}

// hhmmss.ss, accepted only with 9 or 10 characters.
void ReadTime(std::string_view field, TNmeaTime& time)
{
    if (field.size() != 9 && field.size() != 10)
        return;
    time.Hour = static_cast<std::uint8_t>(Int(field.substr(0, 2)));
    time.Minute = static_cast<std::uint8_t>(Int(field.substr(2, 2)));
    time.Second = Float(field.substr(4));
}

// ddmmyy, accepted only with 6 characters.
void ReadDate(std::string_view field, TNmeaDate& date)
{
    if (field.size() != 6)
        return;
    date.Day = static_cast<std::uint8_t>(Int(field.substr(0, 2)));
    date.Month = static_cast<std::uint8_t>(Int(field.substr(2, 2)));
    date.Year = static_cast<std::int16_t>(Int(field.substr(4, 2)));
}

double CourseOrEmpty(std::string_view field)
{
    double value = 0;
    return ReadFloat(field, value) ? value : EmptyCourse;
}

// Clears a record for a new decode; the text keeps its storage.
template <typename R>
void Clear(R& record)
{
    std::string text = std::move(record.RawText);
    record = R{};
    record.RawText = std::move(text);
    record.RawText.clear();
}

void SetRawText(std::string& raw, std::string_view sentence) { raw.assign(sentence.substr(0, RawTextLimit)); }

// Index into FirstSatIndex of the PRN range a PRN belongs to, -1 for none.
int PrnRange(std::int32_t prn)
{
    if (prn >= 1 && prn <= 32)
        return 0;
    if (prn >= 33 && prn <= 64)
        return 1;
    if (prn >= 65 && prn <= 96)
        return 2;
    if (prn >= 193 && prn <= 202)
        return 3;
    return -1;
}

} // namespace

TSentenceKind SentenceKindOf(std::string_view line) { return static_cast<TSentenceKind>(SentenceMatcher.Find(line)); }

TTmcSentenceKind TmcLineKindOf(std::string_view line) { return static_cast<TTmcSentenceKind>(TmcMatcher.Find(line)); }

TwsNMEA::TwsNMEA() : LocalTimeText([] { return std::string(); }) {}

bool TwsNMEA::Identify(std::string_view sentence, TSentenceKind& kind)
{
    kind = TSentenceKind::NIL;
    if (!NmeaChecksumOk(sentence))
        return false;
    kind = SentenceKindOf(sentence);
    if (kind == TSentenceKind::NIL)
        return false;
    RepeatedGsa = IsGsaKind(kind) && LastSentenceKind == kind;
    switch (kind) {
    case TSentenceKind::RMC: DecodeRmc(sentence); break;
    case TSentenceKind::GGA: DecodeGga(sentence); break;
    case TSentenceKind::GLL: DecodeGll(sentence); break;
    case TSentenceKind::GPGSA:
    case TSentenceKind::GNGSA:
    case TSentenceKind::GLGSA: DecodeGsa(sentence); break;
    case TSentenceKind::GNGSV:
    case TSentenceKind::QZGSV:
    case TSentenceKind::GPGSV:
    case TSentenceKind::GLGSV: DecodeGsv(sentence, kind); break;
    case TSentenceKind::VTG: DecodeVtg(sentence); break;
    case TSentenceKind::MSS: SetRawText(Mss.RawText, sentence); break;
    default: break;   // identified, nothing to decode
    }
    return true;
}

void TwsNMEA::ResetRecords()
{
    Clear(Gga);
    Clear(Rmc);
    Clear(Gll);
    Clear(Gsa);
    Clear(Gsv);
    Clear(Vtg);
    Clear(Mss);
    // Every shared value goes back to where a fresh decoder starts: nothing of
    // the last connection (its fix, time, DOP, GSA mode, seen kinds) shows on
    // the next one, and its first GSA or GSV does not continue the old ones.
    FixValid = false;
    LastUtcText.clear();
    PdopValue = 0;
    HdopValue = 0;
    VdopValue = 0;
    GsaModeText = "A";
    GsaFixType = 0;
    GsaPrnCount = 0;
    SatBase = 0;
    FirstSatIndex = {};
    LastSentenceKind = TSentenceKind::NIL;
    RepeatedGsa = false;
    SeenKinds.fill(false);
}

void TwsNMEA::DecodeGga(std::string_view s)
{
    Clear(Gga);
    SetRawText(Gga.RawText, s);
    const TFields f(s);
    if (f.Separators() != 15)
        return;
    const std::string_view time = f.Field(2);
    ReadTime(time, Gga.Time);
    LastUtcText.assign(time);
    Gga.LatHemisphere = Char(f.Field(4));
    Gga.Latitude = Coordinate(f.Field(3), Gga.LatHemisphere, 'N');
    Gga.LonHemisphere = Char(f.Field(6));
    Gga.Longitude = Coordinate(f.Field(5), Gga.LonHemisphere, 'E');
    Gga.FixQuality = Digit(f.Field(7));
    FixValid = Gga.FixQuality > 0;
    if (!FixValid)
        LastUtcText = LocalTimeText();
    Gga.SatellitesUsed = static_cast<std::uint8_t>(Int(f.Field(8)));
    Gga.Hdop = Float(f.Field(9));
    HdopValue = static_cast<float>(Gga.Hdop);
    Gga.Altitude = Float(f.Field(10));
    Gga.GeoidSeparation = Float(f.Field(12));
    Gga.DgpsAge = Float(f.Field(14));
    Gga.DgpsStation = static_cast<std::int16_t>(Int(f.FieldToStar(15)));
}

void TwsNMEA::DecodeRmc(std::string_view s)
{
    Clear(Rmc);
    SetRawText(Rmc.RawText, s);
    const TFields f(s);
    const int separators = f.Separators();
    if (separators != 12 && separators != 13)
        return;
    const std::string_view time = f.Field(2);
    ReadTime(time, Rmc.Time);
    LastUtcText.assign(time);
    Rmc.Status = Char(f.Field(3));
    FixValid = Rmc.Status == 'A';
    if (!FixValid)
        LastUtcText = LocalTimeText();
    Rmc.LatHemisphere = Char(f.Field(5));
    Rmc.Latitude = Coordinate(f.Field(4), Rmc.LatHemisphere, 'N');
    Rmc.LonHemisphere = Char(f.Field(7));
    Rmc.Longitude = Coordinate(f.Field(6), Rmc.LonHemisphere, 'E');
    Rmc.SpeedKnots = Float(f.Field(8));
    Rmc.Course = CourseOrEmpty(f.Field(9));
    ReadDate(f.Field(10), Rmc.Date);
    Rmc.MagneticVariation = Float(f.Field(11));
    Rmc.VariationDirection = Char(f.FieldToStar(12));
    if (separators == 13)
        Rmc.Mode = Char(f.FieldToStar(13), ' ');
}

void TwsNMEA::DecodeGll(std::string_view s)
{
    Clear(Gll);
    SetRawText(Gll.RawText, s);
    const TFields f(s);
    const int separators = f.Separators();
    if (separators != 7 && separators != 8)
        return;
    Gll.LatHemisphere = Char(f.Field(3));
    Gll.Latitude = Coordinate(f.Field(2), Gll.LatHemisphere, 'N');
    Gll.LonHemisphere = Char(f.Field(5));
    Gll.Longitude = Coordinate(f.Field(4), Gll.LonHemisphere, 'E');
    const std::string_view time = f.FieldToStar(6);
    ReadTime(time, Gll.Time);
    LastUtcText.assign(time);
    if (separators == 8) {
        Gll.Status = Char(f.FieldToStar(7), ' ');
        FixValid = Gll.Status == 'A';
        if (!FixValid)
            LastUtcText = LocalTimeText();
    }
}

void TwsNMEA::DecodeGsa(std::string_view s)
{
    const TFields f(s);
    if (f.Separators() != 18)
        return;
    int start = 0;
    if (RepeatedGsa) {
        // The next sentence of the same kind continues the PRN list.
        start = Gsa.PrnCount;
    } else {
        Clear(Gsa);
        const std::string_view mode = f.Field(2);
        Gsa.Mode = Char(mode);
        GsaModeText.assign(mode);
        Gsa.FixType = Digit(f.Field(3));
        GsaFixType = Gsa.FixType;
        FixValid = Gsa.FixType > 1;
        Gsa.Pdop = Float(f.Field(16));
        Gsa.Hdop = Float(f.Field(17));
        Gsa.Vdop = Float(f.FieldToStar(18));
        PdopValue = static_cast<float>(Gsa.Pdop);
        HdopValue = static_cast<float>(Gsa.Hdop);
        VdopValue = static_cast<float>(Gsa.Vdop);
    }
    SetRawText(Gsa.RawText, s);
    for (int i = 1; i <= 12; ++i) {
        const std::string_view field = f.Field(i + 3);
        const int slot = start + i;
        std::int32_t prn = 0;
        if (ReadInt(field, prn)) {
            if (slot <= GsaPrnSlots)
                Gsa.Prns[static_cast<std::size_t>(slot - 1)] = static_cast<std::uint8_t>(prn);
            ++Gsa.PrnCount;
        } else if (field.empty() && slot <= GsaPrnSlots) {
            Gsa.Prns[static_cast<std::size_t>(slot - 1)] = 0;
        }
    }
    GsaPrnCount = Gsa.PrnCount;
}

void TwsNMEA::DecodeGsv(std::string_view s, TSentenceKind kind)
{
    const TFields f(s);
    if (f.Separators() < 4)
        return;
    std::int32_t total = 0, number = 0, inView = 0;
    if (!ReadInt(f.Field(2), total) || !ReadInt(f.Field(3), number) || !ReadInt(f.FieldToStar(4), inView))
        return;
    // The counts fill 8-bit fields; a message number below 1 has no slots.
    // Anything outside is a damaged sentence, not a count to compute with.
    constexpr std::int32_t MaxCount = 255;
    if (total < 0 || total > MaxCount || number < 1 || number > MaxCount || inView < 0 || inView > MaxCount)
        return;
    if (number == 1) {
        if (!IsGsvKind(LastSentenceKind)) {
            // A new epoch: the first GSV after any other sentence.
            Clear(Gsv);
            FirstSatIndex = {};
            SatBase = 0;
            Gsv.InView = static_cast<std::uint8_t>(inView);
        } else if (Gsv.GroupState == GsvGroupComplete) {
            // Another talker's group within the same epoch.
            Gsv.InView = static_cast<std::uint8_t>(std::min<std::int32_t>(Gsv.InView + inView, MaxCount));
            Gsv.GroupState = GsvGroupBegun;
        }
    } else if (LastSentenceKind != kind || number != Gsv.MessageNumber + 1 || Gsv.GroupState != GsvGroupRunning) {
        // Message n > 1 continues only the group of the sentence right
        // before it: after any other sentence (a new epoch) or another
        // talker's GSV it has no message 1 to follow.
        return;
    }
    SetRawText(Gsv.RawText, s);
    if (inView == 0) {
        Gsv.GroupState = GsvGroupComplete;
        return;
    }
    Gsv.TotalMessages = static_cast<std::uint8_t>(total);
    Gsv.MessageNumber = static_cast<std::uint8_t>(number);
    Gsv.Talker = s[2];
    const std::int64_t before = 4 * (static_cast<std::int64_t>(number) - 1);
    const std::int64_t count = number == total ? inView - before : 4;
    for (std::int64_t i = 1; i <= count; ++i) {
        const std::int64_t slot = SatBase + before + i;
        if (slot < 1 || slot > GsvSatelliteSlots)
            return;
        const int field = static_cast<int>(4 * i + 1);
        std::int32_t prn = 0;
        if (!ReadInt(f.Field(field), prn))
            return;
        const int range = PrnRange(prn);
        if (range >= 0 && FirstSatIndex[static_cast<std::size_t>(range)] == 0)
            FirstSatIndex[static_cast<std::size_t>(range)] = static_cast<int>(slot);
        // The other numbers keep the digits read before any other character,
        // so the last one is read up to the "*".
        std::int32_t elevation = 0, azimuth = 0, snr = 0;
        ReadInt(f.Field(field + 1), elevation);
        ReadInt(f.Field(field + 2), azimuth);
        ReadInt(f.Field(field + 3), snr);
        TGsvSatellite& satellite = Gsv.Satellites[static_cast<std::size_t>(slot - 1)];
        satellite.Prn = static_cast<std::uint16_t>(prn);
        satellite.Elevation = static_cast<std::uint8_t>(elevation);
        satellite.Azimuth = static_cast<std::uint16_t>(azimuth);
        satellite.Snr = static_cast<std::uint8_t>(snr);
    }
    if (number == total) {
        SatBase = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{SatBase} + inView, INT32_MIN, INT32_MAX));
        Gsv.GroupState = GsvGroupComplete;
    } else {
        Gsv.GroupState = GsvGroupRunning;
    }
}

void TwsNMEA::DecodeVtg(std::string_view s)
{
    Clear(Vtg);
    SetRawText(Vtg.RawText, s);
    const TFields f(s);
    const int separators = f.Separators();
    if (separators != 9 && separators != 10)
        return;
    Vtg.CourseTrue = CourseOrEmpty(f.Field(2));
    Vtg.CourseMagnetic = Float(f.Field(4));
    Vtg.SpeedKnots = Float(f.Field(6));
    Vtg.SpeedKmh = Float(f.FieldToStar(8));
    if (separators == 10)
        Vtg.Mode = Char(f.FieldToStar(10), ' ');
}

} // namespace tarvos
