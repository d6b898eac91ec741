// The checks of script SQL that follow the runtime that made the database,
// by the connection's compatibility version (EngineConnection.h). The
// engine's library makes the newest choice of each on its own; the others
// are made here, on the statement's text, before it is prepared:
// - above 199999, a double-quoted name as a column's DEFAULT is no constant
//   (the library takes it as a string): refused with the engine's message
//   (detail 2404);
// - at 299999 or below, trigger bodies may qualify the table of an INSERT,
//   UPDATE or DELETE and give an UPDATE or DELETE INDEXED BY or NOT INDEXED
//   (the library refuses them, details 2512 to 2514): the qualifier and the
//   index clause are left out, as the trigger's own database and the
//   planner's choice are what they named;
// - below 300000, an ON or USING clause after the first table of a FROM,
//   with no join before it, is accepted (the library refuses it, detail
//   2515) and means nothing: it is left out, unless it holds a parameter.
#pragma once

#include <cstdint>
#include <string>

#include "player/storage/sql/engine/ErrorDetail.h"

namespace tuvo {

struct CompatibleStatement {
    // The text to prepare instead (empty: the text as it is).
    std::u16string text;
    bool refused = false;
    ErrorDetail refusal;
};

// Given the first statement of a script's text (UTF-16, units characters).
CompatibleStatement compatibleStatement(const char16_t* text, int32_t units, int32_t version);

}  // namespace tuvo
