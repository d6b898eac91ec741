// Whole programs written the way ActionScript developers write them
// (bench/programs/NAME.as), each also in JavaScript (NAME.js) and, where it
// makes sense, in C++ (NAME.cpp, linked into this runner). Each ActionScript
// program runs in tuvo-shell-bench compiled and with --interpret, each
// JavaScript program in node with its JIT and with --jitless; every form must
// print the same lines as node.
//
// Times are CPU seconds (user and system) of the process less the start:
// the best of five runs of an empty program under the same runtime and
// options. The C++ forms are timed in this process (thread CPU time). The
// forms run interleaved, run after run, so that a busy machine slows the
// sides of a ratio alike; each ratio is taken within one run, and the table
// shows the least, the median and the largest over the runs. Below each row:
// the median peak resident set of the compiled form and of node.
//
// --against SHELL adds another build of tuvo-shell-bench (the one before a
// change, say) as a form of its own, run right after the compiled form in
// every run, with the ratio compiled / against, and likewise interpreted
// right after the interpreted form. --instructions counts the instructions
// of one run of the compiled and of the interpreted form (and of the other
// build's) under callgrind, which, unlike the times, a busy machine does
// not move.
//
// Usage: bench_programs [--runs N] [--against SHELL] [--instructions] [program...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/ProcessRun.h"
#include "bench/programs/BenchPrograms.h"

namespace {

using tuvo::bench::runProcess;
using tuvo::bench::threadCpuSeconds;

enum class Typing { Typed, Dynamic };

struct Program {
    const char* name;
    std::string (*cpp)();  // null: no C++ form
    Typing typing;         // typed programs have a goal against C++ too
};

const Program kPrograms[] = {
    {"nbody", tuvo::bench::nbodyProgram, Typing::Typed},
    {"binarytrees", tuvo::bench::binarytreesProgram, Typing::Typed},
    {"sort", tuvo::bench::sortProgram, Typing::Typed},
    {"map", tuvo::bench::mapProgram, Typing::Dynamic},
    {"json", nullptr, Typing::Dynamic},
    {"jsontext", nullptr, Typing::Dynamic},
    {"strings", tuvo::bench::stringsProgram, Typing::Dynamic},
};

// The ways a program runs; the C++ form is timed in process.
enum Form { kCompiled, kInterpreted, kNode, kJitless, kCpp, kAgainst, kAgainstInterpreted, kFormCount };
const char* const kFormNames[kFormCount] = {"compiled",
                                            "interpreted",
                                            "node",
                                            "node --jitless",
                                            "C++",
                                            "compiled by the other build",
                                            "interpreted by the other build"};

// The other build of --against (empty: none).
std::string againstShell;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string abcPath(const std::string& name) {
    std::string path = TUVO_PROGRAMS_ABC "/programs_";
    return path.append(name).append(".abc");
}
std::string jsPath(const std::string& name) {
    std::string path = TUVO_PROGRAMS "/";
    return path.append(name).append(".js");
}

std::vector<std::string> command(Form form, const std::string& name) {
    switch (form) {
        case kCompiled: return {TUVO_SHELL_BENCH, abcPath(name)};
        case kInterpreted: return {TUVO_SHELL_BENCH, "--interpret", abcPath(name)};
        case kNode: return {TUVO_NODE_PATH, jsPath(name)};
        case kJitless: return {TUVO_NODE_PATH, "--jitless", jsPath(name)};
        case kAgainst: return {againstShell, abcPath(name)};
        case kAgainstInterpreted: return {againstShell, "--interpret", abcPath(name)};
        default: return {};
    }
}

struct Runner {
    std::string outputPath;
    double startup[kFormCount] = {};
    bool failed = false;

    // One run of a process form: its CPU seconds less the start (-1 if it
    // failed), its peak resident set in *peakMb.
    double runForm(Form form, const std::string& name, std::string* output, double* peakMb = nullptr) {
        tuvo::bench::ProcessRun run = runProcess(command(form, name), outputPath);
        if (!run.succeeded)
            return -1;
        *output = readFile(outputPath);
        if (peakMb)
            *peakMb = run.peakRssMb;
        return std::max(run.cpuSeconds - startup[form], 1e-6);
    }

    void measureStartup() {
        for (Form form : {kCompiled, kInterpreted, kNode, kJitless, kAgainst, kAgainstInterpreted}) {
            if ((form == kAgainst || form == kAgainstInterpreted) && againstShell.empty())
                continue;
            double best = -1;
            std::string ignored;
            for (int i = 0; i < 5; ++i) {
                double s = runForm(form, "empty", &ignored);
                if (s > 0 && (best < 0 || s < best))
                    best = s;
            }
            startup[form] = best < 0 ? 0 : best;
        }
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The instructions callgrind counts in one run of a process form on a
// program (0 when valgrind is missing or the run failed): the total of its
// summary line "Collected : N".
uint64_t countInstructions(Form form, const std::string& name, const std::string& outputPath) {
    std::string valgrind = TUVO_VALGRIND_PATH;
    if (valgrind.empty())
        return 0;
    std::string log = outputPath + ".callgrind";
    std::vector<std::string> args = {valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                     "--log-file=" + log};
    for (std::string& a : command(form, name))
        args.push_back(std::move(a));
    tuvo::bench::ProcessRun run = runProcess(args, outputPath);
    std::string text = readFile(log);
    std::remove(log.c_str());
    size_t at = text.find("Collected : ");
    if (!run.succeeded || at == std::string::npos)
        return 0;
    return std::strtoull(text.c_str() + at + 12, nullptr, 10);
}

// "min med max" of the per-run ratios a / b, or dashes when a side is missing.
std::string ratioColumns(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] > 0 && b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    char text[64];
    if (ratios.empty())
        return "    -     -     -";
    std::sort(ratios.begin(), ratios.end());
    std::snprintf(text, sizeof text, "%5.2f %5.2f %5.2f", ratios.front(), median(ratios), ratios.back());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool instructions = false;
    std::vector<std::string> selected;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--against" && i + 1 < argc)
            againstShell = argv[++i];
        else if (a == "--instructions")
            instructions = true;
        else
            selected.push_back(a);
    }
    if (std::string(TUVO_NODE_PATH).empty()) {
        std::printf("bench_programs: node was not found at configuration; nothing measured\n");
        return 0;
    }
    Runner runner;
    runner.outputPath = "/tmp/tuvo_bench_programs_" + std::to_string(getpid()) + ".out";
    runner.measureStartup();
    std::printf("start (ms, subtracted): compiled %.1f, interpreted %.1f, node %.1f, node --jitless %.1f\n",
                runner.startup[kCompiled] * 1e3, runner.startup[kInterpreted] * 1e3, runner.startup[kNode] * 1e3,
                runner.startup[kJitless] * 1e3);
    std::printf("CPU time, %d runs; ratios min / median / max. Goals: compiled <= 1.0 x node, "
                "interpreted <= 2 x node --jitless, compiled <= 3 x C++ on typed programs\n\n",
                runs);
    std::printf("%-20s %-17s   %-17s   %-17s   %s\n", "program", "compiled/node", "interpreted/jitless",
                "compiled/C++", "median ms: compiled interpreted node jitless C++");
    for (const Program& program : kPrograms) {
        if (!selected.empty() && std::find(selected.begin(), selected.end(), program.name) == selected.end())
            continue;
        std::vector<double> seconds[kFormCount], peakMb[kFormCount];
        std::string expected;
        for (int run = 0; run < runs; ++run) {
            // node first: its output is the one every form must print.
            for (Form form : {kNode, kCompiled, kAgainst, kInterpreted, kAgainstInterpreted, kJitless, kCpp}) {
                std::string output;
                double s, peak = 0;
                if ((form == kAgainst || form == kAgainstInterpreted) && againstShell.empty())
                    continue;
                if (form == kCpp) {
                    if (program.cpp == nullptr)
                        continue;
                    double start = threadCpuSeconds();
                    output = program.cpp();
                    s = threadCpuSeconds() - start;
                } else {
                    s = runner.runForm(form, program.name, &output, &peak);
                }
                if (s < 0) {
                    std::printf("%s: the %s form failed\n", program.name, kFormNames[form]);
                    runner.failed = true;
                    continue;
                }
                if (form == kNode && run == 0)
                    expected = output;
                if (output != expected) {
                    std::printf("%s: the %s form printed\n%s\nwhere node printed\n%s\n", program.name,
                                kFormNames[form], output.c_str(), expected.c_str());
                    runner.failed = true;
                    continue;
                }
                seconds[form].push_back(s);
                peakMb[form].push_back(peak);
            }
        }
        auto ms = [&](Form form) {
            return seconds[form].empty() ? std::string("-") : std::to_string(int(median(seconds[form]) * 1e3 + 0.5));
        };
        std::string name = std::string(program.name) + (program.typing == Typing::Typed ? " (typed)" : "");
        std::printf("%-20s %s   %s   %s     %s %s %s %s %s\n", name.c_str(),
                    ratioColumns(seconds[kCompiled], seconds[kNode]).c_str(),
                    ratioColumns(seconds[kInterpreted], seconds[kJitless]).c_str(),
                    ratioColumns(seconds[kCompiled], seconds[kCpp]).c_str(), ms(kCompiled).c_str(),
                    ms(kInterpreted).c_str(), ms(kNode).c_str(), ms(kJitless).c_str(), ms(kCpp).c_str());
        if (!peakMb[kCompiled].empty() && !peakMb[kNode].empty())
            std::printf("%-20s peak resident set (median MB): compiled %.1f, node %.1f\n", "",
                        median(peakMb[kCompiled]), median(peakMb[kNode]));
        if (!againstShell.empty()) {
            std::printf("%-20s compiled / the other build %s (median ms %s)\n", "",
                        ratioColumns(seconds[kCompiled], seconds[kAgainst]).c_str(), ms(kAgainst).c_str());
            std::printf("%-20s interpreted / the other build %s (median ms %s)\n", "",
                        ratioColumns(seconds[kInterpreted], seconds[kAgainstInterpreted]).c_str(),
                        ms(kAgainstInterpreted).c_str());
        }
        if (instructions) {
            auto count = [&](Form form) { return countInstructions(form, program.name, runner.outputPath) / 1e6; };
            std::printf("%-20s instructions (callgrind, one run, millions): compiled %.1f", "", count(kCompiled));
            if (!againstShell.empty())
                std::printf(", the other build %.1f", count(kAgainst));
            std::printf("; interpreted %.1f", count(kInterpreted));
            if (!againstShell.empty())
                std::printf(", the other build %.1f", count(kAgainstInterpreted));
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    std::remove(runner.outputPath.c_str());
    return runner.failed ? 1 : 0;
}
