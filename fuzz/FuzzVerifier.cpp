// The byte-code verifier over damaged blocks: each input is loaded as the
// loader target loads it (a fresh heap, a builtin block with the types the
// verifier names, the input in a child domain) and then verified eagerly:
// everything reachable from its scripts. Every defect must end as a script
// error or a heap abort, never as a crash or a sanitizer report.
#include <cstdint>
#include <vector>

#include "fuzz/LoaderFuzzSupport.h"
#include "vm/exec/tests/VerifierTestSupport.h"

using namespace tuvo;
using namespace tuvo::test;

namespace {

class VerifierHarness : public VerifierTest {
public:
    void TestBody() override {}

    // 0 when everything verified, the error id, or -1 for a heap abort.
    int32_t outcome = 0;

    void run(const uint8_t* data, size_t size) {
        SetUp();
        outcome = fuzzOutcome([&] {
            loadVerifierBuiltins();
            LoadedBlock block;
            block.bytes.assign(data, data + size);
            AbcPool* pool = loadBytes(block, recordMethodCount(block.bytes), false, freshDomain());
            core->eagerVerify = true;
            VerificationQueue queue(core.get());
            queue.poolPrepared(toplevel(), environmentOf(pool));
        });
        TearDown();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VerifierHarness harness;
    harness.run(data, size);
    reportOutcome("fuzz_verifier", size, harness.outcome, "verified");
    return 0;
}
