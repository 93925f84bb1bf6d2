// tarvos-qc --db end to end: the built program checks simulated receivers
// and stores what it found in a real SQLite file and on a real PostgreSQL
// server; eight programs write to one server at once; a server stopped
// mid-run loses nothing; the report page is drawn by a real browser.
#include "platform/qt_sql_connection.h"
#include "qc/qc_store.h"
#include "qc/tests/qc_child.h"
#include "testing/pg_fixture.h"
#include "testing/sim_fixture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using namespace tarvos;
using tarvos::testing::Child;
using tarvos::testing::PgFixture;
using tarvos::testing::QcRun;
using tarvos::testing::RunQc;
using tarvos::testing::SimFixture;

// Makes a fresh directory under /tmp for one test and removes it, with everything in it, when the
// object goes out of scope.
struct TempFolder {
    TempFolder()
    {
        // mkdtemp rewrites the six X's in place, so the template has to be a writable local array
        // and not a string literal.
        char name[] = "/tmp/tarvos-db-e2e-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// StartReceivers picks a family by index modulo the eight entries here, so receiver 8 is Mtk again
// and 32 receivers give four of each family.
const sim::Family Families[] = {sim::Family::Mtk,  sim::Family::Mtk3337, sim::Family::Sirf,  sim::Family::Sirf4,
                                sim::Family::Cms,  sim::Family::Ublox,   sim::Family::Unav,  sim::Family::St};

// count receivers of the eight families in turn, at 115200 baud, heard
// from their first sentence on.
std::vector<std::unique_ptr<SimFixture>> StartReceivers(std::size_t count, double coldSeconds = 7.0)
{
    // Any receiver that fails to start or to open returns an empty vector, which the callers' size
    // assertions then report.
    std::vector<std::unique_ptr<SimFixture>> sims;
    for (std::size_t i = 0; i < count; ++i) {
        auto sim = std::make_unique<SimFixture>();
        sim::SimOptions& o = sim->options();
        o.family = Families[i % std::size(Families)];
        o.baud = 115200;
        o.rateHz = 5;
        o.ttffHotSeconds = 1.5;
        o.ttffColdSeconds = coldSeconds;
        // Seeds 11 + i make each receiver's stream differ from the others yet repeat from run to
        // run: receiver 0 gets 11, receiver 31 gets 42.
        o.seed = static_cast<unsigned>(11 + i);
        if (!sim->start()) {
            ADD_FAILURE() << sim->error();
            return {};
        }
        tarvos::testing::SimPort line;
        if (!line.open(sim->slavePath(), 115200)) {
            ADD_FAILURE() << "cannot open " << sim->slavePath();
            return {};
        }
        // After a short wait the line is drained, so whatever the receiver wrote before this point
        // is thrown away here.
        std::this_thread::sleep_for(20ms);
        line.drain();
        sims.push_back(std::move(sim));
    }
    return sims;
}

// Failures are recorded with EXPECT, which does not end the test, and a null pointer is returned,
// so every caller asserts on the result before using it.
std::unique_ptr<DbConnection> Open(const std::string& url)
{
    std::string error;
    const auto target = ParseDbUrl(url, error);
    EXPECT_TRUE(target) << error;
    if (!target)
        return nullptr;
    auto db = QtSqlConnection::open(*target, error);
    EXPECT_TRUE(db) << url << ": " << error;
    return db;
}

// Returns the first column of the first row only when it is a 64-bit integer; no rows or any other
// type gives -1, which never equals a count the tests expect.
std::int64_t Scalar(DbConnection& db, const std::string& sql)
{
    std::vector<DbRow> rows;
    std::string error;
    EXPECT_TRUE(db.exec(sql, {}, &rows, error)) << sql << ": " << error;
    if (rows.empty() || rows[0].empty())
        return -1;
    if (const auto* i = std::get_if<std::int64_t>(&rows[0][0]))
        return *i;
    return -1;
}

// Counts newline characters, so a last line without a trailing newline is not counted; the
// program's output has one line per unit.
std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every unit of the sims stored with its identity, a version check, its time
// to fix and its satellites.
void ExpectAllStored(DbConnection& db, std::size_t units, std::size_t runs)
{
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM runs"), static_cast<std::int64_t>(runs));
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM units"), static_cast<std::int64_t>(units));
    // Distinct ports equal to units means no port was stored twice.
    EXPECT_EQ(Scalar(db, "SELECT count(DISTINCT port) FROM units"), static_cast<std::int64_t>(units));
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM ttff"), static_cast<std::int64_t>(units));
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM checks WHERE name = 'version'"), static_cast<std::int64_t>(units));
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM checks WHERE name = 'ttff_median_hot' AND verdict = 'pass'"),
              static_cast<std::int64_t>(units));
    // Counts units with no C/N0 row above zero; every unit must have tracked at least one
    // satellite.
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM units u WHERE NOT EXISTS (SELECT 1 FROM cn0 c WHERE c.unit_ref = u.id"
                         " AND c.cn0 > 0)"),
              0)
        << "a unit without satellites tracked";
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM units WHERE unit_identity IS NULL OR family IS NULL"), 0);
}

// Each port is passed as path@SN-number with number 1000 plus its index in the whole sims list,
// not in the slice, so sims[7] is always SN-1007. The caller keeps from + count within
// sims.size().
std::vector<std::string> HotRun(const std::string& url, const std::vector<std::unique_ptr<SimFixture>>& sims,
                                std::size_t from, std::size_t count, const std::string& station)
{
    std::vector<std::string> args = {"--baud", "115200", "--restart", "hot", "--max-ttff", "10", "--timeout", "40",
                                     "--db", url, "--station", station};
    for (std::size_t i = from; i < from + count; ++i)
        args.push_back(sims[i]->slavePath() + "@SN-" + std::to_string(1000 + i));
    return args;
}

TEST(QcDbEndToEnd, ThirtyTwoReceiversStoredInSqliteAndPostgresAndReported)
{
    TempFolder folder;
    // Points the program's user data directory into the temp folder, so any spool it writes lands
    // where the tests can look and is removed afterwards.
    setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    PgFixture server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_TRUE(server.createDatabase("qc")) << server.error();
    auto sims = StartReceivers(32);
    ASSERT_EQ(sims.size(), 32u);

    const std::string sqlite = folder.path + "/records/qc.sqlite";
    // The same 32 receivers are run twice, once into the SQLite file and once into the server, and
    // each store is checked the same way.
    for (const std::string& url : {sqlite, server.url("qc")}) {
        SCOPED_TRACE(url);
        const QcRun run = RunQc(HotRun(url, sims, 0, 32, "line-1"), 150s);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(LineCount(run.out), 32u);
        EXPECT_NE(run.err.find("32 unit(s) stored in"), std::string::npos) << run.err;
        auto db = Open(url);
        ASSERT_TRUE(db);
        ExpectAllStored(*db, 32, 1);
        // Ties the identity given on the command line to the port it was given with, using the
        // numbering HotRun applies.
        EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM units WHERE unit_identity = 'SN-1007' AND port = '" +
                                  sims[7]->slavePath() + "'"),
                  1);
    }

    // The report of the SQLite file, with a failed unit in it, in a real browser.
    const std::vector<std::string> wrong = {"--baud", "115200", "--timeout", "40", "--db", sqlite, "--station",
                                            "line-2", sims[0]->slavePath() + "=NOT-THIS-VERSION@SN-9"};
    // This run is expected to exit with status 1 and to leave SN-9 as a failed unit in the SQLite
    // file, alongside the 32 from the first run.
    ASSERT_EQ(RunQc(wrong, 60s).status, 1);
    const std::string page = folder.path + "/report.html";
    const QcRun report =
        RunQc({"report", "--db", sqlite, "--out", page, "--csv", folder.path + "/csv"}, 60s);
    ASSERT_EQ(report.status, 0) << report.err;
    std::ifstream in(folder.path + "/csv/failed_units.csv");
    std::stringstream failed;
    failed << in.rdbuf();
    EXPECT_NE(failed.str().find("SN-9"), std::string::npos) << failed.str();
    // One heading line plus one row means only SN-9 failed out of all the stored units.
    EXPECT_EQ(LineCount(failed.str()), 2u) << "the heading and the one failed unit";

    const std::string shot = folder.path + "/report.png";
    // Run through the shell with its output sent to browser.log; std::system returns 0 only when
    // the command exits with 0.
    const std::string chromium = "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars"
                                 " --user-data-dir=" + folder.path + "/browser --window-size=1200,2600"
                                 " --screenshot=" + shot + " file://" + page + " >" + folder.path +
                                 "/browser.log 2>&1";
    ASSERT_EQ(std::system(chromium.c_str()), 0) << "headless Chromium (Debian: chromium) failed; see browser.log";
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // The plots' bars, in the colours the page draws them in: the yield
    // (green), the time-to-fix and C/N0 histograms (blue).
    int green = 0, blue = 0;
    // Only exact colour matches count, so blended edge pixels are missed; that is why the
    // thresholds are lower bounds.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            green += p == qRgb(0x3a, 0x9a, 0x4a);
            blue += p == qRgb(0x2f, 0x6f, 0xb3);
        }
    EXPECT_GT(green, 2000) << "the yield bars";
    EXPECT_GT(blue, 20000) << "the histograms' bars";
    unsetenv("XDG_DATA_HOME");
}

TEST(QcDbEndToEnd, EightProgramsWriteToOneServerAtOnce)
{
    TempFolder folder;
    setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    PgFixture server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_TRUE(server.createDatabase("line")) << server.error();
    auto sims = StartReceivers(32);
    ASSERT_EQ(sims.size(), 32u);

    std::vector<std::unique_ptr<Child>> children;
    // All eight children are started before any is waited on, so they write concurrently. Child p
    // checks receivers p*4 to p*4+3 under its own station name.
    for (std::size_t p = 0; p < 8; ++p) {
        children.push_back(std::make_unique<Child>());
        ASSERT_TRUE(children.back()->start(HotRun(server.url("line"), sims, p * 4, 4, "station-" + std::to_string(p))));
    }
    for (auto& child : children) {
        const QcRun& run = child->finish(150s);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("4 unit(s) stored in"), std::string::npos) << run.err;
    }
    auto db = Open(server.url("line"));
    ASSERT_TRUE(db);
    ExpectAllStored(*db, 32, 8);
    EXPECT_EQ(Scalar(*db, "SELECT count(DISTINCT station) FROM runs"), 8);
    // No spool folder under the data directory shows that every child's results reached the server
    // directly.
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/tarvos/spool")) << "nothing was spooled";
    unsetenv("XDG_DATA_HOME");
}

TEST(QcDbEndToEnd, ServerStoppedMidRunLosesNothing)
{
    TempFolder folder;
    setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    PgFixture server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_TRUE(server.createDatabase("line")) << server.error();
    auto sims = StartReceivers(4, 6.0);
    ASSERT_EQ(sims.size(), 4u);
    const std::string url = server.url("line");

    std::vector<std::string> args = {"--baud", "115200", "--restart", "cold", "--timeout", "40", "--db", url};
    for (auto& sim : sims)
        args.push_back(sim->slavePath());
    Child child;
    ASSERT_TRUE(child.start(args));
    // A receiver identified: the run is stored, the cold starts are under way.
    ASSERT_TRUE(child.waitForError("\" at 115200 baud", 30s)) << child.run.err;
    server.stop();
    const QcRun& run = child.finish(120s);
    // Receivers that pass still give status 0 with the server down; their four results are kept in
    // the spool instead.
    EXPECT_EQ(run.status, 0) << "the receivers passed; their results wait: " << run.err;
    EXPECT_EQ(LineCount(run.out), 4u);
    EXPECT_NE(run.err.find("4 kept in the spool"), std::string::npos) << run.err;

    // The next run at a server that is still down fails before the ports.
    const QcRun down = RunQc({"--db", url, sims[0]->slavePath()}, 30s);
    // Status 3 is the exit for a store that cannot be reached, the same code the
    // unreachable-database test expects.
    EXPECT_EQ(down.status, 3) << down.err;

    // The database is not created again, so what was stored before the stop is still there for the
    // pushed units to join.
    ASSERT_TRUE(server.startServer()) << server.error();
    const QcRun push = RunQc({"--db", url, "--push-spool"}, 30s);
    EXPECT_EQ(push.status, 0) << push.err;
    EXPECT_NE(push.err.find("4 spooled unit(s) pushed"), std::string::npos) << push.err;
    auto db = Open(url);
    ASSERT_TRUE(db);
    EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM runs"), 1) << "the run stored at the start, joined by its units";
    EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM units"), 4);
    EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM ttff WHERE restart = 'cold'"), 4);

    // Pushing again finds nothing.
    const QcRun again = RunQc({"--db", url, "--push-spool"}, 30s);
    // A second push stores nothing and the unit count stays at 4, so pushed units are not pushed
    // twice.
    EXPECT_NE(again.err.find("0 spooled unit(s) pushed"), std::string::npos) << again.err;
    EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM units"), 4);
    unsetenv("XDG_DATA_HOME");
}

TEST(QcDbEndToEnd, UnreachableDatabaseOpensNoPort)
{
    TempFolder folder;
    setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    auto sims = StartReceivers(1);
    ASSERT_EQ(sims.size(), 1u);
    std::ofstream(folder.path + "/plain-file") << "x";
    // One URL names a PostgreSQL socket directory that does not exist; the other puts the SQLite
    // file beneath a plain file, where no directory can be made.
    for (const std::string& url : {"postgresql://tarvos@/qc?host=" + folder.path + "/no-server",
                                  folder.path + "/plain-file/qc.sqlite"}) {
        SCOPED_TRACE(url);
        const QcRun run = RunQc({"--db", url, "--restart", "hot", sims[0]->slavePath()}, 30s);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find("No port was opened"), std::string::npos) << run.err;
    }
    // The receiver received nothing, so neither failure reached the port.
    EXPECT_TRUE(sims[0]->receiver().received().empty()) << "the receiver was sent something";
    unsetenv("XDG_DATA_HOME");
}

TEST(QcDbEndToEnd, UnitIdentitiesAreReadAsAScannerTypesThem)
{
    TempFolder folder;
    setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    auto sims = StartReceivers(2);
    ASSERT_EQ(sims.size(), 2u);
    const std::string url = folder.path + "/qc.sqlite";
    // Mixed CRLF and LF endings and a blank line: only the two non-blank lines count, and they are
    // given to the ports in the order the ports are listed.
    const std::string scanned = "\r\nSN-A1\r\n\nSN-B2\r\n";
    const QcRun run =
        RunQc({"--baud", "115200", "--db", url, "--unit-id", "-", sims[0]->slavePath(), sims[1]->slavePath()}, 60s,
              &scanned);
    ASSERT_EQ(run.status, 0) << run.err;
    auto db = Open(url);
    ASSERT_TRUE(db);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM units WHERE port = '" + sims[i]->slavePath() +
                                  "' AND unit_identity = '" + (i == 0 ? "SN-A1" : "SN-B2") + "'"),
                  1);

    // Input that ends before every port has its unit: nothing is opened.
    const std::string one = "SN-A1\n";
    const QcRun shortInput = RunQc(
        {"--baud", "115200", "--db", url, "--unit-id", "-", sims[0]->slavePath(), sims[1]->slavePath()}, 30s, &one);
    // Status 2 when the input runs out before every port has an identity, and nothing is written
    // to stdout.
    EXPECT_EQ(shortInput.status, 2) << shortInput.err;
    EXPECT_TRUE(shortInput.out.empty());
    unsetenv("XDG_DATA_HOME");
}

} // namespace
