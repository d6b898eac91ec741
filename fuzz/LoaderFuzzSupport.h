// What the fuzz targets of the VM's loader share: the method count a
// block's record needs, running one input to its outcome, and the verbose
// report of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {

// The record's method table has one entry per method of the block; the
// toolchain's reader counts them (a block it cannot read still goes to the
// parser, with one entry).
inline uint32_t recordMethodCount(const std::vector<uint8_t>& bytes) {
    try {
        return uint32_t(abc::readAbc(bytes).methods.size());
    } catch (const abc::AbcError&) {
        return 1;
    }
}

// 0 when run completed, the script error's id, or -1 for a heap abort (the
// harness owns the entry frame: an out-of-memory abort ends here).
template <class F>
int32_t fuzzOutcome(F&& run) {
    try {
        run();
        return 0;
    } catch (const ScriptError& e) {
        return e.id;
    } catch (const HeapAbort&) {
        return -1;
    }
}

// TUVO_FUZZ_VERBOSE=1 with inputs as arguments shows what each one does.
inline void reportOutcome(const char* target, size_t size, int32_t outcome, const char* success) {
    static const bool verbose = std::getenv("TUVO_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "%s: %zu bytes: %s %d\n", target, size, outcome ? "error" : success, outcome);
}

}  // namespace tuvo::test
