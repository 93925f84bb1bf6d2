/*
 * Wraps a named Qt SQL connection to SQLite or PostgreSQL behind the DbConnection interface. open
 * registers a connection under a fresh name, configures it for the dialect and opens it. Every
 * later call looks the connection up by that name, and the destructor rolls back, closes and
 * removes it. exec converts values between DbValue and QVariant in both directions and turns query
 * results into rows. begin, commit and rollback track whether a transaction is open, so rollback
 * does nothing outside one and the destructor can undo an unfinished one.
 */
#include "platform/qt_sql_connection.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace tarvos {

namespace {

QString NewConnectionName()
{
    // A process-wide atomic counter keeps each connection's name distinct, since Qt keys its
    // connections by name.
    static QAtomicInt counter;
    return QStringLiteral("tarvos-qc-%1").arg(counter.fetchAndAddRelaxed(1));
}

std::string ErrorText(const QSqlError& e)
{
    // The most specific text wins: the database's message, then the driver's, then Qt's combined
    // text; a text of only whitespace counts as empty.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text.toStdString();
}

QVariant ToVariant(const DbValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return QVariant(static_cast<qlonglong>(*i));
    if (const auto* d = std::get_if<double>(&v))
        return QVariant(*d);
    if (const auto* s = std::get_if<std::string>(&v))
        return QVariant(QString::fromStdString(*s));
    // Any other alternative, the empty one included, is bound as a null.
    return QVariant();
}

DbValue FromVariant(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        // Integers of every listed width and booleans come back as int64, so a true value reads as
        // 1; every type not listed here comes back in its string form.
        return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        return v.toString().toStdString();
    }
}

} // namespace

QtSqlConnection::~QtSqlConnection()
{
    {
        // The handle is scoped so that it is gone before removeDatabase runs, since removeDatabase
        // expects no handle to the connection to remain.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) {
            if (inTransaction_)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name_);
}

std::unique_ptr<QtSqlConnection> QtSqlConnection::open(const DbTarget& target, std::string& error, bool mustExist)
{
    const QString name = NewConnectionName();
    // The object exists before the database is opened, so its destructor removes the named
    // connection on every early return below.
    std::unique_ptr<QtSqlConnection> connection(new QtSqlConnection(name, target.dialect));
    const bool sqlite = target.dialect == DbDialect::Sqlite;
    QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    // An invalid handle means Qt has no driver for this dialect.
    if (!db.isValid()) {
        error = std::string("this system has no Qt SQL driver for ") + (sqlite ? "SQLite" : "PostgreSQL") +
                " (Debian: " + (sqlite ? "libqt6sql6-sqlite" : "libqt6sql6-psql") + ")";
        return nullptr;
    }
    if (sqlite) {
        const QString path = QString::fromStdString(target.path);
        const QFileInfo info(path);
        // Without mustExist, a missing file is created as a new empty database when it is opened.
        if (mustExist && !info.exists()) {
            error = "no such database file";
            return nullptr;
        }
        // The folder is made even for an existing file; mkpath also succeeds when the folder is
        // already there.
        if (!QDir().mkpath(info.absolutePath())) {
            error = "cannot make the folder " + info.absolutePath().toStdString();
            return nullptr;
        }
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    } else {
        db.setDatabaseName(QString::fromStdString(target.database));
        if (!target.host.empty())
            db.setHostName(QString::fromStdString(target.host));
        if (!target.user.empty())
            db.setUserName(QString::fromStdString(target.user));
        // Port 0 leaves the driver's default port in place.
        if (target.port != 0)
            db.setPort(target.port);
        // No password is set here: libpq reads PGPASSWORD or ~/.pgpass.
        db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=tarvos-qc").arg(ConnectTimeoutSeconds));
    }
    if (!db.open()) {
        error = ErrorText(db.lastError());
        if (error.empty())
            error = "the database does not open";
        return nullptr;
    }
    if (sqlite) {
        // Readers go on while a station writes; each commit is durable.
        std::string ignored;
        std::vector<DbRow> rows;
        if (!connection->exec("PRAGMA journal_mode=WAL", {}, &rows, error) ||
            !connection->exec("PRAGMA foreign_keys=ON", {}, nullptr, error))
            return nullptr;
        (void)ignored;
    }
    return connection;
}

bool QtSqlConnection::exec(std::string_view sql, const std::vector<DbValue>& params, std::vector<DbRow>* rows,
                           std::string& error)
{
    // The false argument means the connection is only looked up here and never reopened.
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    QSqlQuery query(db);
    // Forward-only lets the driver hand over rows as they come instead of keeping them for moving
    // backwards.
    query.setForwardOnly(true);
    const QString text = QString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size()));
    bool ran = false;
    if (params.empty()) {
        // Nothing to bind: run as it is (the PostgreSQL driver cannot
        // prepare BEGIN, COMMIT or a table's definition).
        ran = query.exec(text);
    } else {
        if (!query.prepare(text)) {
            error = ErrorText(query.lastError());
            return false;
        }
        // Values are bound by position in the order given, so they must match the statement's
        // placeholders one for one.
        for (const DbValue& v : params)
            query.addBindValue(ToVariant(v));
        ran = query.exec();
    }
    if (!ran) {
        error = ErrorText(query.lastError());
        if (error.empty())
            error = "the statement failed";
        return false;
    }
    // Rows are read only for a statement that produces results and only when the caller asked for
    // them; each row holds one value per column.
    if (rows && query.isSelect()) {
        const int columns = query.record().count();
        while (query.next()) {
            DbRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(FromVariant(query.value(c)));
            rows->push_back(std::move(row));
        }
        // An error while fetching ends the loop just like the last row would, so it is checked
        // here; the call then fails, though rows keeps what was already read.
        if (query.lastError().isValid()) {
            error = ErrorText(query.lastError());
            return false;
        }
    }
    return true;
}

bool QtSqlConnection::begin(std::string& error)
{
    // SQLite: the write lock at once, so a reader never has to become a
    // writer half way (which a busy time-out cannot resolve).
    if (!exec(dialect_ == DbDialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN", {}, nullptr, error))
        return false;
    // The flag is set only when BEGIN ran, so a failed begin leaves rollback with nothing to do.
    inTransaction_ = true;
    return true;
}

bool QtSqlConnection::commit(std::string& error)
{
    if (!exec("COMMIT", {}, nullptr, error))
        return false;
    // A failed COMMIT leaves the flag set, so rollback or the destructor still ends the
    // transaction.
    inTransaction_ = false;
    return true;
}

void QtSqlConnection::rollback()
{
    if (!inTransaction_)
        return;
    std::string ignored;
    // The error is dropped and the flag is cleared either way, since there is nothing more to try.
    exec("ROLLBACK", {}, nullptr, ignored);
    inTransaction_ = false;
}

} // namespace tarvos
