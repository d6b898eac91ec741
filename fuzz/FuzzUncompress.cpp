// ByteArray.uncompress on outside bytes: the first byte chooses zlib, raw
// deflate or LZMA, the rest is the content. A failure must leave the
// content exactly as it was; every defect must end as a script error
// (IOError 2058, MemoryError 1000) or a heap abort, never as a crash.
#include <cstdlib>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "fuzz/BuiltinFuzzSupport.h"
#include "vm/builtins/ByteArrayCompression.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/CatchFrame.h"

using namespace tuvo;
using namespace tuvo::test;

namespace {

struct Uncompress {
    void operator()(Toplevel* toplevel, const uint8_t* data, size_t size) {
        if (size == 0)
            return;
        static const CompressionAlgorithm kAlgorithms[] = {CompressionAlgorithm::Zlib, CompressionAlgorithm::Deflate,
                                                           CompressionAlgorithm::Lzma};
        ScriptValue v = toplevel->builtinClass(kClassByteArray)->newInstance();
        ByteArrayCore& bytes = static_cast<ByteArrayObject*>(objectOf(v))->bytes();
        bytes.write(data + 1, uint32_t(size - 1));
        bytes.setPosition(uint32_t(size - 1) / 2);
        CatchFrame frame(toplevel->core());
        try {
            uncompressBytes(bytes, kAlgorithms[data[0] % 3]);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            // Refused: the content and the position are as they were.
            if (bytes.length() != size - 1 || bytes.position() != uint32_t(size - 1) / 2 ||
                std::memcmp(bytes.data(), data + 1, size - 1) != 0)
                std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small bounds keep each input quick; the refusal paths are what the
    // target exercises.
    static const bool bounded = [] {
        DecompressionLimits limits;
        limits.maxOutputBytes = 64u << 20;
        limits.lzmaMemoryLimit = 64u << 20;
        setDecompressionLimits(limits);
        return true;
    }();
    (void)bounded;
    return runBuiltinFuzzInput<Uncompress>(data, size);
}
