// The instruments of particular receivers: the FM/RDS-TMC monitor and its
// tuning commands, and the compass receivers' heading, motion-sensor window
// and attitude.
#pragma once

#include "base/serial_port.h"
#include "core/main_view.h"
#include "presentation/fm_monitor.h"
#include "presentation/motion_sensor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tarvos {

class Displays;
namespace testing {
class CoreAccess;
}

class Instruments {
public:
    // sendTmc sends a tuning command as the command box's TMC commands go.
    // The heading is shown on the displays' instrument and panel.
    Instruments(MainView& view, const SerialPort& port, Displays& displays,
                std::function<void(std::string_view)> sendTmc);

    // A routed sentence while the monitor is shown.
    void ProcessTmcSentence(std::string_view s);
    // The listing's "Clear": the monitor's spectrum goes with it.
    void clearFmSpectrum();
    // The tuning tool bar: search down, stay, search up.
    void TBLClick() { sendTmc_(FmSearchDownCommand); }
    void TBONClick() { sendTmc_(FmStayCommand); }
    void TBRClick() { sendTmc_(FmSearchUpCommand); }
    // " Tune to " (and Enter in the spin edit) with the value entered: the
    // value is brought into the spin edit's range and sent. Returns the value
    // the spin edit then shows; none (and nothing sent) while the port is closed.
    std::optional<int> Button6Click(std::int64_t value);
    void Button8Click();   // "Auto"

    // Every routed sentence: the "$PVZR,245" heading and attitude sentences.
    void RouteMotionSentence(std::string_view s);
    // The heading on the compass arrow and the panel's "MN:" label; the
    // information panel and charts while the motion window is shown.
    void ShowHeading(std::string_view s);
    void ApplyAttitude(std::string_view s);
    void showMotionWindow(bool visible);
    // A new connection: a shown motion window starts over and closes.
    void resetForConnect();
    void setDecimalSeparator(char separator) { Motion.SetDecimalSeparator(separator); }

    const TmcMonitor& fm() const { return Fm; }
    const MotionSensor& motion() const { return Motion; }
    bool motionWindowVisible() const { return MotionWindowVisible; }

private:
    friend class testing::CoreAccess;

    MainView& view_;
    const SerialPort& port_;
    Displays& displays_;
    std::function<void(std::string_view)> sendTmc_;

    TmcMonitor Fm;
    MotionSensor Motion;
    bool MotionWindowVisible = false;
};

} // namespace tarvos
