// A test block whose classes carry the builtin library's native class
// descriptions, for tests of class objects below the script level.
#pragma once

#include <vector>

#include "vm/exec/CompiledBlock.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"

namespace tuvo {
void nativeClass_ObjectClass(NativeClassEntry& e);
void nativeClass_ClassClass(NativeClassEntry& e);
void nativeClass_FunctionClass(NativeClassEntry& e);
void nativeClass_BooleanClass(NativeClassEntry& e);
void nativeClass_MethodClosureClass(NativeClassEntry& e);
void nativeClass_ErrorClass(NativeClassEntry& e);
void nativeClass_NativeErrorClass(NativeClassEntry& e);
void nativeClass_RegExpClass(NativeClassEntry& e);
}  // namespace tuvo

namespace tuvo::test {

struct NativeClassRow {
    uint32_t index;
    void (*describe)(NativeClassEntry&);
};

// Replaces the block's class table with the rows' descriptions (and its
// end mark).
inline void describeNativeClasses(TestBlock& tb, const std::vector<NativeClassRow>& rows) {
    tb.classes.clear();
    for (const NativeClassRow& row : rows) {
        NativeClassEntry e{};
        e.classIndex = int32_t(row.index);
        row.describe(e);
        tb.classes.push_back(e);
    }
    tb.classes.push_back({0, -1, 0, 0, 0, 0, 0, 0, 0, 0});
}

}  // namespace tuvo::test
