// Interpreted kernels: each program runs in a fresh tuvo-shell process and,
// for comparison, in `node --jitless` (both measured from process start to
// exit, so start-up is in both figures). The node benchmark of each kernel
// reports the ratio tuvo-shell / node as a counter.
#include <benchmark/benchmark.h>

#include "bench/ProcessTiming.h"


#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using tuvo::bench::runSeconds;

// Runs a table of small scripts in two engines, each as a separate process, and compares their
// mean times. registerAll runs during static initialisation and registers a Shell benchmark for
// each kernel, followed by a NodeJitless one if a node path is configured. Each writes its script
// to a temporary file and times the process with runSeconds. BM_Shell leaves its mean in
// shellSeconds(), where BM_NodeJitless finds it under the kernel's name to report the ratio, so
// the Shell run has to come first.
struct Kernel {
    const char* name;
    const char* source;  // plain ECMAScript as well as ActionScript
};

// Names must be unique, since they serve as benchmark name, file name and key in shellSeconds(). A
// source may use only what both engines know, plus trace, which the node run defines. Backslashes
// meant for the script are doubled, so that the script and not the C++ compiler reads the escape.
const Kernel kKernels[] = {
    {"numeric_loop",
     "var s = 0;\nfor (var i = 0; i < 2000000; i++) { s = (s + i * 3) % 1000003; }\ntrace(s);\n"},
    {"string_building",
     "var t = '';\nfor (var i = 0; i < 200000; i++) { t += 'x'; }\ntrace(t == '');\n"},
    {"property_access",
     "var p = {x: 0, y: 1};\nfor (var i = 0; i < 500000; i++) { p.x = p.x + i; p.y = p.x - p.y; }\ntrace(p.y);\n"},
    {"recursive_function",
     "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }\ntrace(fib(24));\n"},
    {"string_concat",
     "var parts = ['alpha', 'beta', '\\u03b3amma', 'delta'];\nvar t = '';\n"
     "for (var i = 0; i < 200000; i++) { t = t + parts[i % 4] + i; }\ntrace(t.length);\n"},
    {"split_join",
     "var s = 'lorem,ipsum,dolor,sit,amet,';\nwhile (s.length < 262144) { s = s + s; }\nvar n = 0;\n"
     "for (var i = 0; i < 20; i++) { var parts = s.split(','); n += parts.length; s = parts.join(','); }\n"
     "trace(n, s.length);\n"},
    {"date_component_reads",
     "var d = new Date(1616823000123);\nvar s = 0;\n"
     "for (var i = 0; i < 100000; i++) {\n  d.setTime(1616823000123 + i * 3600123);\n"
     "  s += d.getFullYear() + d.getMonth() + d.getDate() + d.getDay() + d.getHours() + d.getMinutes()"
     " + d.getSeconds() + d.getMilliseconds() + d.getUTCHours() + d.getTimezoneOffset();\n}\ntrace(s);\n"},
    {"regexp_replace_1mb",
     "var s = 'The quick brown fox 12345 jumps over 678 lazy dogs. ';\n"
     "while (s.length < 1048576) { s = s + s; }\n"
     "var r = s.replace(/(\\d+) (\\w+)/g, '[$2:$1]');\ntrace(s.length, r.length);\n"},
    // Arrays of 1e6 numbers: appending, indexed writes and reads, sorting
    // with a comparison function.
    {"array_push",
     "var a = [];\nfor (var i = 0; i < 1000000; i++) a.push(i);\ntrace(a.length);\n"},
    {"array_index",
     "var a = [];\nfor (var i = 0; i < 1000000; i++) a[i] = i;\n"
     "var s = 0;\nfor (var j = 0; j < 1000000; j++) s += a[j];\ntrace(s);\n"},
    {"array_sort",
     "var a = [];\nvar x = 1;\n"
     "for (var i = 0; i < 1000000; i++) { x = (x * 1103515245 + 12345) % 2147483648; a[i] = x; }\n"
     "a.sort(function (p, q) { return p - q; });\ntrace(a[0], a[999999]);\n"},
};

std::string tempPath(const std::string& name) { return "/tmp/tuvo_bench_interp_" + name; }

// The stream is flushed and closed when it goes out of scope, so the script is complete on disk
// before a process is started on it.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// A local static, so the map exists from the first call on, whichever benchmark makes it.
std::map<std::string, double>& shellSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void BM_Shell(benchmark::State& state, const Kernel* k) {
    std::string path = tempPath(std::string(k->name) + ".as");
    writeFile(path, k->source);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        // A negative result means that the process failed. The return then skips the store below,
        // so a failed kernel gets no ratio later.
        double s = runSeconds({TUVO_SHELL_PATH, path});
        if (s < 0) {
            state.SkipWithError("tuvo-shell failed");
            return;
        }
        // Reports the measured time of the process itself; it is what UseManualTime in the
        // registration makes the library use.
        state.SetIterationTime(s);
        total += s;
        ++runs;
    }
    // Mean over the runs: 0.2, 0.3 and 0.4 seconds store 0.3.
    shellSeconds()[k->name] = runs ? total / double(runs) : 0;
}

void BM_NodeJitless(benchmark::State& state, const Kernel* k) {
    std::string path = tempPath(std::string(k->name) + ".js");
    // Defines trace for node, so that the kernel's source runs there unchanged.
    writeFile(path, std::string("var trace = console.log;\n") + k->source);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        double s = runSeconds({TUVO_NODE_PATH, "--jitless", path});
        if (s < 0) {
            state.SkipWithError("node failed");
            return;
        }
        state.SetIterationTime(s);
        total += s;
        ++runs;
    }
    double node = runs ? total / double(runs) : 0;
    auto it = shellSeconds().find(k->name);
    // Without a shell result, for example when a filter selected only the node benchmarks, the
    // counter is left out. A shell mean of 0.3 against 0.15 for node gives 2, that is, twice the
    // time.
    if (node > 0 && it != shellSeconds().end())
        state.counters["shell_over_node"] = it->second / node;
}

int registerAll() {
    for (const Kernel& k : kKernels) {
        // The benchmark keeps the address of the kernel, which stays valid because k refers to an
        // element of the static table and not to a copy.
        benchmark::RegisterBenchmark((std::string("Shell/") + k.name).c_str(), BM_Shell, &k)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        // An empty path means that there is no node to compare with, and only the shell benchmarks
        // are registered.
        if (TUVO_NODE_PATH[0])
            benchmark::RegisterBenchmark((std::string("NodeJitless/") + k.name).c_str(), BM_NodeJitless, &k)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    return 0;
}
// Its initialiser is what calls registerAll, before main starts and the library looks for
// benchmarks to run.
const int kRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
