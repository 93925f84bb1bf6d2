// What the families' answers do to the program — the family found and its
// layout, the caption, the QC check, the suspended window — and the
// restart and factory-reset commands in the identified family's dialect
// with the time-to-fix measurement they start, and the AGPS button.
#include "core/session.h"

#include "core/displays.h"
#include "core/instruments.h"
#include "core/link.h"
#include "core/listing_feed.h"
#include "families/family_traits.h"
#include "families/mtk.h"
#include "families/st.h"

namespace tarvos {

void Session::finishIdentification()
{
    recognised_ = true;
    identification_.AwaitingVersion = false;
    listing_.restyle(ListingBuffer::Style::Coloured);
    if (!paused_)
        showConnectedControls();
    if (family() != TChipFamily::Unknow)
        link_.send("\r\n");
    // Logging may begin; the capture's header now names the receiver.
    window_.enableLogButton();
}

void Session::showConnectedControls() { window_.setConnectedControls(connectedFacts()); }

void Session::querySirfVersion(std::function<void(std::optional<std::string>)> done)
{
    if (!sirfQuery_.Start(done))
        done(std::nullopt);
}

void Session::receiverSuspended()
{
    edition_ = TEdition::Brisante;
    view_.suspendWindow();
    window_.setCaption(std::string(TitleText) + std::string(VersionText) + " (suspended)");
    window_.suspend();
    recognised_ = true;
}

void Session::familyFound(const VersionReply& reply)
{
    recognised_ = true;
    tmcReceiver_ = reply.tmcReceiver;
    if (reply.noChecksumBox)
        window_.tickNoChecksum();
    if (reply.easyQuerySoon)
        easyQueryTick_ = secondsConnected_ + 2;
    if (reply.allConstellations)
        displays_.setSkyPlotSystems(TConstellationMode::ALL);
    if (reply.compass) {
        displays_.showCompass();
        // ...and the motion-sensor window at the main window's right edge.
        if (!instruments_.motionWindowVisible())
            instruments_.showMotionWindow(true);
    }
    if (reply.layout == FamilyLayoutKind::TmcMonitor)
        window_.setStatus(1, "TMC Baud Rate :" + std::to_string(port_.baudRate()));
    window_.applyFamilyLayout(reply);
}

void Session::identificationSettled(const VersionReply& reply)
{
    window_.showQcVerdict(true, identification_.FirmwareVersionText);
    view_.setStatusBarVisible(true);
    window_.setCaption(std::string(TitleText) + std::string(VersionText) + " (" + reply.version + ")");
    finishIdentification();
}

void Session::versionQueriesUnanswered()
{
    window_.setCaption(std::string(TitleText) + std::string(VersionText) + " (?\?)");
    window_.showQcVerdict(false, identification_.FirmwareVersionText);
}

void Session::versionRepliesClosed()
{
    // A receiver that answers no query is still a receiver: it gets the
    // coloured listing and the command line like an identified one.
    if (!recognised_)
        finishIdentification();
}

// ---------------------------------------------------------------------------
// Restarts

void Session::sendRestart(TRestartKind kind)
{
    restart_.RestartKindLabel = std::string(LabelOf(kind));
    if (!link_.connected()) {
        WarningBox(prompter_, "Please Open GPS First !!");
        return;
    }
    const FamilyTraits& traits = Traits(family());
    if (traits.satellitesClearedAfterRestart) {
        // The supervisor clears the satellite views once, two seconds on.
        stSatelliteResetPending_ = true;
        stSatelliteResetTick_ = secondsConnected_ + 2;
    }
    view_.clearSignalChartCaption();
    const std::string command = traits.restartCommand(kind, RestartOptions{identification_.SirfRomPatch});
    if (traits.easyQueryAfterFactoryReset && kind == TRestartKind::Factory && identification_.EpoDays == 14)
        easyQueryTick_ = secondsConnected_ + 4;
    restart_.Arm(kind, secondsConnected_, scheduler_.nowMs());
    window_.setStatus(5, "");
    link_.send(traits.restartIsBinary ? command : command + "\r\n");
    if (kind != TRestartKind::Factory || !traits.factoryResetSearchesRate)
        return;
    if (traits.factoryResetNeedsSoftwareReset)
        stFactorySequence();
    else
        dropToRateSearch();
}

void Session::stFactorySequence()
{
    // The restored parameters take effect with a software reset; two seconds
    // later a cold start. Sentences keep being decoded meanwhile but are not
    // routed, so the reset's own banners do not end the measurement.
    routingHeld_ = true;
    stFactorySteps_.after(50, [this] {
        link_.send(StSoftwareReset);
        stFactorySteps_.after(2000, [this] {
            link_.send(StColdStart);
            stFactorySteps_.after(50, [this] {
                receiveText_.clear();
                restart_.Rearm(secondsConnected_, scheduler_.nowMs());
                routingHeld_ = false;
                dropToRateSearch();
            });
        });
    });
}

void Session::dropToRateSearch()
{
    // What was received at the old rate is no sign of the new one (an
    // unfinished sentence kept by the splitter would read as NMEA).
    receiveText_.clear();
    showProtocol(TProtocolKind::Unknow);
    beginRateSearch();
}

void Session::beginRateSearch()
{
    const bool fixed = !port_.canChangeRate();
    if (fixed)
        rateChangeNotApplicable("Baud rate search");
    baud_.StartDetection(scheduler_.nowMs(), fixed);
    window_.setStatus(1, baud_.StatusText());
}

void Session::startRateSearch()
{
    if (link_.connected())
        dropToRateSearch();
}

void Session::agpsButton()
{
    if (identification_.EpoCapable)
        agps_.btnEPOClick();
}

DateTime Session::referenceTime() const { return displays_.referenceTime(); }

void Session::openAgpsDialog() { view_.openAgpsDialog(); }

} // namespace tarvos
