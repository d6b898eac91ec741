// JSON.parse and JSON.stringify on outside text: the input, read as UTF-8,
// is parsed; a value that parses is written back, and that text must parse
// (its numbers are the VM's number texts, so a second writing may differ in
// the last digits). Every defect must end as a script error (SyntaxError
// 1132, the stack-overflow error) or a heap abort, never as a crash.
#include <cstdlib>

#include "fuzz/BuiltinFuzzSupport.h"
#include "vm/builtins/JSONClass.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"

using namespace tuvo;
using namespace tuvo::test;

namespace {

struct ParseAndWrite {
    void operator()(Toplevel* toplevel, const uint8_t* data, size_t size) {
        ExecCore* core = toplevel->core();
        String* text = core->newStringUTF8(data, int32_t(size));
        ScriptValue value = parseJson(toplevel, text);
        String* empty = core->internStringLatin1("");
        String* once = stringifyJson(toplevel, value, nullptr, kNullObject, empty);
        if (!once)
            return;
        // A text we wrote must read back.
        abortOnScriptError(core, [&] { parseJson(toplevel, once); });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return runBuiltinFuzzInput<ParseAndWrite>(data, size);
}
