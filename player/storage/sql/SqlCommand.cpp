/*
 * Carries one database operation from the script's call to its report. The constructor copies what
 * the work needs out of the connection, execute() leaves a result code and detail in the command,
 * and complete() turns them into a result or an SQL error before the references go. The released_
 * flag links the two threads: once it is set, neither a queued run nor a late completion does
 * anything. The free functions at the end run the runtime's own SQL and are shared with the other
 * commands.
 */
#include "player/storage/sql/SqlCommand.h"

#include <cctype>

#include <sqlite3.h>

#include "player/core/PlayerTopScope.h"
#include "player/net/url/ResponderObject.h"
#include "player/storage/sql/SQLConnectionObject.h"
#include "player/storage/sql/SqlConnectionCore.h"
#include "player/storage/sql/SqlErrors.h"
#include "player/storage/sql/SqlWorker.h"

namespace tuvo {

// The connection must not be null. The name is kept as a bare pointer, so it has to outlive the
// command, as a string literal does. Handle and caller's version are read here because execute()
// may not touch script objects.
SqlCommand::SqlCommand(SQLConnectionObject* connection, ResponderObject* responder, const char* name,
                       EngineDetails details)
    : RootRegion(gcOf(connection)), engineDetails_(details), name_(name) {
    connection_ = connection;
    responder_ = responder;
    core_ = connection->core();
    db_ = core_->db();
    swfVersion_ = static_cast<PlayerTopScope*>(connection->toplevel())->callerSwfVersion();
}

SqlCommand::~SqlCommand() = default;

// Name and mutex stay; the core and handle are fetched again, since the connection may have been
// closed or reopened since the last run.
void SqlCommand::restart(SQLConnectionObject* connection, ResponderObject* responder, EngineDetails details) {
    connection_ = connection;
    responder_ = responder;
    core_ = connection->core();
    db_ = core_->db();
    swfVersion_ = static_cast<PlayerTopScope*>(connection->toplevel())->callerSwfVersion();
    resultCode_ = 0;
    detail_ = ErrorDetail();
    engineDetails_ = details;
    worker_ = nullptr;
    cancelSeen_ = false;
    released_ = false;
}

void SqlCommand::run(BackgroundJobContext&) {
    std::lock_guard<std::mutex> hold(lock_);
    // A cancel that took the lock first has already dropped the references, so the work is
    // skipped.
    if (released_)
        return;
    execute();
}

void SqlCommand::runSynchronously() {
    execute();
    complete(nullptr);
}

void SqlCommand::complete(CorePlayer*) {
    // The references go also when the report throws (a synchronous
    // connection's SQLError).
    struct Release {
        SqlCommand* command;
        ~Release() { command->releaseReferences(); }
    } release{this};
    // After a cancel there is no connection left to report to.
    if (!released_)
        report();
}

void SqlCommand::cancel() {
    std::lock_guard<std::mutex> hold(lock_);
    releaseReferences();
}

void SqlCommand::releaseReferences() {
    released_ = true;
    connection_.clear();
    responder_.clear();
}

bool SqlCommand::isCancelled() {
    if (cancelSeen_)
        return true;
    // The answer is latched: once seen, a cancel holds for this command until restart(), even if
    // the worker's pending flag is cleared meanwhile. Without a worker the result stays false.
    if (worker_ && worker_->cancelPending())
        cancelSeen_ = true;
    return cancelSeen_;
}

void SqlCommand::captureEngineDetail(sqlite3* db) {
    if (engineDetails_ != EngineDetails::Collect || !db || resultCode_ == SQLITE_OK || resultCode_ == SQLITE_ROW ||
        resultCode_ == SQLITE_DONE)
        return;
    // The engine keeps only its latest error per handle, so this must come before any further call
    // on db.
    detail_ = sqliteErrorDetail(db);
}

void SqlCommand::setFailure(int resultCode, int32_t detailId, const char* details) {
    resultCode_ = resultCode;
    // Starts from an empty detail so that nothing of an earlier failure shows through.
    detail_ = ErrorDetail();
    detail_.id = detailId;
    if (details)
        detail_.message = details;
}

void SqlCommand::report() { reportOutcome(); }

void SqlCommand::reportOutcome() {
    SQLConnectionObject* connection = connection_.get();
    if (resultCode_ == SQLITE_OK) {
        connection->dispatchCommandResult(name_, responder_.get(), kUndefinedValue);
        return;
    }
    dispatchSQLError(connection, resultCode_, name_, detail_,
                     ranSynchronously() ? ErrorDelivery::Throw : ErrorDelivery::Send, responder_.get());
}

SqlTextCommand::SqlTextCommand(SQLConnectionObject* connection, ResponderObject* responder, const char* name,
                               std::string sql, std::vector<std::string> boundTexts, EngineDetails details)
    : SqlCommand(connection, responder, name, details), sql_(std::move(sql)), boundTexts_(std::move(boundTexts)) {}

void SqlTextCommand::execute() {
    if (!db_) {
        setFailure(SQLITE_ERROR, kDetailDatabaseNotOpen, "Database must be open to perform this operation.");
        return;
    }
    resultCode_ = runText(db_);
    captureEngineDetail(db_);
}

int SqlTextCommand::runText(sqlite3* db) { return runRuntimeStatement(db, sql_, boundTexts_); }

int runRuntimeStatement(sqlite3* db, const std::string& sql, const std::vector<std::string>& boundTexts) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, &tail);
    if (rc != SQLITE_OK)
        return rc;
    // The runtime's texts are one statement each: anything after it would
    // run unchecked.
    while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail)))
        ++tail;
    // For "BEGIN; DROP TABLE t" the tail stops at the D and the text is refused before anything
    // runs; "BEGIN; " passes. An empty text prepares to a null statement and is refused too.
    if (!statement || (tail && *tail)) {
        sqlite3_finalize(statement);
        return SQLITE_MISUSE;
    }
    // Parameters count from 1: with "ATTACH ? AS ?" the first text is the path, the second the
    // name. A text too many fails the bind, and the statement is never stepped.
    for (size_t i = 0; i < boundTexts.size() && rc == SQLITE_OK; ++i)
        rc =
            sqlite3_bind_text(statement, int(i + 1), boundTexts[i].data(), int(boundTexts[i].size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // The finalize repeats a failure of the step (and keeps its message).
    int finalized = sqlite3_finalize(statement);
    return rc == SQLITE_OK ? finalized : rc;
}

int64_t queryRuntimeInteger(sqlite3* db, const char* sql, int64_t fallback) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = fallback;
    // The tests short-circuit, so a null handle never reaches the engine and a failed prepare is
    // not stepped. Finalizing a null statement is harmless.
    if (db && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// For example, a"b becomes "a""b", so a quote in the name cannot end the identifier early.
std::string quoteSqlIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace tuvo
