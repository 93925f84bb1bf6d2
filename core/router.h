// The router: the stream's text still to be split, the splitter's sentences
// decoded and routed — to the listing, the log, the families' replies and
// banners, the instruments and the views — and the once-a-second step of the
// listing and the log. It is the one writer of what the decoder remembers of
// the stream (its records, the kinds seen, the fix, the satellite group).
#pragma once

#include "base/scheduler.h"
#include "core/main_view.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvos {

class DataLogger;
class Displays;
class Instruments;
class ListingFeed;
class Session;
class TwsNMEA;
class WindowState;
namespace testing {
class CoreAccess;
}

class Router {
public:
    // Longest unfinished text kept from one second to the next (its start).
    static constexpr std::size_t PendingTextLimit = 512;

    struct Parts {
        Scheduler& scheduler;
        MainView& view;
        TwsNMEA& decoder;
        Session& session;
        ListingFeed& listing;
        DataLogger& log;
        Displays& displays;
        Instruments& instruments;
        WindowState& window;
    };
    explicit Router(Parts parts);

    // --- the text still to be split ---
    // The families' queries read and clear it too.
    std::string& text() { return text_; }
    // Bytes read from the drain: their count is this second's.
    void append(std::string_view chunk);
    void dropText() { text_.clear(); }
    // NMEA text anywhere in what has arrived.
    bool holdsNmea() const;
    // Bytes taken this second (none: the receiver is silent); a new second.
    std::size_t bytesThisSecond() const { return bytesThisSecond_; }
    void newSecond() { bytesThisSecond_ = 0; }
    // Before NMEA is recognised: SiRF binary seen in the text, whose newest
    // part only is kept.
    bool sirfBinaryInUnknownText();

    // --- a connection ---
    void resetForConnect();
    void endConnection();
    // The decoder forgets the records of the stream.
    void forgetRecords();
    // The satellite views cleared after a restart, the fix forgotten.
    void satellitesReset();
    // The sentences seen are counted again.
    void forgetSeenKinds();

    // --- routing ---
    void SplitAndDispatch();
    bool RouteSentence(std::string_view sentence);
    bool FindValidSentence();
    void ListingAndLogTick();
    // Once a second while identified: the panel, then the meters.
    void NavigationUpdate();
    void ClearSatelliteView();

private:
    friend class testing::CoreAccess;

    void restartBannerCheck(std::string_view sentence);

    Scheduler& scheduler_;
    MainView& view_;
    TwsNMEA& decoder_;
    Session& session_;
    ListingFeed& listing_;
    DataLogger& log_;
    Displays& displays_;
    Instruments& instruments_;
    WindowState& window_;

    std::string text_;
    std::size_t bytesThisSecond_ = 0;
    // The families' identification lines stay out of the listing until then.
    int listingQuietUntil_ = 5;
    bool sentenceSinceTick_ = false;
    std::int64_t lastSatelliteRefresh_ = 0;
};

} // namespace tarvos
