/*
 * Runs a connection's cancel as a command of its own, with two flags around it. cancelPending_
 * goes up at the request, so commands ahead in the queue can see it, and comes down when the
 * cancel executes on the worker. cancelRequested_ stays up until the report, and further requests
 * are ignored meanwhile.
 */
#include "player/storage/sql/SqlWorker.h"

#include <sqlite3.h>

#include "player/storage/sql/SQLConnectionObject.h"
#include "player/storage/sql/SqlCommand.h"
#include "player/storage/sql/SqlConnectionCore.h"
#include "player/storage/sql/engine/SqlEncryption.h"

namespace tuvo {

namespace {

// The cancel of an asynchronous connection, queued behind the commands
// submitted before it: it rolls back an open transaction, then reports
// CANCEL (after the connection's idle statements are finalized).
class SQLCancelCommand final : public SqlCommand {
public:
    SQLCancelCommand(SQLConnectionObject* connection, ResponderObject* responder)
        : SqlCommand(connection, responder, "CANCEL", EngineDetails::Ignore) {}

protected:
    void execute() override {
        // A rollback with no transaction open would be an error, hence the test.
        if (sqlite3* db = core_->db(); db && anyTransactionOpen(db))
            sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        static_cast<SqlWorker*>(worker())->cancelReached();
    }
    void report() override {
        static_cast<SqlWorker*>(worker())->cancelReported();
        core_->finalizeIdleStatements();
        connection()->dispatchCommandResult(name(), responder(), kUndefinedValue);
    }
};

}  // namespace

SqlWorker::SqlWorker(CorePlayer* owner) : BackgroundWorker(owner) {}

void SqlWorker::requestCancel(SQLConnectionObject* connection, ResponderObject* responder) {
    if (cancelRequested_)
        return;
    cancelRequested_ = true;
    {
        std::lock_guard<std::mutex> hold(sqlLock_);
        // Raised before the command is posted: the other way round, the worker could run the
        // cancel first and the flag would then stay up for later commands.
        cancelPending_ = true;
    }
    auto* command = new SQLCancelCommand(connection, responder);
    command->setWorker(this);
    post(command);
}

bool SqlWorker::cancelPending() {
    std::lock_guard<std::mutex> hold(sqlLock_);
    return cancelPending_;
}

void SqlWorker::cancelReached() {
    std::lock_guard<std::mutex> hold(sqlLock_);
    cancelPending_ = false;
}

}  // namespace tuvo
