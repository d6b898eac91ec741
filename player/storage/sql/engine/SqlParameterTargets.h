// Which table column each parameter of a script's statement is stored
// into, so that the value bound to it gets the column's store-time
// conversion (SqlAffinity.h). Read off the statement's text for the two
// forms that store parameters directly:
//
//   INSERT [OR ...] INTO [db.]table [AS alias] [(col, ...)] VALUES (?, ...)[, (...)]
//   UPDATE [OR ...] [db.]table [AS alias] SET col = ?[, col = ?] [FROM|WHERE|...]
//
// (REPLACE INTO too). A parameter gets an affinity only when every place it
// appears is such a value and all of them go to columns of one affinity: a
// parameter also used elsewhere (a WHERE clause, an expression) keeps its
// value as bound, and so does every parameter of any other statement. The
// parameter numbers are counted as the engine counts them and checked
// against the prepared statement; any doubt leaves every parameter as it is.
#pragma once

#include <cstdint>
#include <vector>

typedef struct sqlite3_stmt sqlite3_stmt;

namespace tuvo {

// Indexed by parameter number (entry 0 unused); kAffinityUnknown (0) where
// no conversion applies. Empty when none applies at all.
std::vector<char> parameterColumnAffinities(sqlite3_stmt* statement, const char16_t* text, int32_t units);

}  // namespace tuvo
