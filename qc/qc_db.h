// Where tarvos-qc keeps its records, and the small interface the records go
// through: one SQL statement at a time with its values bound as parameters
// (never pasted into the text), and write transactions. The Qt SQL adapter
// behind it speaks to an SQLite file or a PostgreSQL server; the record and
// report logic above it knows nothing of either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvos {

enum class DbDialect { Sqlite, Postgres };

// NULL, a whole number, a real number or a text.
using DbValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using DbRow = std::vector<DbValue>;

// A column's value read as the type the record wants, whatever type the
// database handed back: NULL, or a text that is no number, reads as 0 or "".
bool DbIsNull(const DbValue& v);
std::int64_t DbInt(const DbValue& v);
double DbDouble(const DbValue& v);
std::string DbText(const DbValue& v);

class DbConnection {
public:
    virtual ~DbConnection() = default;
    virtual DbDialect dialect() const = 0;
    // Runs one statement, "?" standing for each value of params in order.
    // The rows it returns go to rows when given. False with error on failure.
    virtual bool exec(std::string_view sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
                      std::string& error) = 0;
    // A write transaction: on SQLite it takes the write lock at once
    // (waiting for another writer up to the busy time-out), so two writers
    // never meet half way.
    virtual bool begin(std::string& error) = 0;
    virtual bool commit(std::string& error) = 0;
    virtual void rollback() = 0;
};

// A database named on the command line.
struct DbTarget {
    DbDialect dialect = DbDialect::Sqlite;
    std::string path;       // SQLite: the file
    std::string user;       // PostgreSQL: empty for the login name
    std::string host;       // a host name, or the folder of the server's Unix socket
    int port = 0;           // 0: the default
    std::string database;

    // The target as shown to the user: never a password (none is taken).
    std::string display() const;
};

// The SQLite file used when --db names none: $XDG_DATA_HOME/tarvos/qc.sqlite
// (~/.local/share/tarvos/qc.sqlite when XDG_DATA_HOME is not set).
std::string DefaultDbPath();
// The folder for the local spool files: $XDG_DATA_HOME/tarvos/spool.
std::string SpoolFolder();

// Reads a database URL:
//   ""                                     the default SQLite file
//   sqlite:PATH, PATH.sqlite, PATH.db      an SQLite file
//   postgresql://[USER@]HOST[:PORT]/DB     a PostgreSQL server ("postgres://" too)
//   postgresql://[USER@]%2Fsocket%2Fdir/DB or postgresql://[USER@]/DB?host=/socket/dir
//                                          a server on a Unix socket in that folder
// A password in the URL is refused: it would show in the process list and
// the shell's history; the server's password comes from PGPASSWORD or
// ~/.pgpass. False with error when the text is no database URL.
std::optional<DbTarget> ParseDbUrl(std::string_view url, std::string& error);
// True when text is written as a database URL (a scheme or an SQLite file
// name) rather than a port name.
bool LooksLikeDbUrl(std::string_view text);

// The spool file of a target: one per target, named after it.
std::string SpoolPathFor(const DbTarget& target);

} // namespace tarvos
