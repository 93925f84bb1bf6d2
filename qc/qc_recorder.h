// Where tarvos-qc's results go with --db: the database named, and when that
// cannot take a unit (the server went away mid-run), a local SQLite spool
// that is pushed to the database on the next run. A database that cannot be
// reached at the start is an error before any port is opened.
#pragma once

#include "qc/qc_db.h"
#include "qc/qc_store.h"

#include <functional>
#include <memory>
#include <string>

namespace tarvos {

class QcRecorder {
public:
    // Opens a connection to a target; empty with error on failure.
    using Opener = std::function<std::unique_ptr<DbConnection>(const DbTarget&, std::string& error)>;

    QcRecorder(DbTarget target, std::string spoolPath, Opener opener);

    // Connects, brings the schema up to date and stores the run. False with
    // the reason when the database cannot be reached.
    bool start(const QcRunRecord& run, std::string& error);
    // Pushes the spool to the database when there is one; false with the
    // reason when that fails (the spool is kept).
    bool pushSpool(int& pushed, std::string& error);

    enum class Outcome { Stored, Spooled, Lost };
    // Stores one unit in the database; when the database fails (once more
    // after connecting again), in the spool. detail says why it was
    // spooled or lost.
    Outcome store(const QcUnitRecord& unit, std::string& detail);

    const DbTarget& target() const { return target_; }
    const std::string& spoolPath() const { return spoolPath_; }
    int stored() const { return stored_; }
    int spooled() const { return spooled_; }
    int lost() const { return lost_; }

private:
    bool connect(std::string& error);
    bool openSpool(std::string& error);

    DbTarget target_;
    std::string spoolPath_;
    Opener opener_;
    QcRunRecord run_;
    std::unique_ptr<DbConnection> db_;
    std::unique_ptr<DbConnection> spool_;
    // Once the database failed, the rest of the run goes to the spool: each
    // new try would hold every port's check up for the connect time-out.
    bool down_ = false;
    std::string downReason_;
    int stored_ = 0, spooled_ = 0, lost_ = 0;
};

} // namespace tarvos
