/*
 * Turns one port's QC result into database records and keeps them in a SQLite or PostgreSQL
 * database through DbConnection. UnitRecordOf flattens a QcResult into a unit with its checks,
 * times to fix, C/N0 rows and EPO figures, and QcStore writes, reads and deletes those records.
 * migrate must run first on a connection: it creates or upgrades the tables from the Migrations
 * list, rewriting {pk} and {real} for the dialect. Each store or remove call runs in its own
 * transaction and rolls back on any failed statement. Runs and units are matched by their uid
 * text, which lets pushFrom copy a spool store into another store and retry after a cut without
 * writing anything twice.
 */
#include "qc/qc_store.h"

#include "qc/qc_options.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace tarvos {

namespace {

// --- values ----------------------------------------------------------------------

DbValue Opt(const std::optional<std::string>& s) { return s ? DbValue(*s) : DbValue(); }
// Each Opt maps an empty optional to a null DbValue and a set one to its value; ints and bools
// widen to a 64-bit integer, so a bool is stored as 0 or 1.
DbValue Opt(const std::optional<double>& v) { return v ? DbValue(*v) : DbValue(); }
DbValue Opt(const std::optional<int>& v) { return v ? DbValue(static_cast<std::int64_t>(*v)) : DbValue(); }
DbValue Opt(const std::optional<bool>& v) { return v ? DbValue(static_cast<std::int64_t>(*v)) : DbValue(); }
DbValue Int(std::int64_t v) { return DbValue(v); }

// The readers undo Opt: a null column becomes an empty optional, OptInt narrows the 64-bit column
// to int, and OptBool reads any nonzero integer as true.
std::optional<std::string> OptText(const DbValue& v) { return DbIsNull(v) ? std::nullopt : std::optional(DbText(v)); }
std::optional<double> OptDouble(const DbValue& v) { return DbIsNull(v) ? std::nullopt : std::optional(DbDouble(v)); }
std::optional<int> OptInt(const DbValue& v)
{
    return DbIsNull(v) ? std::nullopt : std::optional(static_cast<int>(DbInt(v)));
}
std::optional<bool> OptBool(const DbValue& v) { return DbIsNull(v) ? std::nullopt : std::optional(DbInt(v) != 0); }

// --- schema ------------------------------------------------------------------------

// The statements that bring the schema from version i to i + 1, with {pk}
// and {real} standing for the dialect's key column and real type.
const std::vector<std::vector<std::string>>& Migrations()
{
    // Built once, on the first call. Index i holds the step from version i, so the list must have
    // SchemaVersion entries for migrate to index it. The one step here creates every table and
    // index of version 1, each child table pointing at units through unit_ref.
    static const std::vector<std::vector<std::string>> steps = {
        {
            "CREATE TABLE runs (id {pk}, uid TEXT NOT NULL UNIQUE, station TEXT NOT NULL, operator TEXT NOT NULL,"
            " started_at TEXT NOT NULL, options TEXT NOT NULL, program_version TEXT NOT NULL)",
            "CREATE TABLE units (id {pk}, uid TEXT NOT NULL UNIQUE, run_id BIGINT NOT NULL REFERENCES runs(id),"
            " port TEXT NOT NULL, baud INTEGER NOT NULL, family TEXT, version TEXT, unit_identity TEXT,"
            " pass INTEGER NOT NULL, reason TEXT NOT NULL, notes TEXT NOT NULL, finished_at TEXT NOT NULL)",
            "CREATE INDEX units_run ON units(run_id)",
            "CREATE INDEX units_identity ON units(unit_identity)",
            "CREATE TABLE checks (id {pk}, unit_ref BIGINT NOT NULL REFERENCES units(id), name TEXT NOT NULL,"
            " value {real}, value_text TEXT, unit TEXT NOT NULL, limit_value TEXT, verdict TEXT NOT NULL)",
            "CREATE INDEX checks_unit ON checks(unit_ref)",
            "CREATE TABLE ttff (id {pk}, unit_ref BIGINT NOT NULL REFERENCES units(id), restart TEXT NOT NULL,"
            " sequence INTEGER NOT NULL, seconds {real} NOT NULL)",
            "CREATE INDEX ttff_unit ON ttff(unit_ref)",
            "CREATE TABLE cn0 (id {pk}, unit_ref BIGINT NOT NULL REFERENCES units(id), system TEXT NOT NULL,"
            " prn INTEGER NOT NULL, cn0 INTEGER NOT NULL, elevation INTEGER NOT NULL, used INTEGER NOT NULL)",
            "CREATE INDEX cn0_unit ON cn0(unit_ref)",
            "CREATE TABLE epo (id {pk}, unit_ref BIGINT NOT NULL REFERENCES units(id), update_asked INTEGER NOT NULL,"
            " sets_before INTEGER, validity_before TEXT, updated INTEGER, download_s {real}, upload_s {real},"
            " packets INTEGER NOT NULL, sets_after INTEGER, validity_after TEXT)",
            "CREATE INDEX epo_unit ON epo(unit_ref)",
        },
    };
    return steps;
}

// Returns the statement with every placeholder swapped: "id {pk}" becomes "id INTEGER PRIMARY KEY"
// on SQLite and "id BIGSERIAL PRIMARY KEY" on PostgreSQL.
std::string ForDialect(std::string sql, DbDialect dialect)
{
    auto replace = [&sql](const std::string& from, const std::string& to) {
        // The next search starts after the inserted text, so a replacement that itself contained
        // the placeholder is not matched again.
        for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
            sql.replace(at, from.size(), to);
    };
    replace("{pk}", dialect == DbDialect::Sqlite ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY");
    replace("{real}", dialect == DbDialect::Sqlite ? "REAL" : "DOUBLE PRECISION");
    return sql;
}

// Any number for the advisory lock that serialises schema changes between
// stations; only this program takes it.
constexpr std::int64_t SchemaLockKey = 0x5441525653;   // "TARVS"

std::string Joined(const std::vector<std::string>& parts)
{
    // Puts "; " between parts and none before the first: {"a", "b"} gives "a; b", and an empty
    // list gives an empty text.
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : "; ") + p;
    return text;
}

// True when any text holds part as a substring; case is not folded, so "EPO" does not match "epo".
bool Mentions(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

// %g drops trailing zeros, so 2.5 gives "2.5" and 30.0 gives "30".
std::string SecondsLimit(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

} // namespace

// --- records of a result -------------------------------------------------------------

QcUnitRecord UnitRecordOf(const QcResult& r, const std::optional<std::string>& unitIdentity, const std::string& uid,
                          const std::string& finishedAt)
{
    QcUnitRecord u;
    u.uid = uid;
    u.port = r.port;
    u.baud = r.baud;
    u.family = r.family;
    u.version = r.version;
    u.unitIdentity = unitIdentity;
    u.pass = r.pass();
    u.reason = r.reason();
    u.notes = Joined(r.notes);
    u.finishedAt = finishedAt;

    // A version row is made when either the expected or the read version is known. It stays "info"
    // without an expectation; with one it takes versionPass, and an unset versionPass counts as a
    // fail.
    if (r.expectedVersion || r.version) {
        QcCheckRecord c{"version", std::nullopt, r.version, "", r.expectedVersion, "info"};
        if (r.expectedVersion)
            c.verdict = r.versionPass.value_or(false) ? "pass" : "fail";
        u.checks.push_back(c);
    }
    // One ttff row per timed restart, numbered from 1, and one median check named after the
    // restart kind, e.g. "ttff_median_hot".
    if (r.restart != TRestartKind::None) {
        const std::string kind(RestartName(r.restart));
        for (std::size_t i = 0; i < r.ttffSeconds.size(); ++i)
            u.ttff.push_back({kind, static_cast<int>(i) + 1, r.ttffSeconds[i]});
        // With no times the statistics are empty, and the check keeps no value.
        const auto stats = StatisticsOf(r.ttffSeconds);
        QcCheckRecord c{"ttff_median_" + kind, std::nullopt, std::nullopt, "s", std::nullopt, "info"};
        if (stats)
            c.value = stats->median;
        if (r.maxTtffSeconds)
            c.limit = SecondsLimit(*r.maxTtffSeconds);
        // All the restarts asked for, each with its fix, and the median
        // within the limit when one is set.
        const bool allTimed = static_cast<int>(r.ttffSeconds.size()) >= std::max(r.restartsAsked, 1);
        if (!allTimed || (r.ttffPass && !*r.ttffPass))
            c.verdict = "fail";
        else if (r.maxTtffSeconds)
            c.verdict = "pass";
        u.checks.push_back(c);
    }
    if (r.epo) {
        const QcEpoResult& e = *r.epo;
        QcEpoRecord rec;
        rec.updateAsked = e.updateAsked;
        if (e.before) {
            rec.setsBefore = e.before->sets;
            rec.validityBefore = e.before->validity;
        }
        rec.updated = e.updated;
        rec.downloadSeconds = e.downloadSeconds;
        rec.uploadSeconds = e.uploadSeconds;
        rec.packets = e.packets;
        if (e.after) {
            rec.setsAfter = e.after->sets;
            rec.validityAfter = e.after->validity;
        }
        u.epo = rec;
        // The figures read after an update are preferred; without them the status read before
        // stands.
        const auto& last = e.after ? e.after : e.before;
        // Starts as "pass", with the held sets as its value and the validity as its text.
        QcCheckRecord c{"epo", std::nullopt, std::nullopt, "sets", std::nullopt, "pass"};
        if (last) {
            c.value = last->sets;
            c.text = last->validity;
        }
        // Fails when any failure text mentions EPO, or when neither status was read; value and
        // text then stay empty.
        if (Mentions(r.failures, "EPO") || !last)
            c.verdict = "fail";
        u.checks.push_back(c);
    }
    // Every satellite gets a cn0 row, but the mean counts only those with a C/N0 above zero. For
    // example, 40, 0 and 30 give a mean of 35 over two satellites. With no such satellite there is
    // no cn0_mean check.
    int tracked = 0;
    double sum = 0;
    for (const QcSatellite& s : r.satellites) {
        // The constellation character becomes a one-letter text.
        u.cn0.push_back({std::string(1, s.system), s.prn, s.cn0, s.elevation, s.used});
        if (s.cn0 > 0) {
            ++tracked;
            sum += s.cn0;
        }
    }
    if (tracked > 0)
        u.checks.push_back({"cn0_mean", sum / tracked, std::nullopt, "dB-Hz", std::nullopt, "info"});
    return u;
}

std::string NewRecordUid()
{
    // One generator per thread, seeded once from four random_device draws and the steady clock, so
    // no thread shares another's generator and no lock is needed.
    static thread_local std::mt19937_64 random([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(),
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }());
    char text[40];
    // Two 64-bit draws, each printed as 16 zero-padded hex digits, make the 32-digit uid; the
    // 40-byte buffer holds them and the terminator.
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

std::string UtcNowText()
{
    // Second resolution. gmtime_r is the POSIX reentrant form and fills the local tm rather than a
    // shared one.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// --- the store --------------------------------------------------------------------------

bool QcStore::apply(const std::vector<std::string>& statements, std::string& error)
{
    // Stops at the first failing statement with its error. Undoing the earlier statements is left
    // to the caller's transaction.
    for (const std::string& s : statements)
        if (!db_.exec(ForDialect(s, db_.dialect()), {}, nullptr, error))
            return false;
    return true;
}

std::optional<int> QcStore::schemaVersion(std::string& error)
{
    std::vector<DbRow> rows;
    // Asks the catalogue whether schema_version exists before reading it, because selecting from a
    // missing table would fail. On PostgreSQL the search is limited to the current schema.
    const char* exists = db_.dialect() == DbDialect::Sqlite
                             ? "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"
                             : "SELECT count(*) FROM information_schema.tables WHERE table_name = ?"
                               " AND table_schema = current_schema()";
    if (!db_.exec(exists, {std::string("schema_version")}, &rows, error))
        return std::nullopt;
    // A missing table, or a table with no row, reads as version 0, the empty database. A failed
    // query gives no value, with error set.
    if (rows.empty() || DbInt(rows[0][0]) == 0)
        return 0;
    rows.clear();
    if (!db_.exec("SELECT max(version) FROM schema_version", {}, &rows, error))
        return std::nullopt;
    return rows.empty() || DbIsNull(rows[0][0]) ? 0 : static_cast<int>(DbInt(rows[0][0]));
}

bool QcStore::migrate(std::string& error)
{
    // The whole upgrade runs in one transaction. On PostgreSQL the transaction-level advisory lock
    // taken next lasts until commit or rollback.
    if (!db_.begin(error))
        return false;
    // Rolls back and yields false, so each failure path returns failed() in one step; error
    // already holds the cause.
    auto failed = [this]() {
        db_.rollback();
        return false;
    };
    // Stations starting at once: the first changes the schema, the others
    // wait for it and find it done.
    if (db_.dialect() == DbDialect::Postgres &&
        !db_.exec("SELECT pg_advisory_xact_lock(?)", {Int(SchemaLockKey)}, nullptr, error))
        return failed();
    // Read after the lock, so a station that waited sees the version the first one committed and
    // skips the steps.
    const auto version = schemaVersion(error);
    if (!version)
        return failed();
    // On an empty database the version table is created inside the same transaction as the step
    // tables.
    if (*version == 0 &&
        !db_.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {}, nullptr, error))
        return failed();
    if (*version > SchemaVersion) {
        error = "the database's records are of schema version " + std::to_string(*version) +
                ", newer than this program's " + std::to_string(SchemaVersion) + ": use a newer tarvos-qc";
        return failed();
    }
    const auto& steps = Migrations();
    // Runs the steps from the found version up. From 0, with SchemaVersion 1, only step 0 runs; at
    // the current version none run.
    for (int v = *version; v < SchemaVersion; ++v)
        if (!apply(steps[static_cast<std::size_t>(v)], error))
            return failed();
    // The table keeps a single row: the old row is deleted and the new version written, all inside
    // the transaction.
    if (*version < SchemaVersion) {
        if (!db_.exec("DELETE FROM schema_version", {}, nullptr, error) ||
            !db_.exec("INSERT INTO schema_version (version) VALUES (?)", {Int(SchemaVersion)}, nullptr, error))
            return failed();
    }
    // A failed commit still rolls back and returns false.
    return db_.commit(error) || failed();
}

// Three outcomes: the id; no value with error cleared when no run has the uid; or no value with
// error set when the query failed. Callers tell the last two apart by error.empty().
std::optional<std::int64_t> QcStore::runId(const std::string& uid, std::string& error)
{
    std::vector<DbRow> rows;
    if (!db_.exec("SELECT id FROM runs WHERE uid = ?", {uid}, &rows, error))
        return std::nullopt;
    if (rows.empty()) {
        error.clear();
        return std::nullopt;
    }
    return DbInt(rows[0][0]);
}

std::optional<std::int64_t> QcStore::insertRun(const QcRunRecord& run, std::string& error)
{
    std::vector<DbRow> rows;
    // The new key comes back through RETURNING, and a statement that returns no row is treated as
    // a failure.
    if (!db_.exec("INSERT INTO runs (uid, station, operator, started_at, options, program_version)"
                  " VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                  {run.uid, run.station, run.operatorName, run.startedAt, run.options, run.programVersion}, &rows,
                  error))
        return std::nullopt;
    if (rows.empty()) {
        error = "the run was not stored";
        return std::nullopt;
    }
    return DbInt(rows[0][0]);
}

bool QcStore::storeRun(const QcRunRecord& run, std::string& error)
{
    if (!db_.begin(error))
        return false;
    // A found run is left as it is. Only a missing run, with no query error, is inserted, so
    // storing the same run twice writes it once.
    auto id = runId(run.uid, error);
    if (!id && error.empty())
        id = insertRun(run, error);
    if (!id || !db_.commit(error)) {
        db_.rollback();
        return false;
    }
    return true;
}

bool QcStore::storeUnit(const QcRunRecord& run, const QcUnitRecord& unit, std::string& error)
{
    if (!db_.begin(error))
        return false;
    auto failed = [this]() {
        db_.rollback();
        return false;
    };
    // The run is looked up or inserted inside the unit's transaction, so a later failure also
    // undoes a run inserted here.
    auto run_id = runId(run.uid, error);
    if (!run_id && error.empty())
        run_id = insertRun(run, error);
    if (!run_id)
        return failed();
    std::vector<DbRow> rows;
    if (!db_.exec("SELECT id FROM units WHERE uid = ?", {unit.uid}, &rows, error))
        return failed();
    // A unit whose uid is already stored is not written again. Committing keeps any run just
    // inserted and reports success.
    if (!rows.empty())
        return db_.commit(error) || failed();
    if (!db_.exec("INSERT INTO units (uid, run_id, port, baud, family, version, unit_identity, pass, reason, notes,"
                  " finished_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                  {unit.uid, Int(*run_id), unit.port, Int(unit.baud), Opt(unit.family), Opt(unit.version),
                   Opt(unit.unitIdentity), Int(unit.pass), unit.reason, unit.notes, unit.finishedAt},
                  &rows, error) ||
        rows.empty())
        return failed();
    // The unit's new key becomes unit_ref for every child row; a failed child insert rolls back
    // the unit too.
    const DbValue ref = Int(DbInt(rows[0][0]));
    for (const QcCheckRecord& c : unit.checks)
        if (!db_.exec("INSERT INTO checks (unit_ref, name, value, value_text, unit, limit_value, verdict)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {ref, c.name, Opt(c.value), Opt(c.text), c.unit, Opt(c.limit), c.verdict}, nullptr, error))
            return failed();
    for (const QcTtffRecord& t : unit.ttff)
        if (!db_.exec("INSERT INTO ttff (unit_ref, restart, sequence, seconds) VALUES (?, ?, ?, ?)",
                      {ref, t.restart, Int(t.sequence), t.seconds}, nullptr, error))
            return failed();
    for (const QcCn0Record& s : unit.cn0)
        if (!db_.exec("INSERT INTO cn0 (unit_ref, system, prn, cn0, elevation, used) VALUES (?, ?, ?, ?, ?, ?)",
                      {ref, s.system, Int(s.prn), Int(s.cn0), Int(s.elevation), Int(s.used)}, nullptr, error))
            return failed();
    // The EPO row is written only when the unit has EPO figures.
    if (const auto& e = unit.epo;
        e && !db_.exec("INSERT INTO epo (unit_ref, update_asked, sets_before, validity_before, updated, download_s,"
                       " upload_s, packets, sets_after, validity_after) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {ref, Int(e->updateAsked), Opt(e->setsBefore), Opt(e->validityBefore), Opt(e->updated),
                        Opt(e->downloadSeconds), Opt(e->uploadSeconds), Int(e->packets), Opt(e->setsAfter),
                        Opt(e->validityAfter)},
                       nullptr, error))
        return failed();
    return db_.commit(error) || failed();
}

// A failed query returns an empty list with error set. Callers must check error, since an empty
// store also gives an empty list.
std::vector<QcRunRecord> QcStore::runs(std::string& error)
{
    std::vector<QcRunRecord> list;
    std::vector<DbRow> rows;
    if (!db_.exec("SELECT uid, station, operator, started_at, options, program_version FROM runs ORDER BY id", {},
                  &rows, error))
        return list;
    for (const DbRow& r : rows)
        list.push_back({DbText(r[0]), DbText(r[1]), DbText(r[2]), DbText(r[3]), DbText(r[4]), DbText(r[5])});
    return list;
}

std::vector<QcUnitRecord> QcStore::units(const std::string& runUid, std::string& error)
{
    std::vector<QcUnitRecord> list;
    std::vector<DbRow> rows;
    // Units are found through the run's uid and come back in the order of their keys.
    if (!db_.exec("SELECT u.id, u.uid, u.port, u.baud, u.family, u.version, u.unit_identity, u.pass, u.reason,"
                  " u.notes, u.finished_at FROM units u JOIN runs r ON r.id = u.run_id WHERE r.uid = ? ORDER BY u.id",
                  {runUid}, &rows, error))
        return list;
    for (const DbRow& r : rows) {
        QcUnitRecord u;
        const DbValue ref = Int(DbInt(r[0]));
        u.uid = DbText(r[1]);
        u.port = DbText(r[2]);
        u.baud = static_cast<int>(DbInt(r[3]));
        u.family = OptText(r[4]);
        u.version = OptText(r[5]);
        u.unitIdentity = OptText(r[6]);
        u.pass = DbInt(r[7]) != 0;
        u.reason = DbText(r[8]);
        u.notes = DbText(r[9]);
        u.finishedAt = DbText(r[10]);
        // Each unit's child rows are read with further queries. Any failure drops the whole list
        // and leaves error set.
        std::vector<DbRow> sub;
        if (!db_.exec("SELECT name, value, value_text, unit, limit_value, verdict FROM checks WHERE unit_ref = ?"
                      " ORDER BY id",
                      {ref}, &sub, error))
            return {};
        for (const DbRow& c : sub)
            u.checks.push_back(
                {DbText(c[0]), OptDouble(c[1]), OptText(c[2]), DbText(c[3]), OptText(c[4]), DbText(c[5])});
        sub.clear();
        if (!db_.exec("SELECT restart, sequence, seconds FROM ttff WHERE unit_ref = ? ORDER BY id", {ref}, &sub,
                      error))
            return {};
        for (const DbRow& t : sub)
            u.ttff.push_back({DbText(t[0]), static_cast<int>(DbInt(t[1])), DbDouble(t[2])});
        sub.clear();
        if (!db_.exec("SELECT system, prn, cn0, elevation, used FROM cn0 WHERE unit_ref = ? ORDER BY id", {ref}, &sub,
                      error))
            return {};
        for (const DbRow& s : sub)
            u.cn0.push_back({DbText(s[0]), static_cast<int>(DbInt(s[1])), static_cast<int>(DbInt(s[2])),
                             static_cast<int>(DbInt(s[3])), DbInt(s[4]) != 0});
        sub.clear();
        if (!db_.exec("SELECT update_asked, sets_before, validity_before, updated, download_s, upload_s, packets,"
                      " sets_after, validity_after FROM epo WHERE unit_ref = ?",
                      {ref}, &sub, error))
            return {};
        // Only the first EPO row of a unit is used.
        if (!sub.empty()) {
            const DbRow& e = sub[0];
            u.epo = QcEpoRecord{DbInt(e[0]) != 0,  OptInt(e[1]), OptText(e[2]),
                                OptBool(e[3]),     OptDouble(e[4]), OptDouble(e[5]),
                                static_cast<int>(DbInt(e[6])), OptInt(e[7]), OptText(e[8])};
        }
        list.push_back(std::move(u));
    }
    return list;
}

bool QcStore::removeUnit(const std::string& unitUid, std::string& error)
{
    if (!db_.begin(error))
        return false;
    std::vector<DbRow> rows;
    // An unknown uid deletes nothing, still commits and returns true.
    if (!db_.exec("SELECT id, run_id FROM units WHERE uid = ?", {unitUid}, &rows, error)) {
        db_.rollback();
        return false;
    }
    if (!rows.empty()) {
        const DbValue ref = Int(DbInt(rows[0][0]));
        const DbValue run = Int(DbInt(rows[0][1]));
        // Child rows are deleted before the unit row they reference, then the unit itself.
        for (const char* sql : {"DELETE FROM checks WHERE unit_ref = ?", "DELETE FROM ttff WHERE unit_ref = ?",
                                "DELETE FROM cn0 WHERE unit_ref = ?", "DELETE FROM epo WHERE unit_ref = ?",
                                "DELETE FROM units WHERE id = ?"})
            if (!db_.exec(sql, {ref}, nullptr, error)) {
                db_.rollback();
                return false;
            }
        // The run is deleted only when no unit references it any more. Its id is passed twice to
        // fill both placeholders.
        if (!db_.exec("DELETE FROM runs WHERE id = ? AND NOT EXISTS (SELECT 1 FROM units WHERE run_id = ?)",
                      {run, run}, nullptr, error)) {
            db_.rollback();
            return false;
        }
    }
    if (!db_.commit(error)) {
        db_.rollback();
        return false;
    }
    return true;
}

bool QcStore::pushFrom(QcStore& spool, int& pushed, std::string& error)
{
    // Both outputs are reset because spool.runs and spool.units report failure only through error.
    pushed = 0;
    error.clear();
    const std::vector<QcRunRecord> spooledRuns = spool.runs(error);
    if (!error.empty())
        return false;
    for (const QcRunRecord& run : spooledRuns) {
        const std::vector<QcUnitRecord> spooled = spool.units(run.uid, error);
        if (!error.empty())
            return false;
        // A run without units is copied alone and then deleted from the spool directly, outside
        // any spool transaction.
        if (spooled.empty()) {
            if (!storeRun(run, error))
                return false;
            if (!spool.connection().exec("DELETE FROM runs WHERE uid = ?", {run.uid}, nullptr, error))
                return false;
            continue;
        }
        // The spooled units were read before the loop, so removeUnit deleting the spool's run
        // along with its last unit does not disturb it. A failure stops the push, and pushed then
        // holds the units moved so far.
        for (const QcUnitRecord& unit : spooled) {
            // Stored first, then removed from the spool: a push cut in
            // between stores nothing twice the next time (the unit's uid
            // is already there).
            if (!storeUnit(run, unit, error) || !spool.removeUnit(unit.uid, error))
                return false;
            ++pushed;
        }
    }
    return true;
}

} // namespace tarvos
