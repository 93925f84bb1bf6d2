#include "nmea/nmea_decoder.h"

#include "util/helpers.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvos {

namespace {

// Finds the first text of a kind table, from index 1 on, that occurs anywhere
// in a line, in one pass over the line: at each position only the texts that
// start with that byte and come before the best match so far are compared.
template <std::size_t N>
class TKindMatcher {
    static_assert(N <= 64, "one bit per table entry");

public:
    constexpr explicit TKindMatcher(const std::array<std::string_view, N>& texts) : texts_(&texts)
    {
        bool allLong = true;
        for (std::size_t k = 1; k < N; ++k) {
            if (!texts[k].empty())
                startsWith_[static_cast<unsigned char>(texts[k][0])] |= std::uint64_t{1} << k;
            // Texts shorter than three characters pass the second and third
            // character filters whatever follows.
            for (std::size_t c = 0; c < 256; ++c) {
                if (texts[k].size() < 2 || static_cast<unsigned char>(texts[k][1]) == c)
                    second_[c] |= std::uint64_t{1} << k;
                if (texts[k].size() < 3 || static_cast<unsigned char>(texts[k][2]) == c)
                    third_[c] |= std::uint64_t{1} << k;
            }
            allLong = allLong && texts[k].size() >= SkipSpan;
            for (std::size_t j = 0; j < texts[k].size() && j < SkipSpan; ++j)
                inHead_[static_cast<unsigned char>(texts[k][j])] = true;
        }
        if (!allLong)
            inHead_.fill(true);   // no skipping over texts shorter than the span
    }

    int Find(std::string_view line) const
    {
        unsigned best = N;
        const std::size_t size = line.size();
        for (std::size_t i = 0; i < size && best > 1; ++i) {
            // A character that is none of the texts' first three lets no text
            // start at it or at the two positions before it: most of a
            // sentence (digits, commas, dots) is passed three at a time.
            while (i + SkipSpan - 1 < size && !inHead_[static_cast<unsigned char>(line[i + SkipSpan - 1])])
                i += SkipSpan;
            if (i >= size)
                break;
            std::uint64_t candidates = startsWith_[static_cast<unsigned char>(line[i])] & ((std::uint64_t{1} << best) - 1);
            // The texts whose second and third characters are the next ones
            // (where the line has them; a text too long for the rest of the
            // line is ruled out below).
            if (candidates != 0 && i + 1 < size)
                candidates &= second_[static_cast<unsigned char>(line[i + 1])];
            if (candidates != 0 && i + 2 < size)
                candidates &= third_[static_cast<unsigned char>(line[i + 2])];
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

    static constexpr std::size_t SkipSpan = 3;
    const std::array<std::string_view, N>* texts_;
    std::array<std::uint64_t, 256> startsWith_{};
    std::array<std::uint64_t, 256> second_{};   // texts whose second character is this one
    std::array<std::uint64_t, 256> third_{};    // texts whose third character is this one
    std::array<bool, 256> inHead_{};   // occurs among the first SkipSpan characters of a text
};

// The texts the sentence kinds are found by: their names, except that GNS
// is looked for with its comma, so that a text message about "GNSS" is not
// taken for one.
constexpr std::array<std::string_view, SentenceKindCount> SentenceMatchText = [] {
    std::array<std::string_view, SentenceKindCount> texts = SentenceKindText;
    texts[static_cast<std::size_t>(TSentenceKind::GNS)] = "GNS,";
    return texts;
}();

constexpr TKindMatcher<SentenceKindCount> SentenceMatcher{SentenceMatchText};

// The characters the sentence texts are made of, their closing comma aside.
constexpr bool TextChar(char c) { return (c >= 'A' && c <= 'Z') || c == ' ' || c == '<'; }

// Every sentence text is three or more such characters in a row, with at
// most one comma, as its last character: that is what lets NoTextPastHead
// look for runs of three.
constexpr bool TextsAreRunsOfThree()
{
    for (std::size_t k = 1; k < SentenceMatchText.size(); ++k) {
        const std::string_view text = SentenceMatchText[k];
        std::size_t run = 0;
        for (std::size_t j = 0; j < text.size(); ++j) {
            if (text[j] == ',' && j + 1 == text.size())
                break;
            if (!TextChar(text[j]))
                return false;
            ++run;
        }
        if (run < 3)
            return false;
    }
    return true;
}
static_assert(TextsAreRunsOfThree());

// True when no sentence text can occur in line past its first seven
// characters: the line reads "$" and five characters, a comma, fields, "*"
// and two checksum characters, and between that comma and the "*" no three
// characters in a row can belong to a text ("*" belongs to none, and two
// characters after it are too few). Most sentences hold only numbers there,
// so their kind is found in the head alone.
bool NoTextPastHead(std::string_view line)
{
    const std::size_t size = line.size();
    if (size < 10 || line[6] != ',' || line[size - 3] != '*')
        return false;
    const char* const data = line.data();
    const std::size_t end = size - 3;
    std::size_t i = 7;
    unsigned run = 0;   // text characters in a row just before i
#if defined(__SSE2__)
    // Sixteen characters at a time; bits 0 and 1 carry the previous block's
    // last two characters, so that a run across two blocks is seen.
    const auto textMask = [data](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i capital =
            _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(block, _mm_set1_epi8('Z' + 1)));
        const __m128i other =
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(block, _mm_set1_epi8('<')));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(capital, other)));
    };
    const auto runOfThree = [](unsigned bits) { return (bits & (bits >> 1) & (bits >> 2)) != 0; };
    unsigned carry = 0;
    for (; i + 16 <= end; i += 16) {
        const unsigned mask = textMask(i);
        if (runOfThree((mask << 2) | carry))
            return false;
        carry = (mask >> 14) & 3;
    }
    if (i < end && end >= 16) {
        // The rest: the sixteen characters that end there, of which only
        // those from i on are new.
        const std::size_t rest = end - i;
        return !runOfThree(((textMask(end - 16) >> (16 - rest)) << 2) | carry);
    }
    run = (carry & 2) == 0 ? 0 : carry == 3 ? 2 : 1;
#endif
    for (; i < end; ++i) {
        run = TextChar(data[i]) ? run + 1 : 0;
        if (run >= 3)
            return false;
    }
    return true;
}
constexpr TKindMatcher<TmcSentenceKindText.size()> TmcMatcher{TmcSentenceKindText};

// The GSA kinds of today's talkers (Galileo, BeiDou, QZSS, NavIC).
bool IsNewGsaKind(TSentenceKind k) { return k >= TSentenceKind::GAGSA && k <= TSentenceKind::GIGSA; }

// What a GSA or GSV kind's talker names: one constellation, or Unknown for
// the mixed talker GN.
TGnssSystem TalkerSystem(TSentenceKind k)
{
    switch (k) {
    case TSentenceKind::GPGSA:
    case TSentenceKind::GPGSV: return TGnssSystem::GPS;
    case TSentenceKind::GLGSA:
    case TSentenceKind::GLGSV: return TGnssSystem::GLONASS;
    case TSentenceKind::GAGSA:
    case TSentenceKind::GAGSV: return TGnssSystem::Galileo;
    case TSentenceKind::GBGSA:
    case TSentenceKind::GBGSV:
    case TSentenceKind::BDGSA:
    case TSentenceKind::BDGSV: return TGnssSystem::BeiDou;
    case TSentenceKind::QZGSA:
    case TSentenceKind::QZGSV:
    case TSentenceKind::GQGSA:
    case TSentenceKind::GQGSV: return TGnssSystem::QZSS;
    case TSentenceKind::GIGSA:
    case TSentenceKind::GIGSV: return TGnssSystem::NavIC;
    default: return TGnssSystem::Unknown;
    }
}

// The GSV talkers of NMEA 3.x (GP, GL, GN, QZ), whose satellites mark
// FirstSatIndex by their numbers.
bool IsOldGsvKind(TSentenceKind k)
{
    return k == TSentenceKind::GNGSV || k == TSentenceKind::QZGSV || k == TSentenceKind::GPGSV ||
           k == TSentenceKind::GLGSV;
}

// A system ID field (NMEA 4.10): 1 GPS … 6 NavIC; Unknown for anything else.
TGnssSystem SystemFromId(std::int32_t id)
{
    return id >= 1 && id < GnssSystemCount ? static_cast<TGnssSystem>(id) : TGnssSystem::Unknown;
}

std::uint8_t SystemBit(TGnssSystem system) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(system)); }

// A signal ID field (NMEA 4.11): one hexadecimal digit; 0 for anything else.
std::uint8_t SignalFromField(std::string_view field)
{
    if (field.empty())
        return 0;
    const char c = field[0];
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return 0;
}

// The fields of one valid sentence, split once. Field(n) ends at "," only;
// FieldToStar(n) also ends at "*", so the last field stops at the checksum.
class TFields {
public:
    explicit TFields(std::string_view s) : s_(s)
    {
        end_[0] = static_cast<std::size_t>(-1);
        const char* const data = s.data();
        const std::size_t size = s.size();
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen characters at a time: one compare each for "," and "*",
        // then only the commas found are visited.
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i star = _mm_set1_epi8('*');
        for (; i + 16 <= size; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, comma)));
            // "*" is rare: counted one by one.
            for (auto stars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, star))); stars != 0;
                 stars &= stars - 1)
                ++stars_;
            for (; commas != 0; commas &= commas - 1)
                AddComma(i + static_cast<std::size_t>(std::countr_zero(commas)));
        }
#endif
        for (; i < size; ++i) {
            if (data[i] == ',')
                AddComma(i);
            else if (data[i] == '*')
                ++stars_;
        }
        if (commas_ <= MaxKept)
            end_[static_cast<std::size_t>(commas_) + 1] = size;   // the last field ends with the sentence
    }

    // The "," and "*" characters of the whole sentence.
    int Separators() const { return commas_ + stars_; }
    int Commas() const { return commas_; }

    std::string_view Field(int n) const
    {
        if (n < 1 || n - 1 > commas_)
            return {};
        if (n > MaxKept)
            return FieldByIndex(n, s_, ",");
        const std::size_t start = end_[static_cast<std::size_t>(n - 1)] + 1;
        return {s_.data() + start, end_[static_cast<std::size_t>(n)] - start};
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
    void AddComma(std::size_t at)
    {
        if (commas_ < MaxKept)
            end_[static_cast<std::size_t>(commas_) + 1] = at;
        ++commas_;
    }

    static constexpr int MaxKept = 48;
    std::string_view s_;
    // Where field n ends (its comma, or the sentence's end for the last
    // field), for n up to MaxKept; end_[0] stands one before the sentence,
    // so that field 1 starts at 0. Only the entries written are read.
    std::array<std::size_t, MaxKept + 2> end_;
    int commas_ = 0;
    int stars_ = 0;
};

// Plain "ddd.ddd" of at most 15 digits, with a "-" before it or none: their
// digits as a whole number, divided by a power of ten, are both exact
// doubles, so the one rounding of the division gives the same value as a
// full conversion. False for anything else (the full conversion decides).
bool PlainDecimal(std::string_view field, double& value)
{
    constexpr double PowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !field.empty() && field[0] == '-';
    if (negative)
        field.remove_prefix(1);
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;   // fraction: digits after the point, -1 before it
    for (const char c : field) {
        const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
        if (digit <= 9) {
            digits = digits * 10 + digit;
            ++count;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0 && count > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15 || fraction == 0)
        return false;
    const double magnitude = static_cast<double>(digits) / PowersOfTen[fraction < 0 ? 0 : fraction];
    value = negative ? -magnitude : magnitude;
    return true;
}

// ReadFloat, with the short way for plain numbers; 0 for an empty field or
// one that holds no number.
double Float(std::string_view field)
{
    double value = 0;
    if (field.empty())
        return 0.0;
    if (PlainDecimal(field, value))
        return value;
    return ReadFloat(field, value) ? value : 0.0;
}

// ReadInt, with a short way for the plain digits most fields hold and for
// the empty ones.
inline bool ReadNumber(std::string_view field, std::int32_t& value)
{
    const std::size_t size = field.size();
    if (size == 0) {
        value = 0;   // as ReadInt leaves it
        return false;
    }
    if (size > 9)
        return ReadInt(field, value);
    std::int32_t v = 0;
    for (const char c : field) {
        const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
        if (digit > 9)
            return ReadInt(field, value);
        v = v * 10 + static_cast<std::int32_t>(digit);
    }
    value = v;
    return true;
}

std::int32_t Int(std::string_view field)
{
    std::int32_t value = 0;
    return ReadNumber(field, value) ? value : 0;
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
    if (field.empty())
        return EmptyCourse;
    if (PlainDecimal(field, value))
        return value;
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

// A geoid separation: false (and 0) when the field is empty, holds no number
// or lies beyond GeoidLimit.
bool ReadGeoid(std::string_view field, double& separation)
{
    double value = 0;
    separation = 0;
    if (field.empty() || !ReadFloat(field, value) || !std::isfinite(value) || std::fabs(value) > GeoidLimit)
        return false;
    separation = value;
    return true;
}

// How good a fix of a GGA fix quality is, for picking the best of several
// constellations: RTK fixed, RTK float, PPS, DGPS, GPS, then the fixes that
// are no measurement (estimated, manual, simulator), then none.
int QualityRank(int quality)
{
    static constexpr std::array<int, 9> Rank = {0, 5, 6, 7, 9, 8, 3, 2, 1};
    return quality >= 0 && quality < static_cast<int>(Rank.size()) ? Rank[static_cast<std::size_t>(quality)] : 0;
}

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

// Index into FirstSatIndex (0-3) or, from 4 on, FirstSystemIndex of a
// satellite of a GSV kind; -1 for none. The older talkers go by the number.
int FirstIndexSlot(TSentenceKind kind, TGnssSystem system, std::int32_t prn)
{
    if (IsOldGsvKind(kind))
        return PrnRange(prn);
    switch (system) {
    case TGnssSystem::QZSS: return 3;
    case TGnssSystem::Galileo: return 4;
    case TGnssSystem::BeiDou: return 5;
    case TGnssSystem::NavIC: return 6;
    default: return PrnRange(prn);
    }
}

// The index of the satellites stored in an epoch's GSV record (see
// TwsNMEA::gsvStored_): a stored entry keeps its number as 16 bits, so a
// number outside 0-65535 is never stored.
using TStoredIndex = std::array<std::array<std::uint64_t, 5>, GnssSystemCount>;

void MarkStored(TStoredIndex& index, TGnssSystem system, std::uint16_t prn)
{
    auto& words = index[static_cast<std::size_t>(system)];
    if (prn < 256)
        words[prn / 64] |= std::uint64_t{1} << (prn % 64);
    else
        words[4] |= 1;
}

bool MayBeStored(const TStoredIndex& index, TGnssSystem system, std::int32_t prn)
{
    if (prn < 0 || prn > 65535)
        return false;
    const auto& words = index[static_cast<std::size_t>(system)];
    if (prn < 256)
        return (words[static_cast<std::size_t>(prn / 64)] >> (prn % 64) & 1) != 0;
    return words[4] != 0;
}

} // namespace

bool IsGsaKind(TSentenceKind k)
{
    return k == TSentenceKind::GPGSA || k == TSentenceKind::GNGSA || k == TSentenceKind::GLGSA || IsNewGsaKind(k);
}

bool IsGsvKind(TSentenceKind k) { return IsOldGsvKind(k) || (k >= TSentenceKind::GAGSV && k <= TSentenceKind::GIGSV); }

TGnssSystem SatelliteSystem(TGnssSystem named, int prn)
{
    if (named != TGnssSystem::GPS && named != TGnssSystem::Unknown)
        return named;
    if (prn >= 1 && prn <= 64)
        return TGnssSystem::GPS;
    if (prn >= 65 && prn <= 96)
        return TGnssSystem::GLONASS;
    if (prn >= 193 && prn <= 200)
        return TGnssSystem::QZSS;
    if (prn >= 201 && prn <= 263)
        return TGnssSystem::BeiDou;
    return named;
}

TSentenceKind SentenceKindOf(std::string_view line)
{
    const std::string_view searched = NoTextPastHead(line) ? line.substr(0, 7) : line;
    return static_cast<TSentenceKind>(SentenceMatcher.Find(searched));
}

TTmcSentenceKind TmcLineKindOf(std::string_view line) { return static_cast<TTmcSentenceKind>(TmcMatcher.Find(line)); }

TwsNMEA::TwsNMEA() : LocalTimeText([] { return std::string(); }) {}

bool TwsNMEA::Identify(std::string_view sentence, TSentenceKind& kind)
{
    kind = TSentenceKind::NIL;
    if (!NmeaChecksumOk(sentence))
        return false;
    kind = KindOf(sentence);
    if (kind == TSentenceKind::NIL) {
        if (sentence.size() > 7 && sentence.substr(3, 4) == "GST,")
            DecodeGst(sentence);
        return false;
    }
    // Consecutive GSA sentences of one kind form one record; so do those of
    // the talkers of one constellation that follow another GSA.
    RepeatedGsa = IsGsaKind(kind) && (LastSentenceKind == kind || (IsGsaKind(LastSentenceKind) &&
                                                                   (IsNewGsaKind(kind) || IsNewGsaKind(LastSentenceKind))));
    switch (kind) {
    case TSentenceKind::RMC: DecodeRmc(sentence); break;
    case TSentenceKind::GGA: DecodeGga(sentence); break;
    case TSentenceKind::GLL: DecodeGll(sentence); break;
    case TSentenceKind::VTG: DecodeVtg(sentence); break;
    case TSentenceKind::MSS: SetRawText(Mss.RawText, sentence); break;
    case TSentenceKind::GNS: DecodeGns(sentence); break;
    default:
        if (IsGsaKind(kind))
            DecodeGsa(sentence, kind);
        else if (IsGsvKind(kind))
            DecodeGsv(sentence, kind);
        break;   // the others are identified, with nothing to decode
    }
    return true;
}

TSentenceKind TwsNMEA::KindOf(std::string_view sentence)
{
    if (!NoTextPastHead(sentence))
        return SentenceKindOf(sentence);
    // The kind depends on the head alone: it is looked up once per head.
    constexpr std::size_t HeadSize = 7;
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < HeadSize; ++i)
        head |= std::uint64_t{static_cast<unsigned char>(sentence[i])} << (8 * i);
    THeadKind& entry = headKinds_[static_cast<std::size_t>((head * 0x9E3779B97F4A7C15ull) >> 60)];
    if (entry.head != head) {
        entry.head = head;
        entry.kind = SentenceKindOf(sentence.substr(0, HeadSize));
    }
    return entry.kind;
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
    Clear(Gns);
    Clear(Gst);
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
    FirstSystemIndex = {};
    gsvMerged_ = 0;
    gsvGroupSystems_ = 0;
    gsvGroupSlots_ = 0;
    gsvStored_ = {};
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
    Gga.GeoidSent = ReadGeoid(f.Field(12), Gga.GeoidSeparation);
    Gga.DgpsAge = Float(f.Field(14));
    Gga.DgpsStation = static_cast<std::int16_t>(Int(f.FieldToStar(15)));
}

void TwsNMEA::DecodeRmc(std::string_view s)
{
    Clear(Rmc);
    SetRawText(Rmc.RawText, s);
    const TFields f(s);
    // 13 separators add the mode, 14 (NMEA 4.10) the navigational status.
    const int separators = f.Separators();
    if (separators < 12 || separators > 14)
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
    if (separators >= 13)
        Rmc.Mode = Char(f.FieldToStar(13), ' ');
    if (separators == 14)
        Rmc.NavStatus = Char(f.FieldToStar(14), ' ');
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

void TwsNMEA::DecodeGsa(std::string_view s, TSentenceKind kind)
{
    const TFields f(s);
    // 19 separators: the system ID of NMEA 4.10 follows the VDOP.
    const int separators = f.Separators();
    if (separators != 18 && separators != 19)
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
    // The satellites' constellation: the system ID when there is one, else
    // the talker.
    TGnssSystem named = TalkerSystem(kind);
    Gsa.SystemId = 0;
    if (separators == 19) {
        std::int32_t id = 0;
        ReadNumber(f.FieldToStar(19), id);
        Gsa.SystemId = static_cast<std::uint8_t>(std::clamp(id, 0, 255));
        if (SystemFromId(id) != TGnssSystem::Unknown)
            named = SystemFromId(id);
    }
    for (int i = 1; i <= 12; ++i) {
        const std::string_view field = f.Field(i + 3);
        const int slot = start + i;
        std::int32_t prn = 0;
        if (ReadNumber(field, prn)) {
            if (slot <= GsaPrnSlots) {
                Gsa.Prns[static_cast<std::size_t>(slot - 1)] = static_cast<std::uint16_t>(prn);
                Gsa.Systems[static_cast<std::size_t>(slot - 1)] = SatelliteSystem(named, prn);
            }
            ++Gsa.PrnCount;
        } else if (field.empty() && slot <= GsaPrnSlots) {
            Gsa.Prns[static_cast<std::size_t>(slot - 1)] = 0;
            Gsa.Systems[static_cast<std::size_t>(slot - 1)] = TGnssSystem::Unknown;
        }
    }
    GsaPrnCount = Gsa.PrnCount;
}

void TwsNMEA::DecodeGsv(std::string_view s, TSentenceKind kind)
{
    const TFields f(s);
    const int separators = f.Separators();
    if (separators < 4)
        return;
    std::int32_t total = 0, number = 0, inView = 0;
    if (!ReadNumber(f.Field(2), total) || !ReadNumber(f.Field(3), number) || !ReadNumber(f.FieldToStar(4), inView))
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
            FirstSystemIndex = {};
            SatBase = 0;
            gsvGroupSystems_ = 0;
            gsvGroupSlots_ = 0;
            gsvStored_ = {};
            Gsv.InView = static_cast<std::uint8_t>(inView);
        } else if (Gsv.GroupState == GsvGroupComplete) {
            // Another talker's or signal's group within the same epoch.
            Gsv.InView = static_cast<std::uint8_t>(std::min<std::int32_t>(Gsv.InView + inView, MaxCount));
            Gsv.GroupState = GsvGroupBegun;
        }
        gsvMerged_ = 0;
        gsvGroupRead_ = 0;
    } else if (LastSentenceKind != kind || number != Gsv.MessageNumber + 1 || Gsv.GroupState != GsvGroupRunning) {
        // Message n > 1 continues only the group of the sentence right
        // before it: after any other sentence (a new epoch) or another
        // talker's GSV it has no message 1 to follow.
        return;
    }
    SetRawText(Gsv.RawText, s);
    // After the in-view count come four fields per satellite; one more at
    // the end is the signal ID (NMEA 4.11).
    const bool signalField = (separators - 4) % 4 == 1;
    Gsv.SignalId = signalField ? SignalFromField(f.FieldToStar(separators)) : 0;
    if (inView == 0) {
        Gsv.GroupState = GsvGroupComplete;
        return;
    }
    Gsv.TotalMessages = static_cast<std::uint8_t>(total);
    Gsv.MessageNumber = static_cast<std::uint8_t>(number);
    Gsv.Talker = s[2];
    const TGnssSystem named = TalkerSystem(kind);
    const std::uint16_t signalBit = static_cast<std::uint16_t>(1u << Gsv.SignalId);
    // The blocks of four fields the sentence holds, up to four satellites;
    // the in-view count leaves the last message those not yet read. A
    // receiver that reports satellites again on a second signal counts them
    // twice in view: a message before the last may hold fewer than four, and
    // the last one more than the count leaves, all of them repeats.
    const std::int64_t blocks = std::clamp<std::int64_t>((f.Commas() - 3) / 4, 0, 4);
    const std::int64_t counted = number == total ? inView - gsvGroupRead_ : 4;
    std::int64_t read = 0;
    for (std::int64_t i = 1; i <= blocks; ++i) {
        // A satellite that an earlier group reported takes no slot, so the
        // later ones move up.
        const std::int64_t slot = SatBase + gsvGroupRead_ + i - gsvMerged_;
        if (slot < 1)
            return;
        const int field = static_cast<int>(4 * i + 1);
        // The record holds 16-bit satellite numbers: one beyond them, or
        // below zero, is a damaged sentence (stored cut, it would be another
        // satellite than the one compared). Beyond the counted satellites,
        // anything but a number is padding that ends the list.
        std::int32_t prn = 0;
        if (!ReadNumber(f.Field(field), prn) || prn < 0 || prn > 0xFFFF) {
            if (i > counted)
                break;
            return;
        }
        const TGnssSystem system = SatelliteSystem(named, prn);
        // The same satellite again: in its own place when this group reports
        // it once more, else where an earlier group or signal put it.
        TGsvSatellite* satellite = nullptr;
        const auto same = [&](const TGsvSatellite& e) { return e.Prn == prn && e.System == system && e.Signals != 0; };
        if (slot <= GsvSatelliteSlots && same(Gsv.Satellites[static_cast<std::size_t>(slot - 1)])) {
            satellite = &Gsv.Satellites[static_cast<std::size_t>(slot - 1)];
        } else if ((gsvGroupSystems_ & SystemBit(system)) != 0 && MayBeStored(gsvStored_, system, prn)) {
            // Anywhere stored so far in the epoch, once its constellation
            // has been seen; the slots above the highest one stored are empty.
            const int to = std::min(gsvGroupSlots_, GsvSatelliteSlots);
            for (int k = 0; k < to; ++k)
                if (same(Gsv.Satellites[static_cast<std::size_t>(k)])) {
                    satellite = &Gsv.Satellites[static_cast<std::size_t>(k)];
                    ++gsvMerged_;
                    break;
                }
        }
        // The other numbers keep the digits read before any other character,
        // so the last one is read up to the "*".
        std::int32_t elevation = 0, azimuth = 0, snr = 0;
        const std::string_view elevationField = f.Field(field + 1);
        const std::string_view azimuthField = f.Field(field + 2);
        ReadNumber(elevationField, elevation);
        ReadNumber(azimuthField, azimuth);
        ReadNumber(f.Field(field + 3), snr);
        if (satellite == nullptr) {
            // Beyond the count only satellites already stored are taken.
            if (i > counted)
                break;
            if (slot > GsvSatelliteSlots)
                return;
            const int range = FirstIndexSlot(kind, system, prn);
            int& first = range < 4 ? FirstSatIndex[static_cast<std::size_t>(std::max(range, 0))]
                                   : FirstSystemIndex[static_cast<std::size_t>(range - 4)];
            if (range >= 0 && first == 0)
                first = static_cast<int>(slot);
            satellite = &Gsv.Satellites[static_cast<std::size_t>(slot - 1)];
            *satellite = TGsvSatellite{};
            satellite->Prn = static_cast<std::uint16_t>(prn);
            satellite->System = system;
            MarkStored(gsvStored_, system, satellite->Prn);
            gsvGroupSystems_ |= SystemBit(system);
            gsvGroupSlots_ = std::max(gsvGroupSlots_, static_cast<int>(slot));
        }
        if (satellite->Signals == 0 || !elevationField.empty())
            satellite->Elevation = static_cast<std::uint8_t>(elevation);
        if (satellite->Signals == 0 || !azimuthField.empty())
            satellite->Azimuth = static_cast<std::uint16_t>(azimuth);
        satellite->Signals |= signalBit;
        // The strongest signal's C/N0; looked for again only when the
        // strongest one weakened.
        const std::uint8_t before = satellite->SignalSnr[Gsv.SignalId];
        const auto cn0 = static_cast<std::uint8_t>(snr);
        satellite->SignalSnr[Gsv.SignalId] = cn0;
        if (cn0 >= satellite->Snr)
            satellite->Snr = cn0;
        else if (before == satellite->Snr)
            satellite->Snr = *std::max_element(satellite->SignalSnr.begin(), satellite->SignalSnr.end());
        read = i;
    }
    gsvGroupRead_ = static_cast<int>(std::min<std::int64_t>(gsvGroupRead_ + read, INT32_MAX));
    if (number == total) {
        // Satellites already reported by another signal count once.
        Gsv.InView = static_cast<std::uint8_t>(std::max(0, Gsv.InView - gsvMerged_));
        SatBase = static_cast<int>(
            std::clamp<std::int64_t>(std::int64_t{SatBase} + inView - gsvMerged_, INT32_MIN, INT32_MAX));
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

void TwsNMEA::DecodeGns(std::string_view s)
{
    Clear(Gns);
    SetRawText(Gns.RawText, s);
    const TFields f(s);
    // 13 separators; 14 with the navigational status of NMEA 4.10.
    const int separators = f.Separators();
    if (separators != 13 && separators != 14)
        return;
    const std::string_view time = f.Field(2);
    ReadTime(time, Gns.Time);
    LastUtcText.assign(time);
    Gns.LatHemisphere = Char(f.Field(4));
    Gns.Latitude = Coordinate(f.Field(3), Gns.LatHemisphere, 'N');
    Gns.LonHemisphere = Char(f.Field(6));
    Gns.Longitude = Coordinate(f.Field(5), Gns.LonHemisphere, 'E');
    // One letter per constellation; any letter but "N" (no fix) is a fix.
    constexpr std::size_t MaxModeLetters = 8;
    const std::string_view mode = f.Field(7).substr(0, MaxModeLetters);
    Gns.Mode.assign(mode);
    int best = 0;
    for (char& letter : Gns.Mode) {
        const int quality = FixQualityOfModeLetter(letter);
        if (quality < 0)
            letter = '?';
        else if (QualityRank(quality) > QualityRank(best))
            best = quality;
    }
    Gns.FixQuality = static_cast<std::uint8_t>(best);
    FixValid = mode.find_first_not_of('N') != std::string_view::npos;
    if (!FixValid)
        LastUtcText = LocalTimeText();
    Gns.SatellitesUsed = static_cast<std::uint8_t>(Int(f.Field(8)));
    Gns.Hdop = Float(f.Field(9));
    HdopValue = static_cast<float>(Gns.Hdop);
    Gns.Altitude = Float(f.Field(10));
    Gns.GeoidSent = ReadGeoid(f.Field(11), Gns.GeoidSeparation);
    Gns.DgpsAge = Float(f.Field(12));
    Gns.DgpsStation = static_cast<std::int16_t>(Int(f.FieldToStar(13)));
    if (separators == 14)
        Gns.NavStatus = Char(f.FieldToStar(14), ' ');
}

void TwsNMEA::DecodeGst(std::string_view s)
{
    Clear(Gst);
    SetRawText(Gst.RawText, s);
    const TFields f(s);
    // Time, RMS of the ranges, the error ellipse (major, minor, orientation)
    // and the three sigmas: eight fields.
    if (f.Separators() != 9)
        return;
    ReadTime(f.Field(2), Gst.Time);
    auto within = [](std::string_view field, double limit) {
        double value = 0;
        if (field.empty() || !ReadFloat(field, value) || !std::isfinite(value) || value < 0 || value > limit)
            return TGstRecord::NotSent;
        return value;
    };
    Gst.RangeRms = within(f.Field(3), TGstRecord::SigmaLimit);
    Gst.SigmaMajor = within(f.Field(4), TGstRecord::SigmaLimit);
    Gst.SigmaMinor = within(f.Field(5), TGstRecord::SigmaLimit);
    Gst.Orientation = within(f.Field(6), 180);
    Gst.SigmaLatitude = within(f.Field(7), TGstRecord::SigmaLimit);
    Gst.SigmaLongitude = within(f.Field(8), TGstRecord::SigmaLimit);
    Gst.SigmaHeight = within(f.FieldToStar(9), TGstRecord::SigmaLimit);
    Gst.Received = true;
}

std::string_view FixQualityText(int quality)
{
    static constexpr std::array<std::string_view, 9> Words = {
        "no fix", "GPS", "DGPS", "PPS", "RTK fixed", "RTK float", "estimated", "manual", "simulator"};
    return quality >= 0 && quality < static_cast<int>(Words.size()) ? Words[static_cast<std::size_t>(quality)]
                                                                     : std::string_view();
}

int FixQualityOfModeLetter(char letter)
{
    switch (letter) {
    case 'N': return 0;
    case 'A': return 1;
    case 'D': return 2;
    case 'P': return 3;
    case 'R': return 4;
    case 'F': return 5;
    case 'E': return 6;
    case 'M': return 7;
    case 'S': return 8;
    default: return -1;
    }
}

std::string_view FixModeLetterText(char letter) { return FixQualityText(FixQualityOfModeLetter(letter)); }

} // namespace tarvos
