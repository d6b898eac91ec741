// The native state of one SQLStatement: its prepared statement and the
// flags the commands and the connection share. It lives outside the
// collected heap, owned by the statement object, so that the connection
// can reach it without touching the statement object (their teardown order
// is the collector's).
//
// Threads: the prepared statement is used by the thread that runs the
// statement's command (the connection's worker for an asynchronous
// connection) and by the main thread only while no command is in flight
// for it (commandInFlight); complete and cancelRequested are read across.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/storage/sql/engine/SqlValue.h"

typedef struct sqlite3_stmt sqlite3_stmt;

namespace tuvo {

class SqlConnectionCore;

class SqlStatementState {
public:
    SqlStatementState() = default;
    ~SqlStatementState();
    SqlStatementState(const SqlStatementState&) = delete;
    SqlStatementState& operator=(const SqlStatementState&) = delete;

    // Attaches to a connection's core (null: to none), leaving the previous
    // one's list. The prepared statement belongs to the previous
    // connection's database: the next execution prepares the text anew.
    void attachTo(std::shared_ptr<SqlConnectionCore> core);
    const std::shared_ptr<SqlConnectionCore>& core() const { return core_; }

    // Finalizes the prepared statement and forgets what came with it.
    void finalize();
    // The main thread's cancel of a statement no command runs for.
    void cancelIdle();

    sqlite3_stmt* statement = nullptr;
    // The kind of statement (ScriptStatementRules.h), -1 until prepared.
    int32_t kind = -1;
    // The affinity each parameter is stored with (SqlStoreTargets.h).
    std::vector<char> parameterAffinities;
    // The values bound last: their texts and blobs are bound in place, so
    // they live until bound again or finalized.
    std::vector<SqlValue> boundValues;
    // The connection's schema generation when the statement was prepared:
    // its columns' conversions were read then.
    uint32_t schemaGeneration = 0;
    // The engine's numbers of the named parameters looked up so far.
    std::vector<std::pair<std::string, int32_t>> parameterNumbers;
    // The last result ended the rows (or the statement failed).
    std::atomic<bool> complete{true};
    std::atomic<bool> cancelRequested{false};
    // From the execution's start until its completion reaches the main
    // thread (main thread only).
    bool executeInFlight = false;
    // A command (the first execution or a next) is queued or running.
    bool commandInFlight = false;
    // The next execution prepares its text anew (the connection's column
    // names changed, or the statement moved to another connection).
    bool finalizeNext = false;

private:
    std::shared_ptr<SqlConnectionCore> core_;
};

}  // namespace tuvo
