// ByteArray.readObject on outside bytes. Whatever the input, reading ends
// in a value or a script error (EOFError 2030, RangeError 2006, the
// stack-overflow error, ...) or a heap abort, never a crash. A value that
// was read is written again and read back, and the copy written once more,
// without a script error. The written forms are not compared: Dictionary
// keys and dynamic members come out in their tables' order, which follows
// identity hashes, and that order decides which strings and objects are
// written inline and which as references, so two faithful writes can
// differ even in length.

#include "BuiltinClassNumbers.h"
#include "fuzz/BuiltinFuzzSupport.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"

using namespace tuvo;
using namespace tuvo::test;

namespace {

ByteArrayCore& newBytes(Toplevel* toplevel) {
    ScriptValue v = toplevel->builtinClass(kClassByteArray)->newInstance();
    return static_cast<ByteArrayObject*>(objectOf(v))->bytes();
}

struct ReadAmf3 {
    void operator()(Toplevel* toplevel, const uint8_t* data, size_t size) {
        ByteArrayCore& input = newBytes(toplevel);
        if (size)
            input.write(data, uint32_t(size));
        input.setPosition(0);
        ScriptValue value = readObjectValue(toplevel, input);
        // What the coder itself wrote must read back and write again.
        abortOnScriptError(toplevel->core(), [&] {
            ByteArrayCore& first = newBytes(toplevel);
            writeObjectValue(toplevel, first, value);
            first.setPosition(0);
            ScriptValue copy = readObjectValue(toplevel, first);
            ByteArrayCore& second = newBytes(toplevel);
            writeObjectValue(toplevel, second, copy);
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return runBuiltinFuzzInput<ReadAmf3>(data, size);
}
