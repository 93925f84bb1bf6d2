// The one-second supervisor: connection seconds, receive rate, silence watch
// and reconnects, the protocol state machine, the listing and log tick, the
// restart-to-fix timer and the version-query schedule.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "families/mtk.h"
#include "families/sirf.h"
#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

namespace tarvos {

void TarvosCore::Tm1sTimer()
{
    ++SecondsConnected;
    // EASY status query, due a set number of seconds after identification
    // or a factory reset.
    if (EasyQueryTick == SecondsConnected) {
        EasyQueryPending = true;
        EasyQueryDeadline = SecondsConnected + 5;
        SendText(EasyStatusQuery);
    }
    // Display reset scheduled by a restart command.
    if (StSatelliteResetPending && StSatelliteResetTick == SecondsConnected) {
        StSatelliteResetPending = false;
        NmeaDecoder.ResetRecords();
        NmeaDecoder.SeenKinds.fill(false);
        NmeaDecoder.FixValid = false;
        ClearSatelliteView();
    }
    // The EASY reply did not come in time.
    if (EasyQueryPending && EasyQueryDeadline == SecondsConnected)
        EasyQueryPending = false;
    window_.setStatus(6, SecondsToClock(SecondsConnected));
    silenceWatch();
    window_.setStatus(4, " Rx(Bps):" + std::to_string(link_.takenBytes()));
    link_.resetTakenBytes();
    ReceiveTextLength = 0;
    if (PortConnected && !Paused)
        window_.setStatus(2, openText());
    // The protocol state moves on.
    switch (CurrentProtocol) {
    case TProtocolKind::Unknow:
        if (FindValidSentence()) {
            recogniseNmea();
            ListingAndLogTick();
        } else {
            if (ReceiveText.find(SirfMessage9Start) != std::string::npos) {
                CurrentProtocol = TProtocolKind::SiRF;
                window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
            }
            if (ReceiveText.size() > 128)
                ReceiveText.erase(0, ReceiveText.size() - 128);
        }
        break;
    case TProtocolKind::SiRF:
        sirfBinaryQuestion();
        break;
    case TProtocolKind::NMEA:
        ListingAndLogTick();
        if (auto shown = restart_.SupervisorTick(NmeaDecoder.FixValid, chipFamily() != TChipFamily::Unknow, scheduler_.nowMs()))
            window_.setStatus(5, *shown);
        if (!StreamRecognised)
            identification_.SupervisorTick();
        break;
    case TProtocolKind::ASCII:
        CurrentProtocol = TProtocolKind::Unknow;
        break;
    default:
        break;
    }
}

void TarvosCore::silenceWatch()
{
    if (ReceiveTextLength != 0) {
        SilentSeconds = 0;
        ReconnectCount = 0;
        if (window_.status(9) == "*")
            window_.setStatus(9, "");
        return;
    }
    window_.setStatus(9, "*");
    if (ckNoData_ || !PortConnected)
        return;
    ++SilentSeconds;
    if (Traits(chipFamily()).dropsSilentLink && SilentSeconds > UbxSilenceLimit) {
        // A silent u-blox receiver is dropped; the reconnect below must not
        // turn the disconnect straight back into a connect.
        disconnectReceiver();
        return;
    }
    if (SilentSeconds <= 5)
        return;
    if (ReconnectCount >= 2) {
        const std::string port = Port.portName();
        disconnectReceiver();
        tm1s_.stop();
        WarningBox(prompter_, "Can not receive data from " + port + " !!\r\n\r\nPlease change another COM Port and try again !\r\n");
        ReconnectCount = 0;
        return;
    }
    ++ReconnectCount;
    disconnectReceiver([this, alive = alive_] {
        if (!*alive)
            return;
        Wait(scheduler_, 100, [this, alive] {
            if (*alive && !PortConnected)
                connectReceiver();
        });
    });
}

void TarvosCore::sirfBinaryQuestion()
{
    if (sirfQuestionOpen_)
        return;
    sirfQuestionOpen_ = true;
    StopReceiveTimers();
    ConfirmBox(prompter_, "GPS is in SiRF Binary mode.\r\n\r\nDo you want to switch to NMEA mode (Factory Default) ?",
               [this, alive = alive_](bool yes) {
                   if (!*alive)
                       return;
                   sirfQuestionOpen_ = false;
                   if (!PortConnected)
                       return;
                   if (!yes) {
                       disconnectReceiver();
                       return;
                   }
                   StartReceiveTimers();
                   Wait(scheduler_, 20, [this, alive] {
                       if (!*alive || !PortConnected)
                           return;
                       if (!SendText(SirfFactoryResetFrame))
                           return;
                       Wait(scheduler_, 150, [this, alive] {
                           if (!*alive)
                               return;
                           restart_.RestartAckTick = 0;
                           Wait(scheduler_, 150, [this, alive] {
                               if (!*alive || !PortConnected)
                                   return;
                               // The receiver restarts at factory settings,
                               // perhaps at another rate: find it.
                               ReceiveText.clear();
                               beginRateSearch();
                               CurrentProtocol = TProtocolKind::AutoProtocol;
                           });
                       });
                   });
               });
}

bool TarvosCore::FindValidSentence()
{
    if (CurrentProtocol == TProtocolKind::Unknow && ReceiveText.size() > 180)
        ReceiveText.erase(0, ReceiveText.size() - 180);
    const std::string_view text(ReceiveText);
    std::size_t pieceStart = 0;
    bool foundCrLf = false;
    while (true) {
        const std::size_t crlf = text.find("\r\n", pieceStart);
        if (crlf == std::string_view::npos)
            break;
        foundCrLf = true;
        if (NmeaChecksumOk(text.substr(pieceStart, crlf - pieceStart))) {
            ReceiveText.erase(0, pieceStart);
            return true;
        }
        pieceStart = crlf + 2;
    }
    if (foundCrLf)
        ReceiveText.erase(0, pieceStart);
    return false;
}

void TarvosCore::ListingAndLogTick()
{
    if (!Paused) {
        const bool sentences = SentenceSinceTick;
        if (sentences) {
            if (listingPending_)
                notifyListing();
            view_.selectLastListingLine();
            if (StreamRecognised)
                NavigationUpdate();
        }
        // Every second, whatever arrived: lines that decode to nothing (noise
        // at a wrong rate, bad checksums, unknown kinds) fill the listing too.
        TrimListing();
        if (sentences) {
            Log.FlushCheck();
            SentenceSinceTick = false;
        }
    }
    // Text still waiting for its line end is cut back every second, paused
    // or not, so that a stream which never ends its line cannot grow it. Its
    // newest part stays: the bytes that come next continue it, so the text
    // never joins two stretches of the stream that were not next to each
    // other (a kept start followed by later bytes could read as a reply that
    // was never sent).
    if (ReceiveText.size() > PendingTextLimit)
        ReceiveText.erase(0, ReceiveText.size() - PendingTextLimit);
}

void TarvosCore::Button5Click(const std::vector<NaviChild>& children)
{
    // Appended without selecting it: the listing does not scroll to it.
    for (const std::string& line : LayoutDump(children))
        Listing.append(line);
    notifyListing();
}

void TarvosCore::TrimListing()
{
    if (Listing.trim())
        notifyListing();
}

} // namespace tarvos
