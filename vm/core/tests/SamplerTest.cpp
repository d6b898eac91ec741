// The sampler on a test core: stack samples at safe points for the time
// that passed, object records rewritten with their types, deaths, the
// callback that drains a short buffer, and the address table behind it.
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "vm/core/AddressTable.h"
#include "vm/core/Sampler.h"
#include "vm/core/tests/VMCoreTestSupport.h"

namespace tuvo::test {
namespace {

uint64_t gClockMicros = 0;
uint64_t testClock() { return gClockMicros; }

// A core whose script callback is a C++ function of the test.
class SamplingCore : public TestCore {
public:
    using TestCore::TestCore;
    ScriptValue callScriptFunction(ScriptValue function, int32_t argc, ScriptValue* argv) override {
        (void)function;
        (void)argc;
        (void)argv;
        callbackCalls++;
        if (onCallback)
            return onCallback();
        return kFalseValue;
    }
    std::function<ScriptValue()> onCallback;
    int callbackCalls = 0;
};

class SamplerTest : public VMCoreTest {
protected:
    void SetUp() override {
        VMCoreTest::SetUp();
        delete core;
        core = sampling = new SamplingCore(gc);
        core->setConsoleStream(&console);
        gClockMicros = 1000000;
        sampler = new Sampler(core);
        sampler->setClock(&testClock);
        core->setSampler(sampler);
    }
    std::vector<SampleRecord> records() {
        std::vector<SampleRecord> out;
        uint32_t count;
        const uint8_t* cursor = sampler->getSamples(&count);
        while (cursor && cursor < sampler->samplesEnd()) {
            SampleRecord r;
            sampler->readSample(&cursor, &r);
            out.push_back(r);
        }
        EXPECT_EQ(out.size(), count);
        return out;
    }
    // A counted object: its constructor tells the sampler its type (1).
    FakeObject* newObject() { return hold(new (gc) FakeObject()); }

    SamplingCore* sampling = nullptr;
    Sampler* sampler = nullptr;
};

TEST_F(SamplerTest, MissedMillisecondsGetOneStackSampleEach) {
    FakeMethod* m = newMethod("run");
    FakeEnv env;
    env.m = asMethod(m);
    String* render = core->internConstantString("[render]");
    sampler->startSampling();
    ASSERT_TRUE(sampler->sampling());
    CallStackEntry outer(core, &env, env.m);
    CallStackEntry inner(core, render);
    gClockMicros += 5000;  // a 5 ms gap, then the timer's flag
    sampler->markSampleDue();
    core->takeDueSamples();
    std::vector<SampleRecord> r = records();
    ASSERT_EQ(r.size(), 5u);
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(r[k].type, kSampleStack);
        EXPECT_EQ(r[k].time, gClockMicros - (4 - k) * 1000);
        ASSERT_EQ(r[k].depth, 2u);
        EXPECT_EQ(r[k].frames[0].method, nullptr);  // the pseudo-function, innermost first
        EXPECT_EQ(r[k].frames[0].pseudoName, inner.pseudoName());
        EXPECT_EQ(r[k].frames[1].method, env.m);
    }
    // Nothing is due: nothing more.
    core->takeDueSamples();
    EXPECT_EQ(sampler->sampleCount(), 5u);
}

TEST_F(SamplerTest, ANewObjectAndItsTypeLeaveOneTypedRecord) {
    sampler->startSampling();
    // Plain allocations are not sampled unless asked for.
    gc->alloc(64, AllocZeroed);
    EXPECT_EQ(sampler->sampleCount(), 0u);
    FakeObject* o = newObject();
    std::vector<SampleRecord> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, kSampleNewObjectWithType);
    EXPECT_EQ(r[0].address, reinterpret_cast<uintptr_t>(o));
    EXPECT_EQ(r[0].typeWord, 1u);  // no script runs: no Toplevel to combine
    EXPECT_EQ(r[0].id, 1u);
    // Sampling internal allocations: the allocation's record is the one
    // the type rewrites.
    sampler->setSampleInternalAllocs(true);
    FakeObject* p = newObject();
    r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].type, kSampleNewObjectWithType);
    EXPECT_EQ(r[1].address, reinterpret_cast<uintptr_t>(p));
    EXPECT_EQ(r[1].size, gcBlockOf(p)->size);
    EXPECT_EQ(r[1].id, 2u);
}

// The collector reports the death of a finalized object to its hook.
TEST_F(SamplerTest, AFreedTypedObjectLosesItsAddressAndGetsADeathRecord) {
    sampler->startSampling();
    FakeObject* o = newObject();
    ASSERT_EQ(records().size(), 1u);
    sampler->recordDeallocation(o, 40);
    std::vector<SampleRecord> r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].address, 0u);
    EXPECT_EQ(r[1].type, kSampleDeletedObject);
    EXPECT_EQ(r[1].id, r[0].id);
    EXPECT_EQ(r[1].size, 40u);
    // Reported again (an explicit free reports twice): forgotten already.
    sampler->recordDeallocation(o, 40);
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(SamplerTest, PseudoFunctionNamesAndTheirEntries) {
    EXPECT_EQ(sampler->registerPseudoFunction("[render]"), 0);
    EXPECT_EQ(sampler->registerPseudoFunction("[io]"), 1);
    EXPECT_EQ(sampler->registerPseudoFunction("[render]"), 0);
    EXPECT_EQ(sampler->pseudoFunctionCount(), 2u);
    String* render = sampler->fakeFunctionName("[render]");
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render, sampler->pseudoFunctionName(0));
    EXPECT_EQ(sampler->fakeFunctionName("[never-registered-name]"), nullptr);
    {
        // A named entry links; one without a name (no sampler gave one)
        // stays out of the call stack.
        CallStackEntry named(core, render);
        EXPECT_EQ(core->callStack(), &named);
        CallStackEntry unnamed(core, sampler->fakeFunctionName("[never-registered-name]"));
        EXPECT_EQ(core->callStack(), &named);
        EXPECT_FALSE(unnamed.pop());
    }
    EXPECT_EQ(core->callStack(), nullptr);
    sampler->setEnabled(false, false);
    EXPECT_EQ(sampler->registerPseudoFunction("[swf]"), -1);
}

// The callback runs when less than a third of the buffer (plus the next
// record) is left: a true answer goes on sampling (here after clearing the
// buffer), false or a throw ends it and frees the buffer.
TEST_F(SamplerTest, TheCallbackDrainsAShortBufferOrEndsSampling) {
    FakeObject* f = newObject();
    sampler->setCallback(objectToValue(f));
    sampler->setSampleInternalAllocs(true);
    sampler->startSampling();
    ASSERT_EQ(sampler->bufferSize(), size_t(16) << 20);
    uint64_t resets = sampler->resetCounter();
    sampling->onCallback = [&] {
        sampler->clearSamples();
        return kTrueValue;
    };
    uintptr_t address = 0x100000;
    while (sampling->callbackCalls == 0)
        sampler->recordNewObject(reinterpret_cast<void*>(address += 8), 8, Sampler::Callback::Allowed, Sampler::Recording::Always);
    EXPECT_TRUE(sampler->sampling());
    EXPECT_GT(sampler->resetCounter(), resets);
    EXPECT_LE(sampler->sampleCount(), 1u);
    sampling->onCallback = [&] { return kFalseValue; };
    while (sampling->callbackCalls == 1)
        sampler->recordNewObject(reinterpret_cast<void*>(address += 8), 8, Sampler::Callback::Allowed, Sampler::Recording::Always);
    EXPECT_FALSE(sampler->sampling());
    EXPECT_EQ(sampler->bufferSize(), 0u);
    sampler->startSampling();
    sampling->onCallback = [&]() -> ScriptValue { core->throwValue(intToValue(7)); };
    while (sampling->callbackCalls == 2)
        sampler->recordNewObject(reinterpret_cast<void*>(address += 8), 8, Sampler::Callback::Allowed, Sampler::Recording::Always);
    EXPECT_FALSE(sampler->sampling());
    sampler->setCallback(kNullObject);
}

// Without a callback a full buffer ends sampling; records that did not fit
// are not written. Under a call stack of 200 frames a record takes 48 +
// 200 × 32 bytes and needs 80 + 200 × 32 left.
TEST_F(SamplerTest, AFullBufferEndsSampling) {
    String* name = core->internConstantString("[deep]");
    constexpr uint32_t kDepth = 200;
    std::vector<std::unique_ptr<CallStackEntry>> stack;
    for (uint32_t i = 0; i < kDepth; ++i)
        stack.push_back(std::make_unique<CallStackEntry>(core, name));
    sampler->setSampleInternalAllocs(true);
    sampler->startSampling();
    size_t size = sampler->bufferSize();
    ASSERT_GE(size, size_t(1) << 20);
    uintptr_t address = 0x100000;
    uint64_t written = 0;
    while (sampler->recordNewObject(reinterpret_cast<void*>(address += 8), 8, Sampler::Callback::Allowed, Sampler::Recording::Always))
        written++;
    EXPECT_FALSE(sampler->sampling());
    size_t record = 48 + kDepth * 32, room = Sampler::kRecordRoom + kDepth * 32;
    EXPECT_EQ(written, (size - room) / record + 1);
    EXPECT_EQ(sampler->bufferSize(), 0u);
    while (!stack.empty()) {
        stack.back()->pop();
        stack.pop_back();
    }
}

constexpr uintptr_t kHidden = 0xA5A5A5A5A5A5A5A5ull;
// Made out of line, its address hidden: no stack word keeps it.
__attribute__((noinline)) uintptr_t hiddenTraits(GC* gc) {
    return reinterpret_cast<uintptr_t>(new (gc) FakeTraits()) ^ kHidden;
}

// A type named by a typed record survives the collection that frees an
// unnamed one: the buffer holds its address.
TEST_F(SamplerTest, TypesNamedBySamplesSurviveACollection) {
    sampler->startSampling();
    FakeObject* subject = newObject();
    uintptr_t named = hiddenTraits(gc);
    uintptr_t unnamed = hiddenTraits(gc);
    sampler->recordObjectType(subject, (named ^ kHidden) | 3);
    gc->collect(StackScan::Conservative, HeapShrink::Allowed);
    EXPECT_TRUE(gc->isLiveObject(reinterpret_cast<void*>(named ^ kHidden)));
    EXPECT_FALSE(gc->isLiveObject(reinterpret_cast<void*>(unnamed ^ kHidden)));
    std::vector<SampleRecord> r = records();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().typeWord, (named ^ kHidden) | 3);
}

// A hook that hands every call on, as the telemetry's allocation tracer
// does to the hook below it.
struct HandingOnHook final : SamplerHook {
    SamplerHook* next = nullptr;
    int allocations = 0;
    void recordAllocation(const void* item, size_t bytes) override {
        allocations += 1;
        if (next)
            next->recordAllocation(item, bytes);
    }
    void recordDeallocation(const void* item, size_t bytes) override {
        if (next)
            next->recordDeallocation(item, bytes);
    }
    void recordObjectType(const void* object, uintptr_t type) override {
        if (next)
            next->recordObjectType(object, type);
    }
    void replaceNextHook(SamplerHook* gone, SamplerHook* replacement) override {
        if (next == gone)
            next = replacement;
        else if (next)
            next->replaceNextHook(gone, replacement);
    }
    bool appendHook(SamplerHook* hook) override {
        if (next)
            return next->appendHook(hook);
        next = hook;
        return true;
    }
};

// A sampler made while another hook is installed joins the chain under it:
// it records the new objects the other hears, and once it is gone the
// other hands nothing on to it.
TEST_F(SamplerTest, ASamplerMadeUnderAnotherHookHearsWhatThatHookHandsOn) {
    core->setSampler(nullptr);
    sampler = nullptr;
    HandingOnHook tracer;
    gc->installSamplerHook(&tracer);
    sampler = new Sampler(core);
    sampler->setClock(&testClock);
    core->setSampler(sampler);
    EXPECT_EQ(gc->samplerHook(), &tracer);
    EXPECT_EQ(tracer.next, sampler);
    sampler->startSampling();
    FakeObject* o = newObject();
    std::vector<SampleRecord> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, kSampleNewObjectWithType);
    EXPECT_EQ(r[0].address, reinterpret_cast<uintptr_t>(o));
    EXPECT_GE(tracer.allocations, 1);
    core->setSampler(nullptr);
    sampler = nullptr;
    EXPECT_EQ(tracer.next, nullptr);
    EXPECT_EQ(gc->samplerHook(), &tracer);
    gc->installSamplerHook(nullptr);
}

TEST(AddressTable, MatchesAMapThroughGrowthShrinkingAndReuse) {
    AddressTable t(4);
    std::map<uintptr_t, uint64_t> reference;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        uintptr_t key = 8 * (2 + random() % 3000);
        if (random() % 3 == 0) {
            t.remove(key, AddressTable::Shrink::MayShrink);
            reference.erase(key);
        } else {
            t.insert(key, step);
            reference[key] = uint64_t(step);
        }
        if (step % 997 == 0) {
            for (const auto& [k, v] : reference) {
                uint64_t found = ~uint64_t(0);
                ASSERT_TRUE(t.find(k, &found)) << k;
                ASSERT_EQ(found, v);
            }
            EXPECT_EQ(t.live(), reference.size());
            EXPECT_LE(4 * uint64_t(t.used()), 3 * uint64_t(t.capacity()));
        }
    }
    uint32_t grown = t.capacity();
    for (const auto& [k, v] : reference)
        t.remove(k, AddressTable::Shrink::MayShrink);
    EXPECT_LT(t.capacity(), grown);
    uint64_t v;
    EXPECT_FALSE(t.find(16, &v));
    t.clear();
    EXPECT_EQ(t.capacity(), 4u);
    t.insert(24, 5);
    EXPECT_TRUE(t.find(24, &v));
    EXPECT_EQ(v, 5u);
}

}  // namespace
}  // namespace tuvo::test
