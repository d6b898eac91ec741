// The VM's ABC block parser, driven as the loader tests drive it: a fresh
// heap and collector for every input, a small builtin block loaded first so
// that names resolve, then the input parsed into a child domain with binding
// information (a record whose method table matches the block's method
// count). Every defect must end as a script error (VerifyError and
// friends) or a heap abort, never as a crash or a sanitizer report.
#include <cstdint>
#include <vector>

#include "fuzz/LoaderFuzzSupport.h"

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
        outcome = fuzzOutcome([&] {
            if (withBuiltins)
                loadBuiltins();
            LoadedBlock block;
            block.bytes.assign(data, data + size);
            ScriptDomain* child = freshDomain();
            (void)loadBytes(block, recordMethodCount(block.bytes), size > 0 && (data[0] & 1), child);
        });
        TearDown();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoaderHarness harness;
    harness.run(data, size, true);
    reportOutcome("fuzz_abc_loader", size, harness.outcome, "loaded");
    return 0;
}
