// Loopback throughput of a script reading 2 GiB from a socket, beside
// python's recv_into loop reading the same peer (three rounds, each
// python then the script, the medians); WebSocket echo round trips of a
// script, beside python's websockets client against the same server. The
// goals: the script reads at least python's bytes per second, and
// makes at least as many round trips per second. Programs run interpreted,
// as the tests run them; the player's network step is run back to back
// (no frame pacing), as a frame loop with work waiting would run it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchScriptHost.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/net/PlayerNetState.h"
#include "player/net/tests/PythonPeer.h"

namespace {

using namespace tuvo;
using Clock = std::chrono::steady_clock;

constexpr int64_t kStreamBytes = int64_t(2) << 30;
constexpr int kRounds = 3;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
constexpr int kRoundTrips = 5000;

void peerScripts() {
    setenv("TUVO_SOCKET_TEST_PEERS", TUVO_SOCKET_PEERS, 1);
    setenv("TUVO_WEBSOCKET_TEST_PEER", TUVO_WEBSOCKET_PEER, 1);
}

// Seconds python3 takes for the program (its own timing, the last line it
// prints), or a negative number.
double pythonSeconds(const std::string& program) {
    std::string command = "/usr/bin/python3 -c '" + program + "'";
    double seconds = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p))
            seconds = std::atof(line);
        pclose(p);
    }
    return seconds;
}

// Seconds the script takes to read the peer's stream to its end, or a
// negative number; *total the bytes it read.
double scriptSeconds(int port, double* total) {
    BenchScriptHost host(BenchStage::None);
    host.run("var s:Socket = new Socket(); var into:ByteArray = new ByteArray(); var total:Number = 0;\n"
             "s.addEventListener('socketData', function(e:ProgressEvent):void {\n"
             "  var n:uint = s.bytesAvailable; s.readBytes(into, 0, n); total += n; });\n"
             "s.addEventListener('close', function(e:Event):void { Sprite.prototype.done = total; });\n"
             "s.connect('127.0.0.1', " + std::to_string(port) + ");\n"
             "Sprite.prototype.keep = s;\n");
    Clock::time_point start = Clock::now();
    CorePlayer* player = host.player();
    Clock::time_point limit = start + std::chrono::seconds(120);
    *total = 0;
    while (Clock::now() < limit) {
        ScriptValue done = kUndefinedValue;
        enterPlayer(player, [&] {
            netStateOf(player).tick();
            player->asyncMessages().process(1000);
            done = host.member("done");
        });
        if (isIntegerValue(done) || isDoubleValue(done)) {
            *total = numberOf(done);
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    return -1;
}

void BM_ScriptSocketReadsTwoGigabytes(benchmark::State& state) {
    peerScripts();
    tuvo::testing::PythonPeer peer("TUVO_SOCKET_TEST_PEERS", {"tcp-flood", std::to_string(kStreamBytes)});
    if (peer.port() <= 0) {
        state.SkipWithError("the python peer did not start");
        return;
    }
    std::string reader =
        "import socket, time\n"
        "s = socket.create_connection((\"127.0.0.1\", " + std::to_string(peer.port()) + "))\n"
        "b = bytearray(65536); v = memoryview(b); total = 0; t = time.monotonic()\n"
        "while True:\n"
        "    n = s.recv_into(v)\n"
        "    if n == 0: break\n"
        "    total += n\n"
        "print(time.monotonic() - t)\n";
    for (auto _ : state) {
        // Turn about, three times: the machine's load moves both alike.
        std::vector<double> ratios, rates, pythonRates;
        double seconds = 0;
        for (int round = 0; round < kRounds; ++round) {
            double python = pythonSeconds(reader);
            double total = 0;
            double script = scriptSeconds(peer.port(), &total);
            if (python <= 0 || script <= 0 || total != double(kStreamBytes))
                continue;
            seconds += script;
            rates.push_back(total / script / 1048576.0);
            pythonRates.push_back(double(kStreamBytes) / python / 1048576.0);
            ratios.push_back(python / script);
        }
        state.SetIterationTime(seconds > 0 ? seconds : 1);
        if (ratios.empty()) {
            state.SkipWithError("no round read the whole stream");
            return;
        }
        state.counters["MiB/s"] = median(rates);
        state.counters["python MiB/s"] = median(pythonRates);
        state.counters["ratio to python"] = median(ratios);
    }
}
BENCHMARK(BM_ScriptSocketReadsTwoGigabytes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WebSocketEchoRoundTrips(benchmark::State& state) {
    peerScripts();
    tuvo::testing::PythonPeer peer("TUVO_WEBSOCKET_TEST_PEER", {"echo"}, tuvo::testing::PythonSite::Load);
    if (peer.port() <= 0) {
        state.SkipWithError("the websockets server did not start");
        return;
    }
    std::string port = std::to_string(peer.port());
    double python = pythonSeconds(
        "import asyncio, time, websockets\n"
        "async def main():\n"
        "    async with websockets.connect(\"ws://127.0.0.1:" + port + "/\") as ws:\n"
        "        t = time.monotonic()\n"
        "        for i in range(" + std::to_string(kRoundTrips) + "):\n"
        "            await ws.send(\"round trip\")\n"
        "            await ws.recv()\n"
        "        print(time.monotonic() - t)\n"
        "asyncio.run(main())\n");
    for (auto _ : state) {
        BenchScriptHost host(BenchStage::None);
        host.run("import tuvo.net.WebSocket;\n"
                 "var w:WebSocket = new WebSocket(); var left:int = " + std::to_string(kRoundTrips) + ";\n"
                 "w.addEventListener('connect', function(e:Event):void {\n"
                 "  Sprite.prototype.started = true; w.sendMessage(WebSocket.fmtTEXT, 'round trip'); });\n"
                 "w.addEventListener('websocketData', function(e:WebSocketEvent):void {\n"
                 "  if (--left == 0) Sprite.prototype.done = true; else w.sendMessage(WebSocket.fmtTEXT, 'round trip'); });\n"
                 "w.connect('ws://127.0.0.1:" + port + "/', null);\n"
                 "Sprite.prototype.keep = w;\n");
        CorePlayer* player = host.player();
        Clock::time_point start;
        bool started = false, done = false;
        Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
        while (!done && Clock::now() < limit) {
            bool nowStarted = false;
            enterPlayer(player, [&] {
                netStateOf(player).tick();
                player->asyncMessages().process(1000);
                nowStarted = host.member("started") == kTrueValue;
                done = host.member("done") == kTrueValue;
            });
            if (!started && nowStarted) {
                started = true;
                start = Clock::now();
            }
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["round trips/s"] = done ? kRoundTrips / seconds : 0;
        if (python > 0 && done)
            state.counters["ratio to python"] = (kRoundTrips / seconds) / (kRoundTrips / python);
    }
}
BENCHMARK(BM_WebSocketEchoRoundTrips)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
