// Appending to the VM lists against std::vector appending the same values,
// and one regular-expression search over a text of a few kilobytes.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <string>
#include <vector>

#include "vm/core/RegexEngine.h"
#include "vm/lists/PlainValueList.h"
#include "vm/lists/TaggedValueList.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace {

using namespace tuvo;

// Times appends to two collector-backed lists and to std::vector, and a repeated
// regular-expression search. Each append iteration starts from an empty container with no reserve
// call, so growth and destruction are timed along with the appends. The three run at the same
// sizes and report items per second, which makes their rates comparable. RegexSearch compiles its
// pattern once, outside the timed loop.
GC* collector() { return bench::benchCollector(); }

void IntListAppend(benchmark::State& state) {
    GC* gc = collector();
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        IntValueList list(gc);
        for (int32_t i = 0; i < n; ++i)
            list.add(i);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void VectorAppend(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void TaggedListAppend(benchmark::State& state) {
    GC* gc = collector();
    const auto n = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        TaggedValueList list(gc);
        // The low three bits are always 6 and the index sits above them: i = 2 gives 16 | 6 = 22.
        for (uint64_t i = 0; i < n; ++i)
            list.add((i << 3) | 6);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void RegexSearch(benchmark::State& state) {
    std::string subject;
    // The phrase has 50 characters, so the loop stops at 82 copies, 4100 bytes. None contains an
    // "@", so the search has to pass all of them before it matches at offset 4111.
    while (subject.size() < 4096)
        subject += "the quick brown fox jumps over the lazy dog 12345 ";
    subject += "mail me at someone@example.org today";
    RegexEngine engine;
    // The class after the "@" also accepts dots, so it first takes "example.org" whole and must
    // give back ".org" for the ending to match.
    const std::string pattern = "[\\w.]+@[\\w.]+\\.(org|com)";
    engine.compile(RegexText{pattern.data(), pattern.size()}, kRegexUtf, nullptr, nullptr);
    RegexMatchState match;
    for (auto _ : state) {
        int rc = engine.match(RegexText{subject.data(), subject.size()}, 0, 0, match);
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(subject.size()));
}

BENCHMARK(IntListAppend)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(VectorAppend)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(TaggedListAppend)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(RegexSearch);

}  // namespace

BENCHMARK_MAIN();
