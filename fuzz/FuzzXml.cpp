// The XML parser and printer on outside text: the input, read as UTF-8, is
// parsed as an XMLList (any number of top-level nodes); what parses is
// printed, and the printed text must parse again. Every defect must end as
// a script error (the parser's TypeErrors, the stack-overflow error) or a
// heap abort, never as a crash.
#include <cstdlib>

#include "BuiltinClassNumbers.h"
#include "fuzz/BuiltinFuzzSupport.h"
#include "vm/builtins/XMLListObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"

using namespace tuvo;
using namespace tuvo::test;

namespace {

struct ParseAndPrint {
    void operator()(Toplevel* toplevel, const uint8_t* data, size_t size) {
        ExecCore* core = toplevel->core();
        String* text = core->newStringUTF8(data, int32_t(size));
        auto* listClass = static_cast<XMLListClass*>(toplevel->builtinClass(kClassXMLList));
        XMLListObject* list = listClass->toXMLList(text->toValue());
        String* printed = list->toXMLString();
        // A text we printed must read back.
        abortOnScriptError(core, [&] { listClass->toXMLList(printed->toValue())->toXMLString(); });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return runBuiltinFuzzInput<ParseAndPrint>(data, size);
}
