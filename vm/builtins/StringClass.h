// The native side of String: the class object (calling and constructing it
// convert to a string value; there are no wrapper objects) and the natives
// of the script half. Strings are the VM's immutable strings; every index is
// a UTF-16 code unit. Pattern methods hand RegExps to RegExpObject and make
// one from any other pattern.
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class StringClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit StringClass(DispatchTable* vt);
    // No argument: the empty string; else ToString of the first.
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
};

// The position a Number start or end argument selects in a string of length n
// (slice, substr): negative values count from the end and stop at 0, values
// beyond n give n, NaN gives 0; fractions are cut towards zero.
int32_t clampedStringIndex(double x, int32_t n);

}  // namespace tuvo
