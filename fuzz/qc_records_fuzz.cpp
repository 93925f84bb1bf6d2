// What a station types and what the records' database gives back, on
// arbitrary text: database URLs, unit identities from a barcode scanner,
// failure reasons, and the texts the report page and CSV tables carry.
#include "check.h"

#include "qc/qc_db.h"
#include "qc/qc_options.h"
#include "qc/qc_report.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

using namespace tarvos;

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A CSV cell read back: the quotes taken off, doubled quotes made single.
std::string CsvBack(const std::string& cell)
{
    if (cell.empty() || cell.front() != '"')
        return cell;
    FUZZ_CHECK(cell.size() >= 2 && cell.back() == '"');
    std::string text;
    for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
        text += cell[i];
        if (cell[i] == '"') {
            FUZZ_CHECK(cell[i + 1] == '"');
            ++i;
        }
    }
    return text;
}

std::size_t Count(const std::string& text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

ReportData OneUnit(const std::string& a, const std::string& b, const std::string& c)
{
    ReportData data;
    ReportUnit u;
    u.station = a;
    u.identity = b;
    u.reason = "no fix";   // its own text is checked on its own: its parts make rows
    u.version = c;
    u.port = b;
    u.family = c;
    u.finishedAt = "2026-04-12T08:00:00Z";
    data.units = {u};
    data.ttff = {{c, a, 1.5}};
    data.cn0 = {{a, 40}};
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider in(bytes, size);
    const std::string a = in.ConsumeRandomLengthString(256);
    const std::string b = in.ConsumeRandomLengthString(256);
    const std::string c = in.ConsumeRemainingBytesAsString();

    // A database URL: what is taken is whole, and no password is ever taken.
    std::string error;
    if (const auto t = ParseDbUrl(a, error)) {
        if (t->dialect == DbDialect::Postgres) {
            FUZZ_CHECK(!t->database.empty() && t->database.find('/') == std::string::npos);
            FUZZ_CHECK(t->port >= 0 && t->port <= 65535);
            const std::size_t at = a.find('@');
            const std::size_t scheme = a.find("://");
            if (at != std::string::npos && scheme != std::string::npos && at > scheme &&
                a.find('/', scheme + 3) > at)
                FUZZ_CHECK(a.substr(scheme + 3, at - scheme - 3).find(':') == std::string::npos);
            const std::size_t query = a.find('?');
            FUZZ_CHECK(query == std::string::npos || a.find("password", query) == std::string::npos);
        } else {
            FUZZ_CHECK(!t->path.empty());
        }
        FUZZ_CHECK(SpoolPathFor(*t).rfind(SpoolFolder() + "/", 0) == 0);
        FUZZ_CHECK(SpoolPathFor(*t).find("/..", SpoolFolder().size()) == std::string::npos);
    } else {
        FUZZ_CHECK(!error.empty());
    }

    // A unit identity as scanned.
    if (const auto id = ReadUnitId(b)) {
        FUZZ_CHECK(!id->empty() && id->size() <= 64);
        FUZZ_CHECK(std::none_of(id->begin(), id->end(), IsControl));
        FUZZ_CHECK(id->front() != ' ' && id->back() != ' ');
        FUZZ_CHECK(b.find(*id) != std::string::npos);
    }

    // A failure reason's kind has no numbers left, and is its own kind.
    const std::string kind = ReasonKind(c);
    FUZZ_CHECK(std::none_of(kind.begin(), kind.end(), [](char ch) { return ch >= '0' && ch <= '9'; }));
    FUZZ_CHECK(ReasonKind(kind) == kind);

    // Texts into the page stay text: no markup beyond the page's own.
    const std::string html = HtmlText(c);
    FUZZ_CHECK(html.find_first_of("<>\"'") == std::string::npos);
    const std::string page = ReportHtml(OneUnit(a, b, c), "now");
    const std::string plain = ReportHtml(OneUnit("x", "x", "x"), "now");
    FUZZ_CHECK(Count(page, '<') == Count(plain, '<'));

    // A CSV cell reads back as the text (a formula start kept as text).
    const std::string back = CsvBack(CsvCell(c));
    const bool guarded = !c.empty() && (c[0] == '=' || c[0] == '+' || c[0] == '-' || c[0] == '@' || c[0] == '\t' ||
                                        c[0] == '\r');
    FUZZ_CHECK(back == (guarded ? "'" + c : c));
    return 0;
}
