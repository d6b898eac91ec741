/*
 * Keeps the list of statements attached to a connection and closes its database handle. Statements
 * register through attachTo() and leave in their destructor, so the raw pointers in the list stay
 * valid while the lock is held. The list's mutex is not recursive: what runs under it, such as
 * finalize() and cancelIdle(), must not call attach() or detach().
 */
#include "player/storage/sql/SqlConnectionCore.h"

#include <algorithm>

#include <sqlite3.h>

#include "player/storage/sql/SqlStatementState.h"
#include "player/storage/sql/engine/SqlEncryption.h"

namespace tuvo {

SqlConnectionCore::~SqlConnectionCore() {
    // Taking the handle by exchange leaves null behind, so a handle already taken by a close is
    // not closed twice.
    if (sqlite3* db = takeDb())
        closeSqlDatabase(db, OpenTransaction::Rollback);
}

void SqlConnectionCore::attach(SqlStatementState* statement) {
    std::lock_guard<std::mutex> hold(lock_);
    if (std::find(statements_.begin(), statements_.end(), statement) == statements_.end())
        statements_.push_back(statement);
}

void SqlConnectionCore::detach(SqlStatementState* statement) {
    std::lock_guard<std::mutex> hold(lock_);
    statements_.erase(std::remove(statements_.begin(), statements_.end(), statement), statements_.end());
}

void SqlConnectionCore::finalizeIdleStatements() {
    std::lock_guard<std::mutex> hold(lock_);
    for (SqlStatementState* s : statements_)
        if (!s->commandInFlight)
            s->finalize();
}

void SqlConnectionCore::cancelStatements() {
    std::lock_guard<std::mutex> hold(lock_);
    for (SqlStatementState* s : statements_) {
        // An idle statement is reset on the spot; one with a command in flight may be in use on
        // the worker, so it only gets a flag.
        if (!s->commandInFlight)
            s->cancelIdle();
        else
            s->cancelRequested.store(true);
    }
}

void SqlConnectionCore::markStatementsForPreparing() {
    std::lock_guard<std::mutex> hold(lock_);
    for (SqlStatementState* s : statements_)
        s->finalizeNext = true;
}

int closeSqlDatabase(sqlite3* db, OpenTransaction form) {
    if (!db)
        return SQLITE_OK;
    // The handle can outlive this call, so the hook is removed first and nothing calls back
    // through it later.
    sqlite3_update_hook(db, nullptr, nullptr);
    if (anyTransactionOpen(db))
        sqlite3_exec(db, form == OpenTransaction::Commit ? "commit;" : "rollback;", nullptr, nullptr, nullptr);
    // Statements still prepared on it (a command finishing elsewhere) keep
    // the handle until they are finalized.
    return sqlite3_close_v2(db);
}

SqlStatementState::~SqlStatementState() {
    // Finalized before core_ is let go, as dropping the last reference to the core closes the
    // database.
    finalize();
    if (core_)
        core_->detach(this);
}

void SqlStatementState::attachTo(std::shared_ptr<SqlConnectionCore> core) {
    if (core == core_)
        return;
    if (core_)
        core_->detach(this);
    core_ = std::move(core);
    if (core_)
        core_->attach(this);
    // A statement prepared on the former connection's handle cannot serve the new one.
    finalizeNext = true;
}

void SqlStatementState::finalize() {
    if (statement)
        sqlite3_finalize(statement);
    statement = nullptr;
    kind = -1;
    parameterAffinities.clear();
    boundValues.clear();
    parameterNumbers.clear();
}

void SqlStatementState::cancelIdle() {
    finalize();
    cancelRequested.store(false);
    // Nothing is left to fetch, and the cleared request cannot stop the next execution.
    complete.store(true);
}

}  // namespace tuvo
