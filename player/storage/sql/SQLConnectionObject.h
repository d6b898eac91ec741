// The native half of SQLConnection: the connection's native core (the
// engine's handle and its statements), its worker thread when it is
// asynchronous, and the reports of its commands as events, responder calls
// and errors (SqlCommand.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class MethodEnv;
class ResponderObject;
class SqlCommand;
class SqlWorker;
class SqlConnectionCore;
class SqlSchemaRows;
struct NativeClassEntry;

// The columns' names in result rows: as the engine gives them, the table's
// short name only, or database and table before the column.
enum class ColumnNameStyle : int32_t { Default = 0, Short = 1, Long = 2 };

// What happened to a row, as the engine's update hook says it.
struct SqlRowChange {
    int operation;  // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE
    std::string table;
    double rowId;
};

class SQLConnectionObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    SQLConnectionObject(DispatchTable* vt, ScriptObject* proto);
    ~SQLConnectionObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    const std::shared_ptr<SqlConnectionCore>& core() const { return core_; }
    bool synchronous() const { return synchronous_; }
    void setSynchronous(bool on) { synchronous_ = on; }
    bool connected() const;
    bool updateNotificationsWanted() const { return updateNotifications_ > 0; }

    // Runs the command at once (a synchronous connection: its failure is
    // thrown to the caller) or queues it on the connection's worker. The
    // connection owns the command from here on.
    void submitCommand(SqlCommand* command);
    // The connection's worker, made when asked and there is none (or the
    // last one shut down after being idle); null for a synchronous
    // connection.
    // The connection's worker thread: the running one only, or made when
    // there is none.
    enum class WorkerUse { RunningOnly, StartIfNone };
    SqlWorker* getWorker(WorkerUse use);

    // A command's success: the responder's result function with the result
    // (or, without a result, an SQLEvent of the command's name), else the
    // event dispatched from the connection. Script errors are reported.
    void dispatchCommandResult(const char* commandName, ResponderObject* responder, ScriptValue result);
    // An SQLUpdateEvent for a changed row.
    void dispatchUpdateEvent(const SqlRowChange& change);

    // ---- the natives' operations ----
    void openDatabase(MethodEnv* env, ScriptValue reference, String* openMode, ResponderObject* responder,
                      bool autoCompact, int32_t pageSize, ScriptValue encryptionKey);
    void attachDatabase(MethodEnv* env, String* name, ScriptValue reference, ResponderObject* responder,
                        ScriptValue encryptionKey);
    void closeDatabase(ResponderObject* responder);
    void cancel(ResponderObject* responder);
    void setColumnNameStyle(MethodEnv* env, String* style);
    ColumnNameStyle columnNameStyle() const { return columnNameStyle_; }
    void addUpdateNotification(int32_t delta);
    void closeReported() { closing_ = false; }

    // ---- schema results (SqlSchemaResults.cpp) ----
    // Adds catalogue rows to the schema result being built; with `last`
    // the result is finished.
    void addSchemaRows(SqlSchemaRows& rows, const std::string& database, bool last);
    // Takes the last finished or growing result, or null.
    ScriptValue takeSchemaResult();
    void endSchemaResult() { schemaInProgress_.set(this, nullptr); }

private:
    ScriptObject* ensureSchemaResult();

    std::shared_ptr<SqlConnectionCore> core_;
    RCMember<ArrayObject> pendingSchemaResults_;
    RCMember<ScriptObject> schemaInProgress_;
    int32_t updateNotifications_ = 0;
    ColumnNameStyle columnNameStyle_ = ColumnNameStyle::Default;
    uint32_t workerId_ = 0;
    bool synchronous_ = false;
    // From close() until its report: connected stays true meanwhile.
    bool closing_ = false;
};

class SQLConnectionClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SQLConnectionClass(DispatchTable* vt);
};

void nativeClass_SQLConnectionClass(NativeClassEntry& e);

// The engine's open flags of an SQLMode value; 0 for any other value.
int sqlOpenFlagsOfMode(String* mode);

// The path of a database reference (a File), or ":memory:" for null, and
// whether a database file is there (a file that holds anything). Raises
// ArgumentError 3113 for a reference that is no File, and what the File's
// own access checks raise (IllegalOperationError 2037 without a path).
struct DatabaseReference {
    std::string path;
    bool fileExisted = false;
};
enum class DatabaseAccess : uint8_t { Read, Write };
DatabaseReference databasePathOfReference(MethodEnv* env, ScriptValue reference, DatabaseAccess access);

ScriptValue native_SQLConnection_get_autoCompact(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_get_cacheSize(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_get_pageSize(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_get_totalChanges(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_get_inTransaction(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_get_connected(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_getSchemaResult(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalOpen(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalOpenAsync(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalClose(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalBegin(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalCommit(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalRollback(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalSetSavepoint(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalReleaseSavepoint(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalRollbackSavepoint(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalAnalyze(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalDeanalyze(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalClean(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalAttach(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalDetach(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalRekey(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalLoadSchema(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalCancel(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalSetCacheSize(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalGetLastInsertRowID(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalGetColumnNameStyle(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_internalSetColumnNameStyle(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_registerUpdateNotification(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLConnection_unregisterUpdateNotification(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
