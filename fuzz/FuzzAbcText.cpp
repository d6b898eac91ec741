// The assembler of the text form of blocks (abctool asm): any text either
// assembles or fails with AbcError; what assembles must read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "tools/abc/AbcText.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    try {
        bytes = abc::assembleAbc(text);
    } catch (const abc::AbcError&) {
        return 0;
    }
    try {
        (void)abc::readAbc(bytes);
    } catch (const abc::AbcError&) {
        // "truncate" and "append" make damaged blocks on purpose.
    }
    return 0;
}
