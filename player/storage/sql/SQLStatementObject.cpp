/*
 * Runs the SQL of a script's statement object and turns the fetched rows into results. execute()
 * gives each run to a command, which on a synchronous connection runs before execute() returns and
 * is otherwise submitted to the connection. The command reports back through appendRow(), which
 * gathers a page in pendingRows_, and then deliverResult(), which closes that page and gives it to
 * the responder or queues it for takeResult(). resultRows_ and queued_ are two halves of one
 * queue, so they must grow and shrink together. The natives at the end unpack script arguments and
 * forward to these methods.
 */
#include "player/storage/sql/SQLStatementObject.h"

#include <new>

#include <sqlite3.h>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/base/BackgroundJob.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/url/ResponderObject.h"
#include "player/storage/sql/SQLConnectionObject.h"
#include "player/storage/sql/SqlExecuteCommand.h"
#include "player/storage/sql/SqlNativeArguments.h"
#include "player/storage/sql/SqlRows.h"
#include "player/storage/sql/SqlStatementState.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The receiver is argv[0] and the script's own arguments start at argv[1]. The cast is unchecked,
// so this is only for natives bound to SQLStatement.
SQLStatementObject* statementOf(ScriptValue* argv) { return static_cast<SQLStatementObject*>(valuePointer(argv[0])); }



}  // namespace

void* SQLStatementObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SQLStatementObject(it, c->prototype());
}

SQLStatementObject::SQLStatementObject(DispatchTable* vt, ScriptObject* proto)
    : EventDispatcherObject(vt, proto), state_(std::make_unique<SqlStatementState>()) { captureCreationStack(); }

SQLStatementObject::~SQLStatementObject() { BackgroundJob::dispose(spare_); }

// names_ holds bare String pointers that are not marked here; they stay alive through
// nameStrings_. A new collected member needs its own line in this list.
bool SQLStatementObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(connection_.get());
    gc->markObject(itemClass_.get());
    gc->markObject(resultRows_.get());
    gc->markObject(pendingRows_.get());
    gc->markObject(nameStrings_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Setting the connection already held returns early, so the state is not attached a second time. A
// null connection attaches the state to no core.
void SQLStatementObject::setConnection(SQLConnectionObject* connection) {
    if (connection == connection_.get())
        return;
    connection_.set(this, connection);
    state_->attachTo(connection ? connection->core() : nullptr);
}

void SQLStatementObject::setItemClass(ScriptObject* c) { itemClass_.set(this, c); }

// True while an execute is under way and also between pages: a run that stopped at SQLITE_ROW left
// complete false, so the statement counts as executing until a later page ends it.
bool SQLStatementObject::executing() const { return state_->executeInFlight || !state_->complete.load(); }

void SQLStatementObject::execute(String* text, ScriptValue parameters, bool finalize, int32_t prefetch,
                                 ResponderObject* responder) {
    // Null text means "fetch the next page", which does not mark a new execute as in flight.
    if (text)
        state_->executeInFlight = true;
    SQLConnectionObject* connection = connection_.get();
    if (!connection)
        return;
    // A start that throws (a parameter whose serialization fails) leaves the
    // statement as it was.
    struct Started {
        SqlStatementState& state;
        bool done = false;
        // Acts only if building or restarting the command throws. Once done is set the command
        // exists, and a failure while it runs no longer clears the flag here.
        ~Started() {
            if (!done)
                state.executeInFlight = false;
        }
    } started{*state_};
    if (connection->synchronous() && !spareInUse_) {
        // The same command serves every run at once (a run's events may
        // start another: that one gets a command of its own).
        spareInUse_ = true;
        // Clears the flag on return and on a throw alike; otherwise one failed run would keep
        // spare_ out of use for good. While it is set, a run started by a listener skips this
        // branch and goes through submitCommand().
        struct InUse {
            bool& flag;
            ~InUse() { flag = false; }
        } inUse{spareInUse_};
        if (spare_) {
            try {
                spare_->restart(connection, this, text, parameters, finalize, prefetch, responder);
            } catch (...) {
                // The command object is kept after a failed restart, and the next run restarts it
                // again. If the constructor below throws instead, spare_ stays null and the next
                // run constructs anew.
                spare_->abandon();
                throw;
            }
        } else {
            spare_ = new SqlExecuteCommand(connection, this, text, parameters, finalize, prefetch, responder);
        }
        started.done = true;
        spare_->runSynchronously();
        return;
    }
    // A fresh command for each asynchronous or nested run, since several may be pending at once.
    // The connection owns it after submitCommand(), so it must not be touched afterwards.
    auto* command = new SqlExecuteCommand(connection, this, text, parameters, finalize, prefetch, responder);
    started.done = true;
    connection->submitCommand(command);
}

void SQLStatementObject::cancel() {
    // A command still on its way is told to stop; its prepared statement is
    // its own until it reports (also during a synchronous run, when a row's
    // script cancels the statement it comes from).
    if (!state_->commandInFlight)
        state_->cancelIdle();
    if (executing())
        state_->cancelRequested.store(true);
}

String* const* SQLStatementObject::columnNames(const std::shared_ptr<const SqlColumnNames>& columns) {
    // Compares the identity of the list, not its contents. Holding namedColumns_ keeps the old
    // list alive, so a new list cannot turn up at the same address and be taken for it. The
    // returned array is valid until a call with another list rebuilds names_.
    if (columns != namedColumns_) {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        PlayerVMCore* core = playerCore();
        ArrayObject* strings = newArray(scope, uint32_t(columns->names.size()));
        names_.clear();
        for (const std::string& name : columns->names) {
            String* property =
                core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
            strings->push(stringToValue(property));
            names_.push_back(property);
        }
        nameStrings_.set(this, strings);
        namedColumns_ = columns;
    }
    return names_.data();
}

// names[i] belongs to column i of the row. When two columns share a name, as in "SELECT a, a", the
// later one overwrites the earlier on a plain Object.
void SQLStatementObject::fillRow(ScriptValue made, const SqlRow& row, String* const* names) {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    size_t count = row.columns().names.size();
    ClassClosure* objects = scope->builtinClass(kClassObject);
    if (!itemClass_.get() || itemClass_.get() == objects) {
        // A plain Object takes every column as a dynamic property; only a
        // stored object (a blob read back) can fail, and only its column.
        auto* o = static_cast<ScriptObject*>(valuePointer(made));
        for (size_t i = 0; i < count; ++i) {
            ScriptValue value = kUndefinedValue;
            if (row.type(i) == SQLITE_BLOB) {
                bool read = false;
                runReportingScriptErrors(core, [&] {
                    value = sqlValueToScriptValue(row, i, scope);
                    read = true;
                });
                // A blob that could not be read leaves its property absent, rather than present
                // with the value undefined.
                if (!read)
                    continue;
            } else {
                value = sqlValueToScriptValue(row, i, scope);
            }
            o->setKeyProperty(stringToValue(names[i]), value);
        }
        return;
    }
    // The guard is inside the loop on purpose: with three columns, a setter that throws for the
    // second still lets the third be set.
    for (size_t i = 0; i < count; ++i) {
        // A column whose value or property fails is reported; the others are
        // still set.
        runReportingScriptErrors(core,
                                 [&] { scope->setPublicProperty(made, names[i], sqlValueToScriptValue(row, i, scope)); });
    }
}

// The page array is made with its first row, so a result without rows carries null and not an
// empty array.
void SQLStatementObject::appendRow(const SqlRow& row) {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!pendingRows_.get())
        pendingRows_.set(this, newArray(scope, 0));
    String* const* names = columnNames(row.columnList());
    ClassClosure* objects = scope->builtinClass(kClassObject);
    ScriptValue made = kUndefinedValue;
    // An unset item class and Object itself take the same short path, with no constructor call.
    // Three columns ask for a size of 2 * 3 + 1 = 7.
    if (!itemClass_.get() || itemClass_.get() == objects) {
        // Room for every column without the table growing on the way.
        made = objectToValue(ScriptObject::create(scope->objectInstanceTable(), scope->objectPrototype(),
                                                  int32_t(2 * row.columns().names.size() + 1)));
    } else {
        auto* rowClass = static_cast<ClassClosure*>(itemClass_.get());
        runReportingScriptErrors(core, [&] {
            ScriptValue argv[1] = {objectToValue(rowClass)};
            made = rowClass->construct(0, argv);
        });
        // A constructor that threw has been reported and left made undefined; that row is dropped
        // and the fetch goes on with the next.
        if (!isObjectValue(made))
            return;
    }
    fillRow(made, row, names);
    pendingRows_->push(made);
}

ScriptValue SQLStatementObject::makeResult(ScriptValue rows, const QueuedResult& queued) {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    ClassClosure* resultClass = scope->playerClass(kPlayerSQLResult);
    // argv[0] is the class and is not counted in the 4. The order is rows, rows affected,
    // complete, last row id, which differs from the field order of QueuedResult.
    ScriptValue argv[5] = {objectToValue(resultClass), rows, core->doubleToValue(queued.rowsAffected),
                           boolToValue(queued.complete), core->doubleToValue(queued.lastInsertRowId)};
    return resultClass->construct(4, argv);
}

void SQLStatementObject::deliverResult(int stepCode, ResponderObject* responder, double rowsAffected,
                                       double lastInsertRowId) {
    // SQLITE_ROW means more rows are waiting, so the result is partial. The flag is stored before
    // any script runs, so a listener that asks isExecuting sees the new state.
    bool complete = stepCode == SQLITE_DONE || stepCode == SQLITE_OK;
    state_->complete.store(complete);
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    ArrayObject* rows = pendingRows_.get();
    ScriptValue rowsValue = rows ? objectToValue(rows) : kNullObject;
    QueuedResult queued{rowsAffected, lastInsertRowId, complete};
    // The rows belong to this result now: what a listener runs next fills
    // a page of its own.
    pendingRows_.set(this, nullptr);
    // A result given to a responder is never queued, so getResult does not return it and no event
    // follows.
    if (responder) {
        runReportingScriptErrors(core, [&] {
            ResponderObject::invokeResponder(responder, responder->result(), makeResult(rowsValue, queued));
        });
        return;
    }
    if (!resultRows_.get())
        resultRows_.set(this, newArray(scope, 0));
    // Pushed even when rowsValue is null, to keep both halves of the queue at the same length.
    // This comes before the listener test, so getResult also works for a statement nobody listens
    // to.
    resultRows_->push(rowsValue);
    queued_.push_back(queued);
    // Script runs only for a listener, under the delivery's own guard (a
    // statement, outside any display tree, with no listener at all has
    // nothing to deliver to).
    if (!registry() && !propagationParent())
        return;
    deliverGuarded(this, core->internStringLatin1("result"), DeliveryForm::WithPath, nullptr, [&](String* type) {
        ScriptValue args[4] = {kUndefinedValue, stringToValue(type), kFalseValue, kFalseValue};
        return constructPlayerEvent(this, kPlayerSQLEvent, args, 3);
    });
}

// Last in, first out: after runs A and B, the first call returns B, the second A, the third null.
// The entry is copied before pop_back() destroys it, and both halves lose their last element.
ScriptValue SQLStatementObject::takeResult() {
    ArrayObject* rows = resultRows_.get();
    if (queued_.empty() || !rows || rows->getLength() == 0)
        return kNullObject;
    QueuedResult queued = queued_.back();
    queued_.pop_back();
    return makeResult(rows->pop(), queued);
}

void* SQLStatementClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SQLStatementClass(t);
}

SQLStatementClass::SQLStatementClass(DispatchTable* vt) : ClassClosure(vt, &SQLStatementObject::create) {
    createPrototype();
}

// The slot offsets equal the object sizes, so slots begin right after the C++ fields. The sizes
// are stored in 16 bits, so both classes must stay below 65536 bytes.
void nativeClass_SQLStatementClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SQLStatementClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SQLStatementClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SQLStatementObject));
}

// ---- natives ----

ScriptValue native_SQLStatement_get_sqlConnection(MethodEnv*, int32_t, ScriptValue* argv) {
    SQLConnectionObject* c = statementOf(argv)->connection();
    return c ? objectToValue(c) : kNullObject;
}

// Any value that is not an object, such as null, detaches the statement.
ScriptValue native_SQLStatement_set_sqlConnection(MethodEnv*, int32_t, ScriptValue* argv) {
    statementOf(argv)->setConnection(isObjectValue(argv[1]) ? static_cast<SQLConnectionObject*>(valuePointer(argv[1]))
                                                     : nullptr);
    return kUndefinedValue;
}

// An unset class reads back as Object, matching how rows are built in that case.
ScriptValue native_SQLStatement_get_itemClass(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptObject* c = statementOf(argv)->itemClass();
    return objectToValue(c ? c : env->toplevel()->builtinClass(kClassObject));
}

ScriptValue native_SQLStatement_set_itemClass(MethodEnv*, int32_t, ScriptValue* argv) {
    statementOf(argv)->setItemClass(isObjectValue(argv[1]) ? static_cast<ScriptObject*>(valuePointer(argv[1])) : nullptr);
    return kUndefinedValue;
}

ScriptValue native_SQLStatement_get_prepared(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(statementOf(argv)->state().statement != nullptr);
}

ScriptValue native_SQLStatement_getResult(MethodEnv*, int32_t, ScriptValue* argv) { return statementOf(argv)->takeResult(); }

ScriptValue native_SQLStatement_isExecuting(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(statementOf(argv)->executing());
}

// Tests whether the text ends a statement, not whether it is valid SQL: "SELECT 1" gives false,
// "SELECT 1;" gives true.
ScriptValue native_SQLStatement_isSQLComplete(MethodEnv*, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        return kFalseValue;
    StringUtf16Copy text(stringOf(argv[1]));
    return boolToValue(sqlite3_complete16(text.units()) > 0);
}

ScriptValue native_SQLStatement_internalExecute(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A non-string argument must still become a String, because execute() would take null text for
    // a request for the next page.
    String* text = isStringValue(argv[1]) ? stringOf(argv[1]) : env->core()->newStringLatin1("");
    statementOf(argv)->execute(text, argv[2], booleanOf(argv[3]), intArgument(env, argv[4]), responderArgument(argv[5]));
    return kUndefinedValue;
}

ScriptValue native_SQLStatement_internalNext(MethodEnv* env, int32_t, ScriptValue* argv) {
    statementOf(argv)->execute(nullptr, kUndefinedValue, false, intArgument(env, argv[1]), responderArgument(argv[2]));
    return kUndefinedValue;
}

ScriptValue native_SQLStatement_internalCancel(MethodEnv*, int32_t, ScriptValue* argv) {
    statementOf(argv)->cancel();
    return kUndefinedValue;
}

}  // namespace tuvo
