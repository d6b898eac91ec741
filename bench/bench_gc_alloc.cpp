// Allocation throughput of small collected objects (16 to 256 bytes) with a
// fixed live set, against Boehm GC's GC_MALLOC on the same program: each
// step allocates a pointer-holding object, links it to a random live object
// and replaces a random member of the live set with it. Prints the time per
// allocation of the collector as a ratio to Boehm's.
//
// Beside it, an object-heavy program as users write them: the binary trees
// of bench/programs (a long-lived tree of depth 16 while trees of depth 4 to
// 16 are made, walked and dropped), its nodes from the collector and from
// Boehm's GC_MALLOC, nothing freed by hand; the ratio of the two is printed
// too.
#include <benchmark/benchmark.h>

#include <gc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/gc/CollectionPolicy.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace {

using namespace tuvo;

constexpr size_t kLive = size_t(1) << 16;  // live objects (about 8.5 MB)
double tuvoNs = 0, boehmNs = 0;

inline uint32_t nextRandom(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s;
}

struct TuvoSetup {
    TuvoSetup() {
        initHeapInstanceLock();
        HeapConfig config;
        createPageHeap(config);
        frame = new EnterFrame;
        gc = new GC(gPageHeap, GCConfig());
        guard = new GCEntryGuard(gc);
        slots = static_cast<void**>(std::calloc(kLive, sizeof(void*)));
        root = new RootRegion(gc, slots, kLive * sizeof(void*));
    }
    EnterFrame* frame;
    GC* gc;
    GCEntryGuard* guard;
    void** slots;
    RootRegion* root;
};

TuvoSetup& tuvoSetup() {
    static TuvoSetup setup;
    return setup;
}

void BM_TuvoGC(benchmark::State& state) {
    TuvoSetup& t = tuvoSetup();
    GC* gc = t.gc;
    uint32_t rng = 12345;
    for (size_t i = 0; i < kLive; ++i)
        t.slots[i] = gc->alloc(16 + nextRandom(rng) % 241, AllocWithPointers);
    CollectionPolicy& policy = gc->collectionPolicy();
    uint64_t cycles0 = policy.cycles;
    uint64_t marked0 = policy.totalObjects + policy.objectsMarkedThisCycle();
    for (auto _ : state) {
        uint32_t r = nextRandom(rng);
        size_t size = 16 + (r >> 4) % 241;
        auto** p = static_cast<void**>(gc->alloc(size, AllocWithPointers));
        writeBarrier(gc, p, &p[0], t.slots[(r >> 8) % kLive]);
        t.slots[nextRandom(rng) % kLive] = p;
    }
    state.SetItemsProcessed(state.iterations());
    // What the collection policy makes of the program: how often a cycle
    // runs and how many objects marking visits per allocation.
    double n = double(state.iterations());
    state.counters["cycles"] = double(policy.cycles - cycles0);
    state.counters["marked_per_alloc"] =
        double(policy.totalObjects + policy.objectsMarkedThisCycle() - marked0) / n;
    state.counters["load_factor"] = policy.L;
}

void BM_BoehmGC(benchmark::State& state) {
    static void** slots = [] {
        GC_INIT();
        return static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(kLive * sizeof(void*)));
    }();
    uint32_t rng = 12345;
    for (size_t i = 0; i < kLive; ++i)
        slots[i] = GC_MALLOC(16 + nextRandom(rng) % 241);
    size_t collections0 = GC_get_gc_no();
    for (auto _ : state) {
        uint32_t r = nextRandom(rng);
        size_t size = 16 + (r >> 4) % 241;
        auto** p = static_cast<void**>(GC_MALLOC(size));
        p[0] = slots[(r >> 8) % kLive];
        slots[nextRandom(rng) % kLive] = p;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cycles"] = double(GC_get_gc_no() - collections0);
}

BENCHMARK(BM_TuvoGC)->MinTime(2.0);
BENCHMARK(BM_BoehmGC)->MinTime(2.0);

// A node of the trees: two children, or none for a leaf.
struct TreeNode {
    TreeNode* left;
    TreeNode* right;
    int check() const { return left == nullptr ? 1 : 1 + left->check() + right->check(); }
};

constexpr int kMaxDepth = 16;

// Builds trees with alloc(bytes) and link(node, slot, child); spine[d] holds
// the node of depth d being filled, so that a half-built tree is reachable
// from a root (not only from the native stack) while its children are made.
template <typename Alloc, typename Link>
struct TreeMaker {
    Alloc alloc;
    Link link;
    TreeNode** spine;

    TreeNode* make(int depth) {
        auto* node = static_cast<TreeNode*>(alloc(sizeof(TreeNode)));
        if (depth > 0) {
            spine[depth] = node;
            link(node, &node->left, make(depth - 1));
            link(node, &node->right, make(depth - 1));
            spine[depth] = nullptr;
        }
        return node;
    }
};

// The program's checks summed, which both sides must agree on.
template <typename Maker>
int64_t binaryTrees(Maker& maker, TreeNode** longLivedRoot) {
    int64_t total = maker.make(kMaxDepth + 1)->check();
    *longLivedRoot = maker.make(kMaxDepth);
    for (int depth = 4; depth <= kMaxDepth; depth += 2) {
        int iterations = 1 << (kMaxDepth - depth + 4);
        for (int i = 0; i < iterations; i++)
            total += maker.make(depth)->check();
    }
    total += (*longLivedRoot)->check();
    *longLivedRoot = nullptr;
    return total;
}

// Roots of the trees: the long-lived tree, then the spine.
constexpr size_t kTreeRoots = kMaxDepth + 3;
double tuvoTreesNs = 0, boehmTreesNs = 0;
int64_t tuvoTreesCheck = 0, boehmTreesCheck = 0;

void BM_TuvoGCBinaryTrees(benchmark::State& state) {
    TuvoSetup& t = tuvoSetup();
    GC* gc = t.gc;
    static auto** roots = [&] {
        auto** r = static_cast<TreeNode**>(std::calloc(kTreeRoots, sizeof(TreeNode*)));
        new RootRegion(gc, r, kTreeRoots * sizeof(TreeNode*));
        return r;
    }();
    auto alloc = [gc](size_t n) { return gc->alloc(n, AllocWithPointers); };
    auto link = [gc](TreeNode* node, TreeNode** slot, TreeNode* child) { writeBarrier(gc, node, slot, child); };
    TreeMaker<decltype(alloc), decltype(link)> maker{alloc, link, roots + 1};
    CollectionPolicy& policy = gc->collectionPolicy();
    uint64_t cycles0 = policy.cycles;
    for (auto _ : state)
        tuvoTreesCheck = binaryTrees(maker, roots);
    state.counters["cycles"] = double(policy.cycles - cycles0);
}

void BM_BoehmGCBinaryTrees(benchmark::State& state) {
    static auto** roots = [] {
        GC_INIT();
        return static_cast<TreeNode**>(GC_MALLOC_UNCOLLECTABLE(kTreeRoots * sizeof(TreeNode*)));
    }();
    auto alloc = [](size_t n) { return GC_MALLOC(n); };
    auto link = [](TreeNode*, TreeNode** slot, TreeNode* child) { *slot = child; };
    TreeMaker<decltype(alloc), decltype(link)> maker{alloc, link, roots + 1};
    size_t collections0 = GC_get_gc_no();
    for (auto _ : state)
        boehmTreesCheck = binaryTrees(maker, roots);
    state.counters["cycles"] = double(GC_get_gc_no() - collections0);
}

BENCHMARK(BM_TuvoGCBinaryTrees)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BoehmGCBinaryTrees)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            if (name.rfind("BM_TuvoGCBinaryTrees", 0) == 0)
                tuvoTreesNs = r.GetAdjustedRealTime();
            else if (name.rfind("BM_BoehmGCBinaryTrees", 0) == 0)
                boehmTreesNs = r.GetAdjustedRealTime();
            else if (name.rfind("BM_TuvoGC", 0) == 0)
                tuvoNs = r.GetAdjustedRealTime();
            else if (name.rfind("BM_BoehmGC", 0) == 0)
                boehmNs = r.GetAdjustedRealTime();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (tuvoNs > 0 && boehmNs > 0)
        std::printf("\ncollector time / Boehm GC time per allocation (lower is better): %.2f\n", tuvoNs / boehmNs);
    if (tuvoTreesNs > 0 && boehmTreesNs > 0) {
        std::printf("binary trees, collector time / Boehm GC time (lower is better): %.2f\n", tuvoTreesNs / boehmTreesNs);
        if (tuvoTreesCheck != boehmTreesCheck)
            std::printf("binary trees: the checks differ (%lld against %lld)\n", (long long)tuvoTreesCheck,
                        (long long)boehmTreesCheck);
    }
    benchmark::Shutdown();
    return 0;
}
