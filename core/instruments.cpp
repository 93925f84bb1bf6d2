/*
 * Routes the receiver's sentences and the tool-bar clicks to the FM/RDS-TMC monitor and the motion
 * sensor, and hands the view their values when they change. Motion sentences are sorted by two
 * characters of their header: the heading reaches the displays whether or not the motion window is
 * open, while the sensor info, the acceleration charts and the attitude are worked out only while
 * that window is shown.
 */
#include "core/instruments.h"

#include "core/displays.h"
#include "util/helpers.h"

#include <algorithm>

namespace tarvos {

Instruments::Instruments(MainView& view, const SerialPort& port, Displays& displays,
                         std::function<void(std::string_view)> sendTmc)
    : view_(view), port_(port), displays_(displays), sendTmc_(std::move(sendTmc))
{
}

// ---------------------------------------------------------------------------
// FM/RDS-TMC monitor

void Instruments::ProcessTmcSentence(std::string_view s)
{
    if (Fm.ProcessTmcSentence(s))
        view_.showFmMonitor(Fm.Values);
}

void Instruments::clearFmSpectrum()
{
    Fm.ClearSpectrum();
    view_.showFmMonitor(Fm.Values);
}

std::optional<int> Instruments::Button6Click(std::int64_t value)
{
    if (!port_.isOpen())
        return std::nullopt;
    // A value above FmTuneMax is sent and returned as FmTuneMax, so the spin edit shows what was
    // actually sent.
    const int frequency = static_cast<int>(std::clamp<std::int64_t>(value, FmTuneMin, FmTuneMax));
    sendTmc_(FmTuneCommand(frequency));
    return frequency;
}

void Instruments::Button8Click()
{
    if (port_.isOpen())
        sendTmc_(FmAutoCommand);
}

// ---------------------------------------------------------------------------
// Motion sensor

void Instruments::RouteMotionSentence(std::string_view s)
{
    // At least 16 characters are required before s[8] and s[10] are read. In "$PVZR,245,1,…", s[8]
    // is '5' (the id) and s[10] is '1' (the kind).
    if (s.size() < 16 || s.substr(0, 8) != "$PVZR,24")
        return;
    // The other ids of the family ("$PVZR,242" …) are the sensor's
    // configuration replies, which no view shows.
    const char id = s[8];
    const char kind = s[10];
    if (id != '5' || s.size() < 32)
        return;
    if (kind == '1')
        ShowHeading(s);
    else if (kind == '2' && MotionWindowVisible)
        ApplyAttitude(s);
}

void Instruments::ShowHeading(std::string_view s)
{
    // Only a heading sentence with exactly 11 commas is read; any other count is ignored whole.
    if (CountDelimiters(s, ",") != 11)
        return;
    std::int32_t heading = 0;
    if (ReadInt(FieldByIndex(4, s, ",*"), heading))
        displays_.showHeading(heading);
    // The heading above is shown even while the window is closed; the panel and the charts are
    // not.
    if (!MotionWindowVisible)
        return;
    const MotionSensor::Shown shown = Motion.ShowSensorInfo(s);
    // ShowSensorInfo reports the info and the charts separately, so only the part that changed is
    // redrawn.
    if (shown.info)
        view_.showMotionInfo(Motion.Info);
    if (shown.charts)
        view_.showAccelerationCharts(Motion.AccelHistory);
}

void Instruments::ApplyAttitude(std::string_view s)
{
    if (Motion.ApplyAttitude(s))
        view_.showAttitude(Motion.ModelMatrix);
}

void Instruments::showMotionWindow(bool visible)
{
    MotionWindowVisible = visible;
    view_.setMotionWindowVisible(visible);
}

void Instruments::resetForConnect()
{
    // A closed window has nothing to reset.
    if (!MotionWindowVisible)
        return;
    Motion.ResetMotionView();
    // The charts are redrawn from the emptied history before the window closes, so it opens empty
    // next time.
    view_.showAccelerationCharts(Motion.AccelHistory);
    showMotionWindow(false);
}

} // namespace tarvos
