// Restart and factory-reset commands in the identified family's dialect, the
// time-to-fix measurement they start, and the AGPS button.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "nmea/nmea_decoder.h"

namespace tarvos {

void TarvosCore::SendRestart(TRestartKind kind)
{
    restart_.RestartKindLabel = std::string(LabelOf(kind));
    if (!PortConnected) {
        WarningBox(prompter_, "Please Open GPS First !!");
        return;
    }
    const FamilyTraits& traits = Traits(chipFamily());
    if (traits.satellitesClearedAfterRestart) {
        // The supervisor clears the satellite views once, two seconds on.
        StSatelliteResetPending = true;
        StSatelliteResetTick = SecondsConnected + 2;
    }
    view_.clearSignalChartCaption();
    const std::string command = traits.restartCommand(kind, RestartOptions{identification_.SirfRomPatch});
    if (traits.easyQueryAfterFactoryReset && kind == TRestartKind::Factory && identification_.EpoDays == 14)
        EasyQueryTick = SecondsConnected + 4;
    restart_.Arm(kind, SecondsConnected, scheduler_.nowMs());
    window_.setStatus(5, "");
    SendText(traits.restartIsBinary ? command : command + "\r\n");
    if (kind != TRestartKind::Factory || !traits.factoryResetSearchesRate)
        return;
    if (traits.factoryResetNeedsSoftwareReset)
        stFactorySequence();
    else
        dropToRateSearch();
}

void TarvosCore::stFactorySequence()
{
    // The restored parameters take effect with a software reset; two seconds
    // later a cold start. Sentences keep being decoded meanwhile but are not
    // routed, so the reset's own banners do not end the measurement.
    routingHeld_ = true;
    stFactorySteps_.after(50, [this] {
        SendText(StSoftwareReset);
        stFactorySteps_.after(2000, [this] {
            SendText(StColdStart);
            stFactorySteps_.after(50, [this] {
                ReceiveText.clear();
                restart_.Rearm(SecondsConnected, scheduler_.nowMs());
                routingHeld_ = false;
                dropToRateSearch();
            });
        });
    });
}

void TarvosCore::dropToRateSearch()
{
    // What was received at the old rate is no sign of the new one (an
    // unfinished sentence kept by the splitter would read as NMEA).
    ReceiveText.clear();
    CurrentProtocol = TProtocolKind::Unknow;
    window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
    beginRateSearch();
}

void TarvosCore::beginRateSearch()
{
    const bool fixed = !Port.canChangeRate();
    if (fixed)
        rateChangeNotApplicable("Baud rate search");
    baud_.StartDetection(scheduler_.nowMs(), fixed);
    window_.setStatus(1, baud_.StatusText());
}

void TarvosCore::rateChangeNotApplicable(std::string_view what)
{
    AddListingLine(std::string(what) + ": not applicable, " + Port.portName() +
                   " is a network source (its rate is set where the receiver is attached)");
}

void TarvosCore::StartRateSearch()
{
    if (PortConnected)
        dropToRateSearch();
}

void TarvosCore::TBTPClick()
{
    if (identification_.EpoCapable)
        agps_.btnEPOClick();
}

DateTime TarvosCore::referenceTime() const { return displays_.referenceTime(); }

} // namespace tarvos
