// Messages between two workers, each with its own VM on its own thread:
// the round-trip latency of a small message (an integer there and back)
// and the throughput of 1 KB byte arrays (copied into the receiving VM),
// beside a pair of node worker_threads doing the same with postMessage.
// The counter node_ratio is our time over node's (lower is better; the
// goal is at most 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "vm/builtins/workers/MessageChannelCore.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/lib/tests/WorkerVMSupport.h"

namespace tuvo::bench {
namespace {

using namespace tuvo::test;
using Clock = std::chrono::steady_clock;

// Two message patterns are timed between a pair of workers, then the same two in a node script.
// The benchmark's own thread sends as worker a, while a second thread acts as b: it echoes the
// first kRoundTrips messages, then takes in kMessages arrays and replies once. Neither C++ side
// looks at what it received. The position in the sequence alone separates the two phases, so both
// threads must run the same counts in the same order.
constexpr int kRoundTrips = 20000;
// Both counts are also written into the node script, so a change here alters both measurements
// alike.
constexpr int kMessages = 50000;

const char* kProgram = R"(
import zarvel.utils.ByteArray;
function kilobyte():ByteArray { var b:ByteArray = new ByteArray(); b.length = 1024; return b; }
)";

std::string runCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buffer[256];
    size_t n;
    // fread may return less than a full buffer, so n decides how much is appended; 0 ends the
    // loop.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Node's microseconds per round trip and per 1 KB message (0 without node).
std::pair<double, double> nodeTimes() {
    // The process id keeps two benchmark runs at the same time from overwriting each other's
    // script.
    std::string path = "/tmp/tuvo_bench_workers_" + std::to_string(::getpid()) + ".js";
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before node starts. In it, numbers are echoed and other messages counted, and the
    // clock starts at the worker's online event, which leaves its start-up out of the result.
    std::ofstream(path) << R"(
const { Worker } = require("worker_threads");
const w = new Worker(`
const { parentPort } = require("worker_threads");
let count = 0;
parentPort.on("message", (m) => {
  if (typeof m === "number") { parentPort.postMessage(m); return; }
  if (++count === )" << kMessages << R"() { count = 0; parentPort.postMessage("done"); }
});`, { eval: true });
const trips = )" << kRoundTrips << R"(, messages = )" << kMessages << R"(;
let i = 0, start = 0n, roundTrip = 0;
w.on("message", (m) => {
  if (typeof m === "number") {
    if (++i < trips) { w.postMessage(i); return; }
    roundTrip = Number(process.hrtime.bigint() - start) / 1e3 / trips;
    const kb = new Uint8Array(1024);
    start = process.hrtime.bigint();
    for (let k = 0; k < messages; k++) w.postMessage(kb);
    return;
  }
  const perMessage = Number(process.hrtime.bigint() - start) / 1e3 / messages;
  console.log(roundTrip, perMessage);
  w.terminate();
});
w.once("online", () => { start = process.hrtime.bigint(); w.postMessage(0); });
)";
    std::string out = runCommand("node " + path + " 2>/dev/null");
    std::remove(path.c_str());
    // sscanf leaves a variable alone when its number is missing, so empty output yields 0 for both
    // times.
    double rt = 0, kb = 0;
    std::sscanf(out.c_str(), "%lf %lf", &rt, &kb);
    return {rt, kb};
}

void BM_WorkerMessages(benchmark::State& state) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kProgram);
    WorkerRegistry* registry = WorkerRegistry::create();
    registry->retain();
    WorkerIsolate* a = registry->createIsolate(nullptr);
    WorkerIsolate* b = registry->createIsolate(a);
    registry->setState(a, kWorkerRunning);
    registry->setState(b, kWorkerRunning);
    // One channel for each direction: a sends on forth and receives on back, b the other way
    // round.
    AtomicRef<MessageChannelCore> forth(MessageChannelCore::create(a->id(), b->id()));
    AtomicRef<MessageChannelCore> back(MessageChannelCore::create(b->id(), a->id()));
    double roundTrip = 0, perMessage = 0;
    for (auto _ : state) {
        // The lambda captures by reference, so the channels, isolates and program must outlive
        // this thread; the join at the end of the iteration ensures it.
        std::thread echo([&] {
            EnterFrame frame;
            WorkerVM vm(scope.heap, b, program);
            for (int i = 0; i < kRoundTrips; ++i)
                back->send(vm.toplevel(), forth->receive(vm.toplevel(), true), -1);
            for (int i = 0; i < kMessages; ++i)
                forth->receive(vm.toplevel(), true);
            // Sent after the last array was received, so the sender's clock covers the delivery of
            // all arrays, not just the sending.
            back->send(vm.toplevel(), intToValue(-1), -1);
        });
        EnterFrame frame;
        WorkerVM vm(scope.heap, a, program);
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            forth->send(vm.toplevel(), intToValue(i), -1);
            back->receive(vm.toplevel(), true);
        }
        // A whole trip there and back counts as one: 200000 microseconds in total would give 10.
        roundTrip = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRoundTrips;
        ScriptValue self = vm.toplevel()->global()->toValue();
        ScriptValue kilobyte = objectOf(vm.global("kilobyte"))->call(0, &self);
        start = Clock::now();
        for (int i = 0; i < kMessages; ++i)
            forth->send(vm.toplevel(), kilobyte, -1);
        back->receive(vm.toplevel(), true);
        perMessage = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kMessages;
        echo.join();
    }
    auto [nodeRoundTrip, nodePerMessage] = nodeTimes();
    state.counters["us_per_round_trip"] = roundTrip;
    state.counters["us_per_1kb_message"] = perMessage;
    state.counters["node_us_per_round_trip"] = nodeRoundTrip;
    state.counters["node_us_per_1kb_message"] = nodePerMessage;
    // Without node both times are 0, and the ratios are left out rather than divided by zero.
    if (nodeRoundTrip > 0 && nodePerMessage > 0) {
        state.counters["round_trip_node_ratio"] = roundTrip / nodeRoundTrip;
        state.counters["throughput_node_ratio"] = perMessage / nodePerMessage;
    }
    registry->release();
}
// One iteration is enough because the averages come from the inner loops; with more, only the last
// iteration's times would be reported.
BENCHMARK(BM_WorkerMessages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tuvo::bench

BENCHMARK_MAIN();
