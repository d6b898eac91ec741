// String operations per operation: appending in a loop (in place on the
// buffer's spare room), substrings and indexOf on long strings, with
// std::string / std::u16string doing the same work as a reference.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <memory>
#include <string>

#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace {

using namespace tuvo;

// One heap, collector and core for the whole program.
struct Runtime {
    Runtime() {
        gc = bench::benchCollector();
        core = std::make_unique<StringCore>(gc);
    }
    GC* gc;
    std::unique_ptr<StringCore> core;
};

Runtime& runtime() {
    static Runtime* r = new Runtime();  // lives to the end of the process
    return *r;
}

// Appends state.range(0) one-character pieces to a fresh string, again and
// again; items are appends.
void BM_StringAppendLoop(benchmark::State& state) {
    StringCore* core = runtime().core.get();
    const int64_t n = state.range(0);
    String* piece = String::createLatin1(core, "xy", 2);
    for (auto _ : state) {
        String* s = core->emptyString();
        for (int64_t i = 0; i < n; i++)
            s = String::appendString(core, s, piece);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringAppendLoop)->Arg(100)->Arg(10000)->Arg(1000000);

void BM_StdStringAppendLoop(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < n; i++)
            s += "xy";
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdStringAppendLoop)->Arg(100)->Arg(10000)->Arg(1000000);

String* longString(bool wide, int32_t length) {
    std::u16string text(static_cast<size_t>(length), u'a');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = wide ? u'\u03b2' : u'b';
    text.replace(text.size() - 6, 6, u"needle");
    return String::createUTF16(runtime().core.get(), text.data(), length, wide ? WidthRequest::Force16Bit : WidthRequest::Require8Bit);
}

// Substrings of a one-million-character string: dependent strings, no copy.
void BM_StringSubstring(benchmark::State& state) {
    StringCore* core = runtime().core.get();
    String* s = longString(state.range(0) != 0, 1 << 20);
    uint32_t rng = 1;
    for (auto _ : state) {
        rng = rng * 1664525u + 1013904223u;
        int32_t start = static_cast<int32_t>(rng >> 12);
        benchmark::DoNotOptimize(s->substring(core, start, start + 1000));
    }
    state.SetItemsProcessed(state.iterations());
    s->keepAlive();
}
BENCHMARK(BM_StringSubstring)->Arg(0)->Arg(1);

void BM_StdStringSubstring(benchmark::State& state) {
    std::string s(1 << 20, 'a');
    uint32_t rng = 1;
    for (auto _ : state) {
        rng = rng * 1664525u + 1013904223u;
        size_t start = rng >> 12;
        std::string sub = s.substr(start, 1000);
        benchmark::DoNotOptimize(sub.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdStringSubstring);

// indexOf of a needle at the end of a one-million-character string; items
// are characters searched.
void BM_StringIndexOf(benchmark::State& state) {
    StringCore* core = runtime().core.get();
    bool wide = state.range(0) != 0;
    String* s = longString(wide, 1 << 20);
    String* needle = String::createLatin1(core, "needle", 6, wide ? WidthRequest::Force16Bit : WidthRequest::Narrowest);
    for (auto _ : state)
        benchmark::DoNotOptimize(s->indexOf(needle, 0));
    state.SetItemsProcessed(state.iterations() * s->length());
    s->keepAlive();
    needle->keepAlive();
}
BENCHMARK(BM_StringIndexOf)->Arg(0)->Arg(1);

void BM_StdStringFind(benchmark::State& state) {
    std::string s(1 << 20, 'a');
    for (size_t i = 0; i < s.size(); i += 7)
        s[i] = 'b';
    s.replace(s.size() - 6, 6, "needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(s.find("needle"));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_StdStringFind);

}  // namespace

BENCHMARK_MAIN();
