/*
 * Identifies the receiver on a new NMEA link. Every family's version queries go out as one timed
 * burst, and each receive pass goes to the families' version parsers until one returns a reply.
 * Parsers marked parsedBeforeRestartProbe run first. Once the SiRF restart probe has been sent and
 * its start-up mark shows, a host round trip reads the SiRF IV version before the other parsers
 * see the text. SupervisorTick repeats the burst and ends the wait. succeed reports at once and
 * settles SettleMs later.
 */
#include "families/identification.h"

#include "families/family_traits.h"
#include "families/parse_text.h"
#include "families/sirf.h"
#include "families/st.h"

#include <algorithm>
#include <vector>

namespace tarvos {

namespace {
// Received bytes kept for binary replies: a MON-VER reply is well below this.
constexpr std::size_t BinaryTailLimit = 4096;
// Text kept for a reply that spans dispatch passes.
constexpr std::size_t CarryLimit = 4096;

struct Query {
    std::int64_t waitBefore;
    std::string bytes;
};

// One burst: every family's version queries, by their places in it.
std::vector<Query> Burst()
{
    std::vector<const BurstQuery*> queries;
    for (const FamilyTraits& family : FamilyTable)
        for (const BurstQuery& q : family.versionQueries)
            queries.push_back(&q);
    // Stable, so rows sharing a place keep the table's order; with the table's places the burst
    // runs SiRF, ST, TMC, MTK, the second SiRF query, uNav, u-blox.
    std::stable_sort(queries.begin(), queries.end(),
                     [](const BurstQuery* a, const BurstQuery* b) { return a->place < b->place; });
    std::vector<Query> burst;
    burst.reserve(queries.size());
    for (const BurstQuery* q : queries)
        burst.push_back({q->waitBeforeMs, q->bytes()});
    return burst;
}

// The families that read version replies, by their parse order.
const std::vector<const FamilyTraits*>& Parsers()
{
    // Built on the first call only, leaving out rows without a parser; by parseOrder the parsers
    // run TMC, SiRF, MTK, uNav, ST, Broadcom, u-blox.
    static const std::vector<const FamilyTraits*> parsers = [] {
        std::vector<const FamilyTraits*> all;
        for (const FamilyTraits& family : FamilyTable)
            if (family.parseVersion)
                all.push_back(&family);
        std::stable_sort(all.begin(), all.end(),
                         [](const FamilyTraits* a, const FamilyTraits* b) { return a->parseOrder < b->parseOrder; });
        return all;
    }();
    return parsers;
}
} // namespace

Identification::Identification(Scheduler& scheduler, IdentificationHost& host)
    : host_(host), burst_(scheduler), settle_(scheduler)
{
}

void Identification::ResetForConnect()
{
    burst_.cancelAll();
    settle_.cancelAll();
    // A SiRF round trip still running compares this in its callback and drops its result.
    ++generation_;
    AwaitingVersion = false;
    VersionQueryCount = 0;
    LastVersionQueryTick = 0;
    StRestartProbeSent = false;
    EpoCapable = false;
    SirfRomPatch = false;
    StUsbVariant = false;
    outcome_ = Outcome::NotStarted;
    sirfQueryRunning_ = false;
    closedReported_ = false;
    binaryTail_.clear();
    carry_.clear();
}

void Identification::SendVersionQueries()
{
    if (!host_.supervisorRunning())
        return;
    AwaitingVersion = true;
    LastVersionQueryTick = host_.secondsConnected();
    if (outcome_ == Outcome::NotStarted)
        outcome_ = Outcome::Querying;
    // Pending sends of an earlier burst are dropped, so two bursts never interleave.
    burst_.cancelAll();
    std::int64_t at = 0;
    for (Query& q : Burst()) {
        // Waits add up: with the table's waits the queries go out at 0, 70, 140, 210, 280, 540 and
        // 610 ms, and only the one at 0 is sent within this call.
        at += q.waitBefore;
        if (at == 0)
            host_.sendBytes(q.bytes);
        else
            burst_.after(at, [this, bytes = std::move(q.bytes)] { host_.sendBytes(bytes); });
    }
}

void Identification::SupervisorTick()
{
    // Trace, after CountNmeaRecognition made the count 1: the ticks at counts 1 and 3 send the
    // repeat bursts, and the tick at 3 also sends the SiRF probe. The tick at 6 reaches 7 and
    // times out in the same tick, raising the count to 8. The next tick ends the wait and reports
    // the closing once per connection.
    if (VersionQueryCount < MaxVersionQueries) {
        if (VersionQueryCount == 1 || VersionQueryCount == 3)
            SendVersionQueries();
        if (VersionQueryCount == MaxVersionQueries - 4) {
            SirfRestartProbeSent = true;
            host_.sendBytes(SirfRestartProbe);
        }
        ++VersionQueryCount;
    }
    if (VersionQueryCount == MaxVersionQueries) {
        outcome_ = Outcome::TimedOut;
        host_.versionQueriesUnanswered();
        ++VersionQueryCount;
    } else if (VersionQueryCount > MaxVersionQueries) {
        AwaitingVersion = false;
        if (!closedReported_) {
            closedReported_ = true;
            host_.versionRepliesClosed();
        }
    }
}

void Identification::ObserveBytes(std::string_view chunk)
{
    if (!AwaitingVersion || host_.streamRecognised())
        return;
    binaryTail_.append(chunk);
    // Only the newest BinaryTailLimit bytes stay: 4000 kept plus 200 new erases the oldest 200.
    if (binaryTail_.size() > BinaryTailLimit)
        binaryTail_.erase(0, binaryTail_.size() - BinaryTailLimit);
}

void Identification::BytesLost()
{
    binaryTail_.clear();
    carry_.clear();
}

bool Identification::IdentifyReceiver(std::string_view text)
{
    if (!AwaitingVersion || host_.streamRecognised())
        return false;
    if (sirfQueryRunning_)
        return true;
    // Compared in upper case, so any letter case matches; the wait ends, so later calls return
    // false.
    if (parse::Contains(parse::UpperAscii(text), "BRISANTE")) {
        outcome_ = Outcome::Suspended;
        AwaitingVersion = false;
        host_.receiverSuspended();
        return true;
    }
    if (carry_.empty()) {
        runParsers(text, false);
    } else {
        const std::string joined = std::move(carry_) + std::string(text);
        carry_.clear();
        runParsers(joined, false);
    }
    return true;
}

void Identification::runParsers(std::string_view text, bool sirfProbeAnswered)
{
    VersionInput in{.text = text, .binaryTail = binaryTail_};
    for (const FamilyTraits* family : Parsers()) {
        if (!family->parsedBeforeRestartProbe)
            continue;
        if (auto r = family->parseVersion(in)) {
            succeed(*r);
            return;
        }
    }
    // On the re-run after a failed round trip sirfProbeAnswered is true, so the same text cannot
    // start a second one.
    if (!sirfProbeAnswered && SirfRestartProbeSent && parse::Contains(text, SirfStartupMark)) {
        // The probe's restart messages are here: read the SiRF IV version
        // through binary mode, then go on with the text as it was.
        sirfQueryRunning_ = true;
        // The round trip reads the port itself: the bytes it takes are not
        // observed here.
        BytesLost();
        // The text is copied because the view need not outlive this call; the captured generation
        // ties the callback to this connection.
        host_.querySirfVersion([this, saved = std::string(text), generation = generation_](std::optional<std::string> v) {
            if (generation != generation_)
                return;
            sirfQueryRunning_ = false;
            if (!AwaitingVersion || host_.streamRecognised())
                return;
            if (v) {
                VersionReply r;
                r.family = TChipFamily::SiRF4;
                r.version = "SiRF IV: " + *v;
                succeed(r);
                return;
            }
            runParsers(saved, true);
        });
        return;
    }
    // The window opens once more than a second has passed since the last burst and no ST probe has
    // been sent: after a burst at second 3 it opens at second 5, not 4.
    in.probeWindow = LastVersionQueryTick + 1 < host_.secondsConnected() && !StRestartProbeSent;
    for (const FamilyTraits* family : Parsers()) {
        if (family->parsedBeforeRestartProbe)
            continue;
        auto r = family->parseVersion(in);
        // Checked after every parser, even one that found nothing; setting StRestartProbeSent
        // closes the window for later passes.
        if (in.sendRestartProbe) {
            // The ST receivers' restart probe, asked for by their parser.
            in.sendRestartProbe = false;
            StRestartProbeSent = true;
            host_.sendBytes(StRestartProbe);
        }
        if (r) {
            succeed(*r);
            return;
        }
    }
    if (in.incomplete) {
        // Keep the whole lines; the splitter keeps the unfinished one.
        const std::size_t end = text.rfind("\r\n");
        if (end != std::string_view::npos && end + 2 <= CarryLimit)
            carry_.assign(text.substr(0, end + 2));
    }
}

void Identification::succeed(const VersionReply& reply)
{
    outcome_ = Outcome::Identified;
    family_ = reply.family;
    EpoCapable = reply.epoCapable;
    if (reply.epoDays != 0)
        EpoDays = reply.epoDays;
    SirfRomPatch = reply.sirfRomPatch;
    StUsbVariant = reply.stUsbVariant;
    binaryTail_.clear();
    // The family is reported at once, but the version text is stored and the wait ends only
    // SettleMs (250 ms) later.
    host_.familyFound(reply);
    settle_.after(SettleMs, [this, reply] {
        FirmwareVersionText = reply.version;
        AwaitingVersion = false;
        host_.identificationSettled(reply);
    });
}

} // namespace tarvos
