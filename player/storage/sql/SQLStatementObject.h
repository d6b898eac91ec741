// The native half of SQLStatement: the statement's native state (its
// prepared statement and flags, SqlStatementState.h), the connection it is
// attached to, the rows of the page being fetched and the results not yet
// taken; and what turns an EXECUTE command's work into rows, SQLResults,
// "result" events and responder calls.
#pragma once

#include <cstdint>
#include <memory>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class MethodEnv;
class ResponderObject;
class SQLConnectionObject;
class SqlRow;
class SqlStatementState;
struct NativeClassEntry;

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
    RCMember<SQLConnectionObject> connection_;
    RCMember<ScriptObject> itemClass_;
    RCMember<ArrayObject> results_;
    RCMember<ArrayObject> pendingRows_;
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
