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
//
// Times are the processor time of the whole process (every thread): Boehm's
// parallel markers work on other cores, which wall time would leave out on
// an idle machine and count in part on a busy one. --instructions counts,
// under callgrind, the instructions of one fixed pass of each case on each
// side (every thread's).
#include <benchmark/benchmark.h>

#include <gc.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ProcessRun.h"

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

// One step of the allocation program: a new object of 16 to 256 bytes linked
// to a random live one, replacing a random live one. Alloc(bytes) makes it,
// Link(object, slot, value) stores into it.
template <typename Alloc, typename Link>
inline void allocationStep(uint32_t& rng, void** slots, Alloc alloc, Link link) {
    uint32_t r = nextRandom(rng);
    size_t size = 16 + (r >> 4) % 241;
    auto** p = static_cast<void**>(alloc(size));
    link(p, &p[0], slots[(r >> 8) % kLive]);
    slots[nextRandom(rng) % kLive] = p;
}

template <typename Alloc>
inline void fillLiveSet(uint32_t& rng, void** slots, Alloc alloc) {
    for (size_t i = 0; i < kLive; ++i)
        slots[i] = alloc(16 + nextRandom(rng) % 241);
}

struct TuvoAlloc {
    GC* gc;
    void* operator()(size_t n) const { return gc->alloc(n, AllocWithPointers); }
};
struct TuvoLink {
    GC* gc;
    template <typename T>
    void operator()(const void* object, T** slot, T* value) const {
        writeBarrier(gc, object, slot, value);
    }
};
struct BoehmAlloc {
    void* operator()(size_t n) const { return GC_MALLOC(n); }
};
struct BoehmLink {
    template <typename T>
    void operator()(const void*, T** slot, T* value) const {
        *slot = value;
    }
};

void** boehmSlots() {
    static void** slots = [] {
        GC_INIT();
        return static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(kLive * sizeof(void*)));
    }();
    return slots;
}

void BM_TuvoGC(benchmark::State& state) {
    TuvoSetup& t = tuvoSetup();
    GC* gc = t.gc;
    uint32_t rng = 12345;
    fillLiveSet(rng, t.slots, TuvoAlloc{gc});
    CollectionPolicy& policy = gc->collectionPolicy();
    uint64_t cycles0 = policy.cycles;
    uint64_t marked0 = policy.totalObjects + policy.objectsMarkedThisCycle();
    for (auto _ : state)
        allocationStep(rng, t.slots, TuvoAlloc{gc}, TuvoLink{gc});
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
    void** slots = boehmSlots();
    uint32_t rng = 12345;
    fillLiveSet(rng, slots, BoehmAlloc{});
    size_t collections0 = GC_get_gc_no();
    for (auto _ : state)
        allocationStep(rng, slots, BoehmAlloc{}, BoehmLink{});
    state.SetItemsProcessed(state.iterations());
    state.counters["cycles"] = double(GC_get_gc_no() - collections0);
}

BENCHMARK(BM_TuvoGC)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_BoehmGC)->MinTime(2.0)->MeasureProcessCPUTime();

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

TreeNode** tuvoTreeRoots(GC* gc) {
    static auto** roots = [&] {
        auto** r = static_cast<TreeNode**>(std::calloc(kTreeRoots, sizeof(TreeNode*)));
        new RootRegion(gc, r, kTreeRoots * sizeof(TreeNode*));
        return r;
    }();
    return roots;
}

TreeNode** boehmTreeRoots() {
    static auto** roots = [] {
        GC_INIT();
        return static_cast<TreeNode**>(GC_MALLOC_UNCOLLECTABLE(kTreeRoots * sizeof(TreeNode*)));
    }();
    return roots;
}

void BM_TuvoGCBinaryTrees(benchmark::State& state) {
    GC* gc = tuvoSetup().gc;
    TreeNode** roots = tuvoTreeRoots(gc);
    TreeMaker<TuvoAlloc, TuvoLink> maker{TuvoAlloc{gc}, TuvoLink{gc}, roots + 1};
    CollectionPolicy& policy = gc->collectionPolicy();
    uint64_t cycles0 = policy.cycles;
    for (auto _ : state)
        tuvoTreesCheck = binaryTrees(maker, roots);
    state.counters["cycles"] = double(policy.cycles - cycles0);
}

void BM_BoehmGCBinaryTrees(benchmark::State& state) {
    TreeNode** roots = boehmTreeRoots();
    TreeMaker<BoehmAlloc, BoehmLink> maker{BoehmAlloc{}, BoehmLink{}, roots + 1};
    size_t collections0 = GC_get_gc_no();
    for (auto _ : state)
        boehmTreesCheck = binaryTrees(maker, roots);
    state.counters["cycles"] = double(GC_get_gc_no() - collections0);
}

BENCHMARK(BM_TuvoGCBinaryTrees)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_BoehmGCBinaryTrees)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

// --- Fixed passes for --instructions -------------------------------------
// Each pass is its own process, run under callgrind, that counts only the
// calls of countedPass (the setup before it is left out).

constexpr size_t kCountedSteps = size_t(1) << 21;

template <typename Alloc, typename Link>
__attribute__((noinline)) int64_t countedPass(bool trees, void** slots, TreeNode** roots, Alloc alloc, Link link) {
    if (trees) {
        TreeMaker<Alloc, Link> maker{alloc, link, roots + 1};
        return binaryTrees(maker, roots);
    }
    uint32_t rng = 54321;
    for (size_t i = 0; i < kCountedSteps; ++i)
        allocationStep(rng, slots, alloc, link);
    return 0;
}

// Runs one pass: side "collector" or "boehm", case "alloc" or "trees".
int runPass(const std::string& side, const std::string& which) {
    bool trees = which == "trees";
    if (!trees && which != "alloc")
        return 2;
    uint32_t rng = 12345;
    int64_t check = 0;
    if (side == "collector") {
        TuvoSetup& t = tuvoSetup();
        if (!trees)
            fillLiveSet(rng, t.slots, TuvoAlloc{t.gc});
        check = countedPass(trees, t.slots, tuvoTreeRoots(t.gc), TuvoAlloc{t.gc}, TuvoLink{t.gc});
    } else if (side == "boehm") {
        void** slots = boehmSlots();
        if (!trees)
            fillLiveSet(rng, slots, BoehmAlloc{});
        check = countedPass(trees, slots, boehmTreeRoots(), BoehmAlloc{}, BoehmLink{});
    } else {
        return 2;
    }
    std::printf("%lld\n", static_cast<long long>(check));
    return 0;
}

int printInstructions() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = 0;
    std::string out = "/tmp/bench_gc_alloc." + std::to_string(getpid()) + ".out";
    std::printf("instructions (callgrind, one pass, millions; every thread's)\n");
    std::printf("case                      collector      Boehm  ratio\n");
    for (const char* which : {"alloc", "trees"}) {
        double counts[2];
        const char* sides[2] = {"collector", "boehm"};
        for (int i = 0; i < 2; ++i)
            counts[i] = double(tuvo::bench::callgrindInstructions(TUVO_VALGRIND_PATH,
                                                                  {self, "--pass", sides[i], which},
                                                                  "*countedPass*", out)) /
                        1e6;
        std::remove(out.c_str());
        std::printf("%-22s %12.1f %10.1f  %5.2f\n",
                    std::strcmp(which, "alloc") == 0 ? "2M allocations" : "binary trees (depth 16)", counts[0],
                    counts[1], counts[1] > 0 ? counts[0] / counts[1] : 0.0);
    }
    return 0;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            if (name.rfind("BM_TuvoGCBinaryTrees", 0) == 0)
                tuvoTreesNs = r.GetAdjustedCPUTime();
            else if (name.rfind("BM_BoehmGCBinaryTrees", 0) == 0)
                boehmTreesNs = r.GetAdjustedCPUTime();
            else if (name.rfind("BM_TuvoGC", 0) == 0)
                tuvoNs = r.GetAdjustedCPUTime();
            else if (name.rfind("BM_BoehmGC", 0) == 0)
                boehmNs = r.GetAdjustedCPUTime();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--instructions") == 0)
        return printInstructions();
    if (argc == 4 && std::strcmp(argv[1], "--pass") == 0)
        return runPass(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (tuvoNs > 0 && boehmNs > 0)
        std::printf("\ncollector / Boehm GC processor time per allocation (lower is better): %.2f\n", tuvoNs / boehmNs);
    if (tuvoTreesNs > 0 && boehmTreesNs > 0) {
        std::printf("binary trees, collector / Boehm GC processor time (lower is better): %.2f\n", tuvoTreesNs / boehmTreesNs);
        if (tuvoTreesCheck != boehmTreesCheck)
            std::printf("binary trees: the checks differ (%lld against %lld)\n", (long long)tuvoTreesCheck,
                        (long long)boehmTreesCheck);
    }
    benchmark::Shutdown();
    return 0;
}
