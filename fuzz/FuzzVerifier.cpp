// The byte-code verifier over damaged blocks: each input is loaded as the
// loader target loads it (a fresh heap, a builtin block with the types the
// verifier names, the input in a child domain) and then verified eagerly:
// everything reachable from its scripts. An input whose first byte has its
// top bit set is a method body instead (max_stack, local and scope counts
// from the next three bytes, then the code), placed as the script
// initializer of a small fixed block, so that mutations reach the
// instruction rules rather than the block parser. Every defect must end as
// a script error or a heap abort, never as a crash or a sanitizer report.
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
            if (size >= 4 && (data[0] & 0x80))
                block.bytes = bodyBlock(data, size);
            else
                block.bytes.assign(data, data + size);
            AbcPool* pool = loadBytes(block, recordMethodCount(block.bytes), false, freshDomain());
            core->eagerVerify = true;
            VerificationQueue queue(core.get());
            queue.poolPrepared(toplevel(), environmentOf(pool));
        });
        TearDown();
    }

    // A block with names, constants, a class with a slot and a method, and
    // a script whose initializer has the input's body (bit 0 of the first
    // byte adds a handler over the first half of the code).
    static std::vector<uint8_t> bodyBlock(const uint8_t* data, size_t size) {
        BlockBuilder b;
        uint32_t object = b.qname("Object");
        b.qname("x");
        attributeName(b, "x");
        b.f.ints = {0, 7};
        b.f.doubles = {0.0, 2.5};
        uint32_t c = b.cls("C", object, 0, {}, {BlockBuilder::slot(b.qname("v"), b.qname("int"), 1)});
        b.script({BlockBuilder::classTrait(b.qname("C"), c), BlockBuilder::slot(b.qname("g"), b.qname("String"), 2)});
        std::vector<uint8_t> code(data + 4, data + size);
        std::vector<abc::ExceptionInfo> handlers;
        if (data[0] & 1)
            handlers.push_back({0, uint32_t(code.size() / 2), uint32_t(code.size() / 2), 0, 0});
        addBody(b, std::move(code), data[1], 1 + (data[2] & 7), data[3] & 7, std::move(handlers));
        return b.bytes();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VerifierHarness harness;
    harness.run(data, size);
    reportOutcome("fuzz_verifier", size, harness.outcome, "verified");
    return 0;
}
