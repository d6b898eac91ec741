// The values a script's statement stores into table columns, so that each
// gets its column's store-time conversion (SqlAffinity.h). The engine's
// library applies only its own five affinities when it makes a row's
// record, so the runtime reads the statement's form off its text:
//
//   [WITH ...] INSERT [OR ...] INTO [db.]table [AS alias] [(col, ...)]
//       VALUES (...)[, (...)] | SELECT ... | DEFAULT VALUES
//       [ON CONFLICT ... DO UPDATE SET col = ... [WHERE ...]] [RETURNING ...]
//   [WITH ...] UPDATE [OR ...] [db.]table [AS alias] [INDEXED BY i | NOT INDEXED]
//       SET col = ...[, (col, col) = (..., ...)] [FROM | WHERE | ...]
//
// (REPLACE INTO too) and converts every value it stores in one of two ways:
// - a parameter that is stored as it stands, wherever it appears, into
//   columns of one affinity, is converted as it is bound (the cheap road,
//   and the one that keeps a bound Date's text form);
// - any other value (a literal, an expression, a parameter used elsewhere,
//   the rows of a SELECT, a default of a column the statement leaves out) is
//   wrapped in the engine's call of the conversion (kColumnAffinityFunction),
//   which runs as the engine computes the value, right before the record is
//   made, and fails the statement as the record-making step would.
// Values of a view's or a virtual table's columns, and values stored by
// trigger bodies (which are kept in the schema and run by tools that do not
// know the conversion), keep the engine's own affinity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct sqlite3_stmt sqlite3_stmt;

namespace tuvo {

struct StoredValueConversion {
    // Indexed by parameter number (entry 0 unused): the affinity a
    // parameter is converted by when it is bound; kAffinityUnknown (0)
    // where none applies. Empty when none applies at all.
    std::vector<char> parameterAffinities;
    // The statement's text with its other stored values wrapped in the
    // conversion; empty when it needs none. The text's parameters stay
    // where and what they were.
    std::u16string convertingText;
};

// The conversion of the statement (prepared from the text, UTF-16 of units
// characters, whose first statement it is). Any doubt (a form not read, a
// parameter count that disagrees with the prepared statement) leaves the
// statement as it is.
StoredValueConversion storedValueConversion(sqlite3_stmt* statement, const char16_t* text, int32_t units);

}  // namespace tuvo
