// SharedObject.flush of about a megabyte of mixed values (numbers, strings,
// nested objects and arrays, dates, byte arrays), changed between flushes so
// that each one writes its file: the snapshot, the image and the synced
// replacement of the file. Goal: at most 20 ms a flush. The program runs
// interpreted, as the tests run programs: the flush itself is native work.
#include <benchmark/benchmark.h>

#include <filesystem>


#include "bench/BenchScriptHost.h"
#include "vm/exec/InstructionRoutines.h"

namespace {

using namespace tuvo;

void BM_SharedObjectFlushOneMegabyte(benchmark::State& state) {
    BenchScriptHost host(BenchStage::None);
    const char* program =
        "var so:SharedObject = SharedObject.getLocal('bench');\n"
        "var d:Object = so.data;\n"
        "for (var i:int = 0; i < 2000; ++i) {\n"
        "  var b:ByteArray = new ByteArray(); b.length = 64;\n"
        "  d['item' + i] = {id: i, name: 'name of item ' + i, score: i * 0.5, tags: ['a', 'b', 'c' + i],\n"
        "                   when: new Date(i * 1000), text: i + new Array(300).join('t'), bytes: b, done: (i & 1) == 0};\n"
        "}\n"
        "so.flush();\n"
        "var round:int = 0;\n"
        "Sprite.prototype.keep = so;\n"
        "Sprite.prototype.bench = function():void { d.round = ++round; so.flush(); };\n";
    if (!host.ok() || !host.run(program)) {
        state.SkipWithError("the player or the program did not start");
        return;
    }
    ScriptObject* bench = host.benchFunction();
    if (!bench) {
        state.SkipWithError("no bench function");
        return;
    }
    for (auto _ : state) {
        enterPlayer(host.player(), [&] {
            ScriptValue argv[1] = {kNullObject};
            callFunctionWithJitter(bench, 0, argv);
        });
    }
    state.SetItemsProcessed(state.iterations());
    // The size of the file each flush wrote.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(host.storagePath(), error))
        if (entry.path().filename() == "bench.sol")
            state.counters["file_bytes"] = double(entry.file_size());
}
BENCHMARK(BM_SharedObjectFlushOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
