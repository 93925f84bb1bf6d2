#include "core/router.h"

#include "core/displays.h"
#include "core/instruments.h"
#include "core/listing_feed.h"
#include "core/session.h"
#include "core/window_state.h"
#include "families/family_traits.h"
#include "families/sirf.h"
#include "logging/data_logger.h"
#include "nmea/nmea_decoder.h"
#include "receive/splitter.h"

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

Router::Router(Parts parts)
    : scheduler_(parts.scheduler), view_(parts.view), decoder_(parts.decoder), session_(parts.session),
      listing_(parts.listing), log_(parts.log), displays_(parts.displays), instruments_(parts.instruments),
      window_(parts.window)
{
}

void Router::append(std::string_view chunk)
{
    text_.append(chunk);
    bytesThisSecond_ = text_.size();
}

bool Router::holdsNmea() const
{
    const std::string_view text(text_);
    return !text.empty() &&
           (Contains(text, "$GP") || Contains(text, "$GN") || Contains(text, "$GL") || Contains(text, "$PL"));
}

bool Router::sirfBinaryInUnknownText()
{
    const bool sirf = text_.find(SirfMessage9Start) != std::string::npos;
    if (text_.size() > 128)
        text_.erase(0, text_.size() - 128);
    return sirf;
}

void Router::resetForConnect()
{
    listingQuietUntil_ = 5;
    bytesThisSecond_ = 0;
    decoder_.SeenKinds.fill(false);
    decoder_.ResetRecords();
    lastSatelliteRefresh_ = 0;
    sentenceSinceTick_ = false;
}

void Router::endConnection()
{
    lastSatelliteRefresh_ = 0;
    bytesThisSecond_ = 0;
}

void Router::forgetRecords() { decoder_.ResetRecords(); }

void Router::satellitesReset()
{
    decoder_.ResetRecords();
    decoder_.SeenKinds.fill(false);
    decoder_.FixValid = false;
    ClearSatelliteView();
}

void Router::forgetSeenKinds() { decoder_.SeenKinds.fill(false); }

void Router::SplitAndDispatch()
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
    SplitSentences(text_, skipped, [this, routing](std::string_view sentence) {
        if (routing && RouteSentence(sentence) && window_.controls().tmcPanelVisible)
            instruments_.ProcessTmcSentence(sentence);

        TSentenceKind kind = TSentenceKind::NIL;
        decoder_.Identify(sentence, kind);
        if (kind == TSentenceKind::NIL)
            return;
        if (!IsGsvKind(kind) && decoder_.Gsv.GroupState == GsvGroupComplete) {
            displays_.BuildSatelliteTable();
            decoder_.Gsv.GroupState = GsvGroupTaken;
            const std::int64_t now = scheduler_.nowMs();
            if (!session_.paused() && now - lastSatelliteRefresh_ > 400) {
                displays_.UpdateSI();
                displays_.DrawSkyPlot();
                lastSatelliteRefresh_ = now;
            }
        }
        decoder_.LastSentenceKind = kind;
        if (kind == TSentenceKind::RMC) {
            displays_.ShowRmcDateTime();
        } else if (kind == TSentenceKind::GGA || kind == TSentenceKind::GNS) {
            // GNS, the fix of a receiver of several constellations, as GGA.
            displays_.ShowGgaTime(kind);
            displays_.StampGgaArrival();
        }
        if (sentence == "$GPRMC,,*4B")
            decoder_.FixValid = false;
        decoder_.SeenKinds[static_cast<std::size_t>(Index(kind))] = true;
        view_.sentenceDecoded(kind);
        if (auto shown = session_.fixTimeIndicator(kind))
            window_.setStatus(5, *shown);
        sentenceSinceTick_ = true;
    });

    displays_.showPendingReadouts();
    listing_.notifySoonIfChangedSince(listedBefore);
}

bool Router::RouteSentence(std::string_view sentence)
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
        if (session_.seconds() > listingQuietUntil_ || !marks.quiet)
            listing_.append(sentence);
    }
    log_.AddLogLine(sentence);
    restartBannerCheck(sentence);
    return true;
}

void Router::restartBannerCheck(std::string_view sentence)
{
    // The receiver announced its restart: the satellites it had are gone.
    if (!session_.restartBanner(sentence))
        return;
    ClearSatelliteView();
    decoder_.FixValid = false;
}

void Router::ClearSatelliteView()
{
    displays_.ClearSatelliteView();
    // A complete group of satellites in view is taken by the cleared views,
    // so the next sentence does not fill them again.
    if (session_.recognised() && decoder_.Gsv.GroupState == GsvGroupComplete)
        decoder_.Gsv.GroupState = GsvGroupTaken;
}

void Router::NavigationUpdate()
{
    // The sentences seen are counted again from the panel's update on.
    if (displays_.NavigationUpdate())
        decoder_.SeenKinds.fill(false);
}

bool Router::FindValidSentence()
{
    if (session_.protocol() == TProtocolKind::Unknow && text_.size() > 180)
        text_.erase(0, text_.size() - 180);
    const std::string_view text(text_);
    std::size_t pieceStart = 0;
    bool foundCrLf = false;
    while (true) {
        const std::size_t crlf = text.find("\r\n", pieceStart);
        if (crlf == std::string_view::npos)
            break;
        foundCrLf = true;
        if (NmeaChecksumOk(text.substr(pieceStart, crlf - pieceStart))) {
            text_.erase(0, pieceStart);
            return true;
        }
        pieceStart = crlf + 2;
    }
    if (foundCrLf)
        text_.erase(0, pieceStart);
    return false;
}

void Router::ListingAndLogTick()
{
    if (!session_.paused()) {
        const bool sentences = sentenceSinceTick_;
        if (sentences) {
            listing_.catchUp();
            if (session_.recognised())
                NavigationUpdate();
        }
        // Every second, whatever arrived: lines that decode to nothing (noise
        // at a wrong rate, bad checksums, unknown kinds) fill the listing too.
        listing_.trim();
        if (sentences) {
            log_.FlushCheck();
            sentenceSinceTick_ = false;
        }
    }
    // Text still waiting for its line end is cut back every second, paused
    // or not, so that a stream which never ends its line cannot grow it. Its
    // newest part stays: the bytes that come next continue it, so the text
    // never joins two stretches of the stream that were not next to each
    // other (a kept start followed by later bytes could read as a reply that
    // was never sent).
    if (text_.size() > PendingTextLimit)
        text_.erase(0, text_.size() - PendingTextLimit);
}

} // namespace tarvos
