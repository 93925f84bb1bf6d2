// The production records: one run (a tarvos-qc invocation on one station)
// holds units (one receiver each), and each unit its checks with value,
// limit and verdict, its times to fix, the C/N0 of the satellites it saw and
// its EPO figures. The schema carries a version; a database made by an older
// program is brought up to date, one made by a newer one is left alone.
#pragma once

#include "qc/qc_db.h"
#include "qc/qc_result.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvos {

struct QcRunRecord {
    std::string uid;             // unique across stations: the spool's runs join the server's by it
    std::string station;
    std::string operatorName;
    std::string startedAt;       // UTC, "2026-04-12T08:15:02Z"
    std::string options;         // the command line as given
    std::string programVersion;
    friend bool operator==(const QcRunRecord&, const QcRunRecord&) = default;
};

// One check: a figure (or a text) against its limit, and the verdict. The
// golden-sample comparison and any later check add rows of their own names.
struct QcCheckRecord {
    std::string name;                    // "version", "ttff_median", "epo", ...
    std::optional<double> value;
    std::optional<std::string> text;     // a value that is a text (a version)
    std::string unit;                    // "s", "dB-Hz", "" ...
    std::optional<std::string> limit;    // the limit as the operator set it
    std::string verdict;                 // "pass", "fail" or "info"
    friend bool operator==(const QcCheckRecord&, const QcCheckRecord&) = default;
};

struct QcTtffRecord {
    std::string restart;   // "hot", "cold", "factory"
    int sequence = 0;      // from 1
    double seconds = 0;
    friend bool operator==(const QcTtffRecord&, const QcTtffRecord&) = default;
};

struct QcCn0Record {
    std::string system;    // constellation letter: "G", "R", "E", "C", ...
    int prn = 0;
    int cn0 = 0;           // dB-Hz
    int elevation = 0;
    bool used = false;
    friend bool operator==(const QcCn0Record&, const QcCn0Record&) = default;
};

struct QcEpoRecord {
    bool updateAsked = false;
    std::optional<int> setsBefore;
    std::optional<std::string> validityBefore;
    std::optional<bool> updated;
    std::optional<double> downloadSeconds;
    std::optional<double> uploadSeconds;
    int packets = 0;
    std::optional<int> setsAfter;
    std::optional<std::string> validityAfter;
    friend bool operator==(const QcEpoRecord&, const QcEpoRecord&) = default;
};

struct QcUnitRecord {
    std::string uid;
    std::string port;
    int baud = 0;
    std::optional<std::string> family;
    std::optional<std::string> version;
    std::optional<std::string> unitIdentity;   // the module's serial number or barcode
    bool pass = false;
    std::string reason;
    std::string notes;
    std::string finishedAt;
    std::vector<QcCheckRecord> checks;
    std::vector<QcTtffRecord> ttff;
    std::vector<QcCn0Record> cn0;
    std::optional<QcEpoRecord> epo;
    friend bool operator==(const QcUnitRecord&, const QcUnitRecord&) = default;
};

// The records of one port's result: every check the port ran, with the
// verdict the result gave it.
QcUnitRecord UnitRecordOf(const QcResult& result, const std::optional<std::string>& unitIdentity,
                          const std::string& uid, const std::string& finishedAt);

// A random identifier of 32 hex digits.
std::string NewRecordUid();
// Now in UTC as "2026-04-12T08:15:02Z".
std::string UtcNowText();

class QcStore {
public:
    static constexpr int SchemaVersion = 1;

    explicit QcStore(DbConnection& db) : db_(db) {}

    // Creates the tables or brings them to SchemaVersion, under a lock so
    // that stations starting together do it once. Fails on a database
    // newer than this program.
    bool migrate(std::string& error);
    // The schema version found; 0 for an empty database.
    std::optional<int> schemaVersion(std::string& error);

    // Stores a run once (again by its uid: nothing).
    bool storeRun(const QcRunRecord& run, std::string& error);
    // Stores a unit and all it holds in one transaction, with its run when
    // the database does not have it yet: all or nothing. A unit already
    // stored (by its uid) is not stored again.
    bool storeUnit(const QcRunRecord& run, const QcUnitRecord& unit, std::string& error);

    std::vector<QcRunRecord> runs(std::string& error);
    // The units of a run, with all they hold, in the order stored.
    std::vector<QcUnitRecord> units(const std::string& runUid, std::string& error);
    // Removes a unit and what it holds; a run left without units goes too.
    bool removeUnit(const std::string& unitUid, std::string& error);

    // Moves every unit of spool into this store, each in its own
    // transaction and removed from the spool only once stored. Runs stored
    // without units travel too. pushed counts the units moved.
    bool pushFrom(QcStore& spool, int& pushed, std::string& error);

    DbConnection& connection() { return db_; }

private:
    bool apply(const std::vector<std::string>& statements, std::string& error);
    std::optional<std::int64_t> runId(const std::string& uid, std::string& error);
    std::optional<std::int64_t> insertRun(const QcRunRecord& run, std::string& error);

    DbConnection& db_;
};

} // namespace tarvos
