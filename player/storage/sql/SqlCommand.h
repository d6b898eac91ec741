// The commands of an SQLConnection: every operation on the database (open,
// attach, transactions, statements, schema loading, close...) is one
// command, run at once on the main thread for a synchronous connection, or
// queued on the connection's worker thread (SqlWorker) for an asynchronous
// one; either way the command reports on the main thread, through an event
// or the caller's Responder.
//
// A command lives outside the collected heap, as a root of the collector,
// and holds the connection and the responder counted. Those references are
// made and dropped on the main thread only: cancel() (main thread, which a
// worker's shutdown calls before anything is disposed elsewhere) and
// complete() drop them. execute(), which runs on the worker thread, touches
// nothing but the command's own data and the connection's native core.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/base/BackgroundJob.h"
#include "player/storage/sql/engine/ErrorDetail.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

typedef struct sqlite3 sqlite3;

namespace tuvo {

class ResponderObject;
class SQLConnectionObject;
class SqlWorker;
class SqlConnectionCore;

// Whether an engine failure's detail is copied into the command's report.
enum class EngineDetails : uint8_t { Collect, Ignore };

class SqlCommand : public RootRegion, public BackgroundJob {
public:
    // name: the command's name, which is also the name of its SQLEvent
    // type and SQLErrorOperation constant ("OPEN", "BEGIN", ...).
    SqlCommand(SQLConnectionObject* connection, ResponderObject* responder, const char* name, EngineDetails details);
    ~SqlCommand() override;

    // ---- BackgroundJob ----
    void run(BackgroundJobContext& context) override;
    void complete(CorePlayer* player) override;
    void cancel() override;

    // The synchronous path: execute, then report (which may throw the
    // command's SQLError to the caller).
    void runSynchronously();
    void setWorker(SqlWorker* worker) { worker_ = worker; }
    const char* name() const { return name_; }
    SQLConnectionObject* connection() const { return connection_.get(); }
    bool ranSynchronously() const { return worker_ == nullptr; }

protected:
    // The work, given the connection's core (any thread).
    virtual void execute() = 0;
    // Reports the result (main thread, the connection still held).
    virtual void report();
    // Drops the script objects (main thread).
    virtual void releaseReferences();
    // Whether to stop stepping: a cancel of the connection is pending.
    virtual bool isCancelled();

    // Makes a command that reported ready for another run on the
    // connection, as its constructor made it (main thread).
    void restart(SQLConnectionObject* connection, ResponderObject* responder, EngineDetails details);
    // Copies the engine's detail of its last failure (when details are
    // collected and the result is a failure).
    void captureEngineDetail(sqlite3* db);
    void setFailure(int resultCode, int32_t detailId, const char* details);
    // The report of a failure, or of success by the command's event.
    void reportOutcome();
    SqlWorker* worker() const { return worker_; }
    bool released() const { return released_; }
    ResponderObject* responder() const { return responder_.get(); }

    std::shared_ptr<SqlConnectionCore> core_;
    // The handle when the command was made (null: the database was closed).
    sqlite3* db_ = nullptr;
    int resultCode_ = 0;
    int32_t swfVersion_ = 0;
    ErrorDetail detail_;
    EngineDetails engineDetails_;

private:
    RCMember<SQLConnectionObject> connection_;
    RCMember<ResponderObject> responder_;
    const char* name_;
    SqlWorker* worker_ = nullptr;
    bool cancelSeen_ = false;
    // The references are gone (cancelled, or reported): nothing more runs
    // or reports. Written under lock_ or on the main thread.
    bool released_ = false;
    // Held while execute() runs on the worker thread: a cancel waits for it.
    std::mutex lock_;
};

// A command that runs one SQL statement the runtime built (transactions,
// savepoints, analyze, detach, compact...), with its values bound, never
// spliced into the text: the text must hold exactly one statement.
class SqlTextCommand : public SqlCommand {
public:
    SqlTextCommand(SQLConnectionObject* connection, ResponderObject* responder, const char* name, std::string sql,
                   std::vector<std::string> boundTexts = {}, EngineDetails details = EngineDetails::Collect);

protected:
    void execute() override;
    // Runs the text on a handle; its result code.
    int runText(sqlite3* db);

    std::string sql_;
    std::vector<std::string> boundTexts_;
};

// Runs one statement the runtime built on a handle: exactly one statement,
// its values bound as texts; the engine's result code.
int runRuntimeStatement(sqlite3* db, const std::string& sql, const std::vector<std::string>& boundTexts = {});

// The integer a query of the runtime gives (the first column of its first
// row), or fallback when it gives none (a null handle too).
int64_t queryRuntimeInteger(sqlite3* db, const char* sql, int64_t fallback);

// An identifier of the runtime's SQL text: the name between double quotes,
// each quote inside it doubled.
std::string quoteSqlIdentifier(const std::string& name);

}  // namespace tuvo
