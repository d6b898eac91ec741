// The compiler front end over arbitrary source text: it either compiles or
// reports errors; it never crashes, and the block it writes passes the
// checker and reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcFile.h"
#include "tools/as3c/Compiler.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<as3c::SourceFile> sources{{"fuzz.as", std::string(reinterpret_cast<const char*>(data), size)}};
    std::vector<uint8_t> out;
    as3c::Diagnostics diags;
    as3c::CompileOptions options;
    options.debugInfo = size > 0 && (data[0] & 1);
    if (!as3c::compileProgram(sources, {}, out, diags, options))
        return 0;
    if (diags.hasErrors())
        std::abort();  // success reported with errors
    abc::AbcFile file = abc::readAbc(out);  // throws (and so reports) on a block the reader refuses
    if (!abc::checkAbc(file).empty())
        std::abort();
    return 0;
}
