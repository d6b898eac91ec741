/*
 * Backs the script's SQL connection class with an SQLite handle. The native functions at the end
 * unpack the script's arguments and call SQLConnectionObject, which checks them and wraps the work
 * in a command. submitCommand is the fork in the path: a connection opened with internalOpenAsync
 * posts to its worker, any other runs the command at once on the calling thread. Results come back
 * through dispatchCommandResult and row changes through dispatchUpdateEvent. The handle lives in
 * the shared core and the simple getters query it directly, so an open has to set the synchronous
 * flag before it submits anything.
 */
#include "player/storage/sql/SQLConnectionObject.h"

#include <sys/stat.h>

#include <new>

#include <sqlite3.h>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/url/ResponderObject.h"
#include "player/storage/files/FileObject.h"
#include "player/storage/sql/SqlCommand.h"
#include "player/storage/sql/SqlConnectionCommands.h"
#include "player/storage/sql/SqlConnectionCore.h"
#include "player/storage/sql/SqlNativeArguments.h"
#include "player/storage/sql/SqlSchemaCommand.h"
#include "player/storage/sql/SqlWorker.h"
#include "player/storage/sql/engine/SqlEncryption.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// argv[0] is the receiver of the native call, so the script's own arguments start at argv[1].
SQLConnectionObject* connectionOf(ScriptValue* argv) { return static_cast<SQLConnectionObject*>(valuePointer(argv[0])); }




PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

// The bytes of an encryption key (none for null). A key whose buffer is
// shared with another holder could change under the command.
std::vector<uint8_t> keyBytes(MethodEnv* env, ScriptValue key) {
    // An object given here has to be a ByteArray, as it is cast directly; null and undefined mean
    // no key.
    if (!isObjectValue(key))
        return {};
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(key))->bytes();
    if (bytes.isSharedNow())
        env->toplevel()->raiseArgumentError(kErrorSharedByteArray);
    // The bytes are copied, so the script may change or empty its ByteArray while the command
    // still waits for the worker.
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.length());
}

// The text commands named by the script, with their fixed SQL.
void submitText(SQLConnectionObject* connection, ScriptValue responder, const char* name, std::string sql,
                EngineDetails details = EngineDetails::Collect) {
    // The name and the SQL are independent: "COMPACT", for example, goes with "vacuum;". The
    // responder may be null, and the command then reports without one.
    connection->submitCommand(
        new SqlTextCommand(connection, responderArgument(responder), name, std::move(sql), {}, details));
}

uint32_t pragmaValue(SQLConnectionObject* connection, const char* sql) {
    if (!connection->connected())
        return 0;
    return uint32_t(queryRuntimeInteger(connection->core()->db(), sql, 0));
}

}  // namespace

// Turns the script's mode word into SQLite open flags. 0 stands for a null or unknown mode; it
// can't be mistaken for a real mode, since each of the three real ones has at least one bit set.
// The comparison is with the exact word, so "Read" gives 0.
int sqlOpenFlagsOfMode(String* mode) {
    if (!mode)
        return 0;
    if (mode->equalsLatin1("read"))
        return SQLITE_OPEN_READONLY;
    if (mode->equalsLatin1("update"))
        return SQLITE_OPEN_READWRITE;
    if (mode->equalsLatin1("create"))
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    return 0;
}

// Finds the path a script's reference stands for, after the access check the caller asked for. The
// order matters: the reference is proved to be a File before it is cast, and the path is read only
// after the File's check has passed.
DatabaseReference databasePathOfReference(MethodEnv* env, ScriptValue reference, DatabaseAccess access) {
    DatabaseReference out;
    // No reference means a database in memory. It has no file, so the access checks and the stat
    // below are skipped.
    if (isNullOrUndefined(reference)) {
        out.path = ":memory:";
        return out;
    }
    PlayerTopScope* scope = scopeOf(env);
    auto* core = static_cast<PlayerVMCore*>(env->core());
    if (!isObjectValue(reference) ||
        !instanceOfPlayerClass(static_cast<ScriptObject*>(valuePointer(reference)), kPlayerFile))
        core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorNotAFileReference);
    // The File's own checks: a File without a path raises 2037; one the
    // caller may not read (or, for a database opened to be written, may
    // not write) is refused as the File refuses it.
    auto* file = static_cast<FileObject*>(valuePointer(reference));
    if (access == DatabaseAccess::Read)
        file->checkReadAccess(env);
    else
        file->checkWriteAccess(env);
    out.path = file->nativePath();
    // A file that holds nothing is a new database: it takes a key and
    // gets the runtime's stamp.
    struct stat info;
    // Counts as existing only with at least one byte: a missing file and a file of 0 bytes both
    // give false.
    out.fileExisted = ::stat(out.path.c_str(), &info) == 0 && info.st_size > 0;
    return out;
}

// Builds the object in memory taken from the collector's heap; the size comes from the traits,
// which is why placement new is used.
void* SQLConnectionObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SQLConnectionObject(it, c->prototype());
}

SQLConnectionObject::SQLConnectionObject(DispatchTable* vt, ScriptObject* proto)
    : EventDispatcherObject(vt, proto), core_(std::make_shared<SqlConnectionCore>()) { captureCreationStack(); }

// Runs when the collector drops the object. The worker goes first, because its running command may
// still use the handle; the statements are finalized next, because they belong to the handle; only
// then is the handle closed.
SQLConnectionObject::~SQLConnectionObject() {
    // The worker stops (its running command ends first); then what is left
    // open is rolled back and closed: work the script never committed is
    // not committed by the collector.
    if (SqlWorker* worker = getWorker(WorkerUse::RunningOnly))
        worker->releaseFromOwner();
    core_->finalizeIdleStatements();
    // The core is held by shared_ptr and may have other holders, so the handle is taken out and
    // closed here instead of waiting for the core to end.
    if (sqlite3* db = core_->takeDb())
        closeSqlDatabase(db, OpenTransaction::Rollback);
}

// Both schema fields point to collected objects, so they are marked here before the base class
// marks its own. A new field holding a script object needs the same, or it could be collected
// while still in use.
bool SQLConnectionObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(pendingSchemaResults_.get());
    gc->markObject(schemaInProgress_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// A close takes the handle out of the core before its command has run. closing_ keeps the
// connection reported as connected in between.
bool SQLConnectionObject::connected() const { return core_->db() != nullptr || closing_; }

// Gives the worker of an asynchronous connection, or null for a synchronous one. RunningOnly never
// starts a thread, so the destructor doesn't create a worker merely to stop it.
SqlWorker* SQLConnectionObject::getWorker(WorkerUse use) {
    if (synchronous_)
        return nullptr;
    // The worker is remembered by id and looked up each time, not kept as a pointer. If the
    // registry no longer knows the id, the code falls through and, with StartIfNone, starts a new
    // worker whose id replaces the old one.
    if (workerId_)
        if (NetworkASyncObject* found = networkRegistry().findById(workerId_))
            return static_cast<SqlWorker*>(found);
    if (use == WorkerUse::RunningOnly)
        return nullptr;
    auto* worker = new SqlWorker(playerCore()->player());
    // A worker that fails to start is released and its id is not stored, so the next call tries
    // again.
    if (!worker->start()) {
        worker->releaseFromOwner();
        return nullptr;
    }
    workerId_ = worker->id();
    return worker;
}

// Takes over the command: callers create it with new and don't touch it afterwards. If an
// asynchronous connection can't get a worker, the command runs at once here as well.
void SQLConnectionObject::submitCommand(SqlCommand* command) {
    if (SqlWorker* worker = getWorker(WorkerUse::StartIfNone)) {
        // The worker is set before the post, because the command may start on the other thread as
        // soon as it is queued.
        command->setWorker(worker);
        worker->post(command);
        return;
    }
    // At once; a thrown SQLError leaves through here and the command goes.
    struct Dispose {
        SqlCommand* command;
        ~Dispose() { BackgroundJob::dispose(command); }
    } dispose{command};
    command->runSynchronously();
}

// Reports success in one of three ways. With a responder and a result, the responder gets the
// result itself; with a responder and an undefined result, it gets an SQLEvent; without a
// responder, the event is dispatched on the connection and the result is not passed on.
void SQLConnectionObject::dispatchCommandResult(const char* commandName, ResponderObject* responder,
                                                ScriptValue result) {
    if (responder && !isUndefinedWord(result)) {
        ResponderObject::invokeResponder(responder, responder->result(), result);
        return;
    }
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    runReportingScriptErrors(core, [&] {
        ClassClosure* events = scope->playerClass(kPlayerSQLEvent);
        // The event type is read from the SQLEvent class: the command name, such as "BEGIN", names
        // a public property there, and that property's value is the type.
        String* type = core->valueToString(
            scope->getPublicProperty(objectToValue(events), core->internStringLatin1(commandName)));
        auto build = [&](String* t) {
            // Slot 0 is the receiver's place and isn't counted, so four values are passed as 3
            // arguments.
            ScriptValue args[4] = {kUndefinedValue, stringToValue(t), kFalseValue, kFalseValue};
            return constructPlayerEvent(this, kPlayerSQLEvent, args, 3);
        };
        if (responder) {
            EventObject* event = build(type);
            ResponderObject::invokeResponder(responder, responder->result(), objectToValue(event));
            return;
        }
        deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, build);
    });
}

// Turns one changed row into an update event named after the operation, with the table name and
// the row id. An operation code outside the three known ones is sent as "unknown".
void SQLConnectionObject::dispatchUpdateEvent(const SqlRowChange& change) {
    PlayerVMCore* core = playerCore();
    const char* kind = change.operation == SQLITE_INSERT   ? "insert"
                       : change.operation == SQLITE_UPDATE ? "update"
                       : change.operation == SQLITE_DELETE ? "delete"
                                                           : "unknown";
    runReportingScriptErrors(core, [&] {
        String* table =
            core->newStringUTF8(reinterpret_cast<const uint8_t*>(change.table.data()), int32_t(change.table.size()));
        deliverGuarded(this, core->internStringLatin1(kind), DeliveryForm::WithPath, nullptr, [&](String* t) {
            // Five arguments after the receiver's slot. The row id is passed as a double, as the
            // script's number type.
            ScriptValue args[6] = {kUndefinedValue, stringToValue(t), kFalseValue, kFalseValue, stringToValue(table),
                                   core->doubleToValue(change.rowId)};
            return constructPlayerEvent(this, kPlayerSQLUpdateEvent, args, 5);
        });
    });
}

// Checks mode, page size, key and file here, so that bad arguments raise in the script's own call
// and not later from the worker. The database itself is opened by the command. The raise calls do
// not return, and the lines below them rely on that.
void SQLConnectionObject::openDatabase(MethodEnv* env, ScriptValue reference, String* openMode,
                                       ResponderObject* responder, bool autoCompact, int32_t pageSize,
                                       ScriptValue encryptionKey) {
    PlayerTopScope* scope = scopeOf(env);
    PlayerVMCore* core = playerCore();
    int flags = sqlOpenFlagsOfMode(openMode);
    if (!flags)
        core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorInvalidOpenMode);
    bool readOnly = flags == SQLITE_OPEN_READONLY;
    // A size must be a multiple of 8 from 512 to 32768: 500 fails on both counts. A read-only open
    // accepts 1024 alone, so 4096 passes with "create" but is refused with "read".
    if (pageSize % 8 != 0 || pageSize < 512 || pageSize > 32768 || (readOnly && pageSize != 1024))
        core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorInvalidPageSize);
    std::vector<uint8_t> key = keyBytes(env, encryptionKey);
    DatabaseReference database =
        databasePathOfReference(env, reference, readOnly ? DatabaseAccess::Read : DatabaseAccess::Write);
    // A connection opened at once is used by the main thread alone: its
    // handle needs no lock of the engine's around every call.
    if (synchronous_)
        flags |= SQLITE_OPEN_NOMUTEX;
    submitCommand(new SqlOpenCommand(this, responder, database.path, database.fileExisted, std::move(key), autoCompact,
                                     flags, pageSize));
}

// An attached file always needs write access, whatever mode the connection itself was opened with.
// A null reference attaches a database in memory.
void SQLConnectionObject::attachDatabase(MethodEnv* env, String* name, ScriptValue reference,
                                         ResponderObject* responder, ScriptValue encryptionKey) {
    DatabaseReference database = databasePathOfReference(env, reference, DatabaseAccess::Write);
    std::vector<uint8_t> key = keyBytes(env, encryptionKey);
    submitCommand(new SqlAttachCommand(this, responder, utf8Argument(stringToValue(name)), database.path,
                                       database.fileExisted, std::move(key)));
}

void SQLConnectionObject::closeDatabase(ResponderObject* responder) {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    // Schema results the script has not fetched yet are dropped with the database they describe.
    pendingSchemaResults_.set(this, newArray(scope, 0));
    // The handle leaves the core now and travels with the close command, so from here on the
    // getters find no handle even while an asynchronous close is still waiting. It is null if
    // nothing was open.
    sqlite3* db = core_->takeDb();
    closing_ = true;
    // The names' pragmas belong to the handle that goes.
    columnNameStyle_ = ColumnNameStyle::Default;
    submitCommand(new SqlCloseCommand(this, responder, db));
}

// Stops the running statement first and cleans up after. An asynchronous connection leaves the
// rest to its worker; a synchronous one, or one whose worker can't start, finalizes its statements
// and rolls back right here.
void SQLConnectionObject::cancel(ResponderObject* responder) {
    sqlite3* db = core_->db();
    // sqlite3_interrupt may be called from a thread other than the one running the statement, so
    // it reaches a query the worker is busy with.
    if (db)
        sqlite3_interrupt(db);
    core_->interrupted.store(true);
    if (!synchronous_) {
        // The CANCEL report follows what is queued now.
        core_->cancelStatements();
        if (SqlWorker* worker = getWorker(WorkerUse::StartIfNone)) {
            worker->requestCancel(this, responder);
            return;
        }
    }
    core_->finalizeIdleStatements();
    // Without an open transaction SQLite answers a rollback with an error, so it is sent only when
    // there is something to undo.
    if (db && anyTransactionOpen(db))
        submitCommand(new SqlTextCommand(this, responder, "ROLLBACK", "rollback;"));
}

void SQLConnectionObject::setColumnNameStyle(MethodEnv* env, String* style) {
    if (!style)
        env->toplevel()->raiseNullArgumentError("columnNameStyle");
    ColumnNameStyle chosen = style->equalsLatin1("short")  ? ColumnNameStyle::Short
                             : style->equalsLatin1("long") ? ColumnNameStyle::Long
                                                           : ColumnNameStyle::Default;
    const char* shortNames = chosen == ColumnNameStyle::Short ? "PRAGMA short_column_names = 1"
                                                              : "PRAGMA short_column_names = 0";
    const char* fullNames = chosen == ColumnNameStyle::Long ? "PRAGMA full_column_names = 1"
                                                            : "PRAGMA full_column_names = 0";
    sqlite3* db = core_->db();
    columnNameStyle_ = chosen;
    if (!db || runRuntimeStatement(db, shortNames) != SQLITE_OK || runRuntimeStatement(db, fullNames) != SQLITE_OK)
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    // SQLite fixes the column names when a statement is prepared, so statements prepared earlier
    // have to be prepared again to show the new style.
    core_->markStatementsForPreparing();
}

// Counts the registered update listeners, with +1 or -1 per call. The floor of 0 means that one
// removal too many doesn't swallow the next registration: 0, then -1, stays 0, and the next +1
// gives 1.
void SQLConnectionObject::addUpdateNotification(int32_t delta) {
    updateNotifications_ += delta;
    if (updateNotifications_ < 0)
        updateNotifications_ = 0;
}

void* SQLConnectionClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SQLConnectionClass(t);
}

SQLConnectionClass::SQLConnectionClass(DispatchTable* vt) : ClassClosure(vt, &SQLConnectionObject::create) {
    createPrototype();
}

// Tells the VM how to build the class and how large its objects are. Size and slot offset are both
// the C++ size, so script slots begin after the native fields. The values are stored in 16 bits,
// which limits both classes to 65535 bytes.
void nativeClass_SQLConnectionClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SQLConnectionClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SQLConnectionClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SQLConnectionObject));
}

// ---- natives ----

ScriptValue native_SQLConnection_get_autoCompact(MethodEnv*, int32_t, ScriptValue* argv) {
    // SQLite reports 1 for full auto-vacuum. The incremental mode, 2, and a connection that is not
    // open, 0, both read as false.
    return boolToValue(pragmaValue(connectionOf(argv), "PRAGMA auto_vacuum") == 1);
}

ScriptValue native_SQLConnection_get_cacheSize(MethodEnv*, int32_t, ScriptValue* argv) {
    SQLConnectionObject* c = connectionOf(argv);
    if (!c->connected())
        return uintToValue(0);
    sqlite3* db = c->core()->db();
    int64_t size = queryRuntimeInteger(db, "PRAGMA cache_size", 0);
    // A size the engine keeps in KiB (negative: its default) is told in
    // pages, as a size set in pages is.
    if (size < 0) {
        int64_t page = queryRuntimeInteger(db, "PRAGMA page_size", 1024);
        // With -2000 and pages of 4096 bytes this gives 2000 * 1024 / 4096 = 500 pages. A page
        // size of 0 or less gives 0, which avoids the division.
        size = page > 0 ? (-size * 1024) / page : 0;
    }
    return uintToValue(uint32_t(size));
}

ScriptValue native_SQLConnection_get_pageSize(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(pragmaValue(connectionOf(argv), "PRAGMA page_size"));
}

// Counts the rows changed since the handle was opened; 0 without a handle, which includes the time
// a close is waiting.
ScriptValue native_SQLConnection_get_totalChanges(MethodEnv* env, int32_t, ScriptValue* argv) {
    sqlite3* db = connectionOf(argv)->core()->db();
    return env->core()->doubleToValue(db ? double(sqlite3_total_changes(db)) : 0.0);
}

ScriptValue native_SQLConnection_get_inTransaction(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(transactionBegun(connectionOf(argv)->core()->db()));
}

ScriptValue native_SQLConnection_get_connected(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(connectionOf(argv)->connected());
}

ScriptValue native_SQLConnection_getSchemaResult(MethodEnv*, int32_t, ScriptValue* argv) {
    return connectionOf(argv)->takeSchemaResult();
}

ScriptValue native_SQLConnection_internalOpen(MethodEnv* env, int32_t, ScriptValue* argv) {
    SQLConnectionObject* c = connectionOf(argv);
    // Has to come before openDatabase, which reads the flag both for the open flags and for
    // choosing between worker and calling thread.
    c->setSynchronous(true);
    c->openDatabase(env, argv[1], isStringValue(argv[2]) ? stringOf(argv[2]) : nullptr, nullptr, booleanOf(argv[3]),
                    intArgument(env, argv[4]), argv[5]);
    return kUndefinedValue;
}

// Takes the responder as argv[3], so the three arguments after it sit one place further on than in
// internalOpen.
ScriptValue native_SQLConnection_internalOpenAsync(MethodEnv* env, int32_t, ScriptValue* argv) {
    SQLConnectionObject* c = connectionOf(argv);
    c->setSynchronous(false);
    c->openDatabase(env, argv[1], isStringValue(argv[2]) ? stringOf(argv[2]) : nullptr, responderArgument(argv[3]),
                    booleanOf(argv[4]), intArgument(env, argv[5]), argv[6]);
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalClose(MethodEnv*, int32_t, ScriptValue* argv) {
    connectionOf(argv)->closeDatabase(responderArgument(argv[1]));
    return kUndefinedValue;
}

// The whole BEGIN statement comes from the caller as text, as do the savepoint statements below;
// commit and rollback use fixed SQL.
ScriptValue native_SQLConnection_internalBegin(MethodEnv*, int32_t, ScriptValue* argv) {
    submitText(connectionOf(argv), argv[2], "BEGIN", utf8Argument(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalCommit(MethodEnv*, int32_t, ScriptValue* argv) {
    submitText(connectionOf(argv), argv[1], "COMMIT", "commit;");
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalRollback(MethodEnv*, int32_t, ScriptValue* argv) {
    submitText(connectionOf(argv), argv[1], "ROLLBACK", "rollback;");
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalSetSavepoint(MethodEnv*, int32_t, ScriptValue* argv) {
    submitText(connectionOf(argv), argv[2], "SET_SAVEPOINT", utf8Argument(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalReleaseSavepoint(MethodEnv*, int32_t, ScriptValue* argv) {
    submitText(connectionOf(argv), argv[2], "RELEASE_SAVEPOINT", utf8Argument(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalRollbackSavepoint(MethodEnv*, int32_t, ScriptValue* argv) {
    submitText(connectionOf(argv), argv[2], "ROLLBACK_TO_SAVEPOINT", utf8Argument(argv[1]));
    return kUndefinedValue;
}

// Without a resource the bare ANALYZE covers the whole connection; a resource narrows it to a
// database, table or index.
ScriptValue native_SQLConnection_internalAnalyze(MethodEnv*, int32_t, ScriptValue* argv) {
    std::string sql = "ANALYZE";
    if (isStringValue(argv[1])) {
        // Each dot-separated part of the resource is one identifier.
        std::string resource = utf8Argument(argv[1]);
        std::string quoted;
        size_t start = 0;
        for (;;) {
            size_t dot = resource.find('.', start);
            // For "main.users" the first round takes 0 to 4, "main", and the second starts at 5
            // and takes the rest, "users". The parts are quoted apart because a dot inside the
            // quotes would make it a single name.
            quoted += quoteSqlIdentifier(resource.substr(start, dot == std::string::npos ? dot : dot - start));
            if (dot == std::string::npos)
                break;
            quoted += ".";
            start = dot + 1;
        }
        sql += " " + quoted;
    }
    submitText(connectionOf(argv), argv[2], "ANALYZE", sql + ";");
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalDeanalyze(MethodEnv*, int32_t, ScriptValue* argv) {
    // Empties the table where SQLite's ANALYZE keeps its statistics; the table itself stays.
    submitText(connectionOf(argv), argv[1], "DEANALYZE", "delete from sqlite_stat1;");
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalClean(MethodEnv*, int32_t, ScriptValue* argv) {
    // The one text command here that passes EngineDetails::Ignore; the others use the default,
    // Collect.
    submitText(connectionOf(argv), argv[1], "COMPACT", "vacuum;", EngineDetails::Ignore);
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalAttach(MethodEnv* env, int32_t, ScriptValue* argv) {
    connectionOf(argv)->attachDatabase(env, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr, argv[2],
                               responderArgument(argv[3]), argv[4]);
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalDetach(MethodEnv*, int32_t, ScriptValue* argv) {
    SQLConnectionObject* c = connectionOf(argv);
    // The database name is bound to the placeholder and not written into the SQL, so it needs no
    // quoting.
    c->submitCommand(new SqlTextCommand(c, responderArgument(argv[2]), "DETACH", "DETACH ?", {utf8Argument(argv[1])}));
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalRekey(MethodEnv* env, int32_t, ScriptValue* argv) {
    SQLConnectionObject* c = connectionOf(argv);
    // The key is copied out on the calling thread before the command is queued; a null key gives
    // an empty one.
    c->submitCommand(new SqlReencryptCommand(c, responderArgument(argv[2]), keyBytes(env, argv[1])));
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalLoadSchema(MethodEnv*, int32_t, ScriptValue* argv) {
    SQLConnectionObject* c = connectionOf(argv);
    std::string type = utf8Argument(argv[1]);
    std::string name = utf8Argument(argv[2]);
    std::string database = isStringValue(argv[3]) ? utf8Argument(argv[3]) : "main";
    // A type or name that isn't a string is passed as null, which keeps "not given" apart from an
    // empty string. The pointers refer to locals that end with this call, while a posted command
    // can run later.
    c->submitCommand(new SqlSchemaCommand(c, responderArgument(argv[5]), isStringValue(argv[1]) ? &type : nullptr,
                                          isStringValue(argv[2]) ? &name : nullptr, database, booleanOf(argv[4])));
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalCancel(MethodEnv*, int32_t, ScriptValue* argv) {
    connectionOf(argv)->cancel(responderArgument(argv[1]));
    return kUndefinedValue;
}

// Runs at once on the calling thread and not as a command, so no event or responder follows.
// Without a handle it does nothing. A positive value counts pages, the unit the cacheSize getter
// reports.
ScriptValue native_SQLConnection_internalSetCacheSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t size = uint32_t(env->core()->valueToNumber(argv[1]));
    if (sqlite3* db = connectionOf(argv)->core()->db())
        runRuntimeStatement(db, "PRAGMA cache_size = " + std::to_string(size));
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_internalGetLastInsertRowID(MethodEnv* env, int32_t, ScriptValue* argv) {
    sqlite3* db = connectionOf(argv)->core()->db();
    // 0 without a handle; SQLite also gives 0 when this connection has not inserted a row yet.
    return env->core()->doubleToValue(db ? double(sqlite3_last_insert_rowid(db)) : 0.0);
}

ScriptValue native_SQLConnection_internalGetColumnNameStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    ColumnNameStyle style = connectionOf(argv)->columnNameStyle();
    const char* text = style == ColumnNameStyle::Short ? "short" : style == ColumnNameStyle::Long ? "long" : "default";
    return stringToValue(env->core()->internStringLatin1(text));
}

ScriptValue native_SQLConnection_internalSetColumnNameStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A value that isn't a string becomes null here, and setColumnNameStyle then raises the null
    // argument error.
    connectionOf(argv)->setColumnNameStyle(env, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_registerUpdateNotification(MethodEnv*, int32_t, ScriptValue* argv) {
    connectionOf(argv)->addUpdateNotification(1);
    return kUndefinedValue;
}

ScriptValue native_SQLConnection_unregisterUpdateNotification(MethodEnv*, int32_t, ScriptValue* argv) {
    connectionOf(argv)->addUpdateNotification(-1);
    return kUndefinedValue;
}

}  // namespace tuvo
