// The one-second supervisor: connection seconds, receive rate, silence watch
// and reconnects, the protocol state machine, the listing and log tick, the
// restart-to-fix timer and the version-query schedule.
#include "core/tarvos_core.h"

#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

namespace tarvos {

namespace {
// The SiRF binary message that returns a receiver to NMEA at factory settings.
constexpr unsigned char SirfFactoryReset[] = {
    0xA0, 0xA2, 0x00, 0x19, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x77, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x38, 0x02, 0x36, 0xB0, 0xB3};
constexpr std::string_view SirfMessageStart("\xA0\xA2\x00\x09\x09", 5);
} // namespace

void TarvosCore::Tm1sTimer()
{
    // 1.
    ++SecondsConnected;
    // 2. EASY status query.
    if (EasyQueryTick == SecondsConnected) {
        EasyQueryPending = true;
        EasyQueryDeadline = SecondsConnected + 5;
        SendText("$PMTK869,0*29\r\n");
    }
    // 3. Display reset scheduled by a restart command.
    if (StSatelliteResetPending && StSatelliteResetTick == SecondsConnected) {
        StSatelliteResetPending = false;
        NmeaDecoder.ResetRecords();
        NmeaDecoder.SeenKinds.fill(false);
        NmeaDecoder.FixValid = false;
        view_.clearSatelliteView();
        view_.refreshSatelliteViews();
    }
    // 4.
    if (EasyQueryPending && EasyQueryDeadline == SecondsConnected)
        EasyQueryPending = false;
    // 5.
    setStatus(6, SecondsToClock(SecondsConnected));
    // 6.
    silenceWatch();
    // 7.
    setStatus(4, " Rx(Bps):" + std::to_string(TotalBytes));
    TotalBytes = 0;
    ReceiveTextLength = 0;
    // 8.
    if (PortConnected && !Paused)
        setStatus(2, openText());
    // 9. Protocol step.
    switch (CurrentProtocol) {
    case TProtocolKind::Unknow:
        if (FindValidSentence()) {
            recogniseNmea();
            ListingAndLogTick();
        } else {
            if (ReceiveText.find(SirfMessageStart) != std::string::npos) {
                CurrentProtocol = TProtocolKind::SiRF;
                setStatus(3, std::string(TextOf(CurrentProtocol)));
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
        restartToFixTick();
        versionQuerySchedule();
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
        if (status_[9] == "*")
            setStatus(9, "");
        return;
    }
    setStatus(9, "*");
    if (ckNoData_ || !PortConnected)
        return;
    ++SilentSeconds;
    if (ChipFamily == TChipFamily::Ublox && SilentSeconds > UbxSilenceLimit) {
        // A silent u-blox receiver is dropped; the reconnect below must not
        // turn the disconnect straight back into a connect.
        TBOpenClick();
        return;
    }
    if (SilentSeconds <= 5)
        return;
    if (ReconnectCount >= 2) {
        const std::string port = Port.portName();
        TBOpenClick();
        tm1s_.stop();
        WarningBox(prompter_, "Can not receive data from " + port + " !!\r\n\r\nPlease change another COM Port and try again !\r\n");
        ReconnectCount = 0;
        return;
    }
    ++ReconnectCount;
    TBOpenClick([this, alive = alive_] {
        if (!*alive)
            return;
        Wait(scheduler_, 100, [this, alive] {
            if (*alive && !PortConnected)
                TBOpenClick();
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
                       TBOpenClick();
                       return;
                   }
                   StartReceiveTimers();
                   Wait(scheduler_, 20, [this, alive] {
                       if (!*alive || !PortConnected)
                           return;
                       const bool sent = SendText(std::string_view(reinterpret_cast<const char*>(SirfFactoryReset),
                                                                   sizeof SirfFactoryReset));
                       if (!sent)
                           return;
                       Wait(scheduler_, 150, [this, alive] {
                           if (!*alive)
                               return;
                           RestartAckTick = 0;
                           Wait(scheduler_, 150, [this, alive] {
                               if (!*alive || !PortConnected)
                                   return;
                               ReceiveText.clear();
                               if (!hooks_->startBaudDetection()) {
                                   // No rate search available: look for NMEA
                                   // again at the current rate.
                                   CurrentProtocol = TProtocolKind::Unknow;
                                   setStatus(3, std::string(TextOf(CurrentProtocol)));
                               }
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
            view_.selectLastListingLine();
            if (StreamRecognised)
                view_.navigationUpdate();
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
    // or not, so that a stream which never ends its line cannot grow it.
    if (ReceiveText.size() > PendingTextLimit)
        ReceiveText.resize(PendingTextLimit);
}

void TarvosCore::TrimListing()
{
    if (Listing.trim())
        view_.listingChanged();
}

void TarvosCore::restartToFixTick()
{
    if (!RestartTimerActive)
        return;
    ++SecondsSinceRestart;
    if (RestartPending && SecondsSinceRestart > RestartWaitSeconds && NmeaDecoder.FixValid) {
        RestartPending = false;
        SecondsSinceRestart = 1;
    }
    if (RestartPending)
        return;
    if (NmeaDecoder.FixValid && ChipFamily != TChipFamily::Unknow) {
        RestartTimerActive = false;
        SecondsSinceRestart = 0;
    } else if (AwaitingFix) {
        setStatus(5, "Timer:" + SecondsToClock(SecondsSinceRestart));
    }
}

void TarvosCore::versionQuerySchedule()
{
    if (StreamRecognised)
        return;
    if (VersionQueryCount < MaxVersionQueries) {
        if (VersionQueryCount % 2 == 1 && VersionQueryCount < 4)
            hooks_->sendVersionQueries();
        if (VersionQueryCount == MaxVersionQueries - 4)
            SendText("$PSRF101,0,0,0,96000,0,0,12,1*1A\r\n");
        ++VersionQueryCount;
    }
    if (VersionQueryCount == MaxVersionQueries) {
        setCaption(std::string(TitleText) + std::string(VersionText) + " (?\?)");
        hooks_->versionCheckFailed();
        ++VersionQueryCount;
    } else if (VersionQueryCount > MaxVersionQueries) {
        hooks_->stopAwaitingVersion();
    }
}

} // namespace tarvos
