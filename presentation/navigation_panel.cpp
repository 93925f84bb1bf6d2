/*
 * Fills NavigationPanel's readouts from the decoder's records and computes the speed chart's
 * values and the panel's layout. PanelUpdate is the main path. It picks the position source among
 * RMC, GLL, GGA and GNS, writes coordinates, altitude, fix mode, speed, course and DOPs, and
 * through writeDetails the ellipsoid height, fix quality, GST sigmas and fix-held timer.
 * ShowRmcDateTime and ShowGgaTime build the time labels through AppendTimeText. The UTC of the
 * last valid RMC is kept in rmcUtc_, so later GGA times borrow its date for the time-zone lookup.
 * ClearReadouts empties the texts and the timer state but keeps the label colour and course-row
 * mode.
 */
#include "presentation/navigation_panel.h"

#include "nmea/nmea_decoder.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace tarvos {

namespace {

// SeenKinds is indexed by the kind's Index, one flag per sentence kind.
bool Seen(const TwsNMEA& nmea, TSentenceKind kind) { return nmea.SeenKinds[static_cast<std::size_t>(Index(kind))]; }

// Whole seconds and milliseconds of a seconds value; the milliseconds stay
// below 1000 so that a time never reads "56.1000".
// The date and time texts are written for every RMC and GGA: built here
// digit by digit instead of through printf.
struct TimePart {
    // May be negative; the digit loop then writes a leading '-'.
    int value;
    int digits;   // at least this many, as "%.2d" writes them
    char after;   // the separator that follows
};

// Appends the parts to text, which keeps its storage: the readouts are
// rewritten in place, with no allocation per sentence.
void AppendTimeText(std::string& text, std::initializer_list<TimePart> parts)
{
    // Parts are gathered in this stack buffer and flushed into text whenever the next part might
    // not fit, so any number of parts can be written.
    char out[96];
    std::size_t at = 0;
    for (const TimePart& part : parts) {
        // For example, {7, 2, ':'} writes "07:"; values of 100 or more, such as a four-digit year
        // with digits 2, take the loop below.
        if (part.digits == 2 && part.value >= 0 && part.value < 100) {
            // The common two-digit part, without the digit loop.
            if (at + 3 > sizeof out) {
                text.append(out, at);
                at = 0;
            }
            out[at++] = static_cast<char>('0' + part.value / 10);
            out[at++] = static_cast<char>('0' + part.value % 10);
            out[at++] = part.after;
            continue;
        }
        char digits[12];
        int n = 0;
        // Negating through unsigned keeps the most negative int from overflowing.
        unsigned magnitude = part.value < 0 ? 0u - static_cast<unsigned>(part.value) : static_cast<unsigned>(part.value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        // Zero padding is added after the low digits, because digits are stored least significant
        // first. For example, {5, 3, ' '} stores '5', '0', '0' and writes "005 ".
        while (n < part.digits && n < static_cast<int>(sizeof digits))
            digits[n++] = '0';
        // The part needs its digits plus a possible sign plus the separator, hence n + 2.
        if (at + static_cast<std::size_t>(n) + 2 > sizeof out) {
            text.append(out, at);
            at = 0;
        }
        if (part.value < 0)
            out[at++] = '-';
        while (n > 0)
            out[at++] = digits[--n];
        out[at++] = part.after;
    }
    text.append(out, at);
}

void SetTimeText(std::string& text, std::initializer_list<TimePart> parts)
{
    // Clearing first makes the readout hold these parts alone.
    text.clear();
    AppendTimeText(text, parts);
}

// What a time-only readout keeps of the date the last RMC wrote: its first
// 11 characters, or blanks when the readout holds no date.
void KeepDatePart(std::string& text, std::size_t blanks)
{
    // A text longer than 20 characters is taken to start with an 11-character "yyyy/mm/dd " date,
    // which is what the RMC writers produce; a time-only text is 13 characters plus its blanks.
    if (text.size() <= 20)
        text.assign(blanks, ' ');
    else
        text.resize(11);
}

void SplitSeconds(double seconds, int& whole, int& ms)
{
    // NaN, infinite and negative seconds read as 0.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    whole = static_cast<int>(seconds);
    ms = static_cast<int>(RoundHalfEven((seconds - whole) * 1000.0));
    // The clamp stops a carry. For example, 56.9996 s gives whole 56 and ms round(999.6) = 1000,
    // clamped to 999, so the text reads "56.999".
    ms = std::clamp(ms, 0, 999);
}

// Left edges for the tall layout: the DOP row (tag 10) at 0, captions 1-9 at 3, values 11-16 at
// 101, 17 at 128, and 18-19 at 68.
constexpr int TallLeft(int tag)
{
    if (tag == 10)
        return 0;
    if (tag < 10)
        return 3;
    if (tag <= 16)
        return 101;
    return tag == 17 ? 128 : 68;
}

constexpr int CompactLeft(int tag)
{
    // Captions 1-3, 4-6 and 7-9 go to the three columns. For example, tag 5 gives (5-1)/3 = 1, so
    // left 264.
    constexpr int captions[] = {9, 264, 531};
    if (tag < 10)
        return captions[(tag - 1) / 3];
    if (tag <= 13)
        return 77;
    if (tag <= 16)
        return 357;
    return tag == 17 ? 659 : 599;
}

} // namespace

// ---------------------------------------------------------------------------
// Dates

std::optional<DateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute, double second)
{
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Tag 10 and tags ending in 0 are never passed in, because the compact loop skips them.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    // Gregorian rule: a year divisible by 100 is leap only when it is also divisible by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // The negated test also rejects a NaN second; 60 is excluded, so a leap second does not form a
    // date-time.
    if (day > days || hour < 0 || hour > 23 || minute < 0 || minute > 59 || !(second >= 0 && second < 60))
        return std::nullopt;
    return EncodeDateTime(year, month, day, hour, minute, second);
}

DateTime UtcToLocalWithBias(DateTime utc, const std::function<int(DateTime)>& bias)
{
    // An empty bias function counts as a bias of 0.
    return UtcToLocal(utc, bias ? bias(utc) : 0);
}

// ---------------------------------------------------------------------------
// Speed chart

void SpeedChart::Reset()
{
    MaxSpeedKmh = 0;
    // The left axis returns to its smallest maximum of 2, and all 30 points go to 0.
    Values.leftAxisMax = 2;
    Values.bottomTicks = SpeedChartValues::Points;
    Values.bottomMax = SpeedChartValues::Points - 1;
    Values.y.fill(0.0f);
    writeMaxLabel();
}

void SpeedChart::writeMaxLabel()
{
    Values.maxLabel = "Max Speed :" + Fixed(MaxSpeedKmh, 1, 0, DecimalSeparator) + " Km/H ";
}

void SpeedChart::Add(double knots)
{
    // A hidden chart ignores speeds, so its maximum and history cover only the time it was shown.
    if (!Values.visible)
        return;
    // A speed the receiver cannot mean is clamped: 1.2 times it would no
    // longer fit the axis' integer maximum.
    const double shown = knots > 0 ? std::min(knots, MaxShownKnots) : 0.0;
    // The chart is always in km/h, whatever unit the labels use.
    const auto v = static_cast<float>(shown * KmhPerKnot);
    // The axis only grows, to 1.2 times the new speed, rounded. For example, 10 knots is 18.52
    // km/h, giving a maximum of round(22.224) = 22.
    if (static_cast<float>(Values.leftAxisMax) < v)
        Values.leftAxisMax = static_cast<int>(RoundHalfEven(1.2 * static_cast<double>(v)));
    // The label is rewritten only when the maximum rises.
    if (v > MaxSpeedKmh) {
        MaxSpeedKmh = v;
        writeMaxLabel();
    }
    // Points scroll left, with the newest speed at the back.
    std::copy(Values.y.begin() + 1, Values.y.end(), Values.y.begin());
    Values.y.back() = v;
}

void SpeedChart::Toggle()
{
    // Only the first toggle resets and docks; later toggles flip visibility and keep the history.
    if (!Values.docked) {
        Reset();
        Values.docked = true;
    }
    Values.visible = !Values.visible;
}

// ---------------------------------------------------------------------------
// Layout

CourseRow CourseRowFor(CourseRowMode mode)
{
    CourseRow row;
    if (mode == CourseRowMode::Plain) {
        row.caption = "Course (COG) :";
        row.cogLeft = 101;
        row.cogWidth = 143;
        row.extrasVisible = false;
        return row;
    }
    // Compass mode narrows COG to make room for MN and MV: mnLeft = 39 + 71 = 110 and mvLeft = 39
    // + 68 + 74 = 181.
    row.caption = "COG :";
    row.cogLeft = 39;
    row.cogWidth = 68;
    row.extrasVisible = true;
    row.mnLeft = row.cogLeft + 71;
    row.mvLeft = row.cogLeft + MnLabelWidth + 74;
    return row;
}

NaviLayout LayoutNaviPanel(int naviHeight, bool chartDocked, int panel10Height, bool dopVisible, bool compass)
{
    NaviLayout layout;
    // The tall layout needs 10 rows of 18 plus 3, that is 183; any lower panel goes compact.
    if (naviHeight < NaviRows * NaviRowHeight + 3) {
        // Three columns of three rows.
        layout.compact = true;
        // The three compact rows of 18 plus 11 give a read-out part of 65.
        layout.panel10Height = 3 * NaviRowHeight + 11;
        for (int tag = 1; tag < 20; ++tag)
            if (tag % 10 > 0)
                layout.byTag[static_cast<std::size_t>(tag)] = NaviPlacement{CompactLeft(tag), 19 * ((tag % 10 - 1) % 3) + 3};
        return layout;
    }
    // With the chart docked above, the rows spread over the read-out part only.
    const int height = chartDocked ? panel10Height : naviHeight;
    // Each row is centred in its pitch. For example, a height of 250 gives pitch 25, so tag 3 sits
    // at 25*2 + 3 = 53.
    const int pitch = height / NaviRows;
    for (int tag = 1; tag < 20; ++tag) {
        if (tag == 10)
            continue;
        layout.byTag[static_cast<std::size_t>(tag)] =
            NaviPlacement{TallLeft(tag), pitch * (tag % 10 - 1) + (pitch - NaviRowHeight) / 2};
    }
    // The DOP row is placed on the tenth row only when shown; otherwise its entry stays unset and
    // the control is not moved.
    if (dopVisible)
        layout.byTag[10] = NaviPlacement{TallLeft(10), (pitch - NaviRowHeight) / 2 + 9 * pitch};
    // Only the tall layout with a compass receiver sets the course-row mode; the compact layout
    // leaves it unset.
    if (compass)
        layout.courseRow = CourseRowMode::Compass;
    return layout;
}

std::vector<std::string> LayoutDump(const std::vector<NaviChild>& children)
{
    std::vector<std::string> lines;
    lines.emplace_back("+---------------------------------+");
    for (std::size_t i = 0; i < children.size(); ++i)
        lines.push_back(IntText("  (%.2d) [%s]<%d>", static_cast<int>(i), children[i].name.c_str(), children[i].left));
    // The first child with the tag wins, and a missing tag reads as left 0.
    auto leftOf = [&](int tag) {
        for (const auto& c : children)
            if (c.tag == tag)
                return c.left;
        return 0;
    };
    for (int k = 1; k <= 9; ++k) {
        const int caption = leftOf(k);
        const int value = leftOf(k + 10);
        // Each row prints its caption's left, its value's left and the gap between them.
        lines.push_back(IntText("(%.3d)(%.3d) [%.3d]", caption, value, value - caption));
    }
    lines.emplace_back("...................................");
    return lines;
}

// ---------------------------------------------------------------------------
// Read-outs

void NavigationPanel::SetDecimalSeparator(char separator)
{
    separator_ = separator;
    // The chart gets the same separator, so its max label matches the read-outs.
    Chart.DecimalSeparator = separator;
}

void NavigationPanel::SetUnit(int index)
{
    // Out-of-range indexes fall back to 0 (km/h).
    unit_ = index >= 0 && index < static_cast<int>(SpeedFactors.size()) ? index : 0;
    SpeedFactor = SpeedFactors[static_cast<std::size_t>(unit_)];
    // Selecting NM also turns on degrees-minutes-seconds; the other units leave the format as it
    // was.
    if (unit_ == 2)
        ShowDegMinSec = true;
}

std::string NavigationPanel::FormatCoordinate(char letter, double value) const
{
    // Without a hemisphere letter, the prefix is a single space.
    const std::string prefix = letter ? std::string(1, letter) + " " : std::string(" ");
    // The magnitude is printed and the letter carries the side; a non-finite value prints as 0.
    const double a = std::isfinite(value) ? std::fabs(value) : 0.0;
    if (!ShowDegMinSec)
        return prefix + fixed(a, 7, 10) + std::string(DegreeSign);
    // Degrees and minutes are truncated, and the seconds keep the remainder.
    long long d = static_cast<long long>(a);
    long long m = static_cast<long long>((a - static_cast<double>(d)) * 60.0);
    const double s = ((a - static_cast<double>(d)) * 60.0 - static_cast<double>(m)) * 60.0;
    // Seconds that print as 60.000 carry into the minutes, and those into
    // the degrees.
    long long thousandths = RoundHalfEven(s * 1000.0);
    // For example, 10.99999999 gives d 10, m 59 and s 59.999964, so thousandths is 60000. That
    // carries into m = 60, which in turn carries into d, printing 11 degrees 00' 00.000".
    if (thousandths >= 60000) {
        thousandths -= 60000;
        if (++m >= 60) {
            m -= 60;
            ++d;
        }
    }
    return prefix + IntText("%3lld", d) + std::string(DegreeSign) + IntText("%.2lld'", m) +
           fixed(static_cast<double>(thousandths) / 1000.0, 3, 4) + "\"";
}

void NavigationPanel::writeCoordinates()
{
    Readouts.lbLat = FormatCoordinate(CurrentFix.LatHemisphere, CurrentFix.Latitude);
    Readouts.lbLon = FormatCoordinate(CurrentFix.LonHemisphere, CurrentFix.Longitude);
}

void NavigationPanel::GreyOutPanel()
{
    if (Readouts.fixColour)
        Readouts.fixColour = false;
}

std::optional<bool> NavigationPanel::PanelUpdate(const TwsNMEA& nmea, bool compass)
{
    // Magnetic variation, for the compass receivers.
    if (compass && nmea.Rmc.VariationDirection != '\0') {
        // Magnetic variation and course are written before the fix check, so compass receivers
        // update them even without a fix.
        Readouts.lbMV = (nmea.Rmc.VariationDirection == 'W' ? "-" : "+") + fixed(nmea.Rmc.MagneticVariation, 1);
        if (nmea.Rmc.Course < 999)
            Readouts.lbCOG = fixed(nmea.Rmc.Course, 1) + std::string(DegreeSign);
    }
    // Losing the fix clears the map address, greys the labels and stops the fix-held timer; false
    // turns the map button off.
    if (!nmea.FixValid) {
        LastMapAddress.clear();
        GreyOutPanel();
        fixHeld_ = false;
        return false;
    }
    // The position comes from RMC, else GLL, else GGA, else GNS (a receiver
    // of several constellations may send GNS in place of GGA).
    const bool gga = Seen(nmea, TSentenceKind::GGA);
    // GNS counts only when no GGA was seen, so GGA wins for altitude, quality and satellite count.
    const bool gns = !gga && Seen(nmea, TSentenceKind::GNS);
    if (Seen(nmea, TSentenceKind::RMC)) {
        CurrentFix = {nmea.Rmc.Latitude, nmea.Rmc.Longitude, nmea.Rmc.LatHemisphere, nmea.Rmc.LonHemisphere};
    } else if (Seen(nmea, TSentenceKind::GLL)) {
        CurrentFix = {nmea.Gll.Latitude, nmea.Gll.Longitude, nmea.Gll.LatHemisphere, nmea.Gll.LonHemisphere};
    } else if (gga) {
        CurrentFix = {nmea.Gga.Latitude, nmea.Gga.Longitude, nmea.Gga.LatHemisphere, nmea.Gga.LonHemisphere};
    } else if (gns) {
        CurrentFix = {nmea.Gns.Latitude, nmea.Gns.Longitude, nmea.Gns.LatHemisphere, nmea.Gns.LonHemisphere};
    } else {
        // A valid fix with no position sentence leaves every readout and the map button as they
        // were.
        return std::nullopt;
    }
    if (!Readouts.fixColour)
        Readouts.fixColour = true;
    writeCoordinates();

    if (gga || gns) {
        if (DopVisible)
            Readouts.lbHDOP = fixed(nmea.HdopValue, 2, 3);
        const double altitude = gga ? nmea.Gga.Altitude : nmea.Gns.Altitude;
        // Unit 0 shows metres; the other units show feet.
        Readouts.lbAlt = unit_ == 0 ? fixed(altitude, 1) + " m " : fixed(altitude * FeetPerMetre, 1) + " ft ";
    }
    writeDetails(nmea, gga, gns);
    const int fixMode = nmea.GsaFixType;
    // Fix modes beyond FixModeNames are shown as their number.
    Readouts.lbFix = (fixMode < static_cast<int>(FixModeNames.size()) ? std::string(FixModeNames[static_cast<std::size_t>(fixMode)])
                                                                      : std::to_string(fixMode)) +
                     " ";

    auto speedText = [&](double knots) {
        return fixed(static_cast<float>(knots * SpeedFactor), 1) + " " + std::string(SpeedUnitText()) + " ";
    };
    // RMC speed also feeds the chart, while a VTG speed only writes the label. A course of 999 or
    // more is not written.
    if (Seen(nmea, TSentenceKind::RMC)) {
        Chart.Add(nmea.Rmc.SpeedKnots);
        Readouts.lbSOG = speedText(nmea.Rmc.SpeedKnots);
        if (nmea.Rmc.Course < 999)
            Readouts.lbCOG = fixed(nmea.Rmc.Course, 1) + std::string(DegreeSign);
    } else if (Seen(nmea, TSentenceKind::VTG)) {
        Readouts.lbSOG = speedText(nmea.Vtg.SpeedKnots);
        if (nmea.Vtg.CourseTrue < 999)
            Readouts.lbCOG = fixed(nmea.Vtg.CourseTrue, 1) + std::string(DegreeSign);
    }
    // Without GNS, the count comes from the GGA record.
    Readouts.lbSVCNT = IntText("%d ", static_cast<int>(gns ? nmea.Gns.SatellitesUsed : nmea.Gga.SatellitesUsed));
    // GLGSA does not count: its DOPs describe the GLONASS part alone.
    if (DopVisible && (Seen(nmea, TSentenceKind::GPGSA) || Seen(nmea, TSentenceKind::GNGSA))) {
        Readouts.lbPDOP = fixed(nmea.PdopValue, 2, 3);
        Readouts.lbVDOP = fixed(nmea.VdopValue, 2, 3);
        // GSA supplies HDOP only when neither GGA nor GNS gave one above.
        if (!gga && !gns)
            Readouts.lbHDOP = fixed(nmea.HdopValue, 2, 3);
    }
    return true;
}

void NavigationPanel::writeDetails(const TwsNMEA& nmea, bool gga, bool gns)
{
    auto height = [&](double metres) {
        return unit_ == 0 ? fixed(metres, 1) + " m" : fixed(metres * FeetPerMetre, 1) + " ft";
    };
    // Above the ellipsoid: the height above mean sea level plus the geoid's
    // separation from the ellipsoid.
    if (gga || gns) {
        const bool sent = gga ? nmea.Gga.GeoidSent : nmea.Gns.GeoidSent;
        const double msl = gga ? nmea.Gga.Altitude : nmea.Gns.Altitude;
        const double separation = gga ? nmea.Gga.GeoidSeparation : nmea.Gns.GeoidSeparation;
        // Without a geoid separation, the ellipsoid line is empty.
        Readouts.lbEllipsoid = sent ? "ellipsoid " + height(msl + separation) : std::string();
        const std::string_view words = FixQualityText(gga ? nmea.Gga.FixQuality : nmea.Gns.FixQuality);
        Readouts.lbQuality.assign(words);
    }
    auto sigma = [&](double metres) {
        return metres == TGstRecord::NotSent ? std::string() : fixed(metres, 2) + " m";
    };
    // Without a new GST, the sigma lines keep their previous texts; a sigma marked NotSent shows
    // empty.
    if (nmea.Gst.Received) {
        Readouts.lbSigmaLat = sigma(nmea.Gst.SigmaLatitude);
        Readouts.lbSigmaLon = sigma(nmea.Gst.SigmaLongitude);
        Readouts.lbSigmaHeight = sigma(nmea.Gst.SigmaHeight);
    }

    // The time the fix has been held, counted on the receiver's clock: the
    // UTC of the sentences that carry the fix.
    const TNmeaTime* time = Seen(nmea, TSentenceKind::RMC) ? &nmea.Rmc.Time
                            : gga                          ? &nmea.Gga.Time
                            : gns                          ? &nmea.Gns.Time
                                                           : nullptr;
    // A second below 61 lets a leap second through; an invalid time leaves the timer as it was.
    if (time == nullptr || time->Hour > 23 || time->Minute > 59 || !(time->Second >= 0 && time->Second < 61))
        return;
    const double second = time->Hour * 3600.0 + time->Minute * 60.0 + time->Second;
    // The first update with a fix after a loss starts the count at 0.
    if (!fixHeld_) {
        fixHeld_ = true;
        fixHeldSeconds_ = 0;
    } else {
        // For example, a last second of 86399 and a new second of 1 give -86398 + 86400 = 2.
        double step = second - lastFixSecond_;
        if (step < 0)
            step += 86400;   // past midnight
        fixHeldSeconds_ += step;
    }
    lastFixSecond_ = second;
    const auto whole = static_cast<long long>(fixHeldSeconds_);
    // Hours are not wrapped, so a long hold can show more than two hour digits.
    Readouts.lbFixHeld = IntText("%.2lld:", whole / 3600) + IntText("%.2lld:", whole / 60 % 60) +
                         IntText("%.2lld", whole % 60);
}

bool NavigationPanel::ShowRmcDateTime(const TNmeaDate& date, const TNmeaTime& time)
{
    int second = 0, ms = 0;
    SplitSeconds(time.Second, second, ms);
    // RMC carries a two-digit year.
    const int year = date.Year + 2000;
    // The GPS text is written even when the fields do not form a date-time.
    SetTimeText(Readouts.lbGPSTime, {{year, 2, '/'}, {date.Month, 2, '/'}, {date.Day, 2, ' '}, {time.Hour, 2, ':'},
                                     {time.Minute, 2, ':'}, {second, 2, '.'}, {ms, 3, ' '}});
    // The stamp is rebuilt from the split seconds, so it matches the text shown.
    const auto utc = TryEncodeDateTime(year, date.Month, date.Day, time.Hour, time.Minute, second + ms / 1000.0);
    if (!utc)
        return false;
    GpsUtcStamp = *utc;
    // Kept for ShowGgaTime, which takes its date from here.
    rmcUtc_ = *utc;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    DecodeDateTime(UtcToLocalWithBias(*utc, TimeZoneBias), y, mo, d, h, mi, s);
    int ls = 0, lms = 0;
    // Local seconds are split the same way, so the local text never shows 1000 ms either.
    SplitSeconds(s, ls, lms);
    SetTimeText(Readouts.lbLocalTime, {{y, 4, '/'}, {mo, 2, '/'}, {d, 2, ' '}, {h, 2, ':'}, {mi, 2, ':'}, {ls, 2, '.'},
                                       {lms, 3, ' '}});
    return true;
}

void NavigationPanel::ShowGgaTime(const TNmeaTime& time, DateTime utcNow)
{
    int second = 0, ms = 0;
    SplitSeconds(time.Second, second, ms);
    // The date part written by the last RMC stays.
    KeepDatePart(Readouts.lbGPSTime, 11);
    AppendTimeText(Readouts.lbGPSTime, {{time.Hour, 2, ':'}, {time.Minute, 2, ':'}, {second, 2, '.'}, {ms, 3, ' '}});
    // An out-of-range time still shows in the GPS label but leaves the local label untouched.
    if (time.Hour > 23 || time.Minute > 59 || second > 59)
        return;
    constexpr long long day = 86400000LL;
    // The zone's offset at the receiver's instant, not the computer's: a
    // replay from the other season keeps its own offset. The date is the
    // last RMC's (moved a day where the time of day passed midnight since),
    // else the computer's.
    const double secondOfDay = (time.Hour * 60.0 + time.Minute) * 60.0 + second + ms / 1000.0;
    // The floor of a DateTime is the start of its day, since one day counts as 1.
    double date = std::floor(rmcUtc_ ? *rmcUtc_ : utcNow);
    if (rmcUtc_) {
        const double rmcSecond = (*rmcUtc_ - date) * 86400.0;
        // Times more than 12 hours apart are taken to lie across midnight. For example, an RMC at
        // 86000 s and a GGA at 100 s: 100 < 42800, so the GGA belongs to the next day.
        if (secondOfDay < rmcSecond - 43200)
            date += 1;
        else if (secondOfDay > rmcSecond + 43200)
            date -= 1;
    }
    const int bias = TimeZoneBias ? TimeZoneBias(date + secondOfDay / 86400.0) : 0;
    // The bias is subtracted because it is the minutes added to local time to get UTC. For
    // example, a bias of -60 puts local time one hour ahead.
    long long local = ((time.Hour * 60LL + time.Minute) * 60 + second) * 1000 + ms - bias * 60000LL;
    // The double modulo brings negative results back into 0 to one day.
    local = ((local % day) + day) % day;
    // With no date kept, 15 blanks stand in for it.
    KeepDatePart(Readouts.lbLocalTime, 15);
    AppendTimeText(Readouts.lbLocalTime, {{static_cast<int>(local / 3600000), 2, ':'},
                                          {static_cast<int>(local / 60000 % 60), 2, ':'},
                                          {static_cast<int>(local / 1000 % 60), 2, '.'},
                                          {static_cast<int>(local % 1000), 3, ' '}});
}

void NavigationPanel::ToggleCoordinateFormat(bool fixValid)
{
    ShowDegMinSec = !ShowDegMinSec;
    // Without a fix, the labels keep the old format until the next update with a fix.
    if (fixValid)
        writeCoordinates();
}

std::string NavigationPanel::ClipboardText() const
{
    // The signed fix values are used, not the hemisphere-letter form.
    return "Lon:" + fixed(CurrentFix.Longitude, 8, 7) + ", Lat:" + fixed(CurrentFix.Latitude, 6, 7);
}

void NavigationPanel::ClearReadouts()
{
    fixHeld_ = false;
    rmcUtc_.reset();
    // The label colour and course-row mode survive the reset; every text goes empty.
    const bool colour = Readouts.fixColour;
    const CourseRowMode row = Readouts.courseRow;
    Readouts = NavigationReadouts{};
    Readouts.fixColour = colour;
    Readouts.courseRow = row;
}

} // namespace tarvos
