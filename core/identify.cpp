// What identification does to the program: the family and its layout, the
// caption, the QC check, the suspended window, and the finishing touches
// once the receiver is known.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "nmea/nmea_decoder.h"

namespace tarvos {

void TarvosCore::FinishIdentification()
{
    StreamRecognised = true;
    identification_.AwaitingVersion = false;
    Listing.style = ListingBuffer::Style::Coloured;
    Listing.blackBackground = true;
    notifyListing();
    if (!Paused)
        SetConnectedControls();
    if (chipFamily() != TChipFamily::Unknow)
        SendText("\r\n");
    // Logging may begin; the capture's header now names the receiver.
    ReceiverIdentified();
}

void TarvosCore::querySirfVersion(std::function<void(std::optional<std::string>)> done)
{
    if (!sirfQuery_.Start(done))
        done(std::nullopt);
}

void TarvosCore::receiverSuspended()
{
    CurrentEdition = TEdition::Brisante;
    view_.suspendWindow();
    window_.setCaption(std::string(TitleText) + std::string(VersionText) + " (suspended)");
    window_.suspend();
    StreamRecognised = true;
}

void TarvosCore::familyFound(const VersionReply& reply)
{
    StreamRecognised = true;
    TmcReceiver = reply.tmcReceiver;
    if (reply.noChecksumBox)
        window_.tickNoChecksum();
    if (reply.easyQuerySoon)
        EasyQueryTick = SecondsConnected + 2;
    if (reply.allConstellations)
        displays_.setSkyPlotSystems(TConstellationMode::ALL);
    if (reply.compass) {
        displays_.showCompass();
        // ...and the motion-sensor window at the main window's right edge.
        if (!instruments_.motionWindowVisible())
            instruments_.showMotionWindow(true);
    }
    if (reply.layout == FamilyLayoutKind::TmcMonitor)
        window_.setStatus(1, "TMC Baud Rate :" + std::to_string(Port.baudRate()));
    applyFamilyLayout(reply);
}

void TarvosCore::applyFamilyLayout(const VersionReply& reply)
{
    FamilyLayout layout;
    layout.agpsButtonVisible = reply.epoCapable;
    layout.instrumentsVisible = !Traits(reply.family).tunerModule;
    layout.tmcPanelVisible = reply.tmcReceiver;
    layout.compassVisible = reply.compass;
    switch (reply.layout) {
    case FamilyLayoutKind::Standard:
        break;
    case FamilyLayoutKind::TmcMonitor:
        layout.navigationPanelVisible = false;
        break;
    case FamilyLayoutKind::TmcGnss:
        layout.navigationPanelVisible = false;
        layout.tmcPanelHeight = 89;
        layout.windowHeight = 650;
        break;
    }
    view_.applyFamilyLayout(layout);
}

void TarvosCore::identificationSettled(const VersionReply& reply)
{
    qcVerdict(true);
    view_.setStatusBarVisible(true);
    window_.setCaption(std::string(TitleText) + std::string(VersionText) + " (" + reply.version + ")");
    FinishIdentification();
}

void TarvosCore::qcVerdict(bool identified)
{
    const QcInputs qc = view_.qcInputs();
    if (!qc.panelVisible)
        return;
    if (!identified) {
        if (qc.checkVersion)
            view_.showQcVerdict(QcVerdict::Fail);
        return;
    }
    view_.showQcVersion(identification_.FirmwareVersionText);
    if (qc.checkVersion && !qc.expectedVersion.empty())
        view_.showQcVerdict(qc.expectedVersion == identification_.FirmwareVersionText ? QcVerdict::Pass
                                                                                      : QcVerdict::Fail);
}

void TarvosCore::versionQueriesUnanswered()
{
    window_.setCaption(std::string(TitleText) + std::string(VersionText) + " (?\?)");
    qcVerdict(false);
}

void TarvosCore::versionRepliesClosed()
{
    // A receiver that answers no query is still a receiver: it gets the
    // coloured listing and the command line like an identified one.
    if (!StreamRecognised)
        FinishIdentification();
}

} // namespace tarvos
