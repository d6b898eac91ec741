/*
 * Answers a request for a result Array by raising Error 1001, whatever the capacity.
 */
#include "vm/builtins/ArrayResults.h"

#include "vm/exec/Toplevel.h"

namespace tuvo {

ScriptObject* newArray(Toplevel* toplevel, uint32_t) { toplevel->raiseError(1001); }

}  // namespace tuvo
