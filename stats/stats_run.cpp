#include "stats/stats_run.h"

#include "families/family_traits.h"

namespace tarvos::stats {

namespace {

// A command without its checksum, so that a log of a command typed with or
// without one is recognised alike.
std::string_view WithoutChecksum(std::string_view text)
{
    const std::size_t star = text.rfind('*');
    return star == std::string_view::npos ? text : text.substr(0, star);
}

} // namespace

TStatsRun::TStatsRun(TStatsEngine& engine) : engine_(engine)
{
    // Every family's text restart commands (binary frames are not logged as lines).
    for (const FamilyTraits& traits : FamilyTable) {
        if (traits.restartIsBinary)
            continue;
        for (TRestartKind kind : {TRestartKind::Hot, TRestartKind::Cold, TRestartKind::Factory}) {
            for (bool romPatch : {false, true}) {
                const std::string command = traits.restartCommand(kind, RestartOptions{romPatch});
                if (command.empty() || command[0] != '$')
                    continue;
                const std::string_view bare = WithoutChecksum(command);
                bool known = false;
                for (const TCommand& c : restartCommands_)
                    known = known || c.text == bare;
                if (!known)
                    restartCommands_.push_back({std::string(bare), kind});
            }
        }
    }
    BeginStream();
}

void TStatsRun::BeginStream()
{
    reader_.Reset();
    decoder_.ResetRecords();
    decoder_.FixValid = false;
    decoder_.SeenKinds.fill(false);
    clock_.Reset();
}

void TStatsRun::Feed(std::string_view bytes)
{
    bytes_ += bytes.size();
    reader_.Feed(bytes, [this](std::string_view sentence) { OnSentence(sentence); });
}

void TReceiverClock::TakeTime(const TNmeaTime& time)
{
    const double seconds = time.Hour * 3600.0 + time.Minute * 60.0 + time.Second;
    if (!(seconds >= 0 && seconds < 86400 + 1))
        return;
    if (haveTime_ && seconds < lastDaySeconds_ - 43200)
        dayOffset_ += 86400;
    lastDaySeconds_ = seconds;
    haveTime_ = true;
    time_ = dayOffset_ + seconds;
}

void TReceiverClock::Take(TSentenceKind kind, const TwsNMEA& decoder)
{
    // An empty time field leaves the record's time at 0: only a sentence
    // that carried one moves the clock. The time is the first field.
    auto hasTime = [](const std::string& raw) {
        const std::size_t comma = raw.find(',');
        return comma != std::string::npos && comma + 1 < raw.size() && raw[comma + 1] != ',';
    };
    switch (kind) {
    case TSentenceKind::RMC:
        if (hasTime(decoder.Rmc.RawText))
            TakeTime(decoder.Rmc.Time);
        break;
    case TSentenceKind::GGA:
        if (hasTime(decoder.Gga.RawText))
            TakeTime(decoder.Gga.Time);
        break;
    case TSentenceKind::GNS:
        if (hasTime(decoder.Gns.RawText))
            TakeTime(decoder.Gns.Time);
        break;
    default:
        break;
    }
}

void TStatsRun::OnSentence(std::string_view sentence)
{
    ++sentences_;
    // A restart command the log recorded as sent (every one is a "$P" sentence).
    if (sentence.size() < 40 && sentence.size() > 2 && sentence[1] == 'P') {
        const std::string_view bare = WithoutChecksum(sentence);
        for (const TCommand& c : restartCommands_) {
            if (c.text == bare) {
                engine_.OnRestart(c.kind, clock_.Now());
                return;
            }
        }
    }
    TSentenceKind kind = TSentenceKind::NIL;
    decoder_.Identify(sentence, kind);
    if (kind == TSentenceKind::NIL)
        return;
    clock_.Take(kind, decoder_);
    engine_.OnSentence(kind, decoder_, clock_.Now());
    if (!IsGsvKind(kind) && decoder_.Gsv.GroupState == GsvGroupComplete)
        decoder_.Gsv.GroupState = GsvGroupTaken;
    decoder_.LastSentenceKind = kind;
    if (sentence == "$GPRMC,,*4B")
        decoder_.FixValid = false;
    decoder_.SeenKinds[static_cast<std::size_t>(Index(kind))] = true;
    if (AfterSentence)
        AfterSentence(AfterSentenceContext, kind, sentence);
}

} // namespace tarvos::stats
