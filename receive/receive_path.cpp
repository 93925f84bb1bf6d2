// The receive path: received bytes into the ring, the 70 ms drain into the
// receive text, the splitter and the router.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "nmea/nmea_decoder.h"
#include "receive/splitter.h"

#include <algorithm>
#include <cstring>

namespace tarvos {

namespace {
bool Contains(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }

bool IsGsvKind(TSentenceKind k)
{
    return k == TSentenceKind::GNGSV || k == TSentenceKind::QZGSV || k == TSentenceKind::GPGSV ||
           k == TSentenceKind::GLGSV;
}

// Version replies stay out of the listing during the first seconds of a
// connection, while the identification burst is being answered.
constexpr std::string_view QuietListingMarks[] = {"PVZC,201", "PMTK869", "PMTK705", "PVZTGETSWVER", "PLTCM,V", "PSRF125"};

template <std::size_t N>
bool ContainsAny(std::string_view s, const std::string_view (&marks)[N])
{
    for (std::string_view m : marks)
        if (Contains(s, m))
            return true;
    return false;
}
} // namespace

void TarvosCore::OnSerialRxChar(int count)
{
    if (RxBusy)
        return;
    RxBusy = true;
    fillRxRing(count);
    RxBusy = false;
}

void TarvosCore::fillRxRing(int count)
{
    // Only what the ring has room for leaves the port; the rest waits in the
    // port's own buffer (and the driver's) until a drain has made room, so a
    // burst larger than the ring is delayed, never lost.
    const int room = RxRingSize - RxCount;
    const int want = std::min(count, room);
    if (want <= 0)
        return;
    const std::string bytes = Port.read(want);
    const int n = std::min(static_cast<int>(bytes.size()), room);
    if (n <= 0)
        return;
    const int at = RxWritePos - 1;
    const int first = std::min(n, RxRingSize - at);
    std::memcpy(rxRing_.data() + at, bytes.data(), static_cast<std::size_t>(first));
    if (n > first)
        std::memcpy(rxRing_.data(), bytes.data() + first, static_cast<std::size_t>(n - first));
    RxWritePos = (at + n) % RxRingSize + 1;
    RxCount += n;
}

void TarvosCore::TimerCTimer()
{
    // Bytes the ring had no room for when they arrived come in now: the port
    // raises no new event for bytes it already announced.
    if (RxCount < RxRingSize && Port.isOpen()) {
        if (const int waiting = Port.bytesAvailable(); waiting > 0)
            fillRxRing(waiting);
    }
    // Nothing arrived: after 20 idle ticks, or once data has stopped, the
    // supervisor runs (it watches for silence).
    if (RxCount == 0) {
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
    // Take the chunk: RxCount bytes from the read position on.
    std::string chunk;
    const int r = RxReadPos - 1;
    const int first = std::min(RxCount, RxRingSize - r);
    chunk.reserve(static_cast<std::size_t>(RxCount));
    chunk.assign(rxRing_.data() + r, static_cast<std::size_t>(first));
    chunk.append(rxRing_.data(), static_cast<std::size_t>(RxCount - first));
    RxReadPos = RxWritePos;
    RxCount = 0;
    TotalBytes += static_cast<std::int64_t>(chunk.size());

    // Bytes heard right after a rate switch are noise.
    if (hooks_->baudDetectionRunning() && scheduler_.nowMs() - hooks_->baudSwitchTime() <= 150)
        return;
    // At 4800 baud a second brings little: the supervisor starts at once.
    if (Port.baudRate() == 4800 && !tm1s_.running())
        tm1s_.start();
    // The binary capture of the log takes every byte as it came.
    Log.CaptureBytes(chunk);
    // Data lamp.
    if (!tmGpsData_.running()) {
        DataIndicator = true;
        view_.setDataLamp(true, true);
        tmGpsData_.tag = 0;
        tmGpsData_.start();
    }
    NewData = true;
    ReceiveText.append(chunk);
    ReceiveTextLength = ReceiveText.size();
    IdleTicks = 0;

    if (CurrentProtocol == TProtocolKind::NMEA) {
        // The drain timer rests while the splitter works.
        timerC_.stop();
        SplitAndDispatch();
        if (PortConnected)
            timerC_.start();
    } else {
        // Not yet NMEA: a talker anywhere in the text makes it NMEA; the
        // text is split on the next tick that brings data.
        const std::string_view text(ReceiveText);
        if (!text.empty() && (Contains(text, "$GP") || Contains(text, "$GN") || Contains(text, "$GL") ||
                              Contains(text, "$PL")))
            recogniseNmea();
        if (!tm1s_.running())
            tm1s_.start();
    }
    baudDetectionCheck();
}

void TarvosCore::recogniseNmea()
{
    CurrentProtocol = TProtocolKind::NMEA;
    NmeaSince = scheduler_.nowMs();
    setStatus(1, "GPS Baud Rate :" + std::to_string(Port.baudRate()));
    setStatus(3, std::string(TextOf(CurrentProtocol)));
    if (!StreamRecognised) {
        hooks_->sendVersionQueries();
        ++VersionQueryCount;
    }
}

void TarvosCore::baudDetectionCheck()
{
    if (NewData && hooks_->baudDetectionRunning() && scheduler_.nowMs() - hooks_->baudSwitchTime() >= 2000)
        hooks_->baudDetectionStep();
}

void TarvosCore::SplitAndDispatch()
{
    hooks_->identifyReceiver(ReceiveText);
    const std::uint64_t listedBefore = Listing.appendedCount();
    const std::uint64_t clearsBefore = Listing.clearCount();

    SplitSentences(ReceiveText, [this](std::string_view sentence) {
        if (!Paused && RouteSentence(sentence) && Controls.tmcPanelVisible)
            hooks_->tmcSentence(sentence);

        TSentenceKind kind = TSentenceKind::NIL;
        NmeaDecoder.Identify(sentence, kind);
        if (kind == TSentenceKind::NIL)
            return;
        if (!IsGsvKind(kind) && NmeaDecoder.Gsv.GroupState == 2) {
            view_.buildSatelliteTable();
            NmeaDecoder.Gsv.GroupState = 3;
            const std::int64_t now = scheduler_.nowMs();
            if (!Paused && now - LastSatelliteRefresh > 400) {
                view_.refreshSatelliteViews();
                LastSatelliteRefresh = now;
            }
        }
        NmeaDecoder.LastSentenceKind = kind;
        if (kind == TSentenceKind::RMC) {
            view_.showRmcDateTime();
        } else if (kind == TSentenceKind::GGA) {
            view_.showGgaTime();
            GpsUtcStamp = utcNow();
        }
        if (sentence == "$GPRMC,,*4B")
            NmeaDecoder.FixValid = false;
        NmeaDecoder.SeenKinds[static_cast<std::size_t>(Index(kind))] = true;
        view_.sentenceDecoded(kind);
        SentenceSinceTick = true;
    });

    if (Listing.appendedCount() != listedBefore || Listing.clearCount() != clearsBefore)
        view_.listingChanged();
}

bool TarvosCore::RouteSentence(std::string_view sentence)
{
    // 1. Proprietary replies.
    const bool consumed = hooks_->epoStatusReply(sentence);
    hooks_->easyReply(sentence);
    if (consumed)
        return true;
    // 2., 3.
    if (sentence.size() < 10 || sentence[0] != '$')
        return false;
    if (sentence.substr(0, 4) == "$PUN")
        return false;
    // 4.
    hooks_->motionSensorSentence(sentence);
    // 5. Listing.
    if (!Contains(sentence, "$PUNV,START")) {
        if (SecondsConnected > ListingQuietUntil || !ContainsAny(sentence, QuietListingMarks))
            Listing.append(sentence);
    }
    // 6. Log.
    Log.AddLogLine(sentence);
    // 7. Restart banner.
    if (AwaitingFix && RestartAckTick == 0)
        restartBannerCheck(sentence);
    return true;
}

void TarvosCore::restartBannerCheck(std::string_view sentence)
{
    if (!IsRestartBanner(ChipFamily, sentence))
        return;
    if (Traits(ChipFamily).bannerEndsDetection) {
        CurrentProtocol = TProtocolKind::NMEA;
        setStatus(3, std::string(TextOf(CurrentProtocol)));
        hooks_->stopBaudDetection(scheduler_.nowMs());
    }
    RestartAckTick = scheduler_.nowMs();
    view_.clearSatelliteView();
    NmeaDecoder.FixValid = false;
    SecondsSinceRestart = 0;
    RestartPending = false;
    AwaitingFix = true;
}

void TarvosCore::TmGPSDataTimer()
{
    // First tick after the start: nothing; second: the lamp goes out.
    if (tmGpsData_.tag == 0) {
        tmGpsData_.tag = 1;
        return;
    }
    tmGpsData_.tag = 0;
    DataIndicator = false;
    view_.setDataLamp(PortConnected, false);
    tmGpsData_.stop();
}

} // namespace tarvos
