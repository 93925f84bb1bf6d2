// The navigation panel's read-outs, computed from the decoder's records: the
// texts and colours of the labels, the coordinate format and speed unit, the
// time labels, the speed-history chart and the panel's layout. The window
// shows what it is handed; nothing here draws or reads a clock.
#pragma once

#include "base/colour.h"
#include "base/vocabulary.h"
#include "presentation/display_text.h"
#include "util/helpers.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos {

class TwsNMEA;
struct TNmeaDate;
struct TNmeaTime;

// Colours of the panel.
inline constexpr Rgb NaviPanelColour{21, 43, 33};
inline constexpr Rgb NaviCaptionColour{255, 255, 206};
inline constexpr Rgb NaviFixColour{255, 179, 179};     // value labels while the fix is valid
inline constexpr Rgb NaviGreyColour{128, 128, 128};    // ... and while it is not

// The unit selector's items, in order: KM, ML, NM.
inline constexpr std::array<double, 3> SpeedFactors = {1.852, 1.15151515, 1.0};   // knots to the unit
inline constexpr std::array<std::string_view, 3> SpeedUnitTexts = {"Km/H", "Ml/H", "Knot"};
inline constexpr double FeetPerMetre = 3.28084;
inline constexpr double KmhPerKnot = 1.852;
// Speeds above this (a corrupt speed field) are drawn at this value, as the
// speed instrument takes no speed above it either.
inline constexpr double MaxShownKnots = 9999;

enum class CourseRowMode { Plain, Compass };

// The position the panel shows, as signed decimal degrees.
struct CurrentFixRecord {
    double Latitude = 0;
    double Longitude = 0;
    char LatHemisphere = '\0';
    char LonHemisphere = '\0';
};

// The value labels' texts and their colour.
struct NavigationReadouts {
    std::string lbLat, lbLon, lbAlt, lbFix, lbSOG, lbCOG, lbSVCNT;
    std::string lbGPSTime, lbLocalTime;
    std::string lbPDOP, lbHDOP, lbVDOP;
    std::string lbMN;   // compass heading, written by the motion-sensor handler
    std::string lbMV;   // magnetic variation (CMS receivers)
    // Small lines under the rows, each empty where the receiver does not
    // send what it needs: the height above the ellipsoid (GGA or GNS with a
    // geoid separation), the fix quality in words (GGA, else GNS mode
    // letters) with the time the fix has been held ("hh:mm:ss"), and GST's
    // sigmas in metres (the window puts the sigma sign before them).
    std::string lbEllipsoid;
    std::string lbQuality;
    std::string lbFixHeld;
    std::string lbSigmaLat, lbSigmaLon, lbSigmaHeight;
    bool fixColour = false;   // NaviFixColour when set, NaviGreyColour otherwise
    CourseRowMode courseRow = CourseRowMode::Plain;
    friend bool operator==(const NavigationReadouts&, const NavigationReadouts&) = default;
};

// The speed-history chart: 30 points in km/h whatever unit is selected.
struct SpeedChartValues {
    static constexpr int Points = 30;
    bool docked = false;    // moved into the navigation panel (first use)
    bool visible = false;
    int leftAxisMax = 2;
    int bottomTicks = Points;
    int bottomMax = Points - 1;
    std::array<float, Points> y{};
    std::string maxLabel;   // lblMaxSpeed
    friend bool operator==(const SpeedChartValues&, const SpeedChartValues&) = default;
};

class SpeedChart {
public:
    void Reset();
    // A new speed, while the chart is visible.
    void Add(double knots);
    // Shows or hides the chart; the first use docks it and resets it.
    void Toggle();

    float MaxSpeedKmh = 0;
    SpeedChartValues Values;
    char DecimalSeparator = '.';

private:
    void writeMaxLabel();
};

// Geometry of the course row (row 6), by mode.
struct CourseRow {
    std::string_view caption;   // Label7
    int cogLeft = 101, cogWidth = 143;
    bool extrasVisible = false;  // lbMN and lbMV
    int mnLeft = 0, mvLeft = 0;  // on the row of lbCOG
};
CourseRow CourseRowFor(CourseRowMode mode);
inline constexpr int MnLabelWidth = 68;
inline constexpr int MvLabelWidth = 63;

// Where each tagged control of the panel goes. Tags 1-9 are the captions,
// 11-19 their values, 10 the DOP row.
inline constexpr int NaviRows = 10;
inline constexpr int NaviRowHeight = 18;
struct NaviPlacement {
    int left = 0;
    int top = 0;
    friend bool operator==(const NaviPlacement&, const NaviPlacement&) = default;
};
struct NaviLayout {
    bool compact = false;
    int panel10Height = -1;   // compact: a fixed height; -1: fills the rest
    std::array<std::optional<NaviPlacement>, 20> byTag{};   // unset: not moved
    std::optional<CourseRowMode> courseRow;                  // applied after the placement
};
// naviHeight: height of the whole panel; panel10Height: height of the
// read-out part (used when the speed chart is docked above it).
NaviLayout LayoutNaviPanel(int naviHeight, bool chartDocked, int panel10Height, bool dopVisible, bool compass);

// A control of the read-out part for the layout dump.
struct NaviChild {
    std::string name;
    int left = 0;
    int tag = 0;
};
// The lines of the layout dump, in order.
std::vector<std::string> LayoutDump(const std::vector<NaviChild>& children);

class NavigationPanel {
public:
    // The unit selector's choice (0 KM, 1 ML, 2 NM; others read as 0).
    void SetUnit(int index);
    int UnitIndex() const { return unit_; }
    std::string_view SpeedUnitText() const { return SpeedUnitTexts[static_cast<std::size_t>(unit_)]; }

    // Writes the read-outs from the records. Returns the map button's new
    // state, or none when it keeps its state.
    std::optional<bool> PanelUpdate(const TwsNMEA& nmea, bool compass);
    void GreyOutPanel();
    std::string FormatCoordinate(char letter, double value) const;
    // The time labels after an RMC (date and time) and a GGA (time only).
    // The caller checks fix, identification and pause.
    // True when the RMC fields formed a date-time (GpsUtcStamp took it).
    bool ShowRmcDateTime(const TNmeaDate& date, const TNmeaTime& time);
    void ShowGgaTime(const TNmeaTime& time, DateTime utcNow);
    // Double-click on a coordinate: the other format; rewritten at once with a fix.
    void ToggleCoordinateFormat(bool fixValid);
    // "Lon:..., Lat:..." of the shown position.
    std::string ClipboardText() const;
    // Empties every value label (connect).
    void ClearReadouts();

    // The user's decimal separator for every number shown.
    void SetDecimalSeparator(char separator);

    double SpeedFactor = SpeedFactors[0];
    bool ShowDegMinSec = false;
    bool DopVisible = true;   // plDOP
    // Minutes to add to local time to get UTC at the given UTC moment
    // (daylight time included). The program hands in the system's zone.
    std::function<int(DateTime utc)> TimeZoneBias = [](DateTime) { return 0; };

    CurrentFixRecord CurrentFix;
    DateTime GpsUtcStamp = 0;   // last GPS UTC date and time (or the clock after a GGA)
    std::string LastMapAddress;
    NavigationReadouts Readouts;
    SpeedChart Chart;

private:
    std::string fixed(double v, int precision, int width = 0) const { return Fixed(v, precision, width, separator_); }
    void writeCoordinates();
    // The additions under the rows, with a fix.
    void writeDetails(const TwsNMEA& nmea, bool gga, bool gns);
    // Seconds the fix has been held, by the receiver's own UTC; reset when
    // the fix is lost.
    bool fixHeld_ = false;
    double fixHeldSeconds_ = 0;
    double lastFixSecond_ = 0;   // UTC second of the day of the last update with a fix
    // The UTC date-time of the last RMC that formed one: the date a GGA's
    // time of day belongs to.
    std::optional<DateTime> rmcUtc_;
    int unit_ = 0;
    char separator_ = '.';
};

// The local date-time of a UTC date-time with the bias rule.
DateTime UtcToLocalWithBias(DateTime utc, const std::function<int(DateTime)>& bias);
// A calendar date-time, or none when the fields do not form one.
std::optional<DateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute, double second);

} // namespace tarvos
