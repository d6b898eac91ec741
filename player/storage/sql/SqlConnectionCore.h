// The native core of one SQLConnection, shared (by reference count) between
// the script object, the commands in flight and the statements attached to
// it, so that none of them reaches into another collected object: the
// engine's connection handle and the statements' native states.
//
// Threads: the handle is set by the OPEN command (on the connection's
// worker thread for an asynchronous connection) and read by the main
// thread's property getters; the engine serializes calls on one handle.
// The statement list is guarded by its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

typedef struct sqlite3 sqlite3;

namespace tuvo {

class SqlStatementState;

// What a transaction left open becomes when the database is closed.
enum class OpenTransaction : uint8_t { Commit, Rollback };

class SqlConnectionCore {
public:
    SqlConnectionCore() = default;
    // Closes a database still open (rolling back what is not committed).
    ~SqlConnectionCore();
    SqlConnectionCore(const SqlConnectionCore&) = delete;
    SqlConnectionCore& operator=(const SqlConnectionCore&) = delete;

    sqlite3* db() const { return db_.load(std::memory_order_acquire); }
    void setDb(sqlite3* db) { db_.store(db, std::memory_order_release); }
    // Takes the handle away (the connection is being closed).
    sqlite3* takeDb() { return db_.exchange(nullptr, std::memory_order_acq_rel); }

    void attach(SqlStatementState* statement);
    void detach(SqlStatementState* statement);
    // Finalizes the prepared statement of every attached statement that no
    // command is running for (a command finalizes its own); main thread.
    void finalizeIdleStatements();
    // Asks every attached statement that is executing to stop.
    void cancelStatements();
    // Every attached statement prepares its text anew at its next execution.
    void markStatementsForPreparing();

    // Set by a cancel, cleared by the next command: ends a re-encryption
    // between its steps.
    std::atomic<bool> interrupted{false};
    // Counts the definitions (CREATE, DROP, ALTER) script ran here: a
    // statement prepared before one reads its columns again.
    std::atomic<uint32_t> schemaGeneration{0};

private:
    std::atomic<sqlite3*> db_{nullptr};
    std::mutex lock_;
    std::vector<SqlStatementState*> statements_;
};

// Closes a handle: with a transaction open on any of its databases, commits
// or rolls it back first. The engine's result of the close.
int closeSqlDatabase(sqlite3* db, OpenTransaction form);

}  // namespace tuvo
