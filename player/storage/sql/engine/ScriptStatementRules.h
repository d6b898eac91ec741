// What SQL text from script may do. A script's statements (SQLStatement.text)
// run as given, except that they may not run transaction control,
// savepoints, PRAGMA, ATTACH, DETACH, VACUUM, ANALYZE or CREATE VIRTUAL
// TABLE, and may not reach the engine's own tables (names beginning with
// "sqlite_", which read as not found): the runtime runs those operations
// itself through its own commands. The engine's library has no hook for
// this, so the statement is prepared under an authorizer that refuses the
// listed actions (VACUUM, which no authorizer call announces, is refused by
// its first keyword), and the refusal is reported with the runtime's
// message and detail id instead of the engine's "not authorized".
//
// Some checks follow the runtime that made the database (the connection's
// compatibility version, CompatibilityChecks.h).
//
// The runtime's own statements never go through here: they are built by
// the runtime with every name quoted as an identifier and every value bound.
#pragma once

#include <cstdint>

#include "player/storage/sql/engine/ErrorDetail.h"

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

namespace tuvo {

// The statement kinds the runtime tells apart (the engine's action codes).
enum SqlStatementKind : int32_t {
    kStatementKindUnknown = -1,
    kStatementKindDelete = 9,
    kStatementKindInsert = 18,
    kStatementKindSelect = 21,
    kStatementKindUpdate = 23,
};

struct ScriptPrepareResult {
    // The engine's result code; 1 (SQLITE_ERROR) for a refusal.
    int resultCode = 0;
    // For a refusal: the runtime's message and detail id. Empty for an
    // engine failure (the caller reads the engine's detail).
    ErrorDetail refusal;
    // The kind of statement: the first action the engine announced, not
    // counting reads, function calls and the writes to the engine's own
    // tables that every CREATE, DROP and ALTER makes.
    int32_t statementKind = kStatementKindUnknown;
};

// Prepares the first statement of a script's text (UTF-16, length in
// bytes, or -1 up to its terminator) on the connection, under the
// restrictions. On failure *statement is null.
ScriptPrepareResult prepareScriptStatement(sqlite3* db, const char16_t* text, int32_t bytes,
                                           sqlite3_stmt** statement);

}  // namespace tuvo
