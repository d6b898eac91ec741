// The VM's ABC block parser, driven as the loader tests drive it: a fresh
// heap and collector for every input, a small builtin block loaded first so
// that names resolve, then the input parsed into a child domain with binding
// information (a record whose method table matches the block's method
// count). Every defect must end as a script error (VerifyError and
// friends) or a heap abort, never as a crash or a sanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "vm/exec/tests/LoaderTestSupport.h"

using namespace tuvo;
using namespace tuvo::test;

namespace {

class LoaderHarness : public LoaderTest {
public:
    void TestBody() override {}

    // 0 when the block loaded, the error id, or -1 for a heap abort.
    int32_t outcome = 0;

    void run(const uint8_t* data, size_t size, bool withBuiltins) {
        SetUp();
        try {
            if (withBuiltins)
                loadBuiltins();
            LoadedBlock block;
            block.bytes.assign(data, data + size);
            // The record's method table has one entry per method of the
            // block; the toolchain's reader counts them (a block it cannot
            // read still goes to the parser, with one entry).
            uint32_t methods = 1;
            try {
                methods = uint32_t(abc::readAbc(block.bytes).methods.size());
            } catch (const abc::AbcError&) {
            }
            ScriptDomain* child = freshDomain();
            (void)loadBytes(block, methods, size > 0 && (data[0] & 1), child);
            outcome = 0;
        } catch (const ScriptError& e) {
            outcome = e.id;
        } catch (const HeapAbort&) {
            // The harness owns the entry frame: an out-of-memory abort ends here.
            outcome = -1;
        }
        TearDown();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoaderHarness harness;
    harness.run(data, size, true);
    // TUVO_FUZZ_VERBOSE=1 with inputs as arguments shows what each one does.
    static const bool verbose = std::getenv("TUVO_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "fuzz_abc_loader: %zu bytes: %s %d\n", size, harness.outcome ? "error" : "loaded",
                     harness.outcome);
    return 0;
}
