// Identification and the baud-rate search on arbitrary received bytes.
// The first byte chooses how they are fed:
//   0  through the core, as the drain timer takes them, once the link is NMEA
//      and the version queries have gone out: identification is offered
//      every pass;
//   1  through the core after a factory reset of an MTK receiver has started
//      the rate search;
//   2  straight to the search's step, one drained chunk at a time.
// Properties, from what a receiver has to send to be recognised:
//   - a family is taken only when its reply's mark arrived, the program then
//     runs as that family and the caption names the version read;
//   - the search tries the rates in the list's order, nine passes at most,
//     and says so when it gives up;
//   - a step finds NMEA when NMEA text shows in the kept tail, SiRF binary
//     when only binary marks do, and otherwise moves to the next rate with
//     the text emptied.
#include "check.h"

#include "families/sirf.h"
#include "testing/core_fixture.h"
#include "receive/baud_detection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

const std::string Preamble = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
constexpr std::string_view Searching = "GPS Baud Rate Detection";
constexpr std::string_view GaveUp = "can not find GPS Data";
constexpr std::size_t MaxRateChanges = 9 * BaudDetection::DetectRates.size();

bool Has(std::string_view s, std::string_view mark) { return s.find(mark) != std::string_view::npos; }

bool HasAny(std::string_view s, std::initializer_list<std::string_view> marks)
{
    for (const std::string_view m : marks)
        if (Has(s, m))
            return true;
    return false;
}

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// The mark without which a family's reply cannot have arrived.
bool FamilyMarkArrived(TChipFamily family, std::string_view s)
{
    switch (family) {
    case TChipFamily::TMC:
        return Has(s, "VZTMC") || Has(Upper(s), "KESTRIN,");
    case TChipFamily::SiRF:
        return Has(s, ",GS");
    case TChipFamily::SiRF4:
        return Has(s, "GSD4e_") || Has(s, "\xA0\xA2");
    case TChipFamily::CMS:
        return Has(s, ".CMS");
    case TChipFamily::MTK:
        return Has(s, "$PMTK705");
    case TChipFamily::UNav:
    case TChipFamily::AH:
        return Has(s, "CFG_R,09");
    case TChipFamily::ST:
        return HasAny(s, {"$PVZTVER,STGG.B", "$GPTXT,ST-"});
    case TChipFamily::BCM:
        return Has(s, "$PGLOR");
    case TChipFamily::Ublox:
        return Has(s, "\xB5\x62\x0A\x04");
    default:
        return false;
    }
}

struct Piece {
    std::string bytes;
    std::int64_t ms;
};

std::vector<Piece> Pieces(FuzzedDataProvider& input, std::size_t most)
{
    std::vector<Piece> pieces(input.ConsumeIntegralInRange<std::size_t>(1, most));
    for (Piece& p : pieces) {
        p.ms = input.ConsumeIntegralInRange<std::int64_t>(10, 1500);
        p.bytes = input.ConsumeRandomLengthString(600);
    }
    pieces.back().bytes += input.ConsumeRemainingBytesAsString();
    return pieces;
}

void IdentifyThroughTheCore(FuzzedDataProvider& input)
{
    CoreFixture f;
    f.connect();
    f.receive(Preamble);
    FUZZ_CHECK(f.core->session().protocol() == TProtocolKind::NMEA);
    std::string arrived;
    for (const Piece& p : Pieces(input, 16)) {
        arrived += p.bytes;
        f.receive(p.bytes, p.ms);
    }
    f.scheduler.advance(1000);   // the identification settles

    const Identification& id = f.core->session().identification();
    if (!id.identified())
        return;
    FUZZ_CHECK(id.family() != TChipFamily::Unknow);
    FUZZ_CHECK(FamilyMarkArrived(id.family(), arrived));
    FUZZ_CHECK(f.core->session().family() == id.family());
    FUZZ_CHECK(f.core->session().recognised());
    const std::string named = " (" + id.FirmwareVersionText + ")";
    FUZZ_CHECK(f.view.caption.size() >= named.size() &&
               f.view.caption.compare(f.view.caption.size() - named.size(), named.size(), named) == 0);
}

// The k-th rate set since the search began is the k-th of the list, again
// from its start at each pass.
void CheckRateOrder(const std::vector<int>& rates)
{
    FUZZ_CHECK(rates.size() <= MaxRateChanges);
    for (std::size_t k = 0; k < rates.size(); ++k)
        FUZZ_CHECK(rates[k] == BaudDetection::DetectRates[k % BaudDetection::DetectRates.size()]);
}

void SearchThroughTheCore(FuzzedDataProvider& input)
{
    CoreFixture f;
    f.connect();
    f.receive(Preamble);
    f.scheduler.advance(500);   // the first burst of version queries goes out
    f.receive(Nmea("PMTK705,AXN_1.9_3329_11050900,0000,MC-1612A,1.0") + "\r\n");
    f.scheduler.advance(1000);
    FUZZ_CHECK(f.core->session().family() == TChipFamily::MTK);
    f.port.baudHistory.clear();
    f.core->TBFactoryClick();
    FUZZ_CHECK(f.core->session().baudDetection().BaudDetectRunning);

    for (const Piece& p : Pieces(input, 40)) {
        f.receive(p.bytes, p.ms);
        if (f.core->session().baudDetection().BaudDetectRunning)
            FUZZ_CHECK(f.view.status[1].compare(0, Searching.size(), Searching) == 0);
    }
    f.scheduler.advance(200);
    CheckRateOrder(f.port.baudHistory);
    if (f.view.status[1] == GaveUp)
        FUZZ_CHECK(f.port.baudHistory.size() == MaxRateChanges);
}

void StepByStep(FuzzedDataProvider& input)
{
    BaudDetection search;
    FakeSerialPort port;
    std::int64_t now = 0;
    search.StartDetection(now);
    std::size_t changes = 0;
    while (input.remaining_bytes() > 0 && search.BaudDetectRunning) {
        now += BaudDetection::FirstStepMs;
        const std::string arrived = input.ConsumeRandomLengthString(400);
        const std::string_view tail = std::string_view(arrived).substr(
            arrived.size() > BaudDetection::KeepBytes ? arrived.size() - BaudDetection::KeepBytes : 0);
        std::string text = arrived;
        const BaudDetection::Step step = search.DetectionStep(text, port, now);

        const bool nmeaMark = HasAny(tail, {"$GP", "$GN", "$GL", "$PL"});
        const bool wholeSentence = Has(tail, "$") && Has(tail, "*") && Has(tail, "\r\n");
        const bool binaryMark = Has(arrived, SirfMessage9Start) || HasAny(tail, {"\xA0\xA2", "\xB0\xB3"});
        switch (step) {
        case BaudDetection::Step::Idle:
            FUZZ_CHECK(arrived.empty() && text.empty() && search.BaudDetectRunning);
            break;
        case BaudDetection::Step::FoundNmea:
            FUZZ_CHECK(nmeaMark || wholeSentence);
            break;
        case BaudDetection::Step::FoundSirf:
            FUZZ_CHECK(!nmeaMark && binaryMark);
            break;
        case BaudDetection::Step::NextRate:
        case BaudDetection::Step::Failed:
            FUZZ_CHECK(!arrived.empty() && !nmeaMark && !binaryMark);
            FUZZ_CHECK(text.empty());
            break;
        }
        if (!arrived.empty() && !nmeaMark && !Has(tail, "$") && binaryMark)
            FUZZ_CHECK(step == BaudDetection::Step::FoundSirf);
        if (nmeaMark)
            FUZZ_CHECK(step == BaudDetection::Step::FoundNmea);
        if (step == BaudDetection::Step::FoundNmea || step == BaudDetection::Step::FoundSirf) {
            FUZZ_CHECK(text == tail && !search.BaudDetectRunning);
        }
        if (step == BaudDetection::Step::NextRate) {
            ++changes;
            FUZZ_CHECK(search.BaudDetectRunning);
            FUZZ_CHECK(search.StatusText().compare(0, Searching.size(), Searching) == 0);
            FUZZ_CHECK(port.baudRate() == BaudDetection::DetectRates[(changes - 1) % BaudDetection::DetectRates.size()]);
        }
        if (step == BaudDetection::Step::Failed) {
            FUZZ_CHECK(changes == MaxRateChanges);
            FUZZ_CHECK(search.StatusText() == GaveUp && !search.BaudDetectRunning);
        }
    }
    CheckRateOrder(port.baudHistory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegral<std::uint8_t>() % 3) {
    case 0:
        IdentifyThroughTheCore(input);
        break;
    case 1:
        SearchThroughTheCore(input);
        break;
    default:
        StepByStep(input);
        break;
    }
    return 0;
}
