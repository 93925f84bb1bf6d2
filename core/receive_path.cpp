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
    if (link_.receive(count) && session_.epoTransfer().Running())
        session_.epoTransfer().BytesArrived();
}

void TarvosCore::DropReceivedBytes()
{
    link_.drop();
    ReceiveText.clear();
}

void TarvosCore::TimerCTimer()
{
    listing_.flush();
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
            session_.baudDetectionCheck(NewData);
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
    if (session_.discardsChunk()) {
        ReceiveText.clear();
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
    if (session_.settling()) {
        // The receiver's last words at its old rate: captured, but not read.
        IdleTicks = 0;
        return;
    }
    ReceiveText.append(chunk);
    ReceiveTextLength = ReceiveText.size();
    IdleTicks = 0;
    session_.observeBytes(chunk);

    if (session_.protocol() == TProtocolKind::NMEA) {
        // The drain timer rests while the splitter works. It stays stopped
        // when something the splitter started took the port over meanwhile
        // (the SiRF version query stops the receive timers).
        timerC_.stop();
        SplitAndDispatch();
        if (link_.connected() && !TimersStopped)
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
            session_.recogniseNmea();
    }
    session_.baudDetectionCheck(NewData);
}

void TarvosCore::SplitAndDispatch()
{
    session_.identifyReceiver();
    const ListingFeed::Mark listedBefore = listing_.mark();

    const bool routing = !session_.paused() && !session_.routingHeld();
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
            if (!session_.paused() && now - LastSatelliteRefresh > 400) {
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
        if (auto shown = session_.fixTimeIndicator(kind))
            window_.setStatus(5, *shown);
        SentenceSinceTick = true;
    });

    displays_.showPendingReadouts();
    listing_.notifySoonIfChangedSince(listedBefore);
}

bool TarvosCore::RouteSentence(std::string_view sentence)
{
    // Proprietary replies.
    if (session_.routeReply(sentence))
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
        if (session_.seconds() > ListingQuietUntil || !marks.quiet)
            listing_.append(sentence);
    }
    Log.AddLogLine(sentence);
    restartBannerCheck(sentence);
    return true;
}

void TarvosCore::restartBannerCheck(std::string_view sentence)
{
    // The receiver announced its restart: the satellites it had are gone.
    if (!session_.restartBanner(sentence))
        return;
    ClearSatelliteView();
    NmeaDecoder.FixValid = false;
}

void TarvosCore::ClearSatelliteView()
{
    displays_.ClearSatelliteView();
    // A complete group of satellites in view is taken by the cleared views,
    // so the next sentence does not fill them again.
    if (session_.recognised() && NmeaDecoder.Gsv.GroupState == GsvGroupComplete)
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

void TarvosCore::TmGPSDataTimer()
{
    // First tick after the start: nothing; second: the lamp goes out.
    if (tmGpsData_.tag == 0) {
        tmGpsData_.tag = 1;
        return;
    }
    tmGpsData_.tag = 0;
    view_.setDataLamp(link_.connected(), false);
    tmGpsData_.stop();
}

} // namespace tarvos
