// A view and a prompter that write down every call the core makes, with the
// fake clock's time, as lines of text. Two runs of the same scripted session
// give the same text exactly as long as the program behaves the same: the
// text of a known-good run is kept as a golden file and compared.
#pragma once

#include "core/main_view.h"
#include "presentation/fm_monitor.h"
#include "presentation/motion_sensor.h"
#include "presentation/navigation_panel.h"
#include "presentation/satellite_view.h"
#include "presentation/speed_meter.h"
#include "testing/fake_prompter.h"
#include "testing/fake_scheduler.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvos::testing {

// Bytes as readable text: printable ASCII as is, the rest as \xHH.
inline std::string Escaped(std::string_view bytes)
{
    // Each byte is kept or written as \xHH in upper-case hex, so the output is never shorter than
    // the input; the reserve covers the all-printable case. For example, "A\r" becomes "A\x0D".
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped too (as \x5C), so every backslash in the output begins an
        // escape and a literal "\x41" in the input cannot be mistaken for an escaped byte.
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            // "\xHH" is four characters plus the terminator, so eight bytes leave room.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// The lines of one session, each "<ms> <what>"; sentences decoded in a row
// are gathered on one line.
class Recording {
public:
    // Only a reference to the scheduler is kept, so the FakeScheduler must outlive the Recording;
    // every time stamp is read from its nowMs().
    explicit Recording(const FakeScheduler& clock) : clock_(clock) {}

    void add(const std::string& what)
    {
        // Any open run of decoded kinds is written out first, so its line comes before this call's
        // line in the text, as the calls happened.
        closeDecoded();
        line(what);
    }
    void decoded(TSentenceKind kind)
    {
        // The run's time is taken from its first sentence only. Kinds 3 and 5 decoded at 1000100
        // and 1000200, with no other call between, give the single line "1000100 decoded 3 5".
        if (decoded_.empty())
            decodedAt_ = clock_.nowMs();
        decoded_ += ' ';
        decoded_ += std::to_string(static_cast<int>(kind));
    }
    std::string text()
    {
        // Calling text() closes an open run. A sentence decoded after that call starts a new
        // "decoded" line with its own time, even if no other call came between.
        closeDecoded();
        return text_;
    }

private:
    // Does nothing when no kinds are pending, so add() and text() can call it every time.
    void closeDecoded()
    {
        if (decoded_.empty())
            return;
        text_ += std::to_string(decodedAt_) + " decoded" + decoded_ + "\n";
        decoded_.clear();
    }
    void line(const std::string& what) { text_ += std::to_string(clock_.nowMs()) + " " + what + "\n"; }

    const FakeScheduler& clock_;
    std::string text_;
    // Holds the pending kinds, each with a leading space, which is why the line is built as "
    // decoded" plus this string with no separator.
    std::string decoded_;
    // Only meaningful while decoded_ is non-empty; it is set when a run starts.
    std::int64_t decodedAt_ = 0;
};

inline std::string Text(const Rgb& c)
{
    // Each channel is written as a decimal number, separated by dots, so {255, 0, 16} prints as
    // "#255.0.16".
    return "#" + std::to_string(c.r) + "." + std::to_string(c.g) + "." + std::to_string(c.b);
}

inline std::string Text(const ControlStates& c)
{
    std::ostringstream o;
    // Booleans go to the stream as 0 or 1 with no separator, so neighbouring flags form digit
    // groups such as "10". Changing the order or the spacing changes every golden file that holds
    // a controls line.
    o << c.openEnabled << c.openDown << ' ' << c.openImage << " '" << c.openHint << "' " << c.pauseEnabled
      << c.pauseDown << ' ' << c.pauseImage << " '" << c.pauseHint << "' " << c.hotStartEnabled << c.coldStartEnabled
      << c.factoryEnabled << c.agpsEnabled << c.mapEnabled << ' ' << c.logEnabled << c.logDown << ' ' << c.logImage
      << " '" << c.logHint << "' " << c.unitEnabled << ' ' << c.commandPanelEnabled << c.commandPanelVisible
      << c.commandBoxEnabled << ' ' << Text(c.commandBoxColor) << ' ' << c.sendEnabled << ' '
      << Text(c.commandLabelColor) << ' ' << c.noChecksumChecked << ' ' << c.fmTuningEnabled << c.fmTuningVisible
      << c.tmcPanelVisible << c.tmcInfoVisible << ' ' << c.listingEnabled << c.loadLogVisible;
    return o.str();
}

inline std::string Text(const FamilyLayout& l)
{
    std::ostringstream o;
    o << l.agpsButtonVisible << l.instrumentsVisible << l.navigationPanelVisible << l.tmcPanelVisible << ' '
      << l.tmcPanelHeight << ' ' << l.windowHeight << ' ' << l.compassVisible;
    return o.str();
}

inline std::string Text(const NavigationReadouts& r)
{
    std::ostringstream o;
    // courseRow is cast to int so that it prints as a number, not as whatever its own type would
    // stream as.
    o << '[' << r.lbLat << '|' << r.lbLon << '|' << r.lbAlt << '|' << r.lbFix << '|' << r.lbSOG << '|' << r.lbCOG
      << '|' << r.lbSVCNT << '|' << r.lbGPSTime << '|' << r.lbLocalTime << '|' << r.lbPDOP << '|' << r.lbHDOP << '|'
      << r.lbVDOP << '|' << r.lbMN << '|' << r.lbMV << "] " << r.fixColour << ' ' << static_cast<int>(r.courseRow);
    return o.str();
}

inline std::string Text(const SpeedChartValues& c)
{
    std::ostringstream o;
    // Floats use the stream's default precision of six significant digits, so the golden text
    // holds rounded values and smaller changes go unseen.
    o << c.docked << c.visible << ' ' << c.leftAxisMax << ' ' << c.bottomTicks << ' ' << c.bottomMax << " [";
    for (const float y : c.y)
        o << y << ' ';
    o << "] '" << c.maxLabel << "'";
    return o.str();
}

inline std::string Text(const SatelliteChartValues& c)
{
    std::ostringstream o;
    o << c.channelCount << " bars";
    for (const SignalBar& b : c.bars)
        o << ' ' << b.left << ',' << b.width << ',' << b.top;
    o << " marks";
    for (const ChartMark& m : c.marks)
        o << ' ' << m.x << m.style.letter << Text(m.style.colour);
    o << " separators";
    for (const int x : c.separators)
        o << ' ' << x;
    o << " columns";
    for (const GridColumn& g : c.columns)
        o << " [" << g.cells[0] << '|' << g.cells[1] << '|' << g.cells[2] << '|' << g.cells[3] << '|' << g.satellite
          << Text(g.stateColour) << ']';
    o << " '" << c.cornerHeader << "'";
    return o.str();
}

inline std::string Text(const SkyPlotValues& s)
{
    std::ostringstream o;
    // The DGPS flag prints as 0 or 1 at the start, followed by one bracketed group per disc.
    o << s.dgps;
    for (const SkyDisc& d : s.discs)
        o << " [" << d.x << ',' << d.y << ',' << Text(d.colour) << ',' << d.prn << ',' << d.label << ']';
    return o.str();
}

inline std::string Text(const MeterValues& m)
{
    std::ostringstream o;
    o << m.needleVisible << ' ' << m.needleHeading << ' ' << Text(m.hubColour) << ' ' << m.courseVisible << ' '
      << m.courseHeading << ' ' << m.compassVisible << ' ' << m.compassHeading << ' ' << m.counter;
    return o.str();
}

inline std::string Text(const FmMonitorValues& v)
{
    std::ostringstream o;
    o << '[' << v.lblFM2 << '|' << v.lblRSSI2 << '|' << v.lblCC2 << '|' << v.lblCHNLName2 << '|' << v.lblRate2 << '|'
      << v.lblSTC << "] " << v.channelNameEnabled << v.seeking << ' ' << v.markerMHz << ' ' << v.markerRssi << " points "
      << v.spectrum.size();
    return o.str();
}

inline std::string Text(const MotionInfoValues& v)
{
    std::ostringstream o;
    o << Text(v.panelColour) << " [" << v.axisText[0] << '|' << v.axisText[1] << '|' << v.axisText[2] << "] "
      << Text(v.axisColour[0]) << Text(v.axisColour[1]) << Text(v.axisColour[2]) << " '" << v.intensityText << "' "
      << v.maskHeight << ' ' << static_cast<int>(v.leds);
    return o.str();
}

class RecordingView : public MainView {
public:
    // Every call becomes one line through the shared Recording, except sentenceDecoded, which only
    // adds to the current run of decoded kinds.
    explicit RecordingView(Recording& r) : r_(r) {}

    void setStatusText(int panel, const std::string& text) override
    {
        r_.add("status " + std::to_string(panel) + " '" + text + "'");
    }
    void setStatusRaised(int panel, bool raised) override
    {
        r_.add("raised " + std::to_string(panel) + " " + std::to_string(raised));
    }
    void setDataLamp(bool connected, bool lit) override
    {
        // The two flags are joined with no space: connected and lit print as "11".
        r_.add("lamp " + std::to_string(connected) + std::to_string(lit));
    }
    void setCaption(const std::string& caption) override { r_.add("caption '" + caption + "'"); }
    void applyControls(const ControlStates& c) override { r_.add("controls " + Text(c)); }
    void showPorts(const std::vector<std::string>& ports, int selected) override
    {
        std::string s = "ports";
        for (const auto& p : ports)
            s += " " + p;
        // The selected index follows an "@", so a selection of -1 prints as "@-1".
        r_.add(s + " @" + std::to_string(selected));
    }
    void showBaud(int selected) override { r_.add("baud " + std::to_string(selected)); }
    void showCommandBox(const std::string& text, const std::vector<std::string>& history) override
    {
        std::string s = "commandbox '" + text + "'";
        for (const auto& h : history)
            s += " '" + h + "'";
        r_.add(s);
    }
    void focusCommandBox() override { r_.add("focusCommandBox"); }
    void setQcPanelVisible(bool visible) override { r_.add("qcPanel " + std::to_string(visible)); }
    void openUrl(const std::string& url) override { r_.add("openUrl " + url); }
    void applyFamilyLayout(const FamilyLayout& layout) override { r_.add("layout " + Text(layout)); }
    void suspendWindow() override { r_.add("suspendWindow"); }
    void endSuspension() override { r_.add("endSuspension"); }
    void setStatusBarVisible(bool visible) override { r_.add("statusBar " + std::to_string(visible)); }
    void showQcVersion(const std::string& version) override { r_.add("qcVersion '" + version + "'"); }
    void showQcVerdict(QcVerdict verdict) override { r_.add("qcVerdict " + std::to_string(static_cast<int>(verdict))); }
    void clearQcPanel() override { r_.add("clearQcPanel"); }
    void openAgpsDialog() override { r_.add("openAgpsDialog"); }
    // The listing's text is added only when the session has set the callback; otherwise the line
    // is just "listingChanged".
    void listingChanged() override { r_.add("listingChanged" + (listing ? " " + listing() : std::string())); }
    void selectLastListingLine() override { r_.add("selectLastListingLine"); }
    void resetDisplaysForConnect() override { r_.add("resetDisplaysForConnect"); }
    void clearSignalChartCaption() override { r_.add("clearSignalChartCaption"); }
    // No line is written here. Sentences in a row share one "decoded" line, which the next other
    // call or text() closes.
    void sentenceDecoded(TSentenceKind kind) override { r_.decoded(kind); }
    void showNavigation(const NavigationReadouts& readouts) override { r_.add("navigation " + Text(readouts)); }
    void showUnit(int unitIndex) override { r_.add("unit " + std::to_string(unitIndex)); }
    void showSpeedChart(const SpeedChartValues& chart) override { r_.add("speedChart " + Text(chart)); }
    void showSatelliteChart(const SatelliteChartValues& chart) override { r_.add("satellites " + Text(chart)); }
    void showSkyPlot(const SkyPlotValues& sky) override { r_.add("sky " + Text(sky)); }
    void showMeter(const MeterValues& meter) override { r_.add("meter " + Text(meter)); }
    void copyToClipboard(const std::string& text) override { r_.add("clipboard '" + text + "'"); }
    void showFmMonitor(const FmMonitorValues& values) override { r_.add("fm " + Text(values)); }
    void setMotionWindowVisible(bool visible) override { r_.add("motionWindow " + std::to_string(visible)); }
    void showMotionInfo(const MotionInfoValues& info) override { r_.add("motionInfo " + Text(info)); }
    void showAccelerationCharts(const AccelerationHistory& h) override
    {
        std::ostringstream o;
        // The position and the full flag print side by side, and each series is summed up as its
        // length and its last value. An empty series shows 0, so the line stays short however long
        // the history grows.
        o << "accelerationCharts " << h.position << h.full;
        for (const auto& s : h.series)
            o << ' ' << s.size() << ':' << (s.empty() ? 0.0f : s.back());
        r_.add(o.str());
    }
    void showAttitude(const std::array<std::array<float, 4>, 4>& m) override
    {
        std::ostringstream o;
        o << "attitude";
        // The 4×4 matrix is written row by row as sixteen numbers.
        for (const auto& row : m)
            for (const float v : row)
                o << ' ' << v;
        r_.add(o.str());
    }
    void showUsbInfo(const std::vector<std::string>& lines) override
    {
        std::string s = "usbInfo";
        for (const auto& l : lines)
            s += " '" + l + "'";
        r_.add(s);
    }
    void bringToFront() override { r_.add("bringToFront"); }

    // What the listing holds when the view is told it changed (set by the session).
    std::function<std::string()> listing;

private:
    // Must refer to the same Recording as the RecordingPrompter, so that questions and view calls
    // interleave in one text in call order.
    Recording& r_;
};

// Answers as FakePrompter does and writes every question and message down.
class RecordingPrompter : public FakePrompter {
public:
    // Holds the Recording by reference, as RecordingView does.
    explicit RecordingPrompter(Recording& r) : r_(r) {}

    void confirm(const std::string& text, std::function<void(bool)> answer) override
    {
        // The line is written before the question is answered, so it comes before any view calls
        // the answer causes. With answerAtOnce false, the line is still written now, and the
        // answer comes later when the test calls pendingConfirm.
        r_.add("confirm '" + text + "'");
        FakePrompter::confirm(text, std::move(answer));
    }
    void message(BoxIcon icon, const std::string& text, std::function<void()> done) override
    {
        // The icon is written as its enum number, so reordering BoxIcon changes golden files.
        r_.add("message " + std::to_string(static_cast<int>(icon)) + " '" + text + "'");
        FakePrompter::message(icon, text, std::move(done));
    }
    void inputText(const std::string& caption, const std::string& prompt, bool secret,
                   std::function<void(std::optional<std::string>)> answer) override
    {
        // The secret flag is not written down, only passed on to FakePrompter.
        r_.add("input '" + caption + "' '" + prompt + "'");
        FakePrompter::inputText(caption, prompt, secret, std::move(answer));
    }
    void chooseSaveFile(const SaveFileRequest& request,
                        std::function<void(std::optional<std::string>)> answer) override
    {
        // FakePrompter keeps save requests apart from shown, so this line is the only place a save
        // dialog appears in the recording.
        r_.add("chooseSaveFile '" + request.name + "' '" + request.fileName + "'");
        FakePrompter::chooseSaveFile(request, std::move(answer));
    }

private:
    Recording& r_;
};

} // namespace tarvos::testing
