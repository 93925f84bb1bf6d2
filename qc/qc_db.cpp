/*
 * Works out where tarvos-qc keeps its data and reads the database URLs given on the command line.
 * DataHome picks the base folder that both the default SQLite file and the spool folder sit under.
 * ParseDbUrl turns a URL into a DbTarget and refuses any password in it. display turns a target
 * back into text, and SpoolPathFor turns that text into a file name so each target gets its own
 * spool. The Db* readers convert a column value of any variant type into the type a record asks
 * for, giving 0 or an empty text where no conversion fits.
 */
#include "qc/qc_db.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvos {

namespace {

std::string DataHome()
{
    // XDG_DATA_HOME counts only when it is an absolute path; a relative or empty one is passed
    // over as if unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    // Without HOME, or with HOME empty, the base is "./.local/share" under the working folder.
    return std::string(home && *home ? home : ".") + "/.local/share";
}

// substr returns the shorter text when text is shorter than start, so the comparison simply fails
// instead of reading past the end.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX escapes of a URL part; empty when one is malformed or yields a NUL.
std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two characters after it, so a text ending in "%4" fails instead of being
        // read past its end.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        // Both digits must be hex, and "%00" is refused so no NUL can enter a host, user or
        // database name; "%2F", for example, gives '/'.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits just consumed; the loop's ++i then moves past the second.
        i += 2;
    }
    return out;
}

// Refuses bytes below 0x20 and DEL; bytes from 0x80 up, as in UTF-8, pass because the compare is
// unsigned.
bool PlainName(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace

bool DbIsNull(const DbValue& v) { return std::holds_alternative<std::monostate>(v); }

std::int64_t DbInt(const DbValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return std::isfinite(*d) && std::fabs(*d) < 9.2e18 ? static_cast<std::int64_t>(*d) : 0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        const long long x = std::strtoll(s->c_str(), &end, 10);
        // strtoll reads a leading number and ignores what follows, so "42abc" reads 42. When no
        // digit is read, end still points at the start and the result is 0.
        return end != s->c_str() ? x : 0;
    }
    return 0;
}

double DbDouble(const DbValue& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (const auto* s = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        const double x = std::strtod(s->c_str(), &end);
        // A text counts when it starts with a number; one such as "1e999", which overflows to
        // infinity, reads 0.
        return end != s->c_str() && std::isfinite(x) ? x : 0;
    }
    return 0;
}

std::string DbText(const DbValue& v)
{
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char text[40];
        // Seventeen significant digits let the text read back as the same double, so 0.1 comes out
        // as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", *d);
        return text;
    }
    return {};
}

std::string DefaultDbPath() { return DataHome() + "/tarvos/qc.sqlite"; }
std::string SpoolFolder() { return DataHome() + "/tarvos/spool"; }

std::string DbTarget::display() const
{
    if (dialect == DbDialect::Sqlite)
        return path;
    std::string text = "postgresql://";
    if (!user.empty())
        text += user + "@";
    text += host.empty() || host.front() != '/' ? host : "[" + host + "]";
    if (port != 0)
        text += ":" + std::to_string(port);
    return text + "/" + database;
}

bool LooksLikeDbUrl(std::string_view text)
{
    return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://") || StartsWith(text, "sqlite:") ||
           EndsWith(text, ".sqlite") || EndsWith(text, ".db");
}

std::optional<DbTarget> ParseDbUrl(std::string_view url, std::string& error)
{
    DbTarget t;
    // Control characters are refused in the raw text before anything else, so none reaches an
    // error message or a name built from the URL.
    if (!PlainName(url)) {
        error = "the database URL holds control characters";
        return std::nullopt;
    }
    if (url.empty()) {
        t.path = DefaultDbPath();
        return t;
    }
    std::string_view rest;
    if (StartsWith(url, "postgresql://"))
        rest = url.substr(13);
    else if (StartsWith(url, "postgres://"))
        rest = url.substr(11);
    else {
        std::string_view path = url;
        if (StartsWith(path, "sqlite://"))
            path = path.substr(9);
        else if (StartsWith(path, "sqlite:"))
            path = path.substr(7);
        if (path.empty()) {
            error = "'" + std::string(url) + "' names no SQLite file";
            return std::nullopt;
        }
        // With the sqlite: prefix any file name is taken; a bare path must end in .sqlite or .db,
        // the same endings LooksLikeDbUrl accepts.
        if (!StartsWith(url, "sqlite:") && !EndsWith(path, ".sqlite") && !EndsWith(path, ".db")) {
            error = "'" + std::string(url) + "' is no database URL (postgresql://USER@HOST/DB, sqlite:PATH or a "
                    "file ending in .sqlite)";
            return std::nullopt;
        }
        t.path = std::string(path);
        return t;
    }

    t.dialect = DbDialect::Postgres;
    std::string_view query;
    // The query is cut off before the path is split, so the '/' in ?host=/socket/dir is never
    // taken for the database separator.
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    const std::size_t slash = rest.find('/');
    // The first '/' separates the authority from the database; a URL that ends in that '/' names
    // no database.
    if (slash == std::string_view::npos || slash + 1 >= rest.size()) {
        error = "'" + std::string(url) + "' names no database (postgresql://USER@HOST/DB)";
        return std::nullopt;
    }
    std::string_view authority = rest.substr(0, slash);
    const auto database = Unescape(rest.substr(slash + 1));
    // The name is checked after unescaping, so a %2F cannot bring a '/' into it.
    if (!database || database->empty() || database->find('/') != std::string::npos) {
        error = "'" + std::string(url) + "': the database name is not valid";
        return std::nullopt;
    }
    t.database = *database;
    // The last '@' ends the user part, so an earlier '@' stays inside the user name.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos) {
            error = "a password does not go in the database URL (it would show in the process list): "
                    "give it in PGPASSWORD or ~/.pgpass";
            return std::nullopt;
        }
        const auto u = Unescape(user);
        if (!u) {
            error = "'" + std::string(url) + "': the user name is not valid";
            return std::nullopt;
        }
        t.user = *u;
        authority = authority.substr(at + 1);
    }
    // HOST[:PORT]; a host starting with %2F is a socket folder.
    std::string_view hostPart = authority;
    // The last ':' starts the port. from_chars must consume the whole rest, so "db1:" and
    // "db1:54x" fail, and the port must lie in 1..65535.
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view portText = authority.substr(colon + 1);
        int port = 0;
        const auto r = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (r.ec != std::errc() || r.ptr != portText.data() + portText.size() || port < 1 || port > 65535) {
            error = "'" + std::string(url) + "': the port is not a number from 1 to 65535";
            return std::nullopt;
        }
        t.port = port;
        hostPart = authority.substr(0, colon);
    }
    const auto host = Unescape(hostPart);
    if (!host) {
        error = "'" + std::string(url) + "': the host is not valid";
        return std::nullopt;
    }
    t.host = *host;
    // ?host=/socket/dir. A password anywhere in it is refused, not only as
    // a parameter of its own.
    if (query.find("password") != std::string_view::npos) {
        error = "a password does not go in the database URL (it would show in the process list): "
                "give it in PGPASSWORD or ~/.pgpass";
        return std::nullopt;
    }
    // Items are split on '&' and each key is compared exactly. host is the only key taken, and a
    // later host= replaces an earlier one.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const auto value = Unescape(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
        if (key == "host" && value && !value->empty()) {
            t.host = *value;
        } else if (key == "password") {
            error = "a password does not go in the database URL (it would show in the process list): "
                    "give it in PGPASSWORD or ~/.pgpass";
            return std::nullopt;
        } else {
            error = "'" + std::string(url) + "': unknown parameter '" + std::string(key) + "' (only host is taken)";
            return std::nullopt;
        }
    }
    return t;
}

std::string SpoolPathFor(const DbTarget& target)
{
    // The name starts with the dialect, so an SQLite and a PostgreSQL target with the same display
    // text still get different spools.
    std::string name = target.dialect == DbDialect::Sqlite ? "sqlite" : "postgresql";
    const std::string display = target.display();
    name += '-';
    for (char c : display.substr(display.find("://") == std::string::npos ? 0 : display.find("://") + 3)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.';
        name += plain ? c : '_';
    }
    // With ".sqlite" added, a capped name is at most 207 bytes, within the 255-byte name limit of
    // common Linux file systems.
    if (name.size() > 200)
        name.resize(200);
    return SpoolFolder() + "/" + name + ".sqlite";
}

} // namespace tarvos
