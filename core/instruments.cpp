// The instruments of particular receivers: the FM/RDS-TMC monitor and its
// tuning commands, and the compass receivers' heading, motion-sensor panel
// and attitude.
#include "core/tarvos_core.h"

#include "presentation/display_text.h"
#include "util/helpers.h"

#include <algorithm>

namespace tarvos {

// ---------------------------------------------------------------------------
// FM/RDS-TMC monitor

void TarvosCore::ProcessTmcSentence(std::string_view s)
{
    if (Fm.ProcessTmcSentence(s))
        view_.showFmMonitor(Fm.Values);
}

std::optional<int> TarvosCore::Button6Click(std::int64_t value)
{
    if (!Port.isOpen())
        return std::nullopt;
    const int frequency = static_cast<int>(std::clamp<std::int64_t>(value, FmTuneMin, FmTuneMax));
    SendTmcCommand(FmTuneCommand(frequency));
    return frequency;
}

void TarvosCore::Button8Click()
{
    if (Port.isOpen())
        SendTmcCommand(FmAutoCommand);
}

// ---------------------------------------------------------------------------
// Motion sensor

void TarvosCore::RouteMotionSentence(std::string_view s)
{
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

void TarvosCore::ShowHeading(std::string_view s)
{
    if (CountDelimiters(s, ",") != 11)
        return;
    std::int32_t heading = 0;
    if (ReadInt(FieldByIndex(4, s, ",*"), heading)) {
        // The arrow takes the same direction within one turn, so that no
        // number from the wire can overflow its drawing.
        Meter.Values.compassHeading = (heading % 360 + 360) % 360;
        showMeter();
        Navigation.Readouts.lbMN = IntText("MN:%3d", heading) + std::string(DegreeSign);
        showReadouts();
    }
    if (!MotionWindowVisible)
        return;
    const MotionSensor::Shown shown = Motion.ShowSensorInfo(s);
    if (shown.info)
        view_.showMotionInfo(Motion.Info);
    if (shown.charts)
        view_.showAccelerationCharts(Motion.AccelHistory);
}

void TarvosCore::ApplyAttitude(std::string_view s)
{
    if (Motion.ApplyAttitude(s))
        view_.showAttitude(Motion.ModelMatrix);
}

void TarvosCore::showMotionWindow(bool visible)
{
    MotionWindowVisible = visible;
    view_.setMotionWindowVisible(visible);
}

} // namespace tarvos
