// Property access, calls by binding and object creation of the object
// model, each beside a C++ baseline of the same work (a hash-map lookup, a
// virtual call, new). The ratio of each pair is the figure to watch.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "vm/exec/tests/ObjectModelTestSupport.h"

namespace tuvo::bench {
namespace {

using namespace tuvo::test;

// Boots a test block once for the whole program.
class World : public ObjectModelTest {
public:
    // SetUp() is called by hand because world() makes this object with plain new, outside a test
    // runner. The order matters: the method, its trait and its handler go into the block before
    // boot(), and Counter can be looked up only afterwards.
    World() {
        SetUp();
        block = makeBlock(kBuiltinClassCount, {{"Counter", "Object"}});
        BlockBuilder& b = block->b;
        uint32_t m = b.method();
        b.f.methods[m].flags |= 0x20;
        // Counter is the first class after the built-in ones, so its index is kBuiltinClassCount.
        b.f.instances[kBuiltinClassCount].traits.push_back(BlockBuilder::methodTrait(b.qname("self"), m));
        // Inserted before the list's last entry, which therefore stays last. The entry carries m,
        // the same number that keys the handler below.
        block->methods.insert(block->methods.end() - 1,
                              {reinterpret_cast<uintptr_t>(&dispatchTestHandler), 0,
                               reinterpret_cast<uintptr_t>(&invokeNativeGeneric), int32_t(m), 0});
        // Does no work beyond returning slot 0, so BM_CallByBinding times the call rather than a
        // body.
        testHandlers()[int32_t(m)] = [](MethodEnv*, int32_t, ScriptValue* argv) { return argv[0]; };
        boot(*block);
        counter = classNamed("Counter");
        // One slot with an argument count of 0: the class itself takes slot 0 and is not counted.
        ScriptValue args[1] = {counter->toValue()};
        instance = hold(objectOf(counter->construct(0, args)));
        plain = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 16));
        // Keys k0 to k7 hold 0 to 7. BM_DynamicGet reads k5, and BM_DynamicSet overwrites k6, so
        // neither meets a missing key.
        for (int i = 0; i < 8; ++i)
            plain->setKeyProperty(key(("k" + std::to_string(i)).c_str()), intToValue(i));
        self = pub("self");
    }
    void TestBody() override {}
    using ObjectModelTest::key;
    using ObjectModelTest::toplevel;
    std::unique_ptr<TestBlock> block;
    ClassClosure* counter = nullptr;
    ScriptObject* instance = nullptr;
    ScriptObject* plain = nullptr;
    Multiname self;
};

// Built on the first call and never deleted. The benchmarks call it before their loops, which
// keeps the boot out of the timings.
World& world() {
    static World* w = new World();
    return *w;
}

void BM_DynamicGet(benchmark::State& state) {
    World& w = world();
    ScriptValue k = w.key("k5");
    for (auto _ : state)
        benchmark::DoNotOptimize(w.plain->getKeyProperty(k));
}
BENCHMARK(BM_DynamicGet);

void BM_DynamicSet(benchmark::State& state) {
    World& w = world();
    ScriptValue k = w.key("k6");
    for (auto _ : state)
        w.plain->setKeyProperty(k, intToValue(7));
}
BENCHMARK(BM_DynamicSet);

void BM_BaselineHashMapGet(benchmark::State& state) {
    std::unordered_map<const void*, uint64_t> map;
    // Only the addresses serve as keys; the ints are never read.
    static int keys[8];
    for (int i = 0; i < 8; ++i)
        map[&keys[i]] = uint64_t(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(&keys[5])->second);
}
BENCHMARK(BM_BaselineHashMapGet);

void BM_GetMethodClosureByBinding(benchmark::State& state) {
    World& w = world();
    DispatchTable* table = w.instance->dispatchTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.toplevel->getProperty(w.instance->toValue(), w.self, table));
}
BENCHMARK(BM_GetMethodClosureByBinding);

void BM_CallByBinding(benchmark::State& state) {
    World& w = world();
    DispatchTable* table = w.instance->dispatchTable();
    // Looked up once, outside the loop, so the name search is not part of the measured call.
    Binding b = w.toplevel->findBinding(table->traits(), w.self);
    ScriptValue args[1];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            callPropertyByBinding(w.toplevel, w.instance->toValue(), w.self, 0, args, table, b));
}
BENCHMARK(BM_CallByBinding);

struct Base {
    virtual ~Base() = default;
    virtual uint64_t self(uint64_t v) = 0;
};
struct Derived : Base {
    uint64_t self(uint64_t v) override { return v; }
};

void BM_BaselineVirtualCall(benchmark::State& state) {
    Base* o = new Derived();
    // Hides the object's concrete type from the compiler, which could otherwise turn the virtual
    // call into a direct or inlined one.
    benchmark::DoNotOptimize(o);
    for (auto _ : state)
        benchmark::DoNotOptimize(o->self(reinterpret_cast<uint64_t>(o)));
    delete o;
}
BENCHMARK(BM_BaselineVirtualCall);

void BM_CreateObject(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        // Refilled in each iteration, so this small store is timed too.
        ScriptValue args[1] = {w.counter->toValue()};
        benchmark::DoNotOptimize(w.counter->construct(0, args));
    }
}
BENCHMARK(BM_CreateObject);

void BM_BaselineNew(benchmark::State& state) {
    for (auto _ : state) {
        // Four zeroed words, 32 bytes. Unlike BM_CreateObject, the loop also pays for the release.
        auto* p = new uint64_t[4]();
        benchmark::DoNotOptimize(p);
        delete[] p;
    }
}
BENCHMARK(BM_BaselineNew);

}  // namespace
}  // namespace tuvo::bench

BENCHMARK_MAIN();
