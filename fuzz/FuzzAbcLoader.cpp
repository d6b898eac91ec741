// The VM's ABC block parser, driven as the loader tests drive it: a heap and
// collector with a small builtin block loaded first so that names resolve,
// then each input parsed into a fresh child domain with binding information
// (a record whose method table matches the block's method count). Every
// defect must end as a script error (VerifyError and friends) or a heap
// abort, never as a crash or a sanitizer report.
//
// The heap, collector and builtin block are kept across inputs: building
// them costs far more than parsing most inputs. Inputs do not see each
// other's classes (each gets its own domain, garbage once it is parsed); the
// heap is rebuilt after an abort (an aborted heap is unusable) and every
// kInputsPerHeap inputs, since the test core keeps every name it interns.
// What collected objects own outside the collected heap (their vectors) is
// freed by their finalizers when they die, which may be inputs later: the
// per-input leak check is off for this target (scripts/fuzz), and the heap
// is torn down at exit, where leaks are checked.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzProcessState.h"
#include "fuzz/LoaderFuzzSupport.h"

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr uint32_t kInputsPerHeap = 500;

class LoaderHarness : public LoaderTest {
public:
    void TestBody() override {}

    // 0 when the block loaded, the error id, or -1 for a heap abort.
    int32_t outcome = 0;

    void finish() {
        if (built_)
            tearDown();
    }

    void run(const uint8_t* data, size_t size) {
        if (built_ && inputs_ >= kInputsPerHeap)
            tearDown();
        if (!built_) {
            SetUp();
            loadBuiltins();
            built_ = true;
            inputs_ = 0;
        }
        inputs_ += 1;
        outcome = fuzzOutcome([&] {
            LoadedBlock block;
            block.bytes.assign(data, data + size);
            ScriptDomain* child = freshDomain();
            (void)loadBytes(block, recordMethodCount(block.bytes), size > 0 && (data[0] & 1), child);
        });
        // An aborted heap is unusable: the next input builds a new one.
        if (outcome == -1)
            tearDown();
    }

private:
    void tearDown() {
        TearDown();
        built_ = false;
    }

    bool built_ = false;
    uint32_t inputs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoaderHarness& harness = fuzz::processHarness<LoaderHarness>();
    harness.run(data, size);
    reportOutcome("fuzz_abc_loader", size, harness.outcome, "loaded");
    return 0;
}
