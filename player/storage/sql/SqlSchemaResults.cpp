// The schema results of a connection: the catalogue rows a SCHEMA command
// delivers become SQLTableSchema, SQLViewSchema, SQLIndexSchema and
// SQLTriggerSchema objects (tables and views with their SQLColumnSchema
// lists) in an SQLSchemaResult, which waits for getSchemaResult().
#include "PlayerClassNumbers.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/sql/SQLConnectionObject.h"
#include "player/storage/sql/SqlSchemaCommand.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

// A missing text becomes script null, while an empty one stays an empty string.
ScriptValue textValue(PlayerVMCore* core, const std::optional<std::u16string>& text) {
    if (!text)
        return kNullObject;
    return stringToValue(core->newStringUTF16(text->data(), int32_t(text->size())));
}

ScriptValue utf8Value(PlayerVMCore* core, const std::string& text) {
    return stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
}

// argv[0] is a slot the caller leaves free, overwritten here with the class; argc counts just the
// arguments after it. An array for argc arguments therefore needs argc + 1 entries.
ScriptValue constructPlayerObject(PlayerTopScope* scope, uint32_t classNumber, ScriptValue* argv, int32_t argc) {
    ClassClosure* c = scope->playerClass(classNumber);
    argv[0] = objectToValue(c);
    return c->construct(argc, argv);
}

// columnSchemaArray: the SQLColumnSchema objects of a row's columns.
ScriptValue columnSchemaArray(PlayerTopScope* scope, const std::vector<SqlColumnInfo>& columns) {
    PlayerVMCore* core = scope->playerCore();
    ArrayObject* array = newArray(scope, uint32_t(columns.size()));
    for (const SqlColumnInfo& c : columns) {
        // Seven entries for six arguments. They go by position, so their order must not change; a
        // column declared without a type passes null.
        ScriptValue argv[7] = {kUndefinedValue,
                               utf8Value(core, c.name),
                               boolToValue(c.primaryKey),
                               boolToValue(c.allowNull),
                               boolToValue(c.autoIncrement),
                               c.dataType ? utf8Value(core, *c.dataType) : kNullObject,
                               stringToValue(core->internStringLatin1(c.noCase ? "noCase" : "binary"))};
        array->push(constructPlayerObject(scope, kPlayerSQLColumnSchema, argv, 6));
    }
    return objectToValue(array);
}

}  // namespace

// The first page with rows makes the result and later pages find it in schemaInProgress_, so a
// load of several pages fills one object. The result joins the pending list at once, still without
// rows, and is filled there, since both members refer to the same object.
ScriptObject* SQLConnectionObject::ensureSchemaResult() {
    if (ScriptObject* current = schemaInProgress_.get())
        return current;
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    ScriptValue argv[5] = {kUndefinedValue, kNullObject, kNullObject, kNullObject, kNullObject};
    ScriptValue made = constructPlayerObject(scope, kPlayerSQLSchemaResult, argv, 4);
    auto* result = static_cast<ScriptObject*>(valuePointer(made));
    schemaInProgress_.set(this, result);
    if (!pendingSchemaResults_.get())
        pendingSchemaResults_.set(this, newArray(scope, 0));
    pendingSchemaResults_->push(made);
    return result;
}

// Adds one page to the current result, which is made if there is none. An empty page makes none
// and only has its effect after the lambda, through the last flag.
void SQLConnectionObject::addSchemaRows(SqlSchemaRows& rows, const std::string& database, bool last) {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    // A script error while the objects are built drops the rest, unreported.
    runDroppingScriptErrors(core, [&] {
        if (rows.rows.empty())
            return;
        ScriptValue result = objectToValue(ensureSchemaResult());
        ScriptValue tables = scope->getPublicProperty(result, core->internStringLatin1("tables"));
        ScriptValue views = scope->getPublicProperty(result, core->internStringLatin1("views"));
        ScriptValue indices = scope->getPublicProperty(result, core->internStringLatin1("indices"));
        ScriptValue triggers = scope->getPublicProperty(result, core->internStringLatin1("triggers"));
        for (const SqlSchemaRow& row : rows.rows) {
            uint32_t classNumber;
            ScriptValue into;
            const std::u16string& kind = row.type;
            // Only the word's own characters are compared: the first match
            // decides.
            if (kind.compare(0, 5, u"table") == 0) {
                classNumber = kPlayerSQLTableSchema;
                into = tables;
            } else if (kind.compare(0, 7, u"trigger") == 0) {
                classNumber = kPlayerSQLTriggerSchema;
                into = triggers;
            } else if (kind.compare(0, 5, u"index") == 0) {
                classNumber = kPlayerSQLIndexSchema;
                into = indices;
            } else if (kind.compare(0, 4, u"view") == 0) {
                classNumber = kPlayerSQLViewSchema;
                into = views;
            } else {
                // Another kind is skipped, and so is the empty one readRow() puts in for NULL:
                // comparing from position 0 is valid on an empty string and finds no match.
                continue;
            }
            bool hasColumns = classNumber == kPlayerSQLTableSchema || classNumber == kPlayerSQLViewSchema;
            // The first three arguments are alike for the four classes. An index on table "items"
            // gets "items" as its fourth; a table or view gets its column list, or null when the
            // columns weren't asked for.
            ScriptValue fourth = hasColumns ? (row.hasColumns ? columnSchemaArray(scope, row.columns) : kNullObject)
                                            : textValue(core, row.table);
            ScriptValue argv[5] = {kUndefinedValue, utf8Value(core, database), textValue(core, row.name),
                                   textValue(core, row.sql), fourth};
            ScriptValue made = constructPlayerObject(scope, classNumber, argv, 4);
            // The cast relies on an object found here being an array. If the property holds no
            // object, the new schema object is dropped.
            if (isObjectValue(into))
                static_cast<ArrayObject*>(valuePointer(into))->push(made);
        }
    });
    // This stands outside the lambda so that it also runs after a script error has cut the page
    // short. With last set, the next load then starts a result of its own instead of adding to
    // this one.
    rows.rows.clear();
    if (last)
        schemaInProgress_.set(this, nullptr);
}

// Removes the newest result, so each is handed out once: with A and then B pending, the calls give
// B, A, then null.
ScriptValue SQLConnectionObject::takeSchemaResult() {
    ArrayObject* pending = pendingSchemaResults_.get();
    return pending && pending->getLength() ? pending->pop() : kNullObject;
}

}  // namespace tuvo
