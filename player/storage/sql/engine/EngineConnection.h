// The runtime's additions to one connection of the engine, installed right
// after it opens (installEngineAdditions): the conversion of a value for its
// column's affinity as an SQL function the engine calls where a statement
// computes a value it stores (SqlStoreTargets.h writes the calls), and the
// connection's compatibility version, which decides some checks of script
// SQL (ScriptStatementRules.h). Both live as long as the connection: the
// engine drops them when it closes.
#pragma once

#include <cstdint>

typedef struct sqlite3 sqlite3;

namespace tuvo {

// The SQL function: kColumnAffinityFunction(value, code) is the value
// converted for the affinity code (a one-character text, SqlAffinity.h); a
// value that cannot be converted fails the statement with SQLITE_MISMATCH
// and the conversion's message (whose detail the message table gives).
extern const char kColumnAffinityFunction[];

// The engine's result of installing them.
int installEngineAdditions(sqlite3* db);

// The version the runtime gives a connection after every open: the main
// database's user_version (0 for a file never stamped by the runtime).
// Kept under the connection's lock; 0 until set.
void setCompatibilityVersion(sqlite3* db, int32_t version);
int32_t compatibilityVersion(sqlite3* db);

}  // namespace tuvo
