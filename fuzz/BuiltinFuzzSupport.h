// What the fuzz targets of the builtin classes share: the real builtin block
// booted into a Toplevel once and kept across inputs (rebuilt after a heap
// abort, which leaves a heap unusable, and every kInputsPerHeap inputs), and
// running one input to its outcome.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzProcessState.h"
#include "vm/core/CatchFrame.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {

template <class Work>
class BuiltinFuzzHarness : public BuiltinScriptTest {
public:
    static constexpr uint32_t kInputsPerHeap = 2000;

    void TestBody() override {}

    // 0 when the input ran through, 1 for a script error, -1 for an abort.
    int32_t run(const uint8_t* data, size_t size) {
        if (built_ && inputs_ >= kInputsPerHeap)
            tearDown();
        if (!built_) {
            SetUp();
            built_ = true;
            inputs_ = 0;
        }
        ++inputs_;
        int32_t outcome = 0;
        try {
            outcome = thrown([&] { Work()(toplevel, data, size); }) ? 1 : 0;
        } catch (const HeapAbort&) {
            outcome = -1;
        }
        if (outcome == -1)
            tearDown();
        return outcome;
    }

    void finish() {
        if (built_)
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

// Runs work out of the harness's catch: a script error it raises stops the
// process, so the input is reported (for work that must not fail, such as
// reading back what the target itself wrote).
template <class Work>
void abortOnScriptError(VMCore* core, Work&& work) {
    CatchFrame frame(core);
    try {
        work();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        std::abort();
    }
}

// The body of a target's LLVMFuzzerTestOneInput: inputs past 1 MiB are
// skipped, the rest run on the one harness of the process.
template <class Work>
int runBuiltinFuzzInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    fuzz::processHarness<BuiltinFuzzHarness<Work>>().run(data, size);
    return 0;
}

}  // namespace tuvo::test
