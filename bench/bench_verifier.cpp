// Verifying the programs of the compiler's corpus: each program is compiled
// and loaded once and made reachable by one eager pass; every iteration then
// verifies every method again (both passes, into a DiscardingSink). Reports
// the time per method and per kilobyte of byte code.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "tools/as3c/Compiler.h"
#include "vm/exec/tests/VerifierTestSupport.h"

namespace {

using namespace tuvo;
using namespace tuvo::test;

// The first call of corpusMethods() compiles the corpus, loads each program into its own domain
// under one shared root and queues it for verification, then keeps the methods worth repeating.
// VerifyCorpus walks that list once untimed to add up the code bytes, then times the same walk in
// the benchmark loop. The collector roots, the core and the blocks are function statics, so the
// MethodInfo pointers stay usable for later calls.
constexpr size_t kMaxPrograms = 64;

// Compiled, loaded and eagerly verified once; the methods to verify again.
std::vector<MethodInfo*>& corpusMethods() {
    static std::vector<MethodInfo*> methods;
    // The blocks' bytes, and their pools as roots of the collector.
    static std::vector<std::unique_ptr<LoadedBlock>> blocks;
    // A fixed array, because its address and size are registered as a root region below; slots not
    // yet filled stay null.
    static AbcPool* pools[kMaxPrograms] = {};
    if (methods.empty()) {
        GC* gc = bench::benchCollector();
        static LoaderTestCore core(gc);
        static ScriptDomain* root = nullptr;
        [[maybe_unused]] static RootRegion* rootRegion = new RootRegion(gc, &root, sizeof root);
        [[maybe_unused]] static RootRegion* poolsRegion = new RootRegion(gc, pools, sizeof pools);
        Toplevel* toplevel = LoaderCore::raisingWithoutToplevel();
        root = ScriptDomain::create(&core, nullptr);
        static LoadedBlock builtins;
        loadVerifierBuiltinBlock(&core, root, builtins, toplevel);
        std::vector<std::string> names;
        if (DIR* d = opendir(TUVO_AS3C_CORPUS)) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                // The size test keeps the start position from wrapping below zero, and drops a
                // file named just ".as".
                if (n.size() > 3 && n.compare(n.size() - 3, 3, ".as") == 0)
                    names.push_back(n);
            }
            closedir(d);
        }
        // readdir gives no fixed order; sorting makes the programs chosen under the cap, and their
        // order, repeatable.
        std::sort(names.begin(), names.end());
        // Set after the built-in block is loaded and before the first program reaches the queue.
        core.eagerVerify = true;
        VerificationQueue queue(&core);
        for (const std::string& name : names) {
            std::string path = TUVO_AS3C_CORPUS "/";
            std::ifstream in(path.append(name), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // The cap also keeps the index into pools in range: the 64th block uses slot 63, and
            // later files are passed over.
            if (text.str().find("[native(") != std::string::npos || blocks.size() == kMaxPrograms)
                continue;
            std::vector<uint8_t> out;
            as3c::Diagnostics diags;
            // A program that doesn't compile is left out before a block is added, so blocks and
            // pools keep matching indexes.
            if (!as3c::compileProgram({{name, text.str()}}, {}, out, diags))
                continue;
            // Held by pointer so that a LoadedBlock keeps its address when the vector grows.
            blocks.push_back(std::make_unique<LoadedBlock>());
            LoadedBlock& block = *blocks.back();
            block.bytes = out;
            ScriptDomain* domain = ScriptDomain::create(&core, root);
            AbcPool* pool = parseLoadedBlock(&core, block, uint32_t(abc::readAbc(out).methods.size()), false, domain,
                                             toplevel);
            pools[blocks.size() - 1] = pool;
            ScriptDomainEnv* denv = ScriptDomainEnv::create(&core, domain, nullptr);
            queue.poolPrepared(toplevel,
                               AbcEnvironment::create(&core, pool, denv, nullptr, AbcEnvironment::Scripts::Optional));
            for (uint32_t i = 0; i < pool->methodCount(); ++i) {
                MethodInfo* m = pool->methodAt(i);
                // The flag is read after poolPrepared has run for this pool; methods without a
                // body or not marked as verified are left out.
                if (m->body() && (m->flags() & kMethodVerified))
                    methods.push_back(m);
            }
        }
    }
    return methods;
}

void VerifyCorpus(benchmark::State& state) {
    std::vector<MethodInfo*>& methods = corpusMethods();
    size_t codeBytes = 0;
    for (MethodInfo* m : methods) {
        BytecodeVerifier v(m, m->shape(), LoaderCore::raisingWithoutToplevel(), nullptr);
        DiscardingSink sink;
        v.runVerifier(&sink);
        // The length is read after the run, and the sum covers one pass over the corpus.
        codeBytes += size_t(v.codeLength());
    }
    for (auto _ : state) {
        for (MethodInfo* m : methods) {
            BytecodeVerifier v(m, m->shape(), LoaderCore::raisingWithoutToplevel(), nullptr);
            DiscardingSink sink;
            v.runVerifier(&sink);
            benchmark::DoNotOptimize(&v);
        }
    }
    state.counters["methods"] = double(methods.size());
    state.counters["code_bytes"] = double(codeBytes);
    // The count is scaled by the iterations, divided by the time and inverted, giving seconds per
    // method: 200 methods over 10 iterations in 4 s give 4 / 2000 = 2 ms.
    state.counters["time_per_method"] = benchmark::Counter(double(methods.size()),
                                                           benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
    state.counters["time_per_kb"] = benchmark::Counter(double(codeBytes) / 1024.0,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(VerifyCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
