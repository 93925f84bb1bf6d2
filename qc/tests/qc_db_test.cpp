// The records' database against real engines: an SQLite file and a
// PostgreSQL server started for the test. The same cases run on both.
#include "platform/qt_sql_connection.h"
#include "qc/qc_recorder.h"
#include "qc/qc_report.h"
#include "qc/qc_store.h"
#include "testing/pg_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace tarvos;
using tarvos::testing::PgFixture;

// A temporary folder, removed at the end.
struct TempFolder {
    // mkdtemp fills in the six X's of this local buffer and creates a folder with that name; path
    // copies the result before the buffer goes out of scope, so each test gets a folder of its
    // own.
    TempFolder()
    {
        char name[] = "/tmp/tarvos-db-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder()
    {
        // The error_code overload of remove_all reports a failure in ec instead of throwing, so a
        // leftover file cannot make the destructor throw.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// One server for the whole test program, a new database for each test.
PgFixture& Server()
{
    // Function-local statics are built once, on first use, and C++ makes that thread-safe. The
    // start is therefore tried only once per test program: after a failed start, every later call
    // records the same error again without retrying.
    static PgFixture server;
    static bool started = server.start();
    if (!started)
        ADD_FAILURE() << server.error();
    return server;
}

std::string NewPgDatabase()
{
    static std::atomic<int> counter{0};
    // The process id keeps test programs that share one server apart, and the counter keeps tests
    // within a process apart. For example, pid 4321 gives qc4321_0, then qc4321_1. A failed
    // creation is recorded, but the URL is still returned, so the failure shows up again when the
    // test opens it.
    const std::string name = "qc" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    EXPECT_TRUE(Server().createDatabase(name)) << Server().error();
    return Server().url(name);
}

DbTarget TargetOf(const std::string& url)
{
    // On a parse failure the failure is recorded and an empty DbTarget is returned, so the caller
    // goes on and fails at the open.
    std::string error;
    const auto t = ParseDbUrl(url, error);
    EXPECT_TRUE(t) << url << ": " << error;
    return t.value_or(DbTarget{});
}

std::unique_ptr<DbConnection> Open(const DbTarget& target)
{
    // Returns null after recording why, so callers that cannot go on without a connection ASSERT
    // on the result.
    std::string error;
    auto db = QtSqlConnection::open(target, error);
    EXPECT_TRUE(db) << target.display() << ": " << error;
    return db;
}

std::int64_t Count(DbConnection& db, const std::string& table)
{
    // The table name is pasted into the SQL, so only fixed names from these tests are passed. -1
    // means no row came back, which an empty table's 0 cannot be confused with. std::get throws if
    // the count arrives as any other DbValue alternative.
    std::vector<DbRow> rows;
    std::string error;
    EXPECT_TRUE(db.exec("SELECT count(*) FROM " + table, {}, &rows, error)) << error;
    return rows.empty() ? -1 : std::get<std::int64_t>(rows[0][0]);
}

QcRunRecord NewRun(const std::string& station = "line-1")
{
    // Each call draws a new uid, so two runs of the same station are still distinct records.
    return {NewRecordUid(), station, "ana", "2026-04-12T08:00:00Z", "--restart hot ttyUSB0", "0.89"};
}

// A unit with every kind of figure.
QcUnitRecord FullUnit(const std::string& port = "ttyUSB0", bool pass = true)
{
    // Three satellites with three time-to-fix figures each: two such units give 6 rows per table,
    // and eight writers with four units each give 96 time rows.
    QcUnitRecord u;
    u.uid = NewRecordUid();
    u.port = port;
    u.baud = 115200;
    u.family = "MTK";
    u.version = "MC-GG1613,5632,AXN_3.8_3333_16082200";
    // The identity holds a quote, a semicolon and SQL text; reading the unit back equal shows it
    // is stored as given.
    u.unitIdentity = "SN-0042 'quoted'; DROP TABLE units; --";
    u.pass = pass;
    // A failing unit carries a reason and a "fail" verdict on its time check, so failing and
    // passing units differ in more than the flag.
    u.reason = pass ? "" : "median time to fix 45.0 s exceeds 40 s";
    u.notes = "";
    u.finishedAt = "2026-04-12T08:01:00Z";
    // The version check has only a text value and no unit; the time check has a number, the unit
    // "s" and a limit.
    u.checks = {{"version", std::nullopt, u.version, "", u.version, "pass"},
                {"ttff_median_hot", 1.25, std::nullopt, "s", "40", pass ? "pass" : "fail"}};
    u.ttff = {{"hot", 1, 1.5}, {"hot", 2, 1.25}, {"hot", 3, 0.75}};
    // The R entry's third figure is 0. Report loading leaves this satellite out as not tracked, so
    // three units give 6 satellite rows, not 9.
    u.cn0 = {{"G", 3, 41, 55, true}, {"R", 70, 0, 10, false}, {"E", 11, 38, 23, false}};
    // The EPO record gives the epo table a row, so the rollback and spool tests can check that
    // table too.
    u.epo = QcEpoRecord{true, 0, "AGPS data is empty !", true, 0.4, 12.3, 598, 56,
                        "AGPS data is valid for 13 day(s) 15 hour(s)"};
    return u;
}

// --- URLs ----------------------------------------------------------------------------

TEST(DbUrl, ReadsEachForm)
{
    // Fields a URL does not give are expected empty, and the port 0.
    struct Case {
        const char* url;
        DbDialect dialect;
        const char *user, *host, *database, *path;
        int port;
    } cases[] = {
        {"postgresql://qc@db.line/records", DbDialect::Postgres, "qc", "db.line", "records", "", 0},
        {"postgres://db.line:5433/records", DbDialect::Postgres, "", "db.line", "records", "", 5433},
        {"postgresql://qc@%2Frun%2Fpg/records", DbDialect::Postgres, "qc", "/run/pg", "records", "", 0},
        {"postgresql://qc@/records?host=/run/pg", DbDialect::Postgres, "qc", "/run/pg", "records", "", 0},
        {"sqlite:/srv/qc.data", DbDialect::Sqlite, "", "", "", "/srv/qc.data", 0},
        {"lot-0412.sqlite", DbDialect::Sqlite, "", "", "", "lot-0412.sqlite", 0},
    };
    // SCOPED_TRACE labels every failure in this pass with its URL. The %2F-encoded host and the
    // host= parameter both have to give the same socket folder. A bare file name, or one after the
    // "sqlite:" prefix, becomes the SQLite path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        const auto t = ParseDbUrl(c.url, error);
        ASSERT_TRUE(t) << error;
        EXPECT_EQ(t->dialect, c.dialect);
        EXPECT_EQ(t->user, c.user);
        EXPECT_EQ(t->host, c.host);
        EXPECT_EQ(t->database, c.database);
        EXPECT_EQ(t->path, c.path);
        EXPECT_EQ(t->port, c.port);
    }
}

TEST(DbUrl, RefusesPasswordsAndMalformedUrls)
{
    struct Case {
        const char* url;
        const char* because;
    } cases[] = {
        {"postgresql://qc:secret@db/records", "password"},
        {"postgresql://qc@db/records?password=secret", "password"},
        {"postgresql://qc@db", "names no database"},
        {"postgresql://qc@db:99999/records", "port"},
        {"postgresql://qc@db/rec%00ords", "not valid"},
        {"postgresql://qc@db/records?sslmode=disable", "unknown parameter"},
        {"ttyUSB0", "no database URL"},
        {"sqlite:", "names no SQLite file"},
    };
    // Each URL must be refused, with an error that names the reason given in the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        EXPECT_FALSE(ParseDbUrl(c.url, error));
        EXPECT_NE(error.find(c.because), std::string::npos) << error;
        // No error may echo the password, whether it came in the user part or in a query
        // parameter.
        EXPECT_EQ(error.find("secret"), std::string::npos) << "the password is shown: " << error;
    }
}

TEST(DbUrl, DefaultFileAndSpoolFollowXdgDataHome)
{
    // setenv changes the whole process's environment, so it is undone at the end of the test.
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    std::string error;
    // An empty URL selects the default SQLite file under the data folder.
    EXPECT_EQ(ParseDbUrl("", error)->path, "/srv/data/tarvos/qc.sqlite");
    const std::string spool = SpoolPathFor(*ParseDbUrl("postgresql://qc@db.line:5433/records", error));
    EXPECT_EQ(spool.rfind("/srv/data/tarvos/spool/", 0), 0u) << spool;
    // The prefix checked just above is 23 characters long, so searching for '/' from index 23
    // looks only past the spool folder. Finding none means the spool path is one file directly in
    // that folder.
    EXPECT_EQ(spool.find('/', 23), std::string::npos) << "one file in the spool folder: " << spool;
    // Two databases on the same server must get different spool files.
    EXPECT_NE(spool, SpoolPathFor(*ParseDbUrl("postgresql://qc@db.line:5433/other", error)));
    unsetenv("XDG_DATA_HOME");
}

// --- a result into records ---------------------------------------------------------------

TEST(UnitRecord, EachCheckGetsTheVerdictOfItsRule)
{
    // Each case gives a check's name, the verdict expected, and its numeric value and limit
    // (either may be absent).
    struct Case {
        const char* name;
        QcResult result;
        const char* check;
        const char* verdict;
        std::optional<double> value;
        std::optional<std::string> limit;
    };
    // The result needs only port, family and version. Within each block below, r is changed step
    // by step, so each case keeps the settings of the cases before it.
    auto base = [] {
        QcResult r;
        r.port = "ttyUSB0";
        r.family = "MTK";
        r.version = "AXN_3.8";
        return r;
    };
    std::vector<Case> cases;
    {
        QcResult r = base();
        r.expectedVersion = "AXN_3.8";
        r.versionPass = true;
        cases.push_back({"version as expected", r, "version", "pass", std::nullopt, "AXN_3.8"});
        r.expectedVersion = "AXN_3.9";
        r.versionPass = false;
        r.failures = {"version differs"};
        cases.push_back({"version differs", r, "version", "fail", std::nullopt, "AXN_3.9"});
        // A fresh base() is used so that the failure and expected version set above do not carry
        // over; with nothing expected, the verdict is "info" and there is no limit.
        cases.push_back({"no version expected", base(), "version", "info", std::nullopt, std::nullopt});
    }
    {
        QcResult r = base();
        r.restart = TRestartKind::Cold;
        r.restartsAsked = 3;
        // Sorted, the times are 10, 20 and 30, so the median is 20.
        r.ttffSeconds = {30, 10, 20};
        r.maxTtffSeconds = 25;
        r.ttffPass = true;
        cases.push_back({"median within the limit", r, "ttff_median_cold", "pass", 20.0, "25"});
        r.maxTtffSeconds = 15;
        r.ttffPass = false;
        cases.push_back({"median over the limit", r, "ttff_median_cold", "fail", 20.0, "15"});
        r.maxTtffSeconds.reset();
        r.ttffPass.reset();
        cases.push_back({"no limit", r, "ttff_median_cold", "info", 20.0, std::nullopt});
        r.ttffSeconds = {10, 12};
        // Only two times for three restarts asked gives "fail" even with no limit; the median of
        // 10 and 12 is their mean, 11.
        cases.push_back({"a restart without a fix", r, "ttff_median_cold", "fail", 11.0, std::nullopt});
        r.ttffSeconds.clear();
        // With no times at all the check still fails, and it has no value.
        cases.push_back({"no fix at all", r, "ttff_median_cold", "fail", std::nullopt, std::nullopt});
    }
    {
        QcResult r = base();
        r.epo = QcEpoResult{};
        r.epo->before = QcEpoStatus{56, 2300, 0, "AGPS data is valid for 6 day(s) 23 hour(s)"};
        // The EPO check's value is the first figure of the status read before the update.
        cases.push_back({"EPO status read", r, "epo", "pass", 56.0, std::nullopt});
        r.failures = {"EPO update: the file downloaded has 12 bytes"};
        cases.push_back({"EPO update failed", r, "epo", "fail", 56.0, std::nullopt});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QcUnitRecord u = UnitRecordOf(c.result, "SN1", "uid", "2026-04-12T08:00:00Z");
        // The unit's pass flag follows the failures list alone. In the "median over the limit"
        // case, failures is still empty, so that unit passes even though its check says "fail".
        EXPECT_EQ(u.pass, c.result.failures.empty());
        const QcCheckRecord* found = nullptr;
        for (const QcCheckRecord& k : u.checks)
            if (k.name == c.check)
                found = &k;
        ASSERT_TRUE(found);
        EXPECT_EQ(found->verdict, c.verdict);
        EXPECT_EQ(found->value, c.value);
        EXPECT_EQ(found->limit, c.limit);
    }
}

TEST(UnitRecord, KeepsEveryTimeAndSatellite)
{
    QcResult r;
    r.port = "ttyUSB1";
    r.restart = TRestartKind::Hot;
    r.restartsAsked = 2;
    r.ttffSeconds = {1.5, 1.7};
    r.satellites = {{'G', 5, 44, 60, true}, {'C', 13, 0, 12, false}, {'G', 7, 35, 20, false}};
    // No identity is given. Times are numbered from 1 in the order measured, with the restart kind
    // written in lower case.
    const QcUnitRecord u = UnitRecordOf(r, std::nullopt, "uid", "t");
    EXPECT_EQ(u.ttff, (std::vector<QcTtffRecord>{{"hot", 1, 1.5}, {"hot", 2, 1.7}}));
    ASSERT_EQ(u.cn0.size(), 3u);
    // The system letter, a char in the result, becomes a string in the record.
    EXPECT_EQ(u.cn0[1], (QcCn0Record{"C", 13, 0, 12, false}));
    // The mean of the satellites tracked: one not tracked does not pull it down.
    const auto mean = std::find_if(u.checks.begin(), u.checks.end(), [](auto& c) { return c.name == "cn0_mean"; });
    ASSERT_NE(mean, u.checks.end());
    // The two tracked satellites give (44 + 35) / 2 = 39.5.
    EXPECT_DOUBLE_EQ(*mean->value, (44 + 35) / 2.0);
}

// --- both engines ------------------------------------------------------------------------

enum class Engine { Sqlite, Postgres };

// Runs each test on both engines: an SQLite file in the test's own temporary folder, or a new
// database on the shared server.
class Store : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        url = GetParam() == Engine::Sqlite ? folder.path + "/qc.sqlite" : NewPgDatabase();
        target = TargetOf(url);
        db = Open(target);
        ASSERT_TRUE(db);
    }
    // A second, independent connection to the same database, to read what the first one committed.
    std::unique_ptr<DbConnection> connect() { return Open(target); }

    // Declared first, so it is built before the connection and destroyed after it is closed.
    TempFolder folder;
    std::string url;
    DbTarget target;
    std::unique_ptr<DbConnection> db;
};

TEST_P(Store, UnitComesBackAsStoredAndOnlyOnce)
{
    QcStore store(*db);
    std::string error;
    ASSERT_TRUE(store.migrate(error)) << error;
    const QcRunRecord run = NewRun();
    const QcUnitRecord a = FullUnit("ttyUSB0", true), b = FullUnit("ttyUSB1", false);
    ASSERT_TRUE(store.storeUnit(run, a, error)) << error;
    ASSERT_TRUE(store.storeUnit(run, b, error)) << error;
    // Storing the same unit again leaves one copy, so two units come back, in the order stored.
    ASSERT_TRUE(store.storeUnit(run, a, error)) << error;   // a second time: nothing

    // Read through a connection of its own, as another station would.
    auto other = connect();
    QcStore reader(*other);
    EXPECT_EQ(reader.runs(error), std::vector<QcRunRecord>{run});
    const std::vector<QcUnitRecord> units = reader.units(run.uid, error);
    ASSERT_EQ(units.size(), 2u) << error;
    EXPECT_EQ(units[0], a);
    EXPECT_EQ(units[1], b);
    EXPECT_EQ(Count(*other, "ttff"), 6);
    // Untracked satellites are stored too: three per unit, two units, 6 rows.
    EXPECT_EQ(Count(*other, "cn0"), 6);
}

TEST_P(Store, SchemaIsMadeOnceAndANewerOneIsLeftAlone)
{
    QcStore store(*db);
    std::string error;
    // A database that was never migrated reads as version 0.
    EXPECT_EQ(store.schemaVersion(error), 0);
    ASSERT_TRUE(store.migrate(error)) << error;
    // A second migration must change nothing: there is still one row in schema_version.
    ASSERT_TRUE(store.migrate(error)) << error;
    EXPECT_EQ(store.schemaVersion(error), QcStore::SchemaVersion);
    EXPECT_EQ(Count(*db, "schema_version"), 1);

    ASSERT_TRUE(db->exec("UPDATE schema_version SET version = ?", {std::int64_t{QcStore::SchemaVersion + 1}}, nullptr,
                         error));
    // With the stored version one above the program's, migrate refuses rather than touching the
    // tables.
    EXPECT_FALSE(store.migrate(error));
    EXPECT_NE(error.find("newer than this program"), std::string::npos) << error;
}

TEST_P(Store, UnitIsStoredWholeOrNotAtAll)
{
    QcStore store(*db);
    std::string error;
    ASSERT_TRUE(store.migrate(error)) << error;
    // The satellites, stored after the unit's row and its checks, are refused.
    const char* refuse = GetParam() == Engine::Sqlite
                             ? "CREATE TRIGGER refuse BEFORE INSERT ON cn0 BEGIN SELECT RAISE(ABORT, 'refused'); END"
                             : "ALTER TABLE cn0 ADD CONSTRAINT refused CHECK (cn0 < 0)";
    // The SQLite trigger aborts any insert into cn0. The PostgreSQL constraint needs values below
    // 0, which the unit's satellite figures are not, so its first cn0 insert fails.
    ASSERT_TRUE(db->exec(refuse, {}, nullptr, error)) << error;
    EXPECT_FALSE(store.storeUnit(NewRun(), FullUnit(), error));
    EXPECT_FALSE(error.empty());
    // All six tables being empty, the run's row included, shows that everything written before the
    // failure was rolled back.
    for (const char* table : {"runs", "units", "checks", "ttff", "cn0", "epo"})
        EXPECT_EQ(Count(*db, table), 0) << table;
    // The connection is usable after the rollback.
    QcUnitRecord plain = FullUnit();
    // Without satellites the refused table is never written, so this store succeeds only if the
    // connection left the failed transaction.
    plain.cn0.clear();
    EXPECT_TRUE(store.storeUnit(NewRun(), plain, error)) << error;
}

TEST_P(Store, EightWritersAtOnceLoseNothing)
{
    constexpr int Writers = 8, UnitsEach = 4;
    // Failures are counted atomically across threads. errors is sized before any thread starts, so
    // each writer writes only its own slot and needs no lock.
    std::atomic<int> failures{0};
    std::vector<std::string> errors(Writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        // Everything is captured by reference except w, which is copied so each thread keeps its
        // own index.
        threads.emplace_back([&, w] {
            // Each writer its own connection and its own migration, as
            // stations starting together do.
            std::string error;
            auto connection = QtSqlConnection::open(target, error);
            if (!connection) {
                ++failures;
                errors[w] = error;
                return;
            }
            QcStore store(*connection);
            if (!store.migrate(error)) {
                ++failures;
                errors[w] = error;
                return;
            }
            const QcRunRecord run = NewRun("station-" + std::to_string(w));
            for (int u = 0; u < UnitsEach; ++u)
                if (!store.storeUnit(run, FullUnit("ttyUSB" + std::to_string(u)), error)) {
                    ++failures;
                    errors[w] = error;
                }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Eight writers give 8 runs, 32 units and 32 × 3 = 96 time rows.
    EXPECT_EQ(failures, 0) << ::testing::PrintToString(errors);
    EXPECT_EQ(Count(*db, "runs"), Writers);
    EXPECT_EQ(Count(*db, "units"), Writers * UnitsEach);
    EXPECT_EQ(Count(*db, "ttff"), Writers * UnitsEach * 3);
}

TEST_P(Store, SpoolIsPushedOnceAndEmptied)
{
    QcStore store(*db);
    std::string error;
    ASSERT_TRUE(store.migrate(error)) << error;
    // The spool is a separate SQLite file with the same schema, migrated like the server.
    auto spoolDb = Open(TargetOf(folder.path + "/spool.sqlite"));
    QcStore spool(*spoolDb);
    ASSERT_TRUE(spool.migrate(error)) << error;

    // The run began on the server; two units waited in the spool, one of
    // them already stored by a push that was cut before it emptied the spool.
    const QcRunRecord run = NewRun();
    ASSERT_TRUE(store.storeRun(run, error)) << error;
    const QcUnitRecord a = FullUnit("ttyUSB0"), b = FullUnit("ttyUSB1", false);
    ASSERT_TRUE(spool.storeUnit(run, a, error)) << error;
    ASSERT_TRUE(spool.storeUnit(run, b, error)) << error;
    // Unit a is now on both the server and the spool, as after a push that stored it but did not
    // empty the spool.
    ASSERT_TRUE(store.storeUnit(run, a, error)) << error;

    int pushed = -1;
    ASSERT_TRUE(store.pushFrom(spool, pushed, error)) << error;
    // Both spooled units count as pushed, yet the server still holds two units, so the copy of a
    // already there is not added again.
    EXPECT_EQ(pushed, 2);
    EXPECT_EQ(Count(*db, "runs"), 1);
    EXPECT_EQ(Count(*db, "units"), 2);
    EXPECT_EQ(store.units(run.uid, error), (std::vector<QcUnitRecord>{a, b}));
    for (const char* table : {"runs", "units", "checks", "ttff", "cn0", "epo"})
        EXPECT_EQ(Count(*spoolDb, table), 0) << table;

    ASSERT_TRUE(store.pushFrom(spool, pushed, error)) << error;
    // An empty spool pushes nothing.
    EXPECT_EQ(pushed, 0);
    EXPECT_EQ(Count(*db, "units"), 2);
}

TEST_P(Store, ReportSelectsByDateAndStation)
{
    QcStore store(*db);
    std::string error;
    ASSERT_TRUE(store.migrate(error)) << error;
    const QcRunRecord one = NewRun("line-1"), two = NewRun("line-2");
    auto unit = [](const char* finished, bool pass) {
        QcUnitRecord u = FullUnit("ttyUSB0", pass);
        u.finishedAt = finished;
        return u;
    };
    // This unit finishes one second before midnight of the filtered day and is left out below; the
    // next one, at midnight, is kept.
    ASSERT_TRUE(store.storeUnit(one, unit("2026-04-11T23:59:59Z", true), error));
    ASSERT_TRUE(store.storeUnit(one, unit("2026-04-12T00:00:00Z", false), error));
    ASSERT_TRUE(store.storeUnit(two, unit("2026-04-12T10:00:00Z", true), error));

    ReportData data;
    // An empty filter loads everything: 3 units × 3 times = 9, and 6 satellites because each
    // unit's untracked one is left out.
    ASSERT_TRUE(LoadReportData(*db, {}, data, error)) << error;
    EXPECT_EQ(data.units.size(), 3u);
    EXPECT_EQ(data.ttff.size(), 9u);
    EXPECT_EQ(data.cn0.size(), 6u) << "the satellite not tracked is left out";

    ASSERT_TRUE(LoadReportData(*db, {"2026-04-12", std::nullopt}, data, error)) << error;
    EXPECT_EQ(data.units.size(), 2u);
    // The day and station together select only the failing unit of line-1.
    ASSERT_TRUE(LoadReportData(*db, {"2026-04-12", "line-1"}, data, error)) << error;
    ASSERT_EQ(data.units.size(), 1u);
    EXPECT_FALSE(data.units[0].pass);
    // A station name that is SQL stays a name.
    ASSERT_TRUE(LoadReportData(*db, {std::nullopt, "x' OR '1'='1"}, data, error)) << error;
    EXPECT_TRUE(data.units.empty());
}

// The name function gives readable suffixes (Sqlite, Postgres) for the test names.
INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

// --- a database that goes away --------------------------------------------------------------

// A connection that fails every statement once its server is "gone".
class Breakable : public DbConnection {
public:
    // Holds a reference to a flag the test owns, so setting it breaks connections that are already
    // open. The flag must outlive the connection.
    Breakable(std::unique_ptr<DbConnection> inner, const bool& gone) : inner_(std::move(inner)), gone_(gone) {}
    DbDialect dialect() const override { return inner_->dialect(); }
    bool exec(std::string_view sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
              std::string& error) override
    {
        if (gone_) {
            error = "server closed the connection unexpectedly";
            return false;
        }
        return inner_->exec(sql, params, rows, error);
    }
    // The comma expression stores the error and then yields false.
    bool begin(std::string& error) override { return gone_ ? (error = "gone", false) : inner_->begin(error); }
    bool commit(std::string& error) override { return gone_ ? (error = "gone", false) : inner_->commit(error); }
    // Rollback is always passed through, so a transaction begun before the flag was set can still
    // be undone.
    void rollback() override { inner_->rollback(); }

private:
    std::unique_ptr<DbConnection> inner_;
    const bool& gone_;
};

TEST(Recorder, UnitsWaitInTheSpoolUntilTheNextRun)
{
    TempFolder folder;
    const DbTarget target = TargetOf(folder.path + "/server.sqlite");
    const std::string spoolPath = folder.path + "/spool/server.sqlite";
    bool gone = false;
    // Connections to the server file are refused while gone and are otherwise wrapped in
    // Breakable; the spool file is opened directly, so it keeps working.
    auto opener = [&](const DbTarget& t, std::string& error) -> std::unique_ptr<DbConnection> {
        if (t.path == target.path && gone) {
            error = "could not connect to server: No such file or directory";
            return nullptr;
        }
        auto db = QtSqlConnection::open(t, error);
        if (!db || t.path != target.path)
            return db;
        return std::make_unique<Breakable>(std::move(db), gone);
    };

    const QcRunRecord run = NewRun();
    std::string error, detail;
    {
        QcRecorder recorder(target, spoolPath, opener);
        ASSERT_TRUE(recorder.start(run, error)) << error;
        EXPECT_EQ(recorder.store(FullUnit("ttyUSB0"), detail), QcRecorder::Outcome::Stored);
        gone = true;
        // Once the server is gone, units go to the spool, and the detail names the spool path.
        EXPECT_EQ(recorder.store(FullUnit("ttyUSB1"), detail), QcRecorder::Outcome::Spooled);
        EXPECT_NE(detail.find(spoolPath), std::string::npos) << detail;
        EXPECT_EQ(recorder.store(FullUnit("ttyUSB2"), detail), QcRecorder::Outcome::Spooled);
        EXPECT_EQ(recorder.stored(), 1);
        EXPECT_EQ(recorder.spooled(), 2);

        // The next run cannot reach it either: it fails at the start.
        QcRecorder next(target, spoolPath, opener);
        // While the server is unreachable, a new recorder fails at the start instead of spooling.
        EXPECT_FALSE(next.start(NewRun(), error));
        EXPECT_NE(error.find("could not connect"), std::string::npos) << error;
    }
    // The scope has already closed both recorders before the server comes back.
    gone = false;
    QcRecorder next(target, spoolPath, opener);
    ASSERT_TRUE(next.start(NewRun(), error)) << error;
    int pushed = 0;
    // The new recorder's start stores its own run; the push then sends the two spooled units.
    ASSERT_TRUE(next.pushSpool(pushed, error)) << error;
    EXPECT_EQ(pushed, 2);

    auto db = Open(target);
    QcStore store(*db);
    const auto units = store.units(run.uid, error);
    // All three units of the first run are there. The spooled ones follow the one stored directly,
    // so ttyUSB1 is second.
    ASSERT_EQ(units.size(), 3u) << error;
    EXPECT_EQ(units[1].port, "ttyUSB1");
    // The first run's row was not duplicated by the push, so there are two runs: the first and the
    // new one.
    EXPECT_EQ(Count(*db, "runs"), 2) << "the first run once, and the second";
}

// --- the report's figures ---------------------------------------------------------------------

TEST(Report, PercentilesLieBetweenTheClosestRanks)
{
    struct Case {
        std::vector<double> sorted;
        double p, expected;
    } cases[] = {
        {{}, 50, 0},
        {{7}, 90, 7},
        {{1, 2, 3, 4}, 50, 2.5},      // the median of an even count: the mean of the two middle ones
        {{1, 2, 3, 4}, 0, 1},
        {{1, 2, 3, 4}, 100, 4},
        {{10, 20, 30, 40, 50}, 90, 46},   // rank 0.9 × 4 = 3.6: 40 + 0.6 × 10
        {{10, 20, 30, 40, 50}, 95, 48},
    };
    // The rank is p/100 × (n − 1), and the value is interpolated between its neighbours; for
    // example, p95 of five values gives rank 3.8, so 40 + 0.8 × 10 = 48. An empty list gives 0.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Percentile(c.sorted, c.p), c.expected) << ::testing::PrintToString(c.sorted) << " p" << c.p;
}

TEST(Report, HistogramPutsAnEdgeIntoTheUpperBin)
{
    // With width 1: 0 and 0.9 fall in the first bin, 1.0 in the second, 2.5 in the third and 3.0
    // in a fourth.
    const Histogram h = MakeHistogram({0, 0.9, 1.0, 2.5, 3.0}, 1.0);
    EXPECT_EQ(h.counts, (std::vector<int>{2, 1, 1, 1}));
    // No values still give one empty bin.
    EXPECT_EQ(MakeHistogram({}, 5).counts, std::vector<int>{0});
    EXPECT_LE(24.0 * BinWidthFor({0.4, 700}), 24.0 * 60);
    // For values up to 700, the width stays at most 60 while fewer than 24 bins span 700, so the
    // width is above 29.
    EXPECT_LT(700 / BinWidthFor({0.4, 700}), 24);
}

TEST(Report, FailuresAreRankedByKindOncePerUnit)
{
    ReportData data;
    auto failed = [](std::string reason) {
        ReportUnit u;
        u.reason = std::move(reason);
        return u;
    };
    data.units = {
        failed("version \"AXN_1.3\" is not the expected \"AXN_3.8\""),
        failed("version \"AXN_2.0\" is not the expected \"AXN_3.8\"; median time to fix 45.5 s exceeds 40 s"),
        failed("median time to fix 41.0 s exceeds 40 s; median time to fix 41.0 s exceeds 40 s"),
        failed("version \"X\" is not the expected \"Y\""),
    };
    ReportUnit ok;
    ok.pass = true;
    data.units.push_back(ok);
    // Numbers become # and quoted text becomes …, so different versions and times share a kind. A
    // reason with two failures joined by a semicolon counts under both kinds, and a kind repeated
    // within one unit counts once. That gives version 3, time 2, most first, while the passing
    // unit adds nothing.
    const auto ranked = RankedFailures(data);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].kind, "version \"…\" is not the expected \"…\"");
    EXPECT_EQ(ranked[0].units, 3);
    EXPECT_EQ(ranked[1].kind, "median time to fix # s exceeds # s");
    EXPECT_EQ(ranked[1].units, 2);
}

TEST(Report, YieldIsPerDayAndStation)
{
    ReportData data;
    auto unit = [](const char* station, const char* at, bool pass) {
        ReportUnit u;
        u.station = station;
        u.finishedAt = at;
        u.pass = pass;
        return u;
    };
    data.units = {unit("A", "2026-04-12T08:00:00Z", true), unit("A", "2026-04-12T09:00:00Z", false),
                  unit("B", "2026-04-12T09:00:00Z", true), unit("A", "2026-04-13T08:00:00Z", true)};
    // Units are grouped by the day part of finishedAt and by station. Station A on the first day
    // has 2 units and 1 pass, so 50%; the rows are ordered by day.
    const auto rows = YieldByDayAndStation(data);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].day, "2026-04-12");
    EXPECT_EQ(rows[0].station, "A");
    EXPECT_EQ(rows[0].units, 2);
    EXPECT_DOUBLE_EQ(rows[0].percent(), 50);
    EXPECT_EQ(rows[2].day, "2026-04-13");
}

TEST(Report, TextFromTheRecordsStaysText)
{
    struct Case {
        const char *in, *csv;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"@SUM(A1)", "'@SUM(A1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvCell(c.in), c.csv) << c.in;

    ReportData data;
    ReportUnit u;
    u.identity = "<script>alert(1)</script>";
    u.reason = "version \"<img src=x onerror=alert(1)>\" is not the expected \"A\"";
    u.station = "<u>";
    u.finishedAt = "2026-04-12T08:00:00Z";
    data.units = {u};
    // Markup in the identity, reason and station must come out escaped, not as tags.
    const std::string html = ReportHtml(data, "now");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<u>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    // Nothing is fetched: the only address is the SVG name space.
    auto count = [&html](const std::string& part) {
        int n = 0;
        // The search restarts one character past each hit, so overlapping matches are counted too.
        for (std::size_t at = html.find(part); at != std::string::npos; at = html.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("http://"), count("http://www.w3.org/2000/svg"));
    EXPECT_EQ(count("src=\""), 0);
    EXPECT_EQ(count("href"), 0);
}

} // namespace
