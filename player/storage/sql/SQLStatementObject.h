// The native half of SQLStatement: the statement's native state (its
// prepared statement and flags, SqlStatementState.h), the connection it is
// attached to, the rows of the page being fetched and the results not yet
// taken; and what turns an EXECUTE command's work into rows, SQLResults,
// "result" events and responder calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class MethodEnv;
class ResponderObject;
class SQLConnectionObject;
class SqlExecuteCommand;
class SqlRow;
class SqlStatementState;
struct NativeClassEntry;
struct SqlColumnNames;

// The batch size at which an asynchronous execution sends its rows to the
// main thread (bytes, estimated).
constexpr size_t kSqlResultPageBytes = 51200;

class SQLStatementObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    SQLStatementObject(DispatchTable* vt, ScriptObject* proto);
    ~SQLStatementObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    SqlStatementState& state() { return *state_; }
    SQLConnectionObject* connection() const { return connection_.get(); }
    void setConnection(SQLConnectionObject* connection);
    ScriptObject* itemClass() const { return itemClass_.get(); }
    void setItemClass(ScriptObject* c);
    bool executing() const;

    // internalExecute (text given) and internalNext (no text).
    void execute(String* text, ScriptValue parameters, bool finalize, int32_t prefetch, ResponderObject* responder);
    // internalCancel.
    void cancel();

    // ---- the EXECUTE command's reports (main thread) ----
    // Row objects of the item class, appended to the page being fetched.
    void appendRow(const SqlRow& row);
    // The result of one execute or next: an SQLResult to the responder,
    // else queued and announced by a "result" event.
    void deliverResult(int stepCode, ResponderObject* responder, double rowsAffected, double lastInsertRowId);
    // getResult: the most recently queued result, or null.
    ScriptValue takeResult();

private:
    // A result nobody has taken yet: its SQLResult is made when it is
    // taken (an execution's result is mostly never looked at).
    struct QueuedResult {
        double rowsAffected;
        double lastInsertRowId;
        bool complete;
    };
    ScriptValue makeResult(ScriptValue rows, const QueuedResult& queued);
    // The interned property names of a result's columns, made once per
    // column list.
    String* const* columnNames(const std::shared_ptr<const SqlColumnNames>& columns);
    void fillRow(ScriptValue made, const SqlRow& row, String* const* names);

    RCMember<SQLConnectionObject> connection_;
    // The command of the runs on a synchronous connection, kept between
    // them (null until the first), and whether a run uses it now.
    SqlExecuteCommand* spare_ = nullptr;
    bool spareInUse_ = false;
    RCMember<ScriptObject> itemClass_;
    // The rows of each queued result (null for none), beside queued_.
    RCMember<ArrayObject> resultRows_;
    std::vector<QueuedResult> queued_;
    RCMember<ArrayObject> pendingRows_;
    // Holds the strings of names_ for the collector.
    RCMember<ArrayObject> nameStrings_;
    std::shared_ptr<const SqlColumnNames> namedColumns_;
    std::vector<String*> names_;
    std::unique_ptr<SqlStatementState> state_;
};

class SQLStatementClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SQLStatementClass(DispatchTable* vt);
};

void nativeClass_SQLStatementClass(NativeClassEntry& e);

ScriptValue native_SQLStatement_get_sqlConnection(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_set_sqlConnection(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_get_itemClass(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_set_itemClass(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_get_prepared(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_getResult(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_isExecuting(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_isSQLComplete(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_internalExecute(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_internalNext(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SQLStatement_internalCancel(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
