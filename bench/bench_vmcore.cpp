// The VM core's hot services per operation: interning a name that is already
// interned (by characters and by integer), loose equality of mixed kinds, and
// entering and leaving a catch frame.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "vm/core/CatchFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace {

using namespace tuvo;

class BenchCore : public VMCore {
public:
    explicit BenchCore(GC* gc) : VMCore(gc, 0) {}
    Toplevel* createToplevel(void*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override { throwValue(intToValue(1502)); }
    void stackOverflow(Toplevel*) override { throwValue(intToValue(1023)); }
};

struct Runtime {
    Runtime() {
        gc = bench::benchCollector();
        core = new BenchCore(gc);
    }
    GC* gc;
    BenchCore* core;  // lives to the end of the process (a root in FixedMalloc)
};

Runtime& runtime() {
    static Runtime* r = new Runtime();
    return *r;
}

// Looks up one of 1000 interned names by its Latin-1 characters.
void BM_InternLatin1Hit(benchmark::State& state) {
    VMCore* core = runtime().core;
    std::vector<std::string> names;
    for (int i = 0; i < 1000; i++) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "property%d", i);
        names.push_back(buffer);
        core->internStringLatin1(buffer)->incrementRef();
    }
    size_t i = 0;
    for (auto _ : state) {
        const std::string& n = names[i++ % names.size()];
        benchmark::DoNotOptimize(core->internStringLatin1(n.data(), static_cast<int32_t>(n.size())));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternLatin1Hit);

// Integer property names, found without making a string.
void BM_FindInternedUint(benchmark::State& state) {
    VMCore* core = runtime().core;
    for (uint32_t i = 0; i < 1000; i++)
        core->internUint(i)->incrementRef();
    uint32_t i = 0;
    String* s = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core->findInternedUint(i++ % 1000, &s));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindInternedUint);

// "10" == 10: a string converted to a number each time.
void BM_LooseEqualsStringNumber(benchmark::State& state) {
    VMCore* core = runtime().core;
    String* ten = core->internStringLatin1("10");
    for (auto _ : state)
        benchmark::DoNotOptimize(core->equals(ten->toValue(), intToValue(10)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LooseEqualsStringNumber);

// A catch frame entered and left without a throw (every method with
// handlers and every host call pays this).
void BM_CatchFrameEnterLeave(benchmark::State& state) {
    VMCore* core = runtime().core;
    CatchFrame outer(core);
    for (auto _ : state) {
        CatchFrame frame(core);
        benchmark::DoNotOptimize(&frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CatchFrameEnterLeave);

// A throw caught one native frame up.
void BM_ThrowAndCatch(benchmark::State& state) {
    VMCore* core = runtime().core;
    ScriptException* e = ScriptException::create(core, intToValue(1));
    for (auto _ : state) {
        CatchFrame frame(core);
        try {
            core->throwException(e);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThrowAndCatch);

}  // namespace

BENCHMARK_MAIN();
