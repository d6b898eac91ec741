/*
 * Carries one run of a statement from the script's values to the reported outcome. start() copies
 * what the run needs out of script objects, execute() prepares, binds and steps, on the worker
 * thread unless the run is synchronous, and report() hands the outcome to the statement or to the
 * error delivery. The prepared statement, its bound values and its flags live in the statement's
 * state, which successive commands share, so a later command can reuse the statement or go on from
 * its current row. Synchronous runs append rows directly, while others post pages of copies and
 * row changes to the owner.
 */
#include "player/storage/sql/SqlExecuteCommand.h"

#include <cmath>
#include <cstdio>

#include <sqlite3.h>

#include "BuiltinClassNumbers.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/sql/SQLStatementObject.h"
#include "player/storage/sql/SqlConnectionCore.h"
#include "player/storage/sql/SqlErrors.h"
#include "player/storage/sql/SqlRows.h"
#include "player/storage/sql/SqlStatementState.h"
#include "player/storage/sql/SqlWorker.h"
#include "player/storage/sql/engine/ScriptStatementRules.h"
#include "player/storage/sql/engine/SqlAffinity.h"
#include "player/storage/sql/engine/SqlDates.h"
#include "player/storage/sql/engine/SqlStoreTargets.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayCore.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XMLObject.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// A page of rows from the worker thread. The command outlives it: pages are
// posted before the command's own completion, and a page nobody delivers
// holds only plain data.
class SqlResultPageMessage final : public AsyncMessage {
public:
    SqlResultPageMessage(SqlExecuteCommand* command, std::vector<SqlRowCopy> rows)
        : AsyncMessage(0), command_(command), rows_(std::move(rows)) {}
    void deliver(NetworkASyncObject*) override { command_->deliverRows(rows_); }

private:
    SqlExecuteCommand* command_;
    std::vector<SqlRowCopy> rows_;
};

// Brings one row change to the owner's thread, where the update event can be dispatched. Like a
// page, it holds a bare pointer and relies on the command outliving it.
class SqlRowChangeMessage final : public AsyncMessage {
public:
    SqlRowChangeMessage(SqlExecuteCommand* command, SqlRowChange change)
        : AsyncMessage(0), command_(command), change_(std::move(change)) {}
    void deliver(NetworkASyncObject*) override { command_->deliverChange(change_); }

private:
    SqlExecuteCommand* command_;
    SqlRowChange change_;
};

// The engine takes a plain function and a context pointer; the context is the command that
// installed the hook. The database name is not passed on.
void onRowChanged(void* command, int operation, const char*, const char* table, sqlite3_int64 rowId) {
    static_cast<SqlExecuteCommand*>(command)->rowChanged(operation, table, rowId);
}

bool isInstanceOfBuiltin(PlayerTopScope* scope, ScriptObject* o, uint32_t classNumber) {
    ClassClosure* c = scope->builtinClass(classNumber);
    Traits* t = c ? c->instanceTraits() : nullptr;
    return t && o->traits()->isSubtypeOf(t);
}

// Copies the String into plain units that the worker can read without touching the script heap.
// Null gives an empty text, and 8-bit characters widen one to one, so 0xE9 becomes the unit
// 0x00E9.
std::u16string unitsOf(String* s) {
    std::u16string units;
    if (!s)
        return units;
    size_t n = size_t(s->length());
    if (s->is8Bit()) {
        const uint8_t* c = s->chars8();
        units.resize(n);
        for (size_t i = 0; i < n; ++i)
            units[i] = c[i];
    } else {
        units.assign(s->chars16(), n);
    }
    return units;
}

// A parameter's name as the engine looks it up (UTF-8); most are short
// ASCII, copied as they are.
void assignName(std::string& out, String* s) {
    if (s->is8Bit()) {
        const uint8_t* c = s->chars8();
        size_t n = size_t(s->length());
        bool ascii = true;
        // Only characters below 0x80 have the same single byte in UTF-8. One such as 0xE9 takes
        // two bytes there, so a name holding it goes through the conversion below.
        for (size_t i = 0; i < n && ascii; ++i)
            ascii = c[i] < 0x80;
        if (ascii) {
            out.assign(reinterpret_cast<const char*>(c), n);
            return;
        }
    }
    StringUtf8Copy name(s);
    out.assign(name.c_str(), size_t(name.length()));
}

// A Date's value as stored: the Julian day number of its local time.
SqlValue dateValue(double time) {
    double t = timeClip(time);
    CalendarFields fields;
    // The comparison of t with itself catches NaN, the value of an invalid date, which is stored
    // as NULL.
    if (t != t || !splitTime(localTime(t), &fields))
        return SqlValue::null();
    DateComponents c;
    c.year = int32_t(fields.year);
    // Calendar fields count months from 0 and the Julian day conversion counts from 1, so January
    // goes from 0 to 1. Reading a date back subtracts the 1 again.
    c.month = fields.month + 1;
    c.day = fields.date;
    c.hours = fields.hours;
    c.minutes = fields.minutes;
    c.seconds = fields.seconds;
    c.milliseconds = fields.milliseconds;
    return SqlValue::ofDate(julianDayOf(c));
}

// Three names give "':a', ':b' and ':c'", two give "':a' and ':b'", one stands alone, and an empty
// list gives an empty string.
std::string quotedList(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0)
            out += "'" + names[i] + "'";
        else if (i + 1 == names.size())
            out += " and '" + names[i] + "'";
        else
            out += ", '" + names[i] + "'";
    }
    return out;
}

// Texts and blobs are bound where they lie: the statement's state keeps
// them until they are bound again or the statement is finalized.
int bindValue(sqlite3_stmt* statement, int index, const SqlValue& v) {
    switch (v.type) {
    case SqlValue::Type::Null: return sqlite3_bind_null(statement, index);
    case SqlValue::Type::Integer: return sqlite3_bind_int64(statement, index, v.integer);
    case SqlValue::Type::Real:
    case SqlValue::Type::Date: return sqlite3_bind_double(statement, index, v.real);
    case SqlValue::Type::Text:
        // The length is in bytes, two for each UTF-16 unit. SQLITE_STATIC tells the engine to keep
        // the pointer and make no copy, so v must not move or change while it is bound.
        return sqlite3_bind_text16(statement, index, v.text.data(), int(v.text.size() * 2), SQLITE_STATIC);
    case SqlValue::Type::Blob:
        return sqlite3_bind_blob(statement, index, v.blob.data(), int(v.blob.size()), SQLITE_STATIC);
    }
    return SQLITE_MISUSE;
}

// The engine's change count keeps its value from the last insert, update or delete, so it is read
// for these kinds only; after a SELECT it would be an older statement's number.
bool countsChanges(int32_t kind) {
    return kind == kStatementKindDelete || kind == kStatementKindInsert || kind == kStatementKindUpdate;
}

}  // namespace

SqlExecuteCommand::SqlExecuteCommand(SQLConnectionObject* connection, SQLStatementObject* statement, String* text,
                                     ScriptValue parameters, bool prepareAgain, int32_t prefetch,
                                     ResponderObject* responder)
    : SqlCommand(connection, responder, "EXECUTE", EngineDetails::Collect) {
    start(connection, statement, text, parameters, prepareAgain, prefetch);
}

void SqlExecuteCommand::restart(SQLConnectionObject* connection, SQLStatementObject* statement, String* text,
                                ScriptValue parameters, bool prepareAgain, int32_t prefetch,
                                ResponderObject* responder) {
    // Clears by hand the members that start() does not assign. A member added to the command must
    // be reset here or assigned in start(), or a reused command carries the last run's value into
    // the next one.
    SqlCommand::restart(connection, responder, EngineDetails::Collect);
    text_.clear();
    parameters_.clear();
    rowsAffected_ = 0;
    lastInsertRowId_ = 0;
    changes_.clear();
    columns_.reset();
    start(connection, statement, text, parameters, prepareAgain, prefetch);
}

void SqlExecuteCommand::start(SQLConnectionObject* connection, SQLStatementObject* statement, String* text,
                              ScriptValue parameters, bool prepareAgain, int32_t prefetch) {
    state_ = &statement->state();
    // Null and empty texts differ: null asks for more rows of the current run, while an empty text
    // is an execution that prepare() refuses if no statement is prepared yet.
    hasText_ = text != nullptr;
    prepareAgain_ = prepareAgain;
    prefetch_ = prefetch;
    statement_ = statement;
    if (hasText_) {
        // A definition run since the statement was prepared may have changed
        // what the values it stores convert to.
        bool stale = state_->statement &&
                     (state_->kind == kStatementKindInsert || state_->kind == kStatementKindUpdate) &&
                     state_->schemaGeneration != core_->schemaGeneration.load();
        // Example: an INSERT prepared at generation 4 is stale once a CREATE has raised the
        // counter to 5, and is prepared anew. finalizeNext is a request for one run, so it is
        // cleared as soon as it is taken over.
        prepareAgain_ = prepareAgain_ || state_->finalizeNext || stale;
        state_->finalizeNext = false;
        // A synchronous run that reuses the statement prepared before never
        // reads the text.
        if (!connection->synchronous() || !state_->statement || prepareAgain_)
            text_ = unitsOf(text);
        collectParameters(static_cast<PlayerTopScope*>(statement->toplevel()), parameters);
    }
    watchesChanges_ = db_ && connection->updateNotificationsWanted();
    // Lowered in releaseReferences(), so that function must run however the command ends.
    state_->commandInFlight = true;
}

// Turns the parameters object into plain SqlValues while script objects may still be touched,
// because binding can happen on the worker thread. Anything but an object, null included, means
// that no parameters were given.
void SqlExecuteCommand::collectParameters(PlayerTopScope* scope, ScriptValue parameters) {
    if (!isObjectValue(parameters))
        return;
    PlayerVMCore* core = scope->playerCore();
    auto* object = static_cast<ScriptObject*>(valuePointer(parameters));
    // Index 0 both starts the enumeration and marks its end.
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
        ScriptValue key = object->nextName(i);
        ScriptValue v = object->nextValue(i);
        SqlParameter& p = parameters_.emplace_back();
        uint32_t index = 0;
        // An object's keys are strings: one that is an index (a named
        // parameter always starts with its prefix character) counts as the
        // number it reads.
        if (isStringValue(key) && !stringOf(key)->parseIndex(index)) {
            // A non-empty name marks the parameter as named; bindParameters() tells the two kinds
            // apart by that alone.
            assignName(p.name, stringOf(key));
        } else if (isStringValue(key)) {
            p.index = int32_t(index);
        } else {
            p.index = core->valueToInt32(key);
        }
        if (isObjectValue(v)) {
            auto* o = static_cast<ScriptObject*>(valuePointer(v));
            // Dates and XML are objects too, so they are tested before the general case, which
            // would serialize them into a blob.
            if (isInstanceOfBuiltin(scope, o, kClassDate)) {
                p.value = dateValue(static_cast<DateObject*>(o)->time());
            } else if (isInstanceOfBuiltin(scope, o, kClassXML)) {
                p.value = SqlValue::ofText(unitsOf(static_cast<XMLObject*>(o)->toXMLString()));
            } else if (isInstanceOfBuiltin(scope, o, kClassXMLList)) {
                p.value = SqlValue::ofText(unitsOf(static_cast<XMLListObject*>(o)->toXMLString()));
            } else {
                // Other objects are serialized into a blob; sqlValueToScriptValue() reads such a
                // blob back into an object.
                ByteArrayCore buffer(scope);
                writeObjectValue(scope, buffer, v);
                p.value = SqlValue::ofBlob(std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.length()));
            }
        } else if (isStringValue(v)) {
            p.value = SqlValue::ofText(unitsOf(stringOf(v)));
        } else if (isNullOrUndefined(v)) {
            p.value = SqlValue::null();
        } else if (isBooleanValue(v)) {
            p.value = SqlValue::ofInteger(booleanOf(v) ? 1 : 0);
        } else {
            double n = core->valueToNumber(v);
            int32_t whole = core->valueToInt32(v);
            // A number is stored as an integer only if it survives the trip through int32: 3 stays
            // 3, 2.5 would become 2 and is stored as a real, and 3000000000 would wrap to
            // -1294967296 and is stored as a real too. NaN equals nothing and so also takes the
            // real branch.
            p.value = double(whole) == n ? SqlValue::ofInteger(whole) : SqlValue::ofReal(n);
        }
    }
}

// The statement's own flag is atomic, so it can be raised from another thread while this command
// steps; the base class adds its own reasons to stop.
bool SqlExecuteCommand::isCancelled() { return state_->cancelRequested.load() || SqlCommand::isCancelled(); }

// Finalizing drops the half-run statement with its position, so the next execution prepares from
// the text again. The result becomes SQLITE_ABORT, which reaches script as error 3118, without the
// details of a step that was cut short.
void SqlExecuteCommand::endCancelled() {
    state_->finalize();
    resultCode_ = SQLITE_ABORT;
    detail_ = ErrorDetail();
    engineDetails_ = EngineDetails::Ignore;
}

void SqlExecuteCommand::rowChanged(int operation, const char* table, int64_t rowId) {
    // The table name is copied because the engine's pointer is good only during the callback. The
    // row id becomes a double, exact up to 2^53.
    SqlRowChange change{operation, table ? table : "", double(rowId)};
    if (ranSynchronously())
        changes_.push_back(std::move(change));
    else
        worker()->postToOwner(new SqlRowChangeMessage(this, std::move(change)));
}

void SqlExecuteCommand::execute() {
    // Takes the hook off on each return path of execute(). Left in place, it would call later
    // statements' changes into a command that may be gone. With a null db it does nothing.
    struct HookScope {
        sqlite3* db;
        explicit HookScope(sqlite3* d, void* command) : db(d) {
            if (db)
                sqlite3_update_hook(db, onRowChanged, command);
        }
        ~HookScope() {
            if (db)
                sqlite3_update_hook(db, nullptr, nullptr);
        }
    } hook(watchesChanges_ ? db_ : nullptr, this);
    // The handle of the moment the command was made: commands queued before
    // a close() still run, the close comes after them.
    if (isCancelled() || !db_) {
        endCancelled();
        return;
    }
    // With the old statement gone, prepare() takes its compiling branch.
    if (prepareAgain_)
        state_->finalize();
    if (!prepare())
        return;
    // A request for more rows skips the binding and keeps the values bound by the execution it
    // continues.
    if (hasText_ && !bindParameters())
        return;
    stepRows();
    // The stepping loop also ends on a cancel, and then resultCode_ may still tell of the last
    // good row.
    if (isCancelled()) {
        endCancelled();
        return;
    }
    // Read before the finalize below, while the handle still describes the last step.
    captureEngineDetail(db_);
    rowsAffected_ = 0;
    if (countsChanges(state_->kind))
        rowsAffected_ = double(sqlite3_changes(db_));
    // The engine remembers the last row id across statements, so it is taken only after an INSERT.
    if (state_->kind == kStatementKindInsert)
        lastInsertRowId_ = double(sqlite3_last_insert_rowid(db_));
    // What is not a query or a change (CREATE, DROP...) is prepared anew
    // each time: its program may not outlive the schema it changed.
    bool definition =
        resultCode_ == SQLITE_DONE && !countsChanges(state_->kind) && state_->kind != kStatementKindSelect;
    // Raising the counter makes start() prepare other INSERT and UPDATE statements of this
    // connection core again before their next run.
    if (definition)
        core_->schemaGeneration.fetch_add(1);
    // A statement that stopped at a row or ran to its end is kept: the first for the next rows,
    // the second for a reset and another run. After an error it is dropped.
    if ((resultCode_ != SQLITE_ROW && resultCode_ != SQLITE_DONE) || definition)
        state_->finalize();
}

// Three cases: no statement yet, so the text is compiled; a completed one, which is reset to run
// again; and one still in the middle of its rows, which is left where it is so that stepping goes
// on. False means stop, not always failure: a text of blanks and comments ends with SQLITE_DONE.
bool SqlExecuteCommand::prepare() {
    if (!state_->statement) {
        if (!hasText_ || text_.empty()) {
            resultCode_ = SQLITE_MISUSE;
            return false;
        }
        sqlite3_stmt* statement = nullptr;
        // Read before compiling, so a definition that runs meanwhile makes the statement look
        // stale rather than current.
        state_->schemaGeneration = core_->schemaGeneration.load();
        ScriptPrepareResult result = prepareScriptStatement(db_, text_.data(), int32_t(text_.size() * 2), &statement);
        if (result.resultCode != SQLITE_OK) {
            state_->finalize();
            resultCode_ = result.resultCode;
            // A refusal by the script rules brings its own detail; the engine's is taken only when
            // there is none.
            if (!result.refusal.empty())
                detail_ = result.refusal;
            else
                captureEngineDetail(db_);
            return false;
        }
        if (!statement) {
            // Only blanks and comments: nothing to run.
            resultCode_ = SQLITE_DONE;
            return false;
        }
        // The values the statement stores get their columns' conversions:
        // its parameters as they are bound, the rest through the engine's
        // call of the conversion written into the text. A text the engine
        // does not take so leaves the statement as written.
        StoredValueConversion conversion = storedValueConversion(statement, text_.data(), int32_t(text_.size()));
        if (!conversion.convertingText.empty()) {
            sqlite3_stmt* converting = nullptr;
            const std::u16string& converted = conversion.convertingText;
            ScriptPrepareResult again =
                prepareScriptStatement(db_, converted.data(), int32_t(converted.size() * 2), &converting);
            // The values are bound by the numbers and affinities worked out from the original
            // text, so the converted one replaces it only if it has the same number of parameters.
            if (again.resultCode == SQLITE_OK && converting &&
                sqlite3_bind_parameter_count(converting) == sqlite3_bind_parameter_count(statement)) {
                sqlite3_finalize(statement);
                statement = converting;
            } else {
                // May be null when the text was not taken; finalizing null does nothing.
                sqlite3_finalize(converting);
            }
        }
        // From here the state owns the statement. The kind is that of the original text, and a
        // fresh statement needs no reset.
        state_->statement = statement;
        state_->kind = result.statementKind;
        state_->parameterAffinities = std::move(conversion.parameterAffinities);
        state_->complete.store(false);
    } else if (state_->complete.load()) {
        int rc = sqlite3_reset(state_->statement);
        // If the reset fails, the flag stays set, so the next command tries the reset again
        // instead of stepping on.
        state_->complete.store(rc != SQLITE_OK);
        if (rc != SQLITE_OK) {
            resultCode_ = rc;
            captureEngineDetail(db_);
            return false;
        }
    }
    return true;
}

// Searches the names found before and asks the engine once for each new one. A miss is not
// remembered; the engine's numbers start at 1, which leaves 0 free to mean "not found".
int32_t SqlExecuteCommand::parameterNumber(const std::string& name) {
    for (const auto& [known, number] : state_->parameterNumbers)
        if (known == name)
            return number;
    int32_t number = sqlite3_bind_parameter_index(state_->statement, name.c_str());
    if (number != 0)
        state_->parameterNumbers.emplace_back(name, number);
    return number;
}

// Checks the count, then the names, and only then converts and binds, so the first two failures
// leave the statement's bindings untouched. Each path but the one with nothing to bind empties
// parameters_.
bool SqlExecuteCommand::bindParameters() {
    sqlite3_stmt* statement = state_->statement;
    int32_t n = sqlite3_bind_parameter_count(statement);
    int32_t c = int32_t(parameters_.size());
    if (n == 0 && c == 0)
        return true;
    // A statement without parameters that is given values passes this test: a named value then
    // fails as not found, and an indexed one as out of range when it is bound.
    if (n != 0 && n != c) {
        std::vector<std::string> named;
        for (int32_t i = 1; i <= n; ++i)
            if (const char* name = sqlite3_bind_parameter_name(statement, i); name && name[0] != '?')
                named.push_back(name);
        char text[200];
        std::snprintf(text, sizeof text,
                      "Mismatch in parameter count. Found %d in SQL specified and %d value(s) set in parameters "
                      "property.\n",
                      n, c);
        // Example: a text with :a and :b and one value reports 2 found and 1 set, adds "Expecting
        // values for ':a' and ':b'", and passes the arguments "2", "1", ":a", ":b".
        setFailure(SQLITE_ERROR, kDetailParameterCountMismatch, text);
        if (!named.empty())
            detail_.message += "Expecting values for " + quotedList(named);
        detail_.arguments = {std::to_string(n), std::to_string(c)};
        detail_.arguments.insert(detail_.arguments.end(), named.begin(), named.end());
        parameters_.clear();
        return false;
    }
    std::vector<std::string> missing;
    // Whether each of the statement's parameters gets exactly one value:
    // then nothing of an earlier binding is left to clear.
    // (Statements of more than 64 parameters clear them first.)
    uint64_t given = 0;
    bool eachOnce = c == n && n <= 64;
    for (SqlParameter& p : parameters_) {
        if (p.name.empty())
            p.index += 1;
        else if ((p.index = parameterNumber(p.name)) == 0)
            missing.push_back(p.name);
        // One bit for each parameter: keys 0, 1 and 2 set 1, 2 and 4. If :a is parameter 1, giving
        // both :a and key 0 hits the same bit twice, which means another parameter got nothing.
        uint64_t bit = p.index >= 1 && p.index <= 64 ? uint64_t(1) << (p.index - 1) : 0;
        if (!bit || p.index > n || (given & bit))
            eachOnce = false;
        given |= bit;
    }
    if (!missing.empty()) {
        setFailure(SQLITE_ERROR, kDetailParameterNameNotFound, nullptr);
        detail_.message =
            quotedList(missing) + " parameter name(s) found in parameters property but not in the SQL specified.";
        detail_.arguments = missing;
        parameters_.clear();
        return false;
    }
    // The engine keeps bindings across a reset, so a parameter left without a value would
    // otherwise run with that of the previous execution.
    if (!eachOnce)
        sqlite3_clear_bindings(statement);
    // The values move to the statement's state, which keeps the texts and
    // blobs bound in place; a failure leaves nothing bound.
    std::vector<SqlValue>& bound = state_->boundValues;
    bound.clear();
    // Needed for correctness, not just speed: the engine holds pointers into these elements, and a
    // vector that grew would move them. A short text lies inside its string object, so its
    // characters would move too.
    bound.reserve(parameters_.size());
    const std::vector<char>& affinities = state_->parameterAffinities;
    // Clearing the bindings matters here: some may still point at values of the previous run,
    // which were freed when the vector was emptied.
    auto fail = [&](int rc) {
        resultCode_ = rc;
        sqlite3_clear_bindings(statement);
        parameters_.clear();
        return false;
    };
    for (SqlParameter& p : parameters_) {
        // The affinities are indexed by the engine's number, so parameter 1 is at position 1. A
        // zero entry, or a list too short to reach the number, means that the value is bound as it
        // is.
        if (p.index > 0 && size_t(p.index) < affinities.size() && affinities[size_t(p.index)]) {
            ErrorDetail conversion;
            if (int rc = applyColumnAffinity(p.value, affinities[size_t(p.index)], conversion); rc != SQLITE_OK) {
                detail_ = std::move(conversion);
                return fail(rc);
            }
        }
        // Moved to its lasting place first and bound from there; a pointer into parameters_ would
        // dangle after the clear at the end.
        bound.push_back(std::move(p.value));
        int rc = bindValue(statement, p.index, bound.back());
        // Example: two values with keys 0 and 5 for two parameters pass the count check, but key 5
        // becomes number 6 and ends here with "between ?0 and ?2".
        if (rc == SQLITE_RANGE) {
            detail_ = ErrorDetail();
            detail_.id = kDetailParameterNumberOutOfRange;
            detail_.message = "variable number must be between ?0 and ?" + std::to_string(n);
            detail_.arguments = {std::to_string(n)};
            return fail(rc);
        }
        if (rc != SQLITE_OK) {
            resultCode_ = rc;
            // Taken before fail() makes another call on the statement.
            captureEngineDetail(db_);
            return fail(rc);
        }
    }
    parameters_.clear();
    return true;
}

void SqlExecuteCommand::stepRows() {
    // -1 asks for all rows and a positive number for at most that many; other values step nothing
    // and leave resultCode_ alone.
    if (!(prefetch_ > 0 || prefetch_ == -1))
        return;
    sqlite3_stmt* statement = state_->statement;
    std::vector<SqlRowCopy> page;
    size_t pageBytes = 0;
    for (int32_t i = 1; !isCancelled(); ++i) {
        resultCode_ = sqlite3_step(statement);
        if (resultCode_ != SQLITE_ROW)
            break;
        // Read once, at the first row, and shared by the rows that follow, so a page does not
        // repeat the names in each row.
        if (!columns_)
            columns_ = columnNamesOf(statement, ColumnNamePrefix::Replace);
        if (ranSynchronously()) {
            // The live row reads the engine's current row, which the next step replaces, so it is
            // appended before the loop goes on.
            statement_->appendRow(SqlLiveRow(statement, columns_));
        } else {
            // A copy is needed because the owner's thread reads the page after the engine has
            // moved on.
            page.emplace_back(statement, columns_);
            pageBytes += page.back().estimatedSize();
            // The row that reaches the limit still goes into the page: with a limit of 51200 and
            // rows estimated at 1000 bytes, the page is sent after the 52nd row.
            if (pageBytes >= kSqlResultPageBytes && !isCancelled()) {
                worker()->postToOwner(new SqlResultPageMessage(this, std::move(page)));
                page = {};
                pageBytes = 0;
            }
        }
        // With a prefetch of 2 the loop stops after the second row with SQLITE_ROW, and the next
        // request's first step brings the third.
        if (prefetch_ != -1 && i >= prefetch_)
            break;
    }
    // The last, partly filled page. A synchronous run has none, and a cancelled one drops it.
    if (!page.empty() && !isCancelled())
        worker()->postToOwner(new SqlResultPageMessage(this, std::move(page)));
}

void SqlExecuteCommand::deliverRows(std::vector<SqlRowCopy>& rows) {
    // Once the references are released, statement_ is empty, so a page that arrives late is
    // dropped.
    if (released())
        return;
    for (const SqlRowCopy& row : rows)
        statement_->appendRow(row);
    rows.clear();
}

void SqlExecuteCommand::deliverChange(const SqlRowChange& change) {
    if (!released())
        connection()->dispatchUpdateEvent(change);
}

// Runs after execute(). The flags are lowered before events, results or errors reach script, so a
// handler does not see them left over from this run.
void SqlExecuteCommand::report() {
    SQLStatementObject* statement = statement_.get();
    state_->executeInFlight = false;
    state_->cancelRequested.store(false);
    for (const SqlRowChange& change : changes_)
        connection()->dispatchUpdateEvent(change);
    changes_.clear();
    int rc = resultCode_;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE || rc == SQLITE_OK) {
        // The code goes along because SQLITE_ROW means that the run stopped at a row, while
        // SQLITE_DONE means that it reached the end.
        statement->deliverResult(rc, responder(), rowsAffected_, lastInsertRowId_);
        return;
    }
    // The interrupt code, 9, has no error id and would give -1; as SQLITE_ABORT, 4, it reports
    // 3118.
    if (rc == SQLITE_INTERRUPT)
        rc = SQLITE_ABORT;
    // Makes the next command reset the statement, if it is still there, instead of stepping on
    // from the failed position.
    state_->complete.store(true);
    dispatchSQLError(statement, rc, name(), detail_, ranSynchronously() ? ErrorDelivery::Throw : ErrorDelivery::Send,
                     responder());
}

void SqlExecuteCommand::releaseReferences() {
    // state_ belongs to the statement, so it is touched only while statement_ still holds it. A
    // second call finds statement_ empty and skips this part.
    if (statement_.get()) {
        state_->commandInFlight = false;
        // report() lowers this flag, so finding it still set means that the outcome was not
        // reported.
        if (state_->executeInFlight) {
            // Dropped unreported (the worker went): the statement is usable
            // again.
            state_->executeInFlight = false;
            state_->cancelRequested.store(false);
            state_->complete.store(true);
        }
    }
    statement_.clear();
    SqlCommand::releaseReferences();
}

}  // namespace tuvo
