// The records' database through Qt SQL: an SQLite file (its folder made when
// missing, a busy time-out so that two processes on one file wait for each
// other) or a PostgreSQL server. Values are always bound, never pasted into
// the statement's text.
#pragma once

#include "qc/qc_db.h"

#include <QString>
#include <memory>
#include <string>

namespace tarvos {

class QtSqlConnection : public DbConnection {
public:
    // How long a writer waits for another one on the same SQLite file.
    static constexpr int BusyTimeoutMs = 30000;
    // How long connecting to a server may take before it counts as down.
    static constexpr int ConnectTimeoutSeconds = 3;

    ~QtSqlConnection() override;

    // Opens target; empty with error (without any password) on failure.
    // With mustExist an SQLite file that is not there is an error, not a new
    // empty database.
    static std::unique_ptr<QtSqlConnection> open(const DbTarget& target, std::string& error, bool mustExist = false);

    DbDialect dialect() const override { return dialect_; }
    bool exec(std::string_view sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
              std::string& error) override;
    bool begin(std::string& error) override;
    bool commit(std::string& error) override;
    void rollback() override;

private:
    QtSqlConnection(QString name, DbDialect dialect) : name_(std::move(name)), dialect_(dialect) {}

    QString name_;
    DbDialect dialect_;
    bool inTransaction_ = false;
};

} // namespace tarvos
