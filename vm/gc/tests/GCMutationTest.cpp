// Random mutation programs under incremental marking with heap verification
// on: a shadow model of the object graph (in plain memory, invisible to the
// collector) says which objects are reachable; every reachable object must
// survive with its contents, no destructor may run on one, and the
// collector's own checks (no black-to-white edge after a mark step; every
// reachable object marked at the final mark and alive after the sweep) must
// never fail.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/tests/GCTestSupport.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo::test {
namespace {

// Fields writes this word at construction and checkModel compares it later, so a node whose memory
// was reused or overwritten is caught even when its address still counts as live.
constexpr uint64_t kMagic = 0x5EEDF00DCAFEull;
constexpr int kSmallPlain = 4;
// Large enough that traceFields needs several cursor steps: 300 fields take five calls, four of 64
// and a last one of 44.
constexpr int kBigPlain = 300;
constexpr int kCounted = 2;
constexpr int kRootSlots = 12;

// An empty pointee type for the plain slots. The objects stored there have different real types,
// so a pointer read back is compared or marked, never dereferenced as Any.
struct Any {};
class RCNode;

// The order matters: run draws a small kind as random(3) and a big one as 3 + random(2), so the
// three small kinds must come first and the two big ones straight after.
enum Kind { KindExact, KindConservative, KindCounted, KindBigExact, KindBigConservative, KindCount };

// Set only while run is working. Null at other times, so destructors that run during teardown are
// not counted as errors.
std::unordered_set<uint64_t>* gReachable = nullptr;  // model ids reachable now
uint64_t gDestroyedReachable = 0;

void noteDestroyed(uint64_t id) {
    if (gReachable && gReachable->count(id))
        gDestroyedReachable += 1;
}

// The payload shared by all five node kinds. Keeping one layout is what lets viewOf hand out the
// same set of pointers whatever the kind.
template <int NP>
struct Fields {
    uint64_t magic = kMagic;
    uint64_t id = 0;
    GCMember<Any> plain[NP];
    RCMember<RCNode> counted[kCounted];
};

// Returns true to be called again with the next cursor. With NP = 300, cursor 0 marks fields 0 to
// 63, and cursor 4 starts at 256, is clamped to 300 and returns false. With NP = 4 the first call
// finishes the object.
template <int NP>
bool traceFields(GC* gc, Fields<NP>& f, size_t cursor) {
    // 64 plain fields per cursor step.
    size_t from = cursor * 64;
    size_t to = from + 64 < size_t(NP) ? from + 64 : size_t(NP);
    for (size_t i = from; i < to; ++i)
        gc->markObject(f.plain[i].get());
    if (to < size_t(NP))
        return true;
    // Reached on the last step alone, so a big object's counted fields are marked once per trace
    // and not once for each group of 64.
    for (auto& c : f.counted)
        gc->markObject(c.get());
    return false;
}

class RCNode : public RefCountedObject {
public:
    // The destructor body runs before the members are destroyed, so f.id can still be read here.
    ~RCNode() override { noteDestroyed(f.id); }
    bool gcTrace(GC* gc, size_t cursor) override { return traceFields(gc, f, cursor); }
    Fields<kSmallPlain> f;
};

class ExactNode : public GCTraceableObject {
public:
    ~ExactNode() override { noteDestroyed(f.id); }
    bool gcTrace(GC* gc, size_t cursor) override { return traceFields(gc, f, cursor); }
    Fields<kSmallPlain> f;
};

class BigExactNode : public GCTraceableObject {
public:
    ~BigExactNode() override { noteDestroyed(f.id); }
    bool gcTrace(GC* gc, size_t cursor) override { return traceFields(gc, f, cursor); }
    Fields<kBigPlain> f;
};

// Has neither a trace method nor a destructor. Its pointers are found because allocNode passes
// AllocWithPointers, and its loss can be noticed only by checkModel, not by noteDestroyed.
struct ConsNode : GCObject {
    Fields<kSmallPlain> f;
};
struct BigConsNode : GCObject {
    Fields<kBigPlain> f;
};

// The two kinds of root: one block scanned conservatively (a plain root over
// its own FixedMalloc block), one traced exactly.
struct ConservativeRoots : RootRegion {
    explicit ConservativeRoots(GC* gc) : RootRegion(gc) {}
    void* plain[kRootSlots] = {};
    RCMember<RCNode> counted[kRootSlots];
};
struct ExactRoots : ExactRootRegion {
    // Default member initializers run before the constructor body, so plain is already all null
    // when attach makes the region traceable.
    explicit ExactRoots(GC* gc) : ExactRootRegion(gc) { attach(); }
    bool trace(GC* gc, size_t) override {
        for (void* p : plain)
            gc->markObject(p);
        return false;
    }
    void* plain[kRootSlots] = {};
};

// Borrowed pointers into a node's Fields. They are good only while the node is alive, so take a
// fresh view for each use and do not keep one across a collection.
struct View {
    uint64_t* magic;
    uint64_t* id;
    GCMember<Any>* plain;
    int plainCount;
    RCMember<RCNode>* counted;
};

// The cast goes through void*, so nothing checks it: k must be the kind the object was allocated
// as. The default case stands for KindBigConservative.
View viewOf(Kind k, void* o) {
    switch (k) {
    case KindExact: {
        auto& f = static_cast<ExactNode*>(o)->f;
        return {&f.magic, &f.id, f.plain, kSmallPlain, f.counted};
    }
    case KindConservative: {
        auto& f = static_cast<ConsNode*>(o)->f;
        return {&f.magic, &f.id, f.plain, kSmallPlain, f.counted};
    }
    case KindCounted: {
        auto& f = static_cast<RCNode*>(o)->f;
        return {&f.magic, &f.id, f.plain, kSmallPlain, f.counted};
    }
    case KindBigExact: {
        auto& f = static_cast<BigExactNode*>(o)->f;
        return {&f.magic, &f.id, f.plain, kBigPlain, f.counted};
    }
    default: {
        auto& f = static_cast<BigConsNode*>(o)->f;
        return {&f.magic, &f.id, f.plain, kBigPlain, f.counted};
    }
    }
}

// Lives in ordinary memory, so the object pointer here keeps nothing alive. Edges are stored as
// ids, which lets the model be walked without reading collected memory.
struct ModelNode {
    void* object;
    Kind kind;
    std::vector<int64_t> plain;    // target ids, -1 for none
    std::vector<int64_t> counted;
};

struct MutationParams {
    uint32_t mode;  // GCConfig mode
    uint32_t seed;
};

class GCMutation : public GCTest, public ::testing::WithParamInterface<MutationParams> {
protected:
    GCConfig gcConfig() override {
        GCConfig c;
        c.initialBlocks = 8;
        c.mode = GetParam().mode;
        return c;
    }

    std::mt19937 rng;
    std::unordered_map<uint64_t, ModelNode> nodes;
    // Model copies of the root slots, holding ids or -1. They have no initializer, so run must
    // fill them before the first recomputeReachable.
    int64_t consRootPlain[kRootSlots], consRootCounted[kRootSlots], exactRootPlain[kRootSlots];
    // The same ids as in reachable, in the order they were found. A random pick needs an index,
    // and this order comes from the model's edges, not from hashing, so a seed keeps choosing the
    // same nodes.
    std::vector<uint64_t> reachableList;
    std::unordered_set<uint64_t> reachable;
    uint64_t nextId = 1;
    ConservativeRoots* croots = nullptr;
    ExactRoots* eroots = nullptr;
    // Weak references to model nodes (held in plain memory: they live as
    // long as their targets do).
    std::vector<std::pair<uint64_t, GCWeakRef*>> weakRefs;

    // Gives 0 to n - 1. n must not be 0, because n - 1 would wrap round; callers that pass a list
    // size test for an empty list first.
    uint32_t random(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

    // Walks the model from the root slots with a work list. Run it after each change to an edge,
    // since gReachable points at this set and destructors are judged by it.
    void recomputeReachable() {
        reachable.clear();
        reachableList.clear();
        std::vector<uint64_t> work;
        auto add = [&](int64_t id) {
            // Drops -1 before the cast to unsigned. The result of insert is true only for a new
            // id, which ends the walk on cycles and keeps duplicates out of the list.
            if (id >= 0 && reachable.insert(uint64_t(id)).second) {
                work.push_back(uint64_t(id));
                reachableList.push_back(uint64_t(id));
            }
        };
        for (int i = 0; i < kRootSlots; ++i) {
            add(consRootPlain[i]);
            add(consRootCounted[i]);
            add(exactRootPlain[i]);
        }
        while (!work.empty()) {
            uint64_t id = work.back();
            work.pop_back();
            const ModelNode& n = nodes.at(id);
            for (int64_t t : n.plain)
                add(t);
            for (int64_t t : n.counted)
                add(t);
        }
    }

    // Forgets model nodes that nothing reaches (they may be freed from now on).
    void dropUnreachable() {
        // A dropped id cannot be needed again: targets and holders are picked from reachableList,
        // so a node that has become unreachable never gets a new edge.
        for (auto it = nodes.begin(); it != nodes.end();) {
            if (!reachable.count(it->first))
                it = nodes.erase(it);
            else
                ++it;
        }
    }

    // Kept out of line so that leftover copies of the new pointer stay in a frame that has ended,
    // rather than in run's long-lived one.
    __attribute__((noinline)) void* allocNode(Kind k, uint64_t id) {
        void* o;
        switch (k) {
        case KindExact: o = new (gc) ExactNode; break;
        case KindConservative: o = new (gc, AllocWithPointers) ConsNode; break;
        case KindCounted: o = new (gc) RCNode; break;
        case KindBigExact: o = new (gc) BigExactNode; break;
        default: o = new (gc, AllocWithPointers) BigConsNode; break;
        }
        *viewOf(k, o).id = id;
        return o;
    }

    // Stores target (or null) into a slot of a node or a root, through the
    // barrier of the slot's kind.
    void storeInto(int64_t holder, bool countedSlot, int index, int64_t target) {
        // The target must still be in the model, since at() throws for an unknown id. A target of
        // -1 clears the slot.
        void* targetObject = target >= 0 ? nodes.at(uint64_t(target)).object : nullptr;
        if (holder < 0) {
            // Roots: -1 conservative, -2 exact.
            if (holder == -1 && countedSlot) {
                croots->counted[index] = static_cast<RCNode*>(targetObject);
                consRootCounted[index] = target;
            } else if (holder == -1) {
                // A raw pointer store with no barrier. Nothing here tells the collector about it,
                // so a target stored in the middle of marking is found only by reading the roots.
                croots->plain[index] = targetObject;
                consRootPlain[index] = target;
            } else {
                eroots->plain[index] = targetObject;
                exactRootPlain[index] = target;
            }
            return;
        }
        ModelNode& h = nodes.at(uint64_t(holder));
        View v = viewOf(h.kind, h.object);
        // Half the stores name the holding object and half give the collector nothing but the
        // slot, so both forms of the barrier meet the same mix of holders, sizes and marking
        // states.
        bool viaContainer = random(2) == 0;
        if (countedSlot) {
            auto* t = static_cast<RCNode*>(targetObject);
            if (viaContainer)
                v.counted[index].set(h.object, t);
            else
                v.counted[index] = t;
            h.counted[size_t(index)] = target;
        } else {
            auto* t = static_cast<Any*>(targetObject);
            if (viaContainer)
                v.plain[index].set(h.object, t);
            else
                v.plain[index] = t;
            h.plain[size_t(index)] = target;
        }
    }

    // A random slot that can hold a node of kind k (counted nodes only in
    // counted slots, the others only in plain slots).
    void pickSlot(Kind k, int64_t* holder, int* index) {
        // A counted node in a root can go only to holder -1, because ExactRoots has no counted
        // slots.
        bool counted = k == KindCounted;
        // The empty test comes first, so random is never asked for an index into an empty list.
        // Otherwise one pick in four still goes to a root, which keeps the graph attached.
        if (reachableList.empty() || random(4) == 0) {
            *index = static_cast<int>(random(kRootSlots));
            *holder = counted ? -1 : (random(2) ? -1 : -2);
            return;
        }
        uint64_t h = reachableList[random(static_cast<uint32_t>(reachableList.size()))];
        const ModelNode& n = nodes.at(h);
        *holder = int64_t(h);
        *index = static_cast<int>(counted ? random(kCounted) : random(static_cast<uint32_t>(n.plain.size())));
    }

    // Compares the heap with the model. It needs an up-to-date reachable set, which holds because
    // each branch of run that changes an edge recomputes it.
    void checkModel() {
        std::vector<std::pair<uint64_t, GCWeakRef*>> kept;
        for (auto& [id, w] : weakRefs) {
            if (!reachable.count(id))
                continue;  // the target may be gone, and the reference with it
            // Tested before peek, so a reference that was wrongly freed fails here instead of
            // being read.
            ASSERT_TRUE(gc->isLiveObject(w));
            ASSERT_EQ(w->peek(), nodes.at(id).object) << "weak reference to node " << id;
            kept.emplace_back(id, w);
        }
        weakRefs.swap(kept);
        for (uint64_t id : reachable) {
            const ModelNode& n = nodes.at(id);
            // A failed ASSERT returns from checkModel, so the fields of a dead object are not read
            // below.
            ASSERT_TRUE(gc->isLiveObject(n.object)) << "node " << id;
            View v = viewOf(n.kind, n.object);
            ASSERT_EQ(*v.magic, kMagic) << "node " << id;
            ASSERT_EQ(*v.id, id);
            for (size_t i = 0; i < n.plain.size(); ++i) {
                // The target of a reachable node is reachable too, so dropUnreachable has kept it
                // and at() finds it.
                void* expected = n.plain[i] >= 0 ? nodes.at(uint64_t(n.plain[i])).object : nullptr;
                ASSERT_EQ(static_cast<void*>(v.plain[i].get()), expected) << "node " << id << " slot " << i;
            }
            for (size_t i = 0; i < n.counted.size(); ++i) {
                void* expected = n.counted[i] >= 0 ? nodes.at(uint64_t(n.counted[i])).object : nullptr;
                ASSERT_EQ(static_cast<void*>(v.counted[i].get()), expected);
            }
        }
    }

    void run(int operations) {
        rng.seed(GetParam().seed);
        gc->setVerification(true);
        for (int i = 0; i < kRootSlots; ++i)
            consRootPlain[i] = consRootCounted[i] = exactRootPlain[i] = -1;
        croots = new ConservativeRoots(gc);
        eroots = new ExactRoots(gc);
        gReachable = &reachable;
        gDestroyedReachable = 0;
        for (int op = 0; op < operations; ++op) {
            // Out of 100 draws on average: 35 allocate, 25 add an edge, 18 clear one, 14 make
            // garbage, 5 do collection work, and one each reaps, takes a weak reference, and
            // collects and checks. With nothing reachable, draws 35 to 59 fall through to
            // clearing.
            uint32_t r = random(100);
            if (r < 35) {
                Kind k = static_cast<Kind>(random(100) < 90 ? random(3) : 3u + random(2));
                uint64_t id = nextId++;
                void* o = allocNode(k, id);
                // The slot count comes from the object, 4 or 300, and pickSlot draws its index
                // from this vector's size, so model and object cannot disagree on the range.
                ModelNode n{o, k, std::vector<int64_t>(size_t(viewOf(k, o).plainCount), -1),
                            std::vector<int64_t>(kCounted, -1)};
                nodes.emplace(id, std::move(n));
                int64_t holder;
                int index;
                pickSlot(k, &holder, &index);
                storeInto(holder, k == KindCounted, index, int64_t(id));
                recomputeReachable();
            } else if (r < 60 && !reachableList.empty()) {
                // The target may be the holder itself or already be linked elsewhere, so
                // self-references, cycles and repeated edges all occur.
                uint64_t t = reachableList[random(static_cast<uint32_t>(reachableList.size()))];
                int64_t holder;
                int index;
                pickSlot(nodes.at(t).kind, &holder, &index);
                storeInto(holder, nodes.at(t).kind == KindCounted, index, int64_t(t));
                recomputeReachable();
            } else if (r < 78) {
                int64_t holder;
                int index;
                bool counted = random(3) == 0;
                // KindExact stands for any kind that is not counted; pickSlot tests for
                // KindCounted alone.
                pickSlot(counted ? KindCounted : KindExact, &holder, &index);
                storeInto(holder, counted, index, -1);
                recomputeReachable();
            } else if (r < 92) {
                // Garbage that pays for collection work.
                for (int j = 0; j < 20; ++j)
                    gc->alloc(16 + random(240), random(2) ? uint32_t(AllocWithPointers) : 0u);
            } else if (r < 97) {
                if (gc->isMarking() && !gc->isCollecting())
                    gc->incrementalMarkStep();
                else
                    gc->collectionWork();
            } else if (r < 98) {
                // Skipping the stack is allowed here because each node the model calls reachable
                // already sits in a root or in another node's slot.
                gc->zct().reap(random(2) == 0 ? StackScan::Conservative : StackScan::Skip);
            } else if (r < 99) {
                if (!reachableList.empty()) {
                    uint64_t id = reachableList[random(static_cast<uint32_t>(reachableList.size()))];
                    GCWeakRef* w = gc->getWeakRef(nodes.at(id).object);
                    ASSERT_EQ(w->get(), nodes.at(id).object);
                    weakRefs.emplace_back(id, w);
                }
            } else {
                gc->collect(random(2) == 0 ? StackScan::Conservative : StackScan::Skip, HeapShrink::Allowed);
                dropUnreachable();
                // An ASSERT inside checkModel leaves only that function. This wrapper makes run
                // stop as well.
                ASSERT_NO_FATAL_FAILURE(checkModel());
            }
            // Tested after each operation, so the number in the message is that of the operation
            // that broke the rule.
            ASSERT_EQ(gc->verificationFailures(), 0u) << "after operation " << op;
            ASSERT_EQ(gDestroyedReachable, 0u) << "after operation " << op;
        }
        gc->collect(StackScan::Conservative, HeapShrink::Allowed);
        ASSERT_NO_FATAL_FAILURE(checkModel());
        EXPECT_EQ(gc->verificationFailures(), 0u);
        EXPECT_GT(gc->sweeps(), 1u);
        // Must come before the roots go: from then on nodes in reachable may rightly be destroyed,
        // and their destructors would otherwise be counted.
        gReachable = nullptr;
        delete eroots;
        delete croots;
    }
};

TEST_P(GCMutation, ReachableObjectsSurviveAndVerificationHolds) {
    // A quarter of the operations under the sanitizers, where every verified
    // collection costs tens of times more; every seed and mode still runs.
    run(kSanitizedBuild ? 1000 : 4000);
}

// 52 cases: 40 incremental seeds, and 6 for each of the other two modes. The mode numbers must
// match those in the name function below.
std::vector<MutationParams> mutationCases() {
    std::vector<MutationParams> v;
    for (uint32_t s = 1; s <= 40; ++s)
        v.push_back({3, s});  // incremental
    for (uint32_t s = 1; s <= 6; ++s)
        v.push_back({2, s});  // greedy
    for (uint32_t s = 1; s <= 6; ++s)
        v.push_back({4, s});  // non-incremental
    return v;
}

INSTANTIATE_TEST_SUITE_P(Seeds, GCMutation, ::testing::ValuesIn(mutationCases()),
                         [](const ::testing::TestParamInfo<MutationParams>& info) {
                             // Test names must be unique and use only letters, digits and
                             // underscores, as in incremental_seed1. A mode other than 3 or 2 is
                             // named stop.
                             const char* mode = info.param.mode == 3   ? "incremental"
                                                : info.param.mode == 2 ? "greedy"
                                                                       : "stop";
                             return std::string(mode) + "_seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace tuvo::test
