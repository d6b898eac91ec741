// Event dispatch beside jsdom's DOM dispatch in node: a bubbling event
// through a chain of 20 display objects with 3 listeners on each, and one
// frame's enterFrame broadcast to 5,000 listening objects. The script side
// runs as the tests run programs (interpreted); each benchmark prints its
// cost per event and the ratio to jsdom's (goal: at most 0.5) when node
// finds jsdom under `npm root -g`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "bench/BenchScriptHost.h"
#include "player/display/DisplayList.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/InstructionRoutines.h"

namespace {

using namespace tuvo;

constexpr int kDepth = 20;
constexpr int kListenersPerLevel = 3;
constexpr int kFrameListeners = 5000;

// Nanoseconds per operation that node reports for a jsdom program, or a
// negative number when node or jsdom is missing.
double jsdomNanoseconds(const std::string& body) {
    char path[] = "/tmp/tuvo-bench-jsdom-XXXXXX.js";
    int fd = mkstemps(path, 3);
    if (fd < 0)
        return -1;
    std::string program = "let JSDOM; try { ({ JSDOM } = require('jsdom')); } catch (e) { console.log(-1); process.exit(0); }\n"
                          "const window = new JSDOM('').window, document = window.document;\n" +
                          body;
    FILE* f = fdopen(fd, "w");
    std::fputs(program.c_str(), f);
    std::fclose(f);
    std::string command = "NODE_PATH=\"$(npm root -g 2>/dev/null)\" node " + std::string(path) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double ns = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &ns) != 1)
            ns = -1;
        pclose(pipe);
    }
    std::remove(path);
    return ns;
}

// A timed loop in node: the median of five runs of `count` operations.
std::string timedLoop(const std::string& setup, const std::string& operation, int count) {
    std::ostringstream s;
    s << setup << "function once() { const t = process.hrtime.bigint();\n"
      << "  for (let i = 0; i < " << count << "; ++i) { " << operation << " }\n"
      << "  return Number(process.hrtime.bigint() - t) / " << count << "; }\n"
      << "once(); const runs = [once(), once(), once(), once(), once()].sort((a, b) => a - b);\n"
      << "console.log(runs[2]);\n";
    return s.str();
}

// A launched player with a stage, running programs as the tests do.
class ScriptHost : public BenchScriptHost {
public:
    ScriptHost() : BenchScriptHost(BenchStage::Made) {}
    // Runs a program and answers the function it left in
    // Sprite.prototype.bench (null, with the benchmark's error, when
    // something failed). With OnStage::Yes, a Stage over the display list's
    // root first takes the display object the program left in
    // Sprite.prototype.keep[0].
    enum class OnStage : uint8_t { No, Yes };
    ScriptObject* start(benchmark::State& state, const std::string& source, OnStage onStage = OnStage::No) {
        if (!ok() || !run(source)) {
            state.SkipWithError("the player or the program did not start");
            return nullptr;
        }
        if (onStage == OnStage::Yes)
            enterPlayer(player(), [&] {
                ScriptValue args[1] = {kUndefinedValue};
                auto* stage =
                    static_cast<DisplayObject*>(valuePointer(scope()->playerClass(kPlayerStage)->construct(0, args)));
                DisplayNode* root = player()->displayList()->root;
                root->scriptObject.set(root, nullptr);
                stage->attachNode(root);
                ScriptValue first = scope()->getPublicProperty(spriteMember("keep"), core()->internStringLatin1("0"));
                auto* kept = static_cast<DisplayObject*>(valuePointer(first));
                insertChild(player(), kept->node(), root, 0, TreeEvents::Dispatch);
            });
        ScriptValue fn = spriteMember("bench");
        if (!isObjectValue(fn)) {
            state.SkipWithError("no bench function");
            return nullptr;
        }
        return static_cast<ScriptObject*>(valuePointer(fn));
    }

};

double nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Our nanoseconds per operation (an event, or a frame) beside jsdom's.
void reportRatio(benchmark::State& state, double oursNs, double jsdomNs) {
    state.counters["ns_per_op"] = oursNs;
    if (jsdomNs > 0) {
        state.counters["jsdom_ns"] = jsdomNs;
        state.counters["ratio_to_jsdom"] = oursNs / jsdomNs;
    }
}

void BM_BubblingDispatch20Deep(benchmark::State& state) {
    constexpr int kPerCall = 200;
    ScriptHost host;
    std::ostringstream program;
    program << "var leaf:Sprite = new Sprite(), top:Sprite = leaf, count:int = 0;\n"
            << "for (var i:int = 0; i < " << kDepth << "; ++i) {\n"
            << "    for (var k:int = 0; k < " << kListenersPerLevel << "; ++k)\n"
            << "        top.addEventListener('ping', function(e:Event):void { count++; });\n"
            << "    if (i + 1 < " << kDepth << ") { var up:Sprite = new Sprite(); up.addChild(top); top = up; }\n"
            << "}\n"
            << "var ping:Event = new Event('ping', true);\n"
            << "Sprite.prototype.keep = [top];\n"
            << "Sprite.prototype.bench = function():void {\n"
            << "    for (var n:int = 0; n < " << kPerCall << "; ++n) leaf.dispatchEvent(ping.clone());\n"
            << "};\n";
    ScriptObject* bench = host.start(state, program.str());
    if (!bench)
        return;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        enterPlayer(host.player(), [&] {
            ScriptValue argv[1] = {kNullObject};
            callFunctionWithJitter(bench, 0, argv);
        });
    }
    double ours = nanosecondsSince(start) / (double(state.iterations()) * kPerCall);
    state.SetItemsProcessed(state.iterations() * kPerCall);
    std::ostringstream setup;
    setup << "let leaf = document.createElement('div'), top = leaf, count = 0;\n"
          << "for (let i = 0; i < " << kDepth << "; ++i) {\n"
          << "  for (let k = 0; k < " << kListenersPerLevel << "; ++k) top.addEventListener('ping', function(e) { count++; });\n"
          << "  if (i + 1 < " << kDepth << ") { const up = document.createElement('div'); up.appendChild(top); top = up; }\n"
          << "}\n";
    reportRatio(state, ours, jsdomNanoseconds(timedLoop(
                                 setup.str(), "leaf.dispatchEvent(new window.Event('ping', { bubbles: true }));", 2000)));
}
BENCHMARK(BM_BubblingDispatch20Deep)->Unit(benchmark::kMicrosecond);

void BM_EnterFrameTo5000(benchmark::State& state) {
    ScriptHost host;
    std::ostringstream program;
    program << "var all:Array = [], count:int = 0;\n"
            << "function heard(e:Event):void { count++; }\n"
            << "for (var i:int = 0; i < " << kFrameListeners << "; ++i) {\n"
            << "    var s:Sprite = new Sprite(); s.addEventListener(Event.ENTER_FRAME, heard); all.push(s);\n"
            << "}\n"
            << "Sprite.prototype.keep = all;\n";
    if (!host.ok() || !host.run(program.str())) {
        state.SkipWithError("the player or the program did not start");
        return;
    }
    CorePlayer* player = host.player();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        enterPlayer(player, [&] {
            if (FrameBroadcastLists* lists = FrameBroadcastLists::of(player->displayList()))
                lists->broadcast(FrameBroadcast::EnterFrame);
        });
    }
    double ours = nanosecondsSince(start) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kFrameListeners);
    std::ostringstream setup;
    setup << "const all = []; let count = 0; function heard(e) { count++; }\n"
          << "for (let i = 0; i < " << kFrameListeners << "; ++i) {\n"
          << "  const d = document.createElement('div'); d.addEventListener('enterFrame', heard); all.push(d);\n"
          << "}\n";
    // One frame: every object gets its own event, at target.
    reportRatio(state, ours, jsdomNanoseconds(timedLoop(
                                 setup.str(), "for (const d of all) d.dispatchEvent(new window.Event('enterFrame'));", 20)));
}
BENCHMARK(BM_EnterFrameTo5000)->Unit(benchmark::kMillisecond);

// addChild down a chain on the stage: each new Sprite goes under the last
// one, so the n-th insertion sits n levels deep. The time per insertion
// stays flat as the chain grows (it does not grow with the depth). Three
// listener layouts: none; a capture listener for "added" at the chain's
// base (every insertion dispatches through the whole path); and an
// "addedToStage" listener on every Sprite of the chain.
void BM_AddChildDownAChain(benchmark::State& state) {
    const int64_t depth = state.range(0);
    const char* const listening[] = {
        "",
        "base.addEventListener(Event.ADDED, function(e:Event):void { ++heard; }, true);\n",
        "",
    };
    const char* const perSprite[] = {
        "",
        "",
        "s.addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void { ++heard; });\n",
    };
    const int64_t layout = state.range(1);
    ScriptHost host;
    std::ostringstream program;
    program << "var base:Sprite = new Sprite(), heard:int = 0;\n"
            << listening[layout]
            << "Sprite.prototype.keep = [base];\n"
            << "Sprite.prototype.bench = function(n:int):int {\n"
            << "    var top:Sprite = base;\n"
            << "    for (var i:int = 0; i < n; ++i) {\n"
            << "        var s:Sprite = new Sprite();\n"
            << "        " << perSprite[layout]
            << "        top.addChild(s); top = s;\n"
            << "    }\n"
            << "    base.removeChildAt(0);\n"
            << "    return heard;\n"
            << "};\n";
    ScriptObject* bench = host.start(state, program.str(), ScriptHost::OnStage::Yes);
    if (!bench)
        return;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        enterPlayer(host.player(), [&] {
            ScriptValue argv[2] = {kNullObject, intToValue(static_cast<int32_t>(depth))};
            benchmark::DoNotOptimize(callFunctionWithJitter(bench, 1, argv));
        });
    }
    double ours = nanosecondsSince(start) / (double(state.iterations()) * depth);
    state.counters["ns_per_insertion"] = ours;
    state.SetItemsProcessed(state.iterations() * depth);
    state.SetComplexityN(depth);
}
BENCHMARK(BM_AddChildDownAChain)
    ->ArgNames({"depth", "listeners"})
    ->ArgsProduct({{1250, 2500, 5000, 10000, 20000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
