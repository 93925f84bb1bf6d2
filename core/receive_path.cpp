// The receive path: received bytes into the ring, the 70 ms drain into the
// receive text, the splitter and the router.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "families/mtk.h"
#include "nmea/nmea_decoder.h"
#include "receive/splitter.h"

#include <algorithm>
#include <cstring>

namespace tarvos {

namespace {
bool Contains(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }

// The uNav start announcement, which is not listed.
constexpr std::string_view UnavStartMark = "$PUNV,START";

// Which of the listing's marks a sentence holds, anywhere in it. Every mark
// has a "P" first (the start mark right after its "$"), so the sentence is
// searched once for its "P" characters (a sentence has one or two) and the
// marks are compared only there.
struct ListingMarks {
    bool unavStart = false;
    bool quiet = false;   // one of the families' IdentificationMarks
};

ListingMarks FindListingMarks(std::string_view s)
{
    static_assert(UnavStartMark.substr(0, 2) == "$P");
    ListingMarks found;
    for (std::size_t p = s.find('P'); p != std::string_view::npos; p = s.find('P', p + 1)) {
        const std::string_view from = s.substr(p);
        if (p >= 1 && s.substr(p - 1).starts_with(UnavStartMark))
            found.unavStart = true;
        for (std::string_view m : IdentificationMarks)
            if (from.starts_with(m))
                found.quiet = true;
    }
    return found;
}

constexpr bool MarksBeginWithP()
{
    for (std::string_view m : IdentificationMarks)
        if (m.empty() || m[0] != 'P')
            return false;
    return true;
}
static_assert(MarksBeginWithP());
} // namespace

void TarvosCore::OnSerialRxChar(int count)
{
    // An EPO upload looks for its acknowledgement as soon as bytes arrive.
    if (link_.receive(count) && epoTransfer_.Running())
        epoTransfer_.BytesArrived();
}

void TarvosCore::DropReceivedBytes()
{
    link_.drop();
    ReceiveText.clear();
}

std::string TarvosCore::takeReceivedBytes()
{
    std::string bytes = link_.take();
    // Bytes the ring had no room for wait in the port, and the drain timer
    // that would fetch them rests while an upload owns the link.
    if (Port.isOpen()) {
        if (const int waiting = Port.bytesAvailable(); waiting > 0) {
            link_.fill(waiting);
            bytes += link_.take();
        }
    }
    return bytes;
}

void TarvosCore::TimerCTimer()
{
    flushListing();
    // Bytes the ring had no room for when they arrived come in now: the port
    // raises no new event for bytes it already announced.
    if (link_.count() < RxRingSize && Port.isOpen()) {
        if (const int waiting = Port.bytesAvailable(); waiting > 0)
            link_.fill(waiting);
    }
    // Nothing arrived: after 20 idle ticks, or once data has stopped, the
    // supervisor runs (it watches for silence).
    if (link_.count() == 0) {
        ++IdleTicks;
        if (IdleTicks >= 20 && !tm1s_.running())
            tm1s_.start();
        if (NewData) {
            baudDetectionCheck();
            if (!tm1s_.running())
                tm1s_.start();
            NewData = false;
        }
        return;
    }
    // Take the chunk.
    std::string chunk = link_.take();
    link_.countTaken(chunk.size());

    // Bytes heard right after a rate search starts, or after its rate
    // changes, are noise. What came before them does not continue into what
    // comes after: it goes too.
    if (baud_.DiscardsChunk(scheduler_.nowMs())) {
        ReceiveText.clear();
        identification_.BytesLost();
        return;
    }
    // At 4800 baud a second brings little: the supervisor starts at once.
    if (Port.baudRate() == 4800 && !tm1s_.running())
        tm1s_.start();
    // The binary capture of the log takes every byte as it came.
    Log.CaptureBytes(chunk);
    // Data lamp.
    if (!tmGpsData_.running()) {
        view_.setDataLamp(true, true);
        tmGpsData_.tag = 0;
        tmGpsData_.start();
    }
    NewData = true;
    if (baud_.Settling(scheduler_.nowMs())) {
        // The receiver's last words at its old rate: captured, but not read.
        IdleTicks = 0;
        return;
    }
    ReceiveText.append(chunk);
    ReceiveTextLength = ReceiveText.size();
    IdleTicks = 0;
    identification_.ObserveBytes(chunk);

    if (CurrentProtocol == TProtocolKind::NMEA) {
        // The drain timer rests while the splitter works. It stays stopped
        // when something the splitter started took the port over meanwhile
        // (the SiRF version query stops the receive timers).
        timerC_.stop();
        SplitAndDispatch();
        if (PortConnected && !TimersStopped)
            timerC_.start();
    } else {
        // The supervisor runs from the first data on; it runs before NMEA is
        // recognised, so that the first burst of version queries goes out.
        if (!tm1s_.running())
            tm1s_.start();
        // NMEA text anywhere in what has arrived switches the stream to NMEA;
        // it is split on the next tick that brings data.
        const std::string_view text(ReceiveText);
        if (!text.empty() && (Contains(text, "$GP") || Contains(text, "$GN") || Contains(text, "$GL") ||
                              Contains(text, "$PL")))
            recogniseNmea();
    }
    baudDetectionCheck();
}

void TarvosCore::recogniseNmea()
{
    if (baud_.BaudDetectRunning) {
        // NMEA heard after the search's first moments means the port runs at
        // the receiver's rate: the search ends here. (Left running, its next
        // step would see only the splitter's unfinished tail and could switch
        // a working link away.)
        baud_.Stop(scheduler_.nowMs());
        portSelection_.selectBaudByText(std::to_string(Port.baudRate()));
    }
    CurrentProtocol = TProtocolKind::NMEA;
    window_.setStatus(1, Port.canChangeRate() ? "GPS Baud Rate :" + std::to_string(Port.baudRate())
                                              : std::string("GPS Baud Rate : not applicable (network source)"));
    window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
    if (!StreamRecognised) {
        identification_.SendVersionQueries();
        identification_.CountNmeaRecognition();
    }
}

void TarvosCore::baudDetectionCheck()
{
    if (!NewData || !baud_.StepDue(scheduler_.nowMs()))
        return;
    switch (baud_.DetectionStep(ReceiveText, Port, scheduler_.nowMs())) {
    case BaudDetection::Step::Idle:
        break;
    case BaudDetection::Step::NextRate:
        window_.setStatus(1, baud_.StatusText());
        break;
    case BaudDetection::Step::FoundNmea:
        // The drain recognises NMEA again on the next data.
        portSelection_.selectBaudByText(std::to_string(Port.baudRate()));
        CurrentProtocol = TProtocolKind::Unknow;
        window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
        break;
    case BaudDetection::Step::FoundSirf:
        // The supervisor asks what to do with a receiver in SiRF binary.
        portSelection_.selectBaudByText(std::to_string(Port.baudRate()));
        CurrentProtocol = TProtocolKind::SiRF;
        window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
        break;
    case BaudDetection::Step::Failed:
        window_.setStatus(1, baud_.StatusText());
        if (PortConnected)
            disconnectReceiver();
        break;
    }
}

void TarvosCore::SplitAndDispatch()
{
    identification_.IdentifyReceiver(ReceiveText);
    const std::uint64_t listedBefore = Listing.appendedCount();
    const std::uint64_t clearsBefore = Listing.clearCount();

    const bool routing = !Paused && !routingHeld_;
    auto skipped = [this, routing](std::string_view sentence) {
        // Text messages stay out of the listing and the log, but some carry
        // a receiver's restart banner.
        if (routing)
            restartBannerCheck(sentence);
    };
    SplitSentences(ReceiveText, skipped, [this, routing](std::string_view sentence) {
        if (routing && RouteSentence(sentence) && window_.controls().tmcPanelVisible)
            instruments_.ProcessTmcSentence(sentence);

        TSentenceKind kind = TSentenceKind::NIL;
        NmeaDecoder.Identify(sentence, kind);
        if (kind == TSentenceKind::NIL)
            return;
        if (!IsGsvKind(kind) && NmeaDecoder.Gsv.GroupState == GsvGroupComplete) {
            displays_.BuildSatelliteTable();
            NmeaDecoder.Gsv.GroupState = GsvGroupTaken;
            const std::int64_t now = scheduler_.nowMs();
            if (!Paused && now - LastSatelliteRefresh > 400) {
                displays_.UpdateSI();
                displays_.DrawSkyPlot();
                LastSatelliteRefresh = now;
            }
        }
        NmeaDecoder.LastSentenceKind = kind;
        if (kind == TSentenceKind::RMC) {
            displays_.ShowRmcDateTime();
        } else if (kind == TSentenceKind::GGA || kind == TSentenceKind::GNS) {
            // GNS, the fix of a receiver of several constellations, as GGA.
            displays_.ShowGgaTime(kind);
            displays_.StampGgaArrival();
        }
        if (sentence == "$GPRMC,,*4B")
            NmeaDecoder.FixValid = false;
        NmeaDecoder.SeenKinds[static_cast<std::size_t>(Index(kind))] = true;
        view_.sentenceDecoded(kind);
        if (auto shown = restart_.FixTimeIndicator(kind, NmeaDecoder.FixValid, SecondsConnected, scheduler_.nowMs()))
            window_.setStatus(5, *shown);
        SentenceSinceTick = true;
    });

    displays_.showPendingReadouts();
    if (Listing.appendedCount() != listedBefore || Listing.clearCount() != clearsBefore)
        notifyListingSoon();
}

bool TarvosCore::RouteSentence(std::string_view sentence)
{
    // Proprietary replies.
    const bool consumed = agps_.HandleEpoStatus(sentence);
    easyReply(sentence);
    if (consumed)
        return true;
    if (sentence.size() < 10 || sentence[0] != '$')
        return false;
    if (sentence.substr(0, 4) == "$PUN") {
        // uNav sentences are neither listed nor logged, but announce restarts.
        restartBannerCheck(sentence);
        return false;
    }
    instruments_.RouteMotionSentence(sentence);
    // Listing.
    const ListingMarks marks = FindListingMarks(sentence);
    if (!marks.unavStart) {
        if (SecondsConnected > ListingQuietUntil || !marks.quiet)
            Listing.append(sentence);
    }
    Log.AddLogLine(sentence);
    restartBannerCheck(sentence);
    return true;
}

void TarvosCore::restartBannerCheck(std::string_view sentence)
{
    // Only the first banner after a restart command counts.
    if (!restart_.AwaitingFix || restart_.RestartAckTick != 0 || !IsRestartBanner(chipFamily(), sentence))
        return;
    if (Traits(chipFamily()).bannerEndsDetection) {
        CurrentProtocol = TProtocolKind::NMEA;
        window_.setStatus(3, std::string(TextOf(CurrentProtocol)));
        baud_.Stop(scheduler_.nowMs());
    }
    restart_.Acknowledge(scheduler_.nowMs());
    ClearSatelliteView();
    NmeaDecoder.FixValid = false;
}

void TarvosCore::easyReply(std::string_view sentence)
{
    if (!EasyQueryPending)
        return;
    if (const auto on = ParseEasyReply(sentence)) {
        window_.setStatus(11, *on ? "EASY:On" : "EASY:Off");
        EasyQueryPending = false;
    }
}

void TarvosCore::ClearSatelliteView()
{
    displays_.ClearSatelliteView();
    // A complete group of satellites in view is taken by the cleared views,
    // so the next sentence does not fill them again.
    if (StreamRecognised && NmeaDecoder.Gsv.GroupState == GsvGroupComplete)
        NmeaDecoder.Gsv.GroupState = GsvGroupTaken;
}

void TarvosCore::NavigationUpdate()
{
    // The sentences seen are counted again from the panel's update on.
    if (displays_.NavigationUpdate())
        NmeaDecoder.SeenKinds.fill(false);
}

void TarvosCore::rgUNITClick(int index)
{
    if (displays_.rgUNITClick(index))
        NmeaDecoder.SeenKinds.fill(false);
}

void TarvosCore::notifyListing()
{
    listingPending_ = false;
    listingNotifiedAt_ = scheduler_.nowMs();
    view_.listingChanged();
}

void TarvosCore::notifyListingSoon()
{
    listingPending_ = true;
    flushListing();
}

void TarvosCore::flushListing()
{
    if (listingPending_ && scheduler_.nowMs() - listingNotifiedAt_ >= ListingRefreshMs)
        notifyListing();
}

void TarvosCore::TmGPSDataTimer()
{
    // First tick after the start: nothing; second: the lamp goes out.
    if (tmGpsData_.tag == 0) {
        tmGpsData_.tag = 1;
        return;
    }
    tmGpsData_.tag = 0;
    view_.setDataLamp(PortConnected, false);
    tmGpsData_.stop();
}

} // namespace tarvos
