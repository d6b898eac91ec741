// The toolchain's ABC reader (abctool dis/check, as3c -L): any bytes either
// read into the model or fail with AbcError. What reads is written back,
// read again (the writer's output must always be readable), disassembled
// and run through the checker, as abctool does with a file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcFile.h"
#include "tools/abc/AbcText.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    abc::AbcFile file;
    try {
        file = abc::readAbc(bytes);
    } catch (const abc::AbcError&) {
        return 0;
    }
    (void)abc::checkAbc(file);
    std::string text = abc::disassembleAbc(file);
    std::vector<uint8_t> written;
    try {
        written = abc::writeAbc(file);
    } catch (const abc::AbcError&) {
        return 0;  // a model the writer refuses (an index it cannot encode)
    }
    try {
        (void)abc::readAbc(written);
    } catch (const abc::AbcError&) {
        std::abort();  // the writer produced a block its own reader refuses
    }
    // The disassembly assembles, and from there the round trip is exact.
    // (The first trip may move code: an operand written with more bytes
    // than its shortest form is printed, and so reassembled, by value.)
    try {
        std::vector<uint8_t> assembled = abc::assembleAbc(text);
        if (abc::assembleAbc(abc::disassembleAbc(abc::readAbc(assembled))) != assembled)
            std::abort();
    } catch (const abc::AbcError&) {
        std::abort();
    }
    return 0;
}
