/*
 * Sends one run's results to a database and, once that database fails, to a local SQLite spool
 * instead. start() opens the target through the injected opener, brings its schema up to date and
 * stores the run record, which is kept in run_ and passed with every later unit, so start() must
 * come before store(). store() tries the open connection, then one fresh connection, and after
 * that marks the database down and writes only to the spool. pushSpool() copies a spool left by an
 * earlier run into the database.
 */
#include "qc/qc_recorder.h"

#include <filesystem>
#include <system_error>

namespace tarvos {

QcRecorder::QcRecorder(DbTarget target, std::string spoolPath, Opener opener)
    : target_(std::move(target)), spoolPath_(std::move(spoolPath)), opener_(std::move(opener))
{
}

bool QcRecorder::connect(std::string& error)
{
    // The old connection is dropped first, and db_ is set only after the schema migration
    // succeeds, so a failed connect leaves no connection behind.
    db_.reset();
    auto db = opener_(target_, error);
    if (!db)
        return false;
    QcStore store(*db);
    if (!store.migrate(error))
        return false;
    db_ = std::move(db);
    return true;
}

bool QcRecorder::openSpool(std::string& error)
{
    // The spool is opened and migrated at most once per recorder; later calls reuse it.
    if (spool_)
        return true;
    DbTarget spoolTarget;
    spoolTarget.path = spoolPath_;
    auto spool = opener_(spoolTarget, error);
    if (!spool)
        return false;
    QcStore store(*spool);
    if (!store.migrate(error))
        return false;
    spool_ = std::move(spool);
    return true;
}

bool QcRecorder::start(const QcRunRecord& run, std::string& error)
{
    run_ = run;
    if (!connect(error))
        return false;
    QcStore store(*db_);
    return store.storeRun(run_, error);
}

bool QcRecorder::pushSpool(int& pushed, std::string& error)
{
    pushed = 0;
    std::error_code ec;
    // No spool file means nothing to push, and this is not an error; when exists() reports an
    // error through ec it returns false, so that case also counts as nothing to push.
    if (!std::filesystem::exists(spoolPath_, ec))
        return true;
    // Connects only when start() has not already done so.
    if (!db_ && !connect(error))
        return false;
    if (!openSpool(error))
        return false;
    QcStore spool(*spool_);
    QcStore store(*db_);
    return store.pushFrom(spool, pushed, error);
}

QcRecorder::Outcome QcRecorder::store(const QcUnitRecord& unit, std::string& detail)
{
    std::string error;
    if (!down_) {
        if (db_ && QcStore(*db_).storeUnit(run_, unit, error)) {
            ++stored_;
            return Outcome::Stored;
        }
        // The connection may have been cut and the server still be there.
        std::string again;
        // One reconnect per unit while the database is not yet marked down; error still holds the
        // first attempt's reason.
        if (connect(again) && QcStore(*db_).storeUnit(run_, unit, again)) {
            ++stored_;
            return Outcome::Stored;
        }
        down_ = true;
        // The reconnect's reason is preferred; the first attempt's reason is used when the
        // reconnect left no text.
        downReason_ = again.empty() ? error : again;
        db_.reset();
    }
    std::string spoolError;
    // From here on down_ is set, so every later unit comes straight here without touching the
    // database.
    if (openSpool(spoolError) && QcStore(*spool_).storeUnit(run_, unit, spoolError)) {
        ++spooled_;
        detail = "the database failed (" + downReason_ + "): kept in the spool " + spoolPath_ +
                 ", pushed on the next run";
        return Outcome::Spooled;
    }
    ++lost_;
    detail = "the database failed (" + downReason_ + ") and so did the spool " + spoolPath_ + " (" + spoolError +
             "): only the JSON line on standard output holds this unit";
    return Outcome::Lost;
}

} // namespace tarvos
