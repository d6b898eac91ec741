// The SQL database through the script interface beside the stock sqlite3
// tool and python's sqlite3 module running the same statements on the same
// kind of file (the page size and the UTF-16 text the runtime's databases
// have): 100,000 inserts in one transaction (a prepared statement bound
// again for each row, its parameters named), and a scan that a WHERE on an
// indexed column narrows to half the table. The script side runs as the
// tests run programs (interpreted), on a synchronous connection, plain and
// encrypted; the tool reads its statements from a file and writes its rows
// to a file; python (the system's /usr/bin/python3, over the same SQLite
// library) binds a dict for each row and takes the scan's rows as
// sqlite3.Row (rows with their column names, as the script's Objects are),
// timing itself from its connect to its close. Goals: script ÷ tool at
// most 1.3, encrypted at most 1.6; script ÷ python at most 1.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchScriptHost.h"
#include "bench/ProcessRun.h"
#include "vm/exec/InstructionRoutines.h"

namespace {

using namespace tuvo;

constexpr int kRows = 100000;

const char* const kFile =
    "import zarvel.filesystem.File;\n"
    "import zarvel.data.*;\n"
    "import zarvel.display.Sprite;\n"
    "import zarvel.utils.ByteArray;\n";

// The program: bench(path, encrypted, phase) fills a new database (phase
// 0) or scans the filled one (phase 1).
const char* const kProgram =
    "function open(path:String, encrypted:Boolean):SQLConnection {\n"
    "  var key:ByteArray = null;\n"
    "  if (encrypted) { key = new ByteArray(); for (var b:int = 0; b < 16; b++) key.writeByte(b * 7); }\n"
    "  var c:SQLConnection = new SQLConnection(); c.open(new File(path), SQLMode.CREATE, false, 4096, key);\n"
    "  return c;\n"
    "}\n"
    "Sprite.prototype.bench = function(path:String, encrypted:Boolean, phase:int):int {\n"
    "  var c:SQLConnection = open(path, encrypted);\n"
    "  var s:SQLStatement = new SQLStatement(); s.sqlConnection = c;\n"
    "  var n:int = 0;\n"
    "  if (phase == 0) {\n"
    "    s.text = 'CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER, name TEXT)'; s.execute();\n"
    "    s.text = 'CREATE INDEX tk ON t (k)'; s.execute();\n"
    "    c.begin();\n"
    "    s.text = 'INSERT INTO t VALUES (:id, :k, :name)';\n"
    "    var p:Object = s.parameters;\n"
    "    for (var i:int = 0; i < 100000; i++) {\n"
    "      p[':id'] = i; p[':k'] = (i * 7919) % 100000; p[':name'] = 'name ' + i;\n"
    "      s.execute();\n"
    "    }\n"
    "    c.commit();\n"
    "    n = i;\n"
    "  } else {\n"
    "    s.text = 'SELECT id, k, name FROM t WHERE k BETWEEN 25000 AND 74999'; s.execute();\n"
    "    n = s.getResult().data.length;\n"
    "  }\n"
    "  c.close();\n"
    "  return n;\n"
    "};\n";

class SqlBenchHost : public BenchScriptHost {
public:
    SqlBenchHost() : BenchScriptHost(BenchStage::None) {}
    bool start() {
        std::string source(kFile);
        source.append(kProgram);
        return ok() && run(source);
    }
    // Runs the bench function; the count of rows it gives.
    int32_t call(const std::string& path, bool encrypted, int32_t phase) {
        int32_t n = -1;
        enterPlayer(player(), [&] {
            ScriptValue argv[4] = {kNullObject, stringToValue(core()->newStringFromUTF8CString(path.c_str())),
                                   boolToValue(encrypted), intToValue(phase)};
            ScriptValue r = callFunctionWithJitter(benchFunction(), 3, argv);
            n = int32_t(integerPayload(r));
        });
        return n;
    }
};

std::string scratchFile(const char* name) {
    return (std::filesystem::temp_directory_path() / ("tuvo-bench-sql-" + std::to_string(getpid()) + "-" + name))
        .string();
}

void removeDatabase(const std::string& path) {
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
}

void scriptBench(benchmark::State& state, bool encrypted, int32_t phase) {
    SqlBenchHost host;
    if (!host.start()) {
        state.SkipWithError("the player or the program did not start");
        return;
    }
    std::string db = scratchFile(encrypted ? "sealed.db" : "plain.db");
    removeDatabase(db);
    if (phase == 1 && host.call(db, encrypted, 0) != kRows) {
        state.SkipWithError("the table was not filled");
        return;
    }
    int32_t rows = 0;
    for (auto _ : state) {
        if (phase == 0) {
            state.PauseTiming();
            removeDatabase(db);
            state.ResumeTiming();
        }
        rows = host.call(db, encrypted, phase);
    }
    state.counters["rows"] = rows;
    removeDatabase(db);
}

void BM_ScriptInsert100k(benchmark::State& state) { scriptBench(state, state.range(0) != 0, 0); }
void BM_ScriptIndexedScan(benchmark::State& state) { scriptBench(state, state.range(0) != 0, 1); }

// The same statements in the stock tool, one file of them.
std::string toolScript(int32_t phase) {
    std::string sql;
    if (phase == 0) {
        // The database as the runtime makes it: its page size and its text
        // encoding (UTF-16), so that both sides do the same engine work.
        sql = "PRAGMA page_size = 4096;\nPRAGMA encoding = 'UTF-16';\n"
              "CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER, name TEXT);\n"
              "CREATE INDEX tk ON t (k);\nBEGIN;\n";
        char line[128];
        for (int i = 0; i < kRows; ++i) {
            std::snprintf(line, sizeof line, "INSERT INTO t VALUES (%d, %d, 'name %d');\n", i, (i * 7919) % kRows, i);
            sql += line;
        }
        sql += "COMMIT;\n";
    } else {
        sql = "SELECT id, k, name FROM t WHERE k BETWEEN 25000 AND 74999;\n";
    }
    return sql;
}

void toolBench(benchmark::State& state, int32_t phase) {
    std::string db = scratchFile("tool.db");
    std::string statements = scratchFile("statements.sql");
    std::string fill = scratchFile("fill.sql");
    std::string output = scratchFile("out.txt");
    std::ofstream(statements) << toolScript(phase);
    removeDatabase(db);
    double cpuTotal = 0;
    if (phase == 1) {
        std::ofstream(fill) << toolScript(0);
        if (!bench::runProcess({"/usr/bin/sqlite3", db, ".read " + fill}, output).succeeded) {
            state.SkipWithError("sqlite3 did not fill the table");
            return;
        }
    }
    for (auto _ : state) {
        if (phase == 0)
            removeDatabase(db);
        bench::ProcessRun run = bench::runProcess({"/usr/bin/sqlite3", db, ".read " + statements}, output);
        if (!run.succeeded) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
        state.SetIterationTime(run.wallSeconds);
        cpuTotal += run.cpuSeconds;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
    removeDatabase(db);
    std::filesystem::remove(statements);
    std::filesystem::remove(fill);
    std::filesystem::remove(output);
}

void BM_ToolInsert100k(benchmark::State& state) { toolBench(state, 0); }
void BM_ToolIndexedScan(benchmark::State& state) { toolBench(state, 1); }

// The same statements in python: fill(path) makes the table, scan(path)
// reads half of it; the wall and processor seconds of the phase asked for
// are its last line.
const char* const kPythonProgram =
    "import os, sqlite3, sys, time\n"
    "def fill(path):\n"
    "    c = sqlite3.connect(path, isolation_level=None)\n"
    "    c.execute('PRAGMA page_size = 4096'); c.execute(\"PRAGMA encoding = 'UTF-16'\")\n"
    "    c.execute('CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER, name TEXT)')\n"
    "    c.execute('CREATE INDEX tk ON t (k)')\n"
    "    c.execute('BEGIN')\n"
    "    for i in range(100000):\n"
    "        c.execute('INSERT INTO t VALUES (:id, :k, :name)', {'id': i, 'k': (i * 7919) % 100000, 'name': 'name ' + str(i)})\n"
    "    c.execute('COMMIT')\n"
    "    c.close()\n"
    "def scan(path):\n"
    "    c = sqlite3.connect(path)\n"
    "    c.row_factory = sqlite3.Row\n"
    "    n = len(c.execute('SELECT id, k, name FROM t WHERE k BETWEEN 25000 AND 74999').fetchall())\n"
    "    c.close()\n"
    "    return n\n"
    "path, phase = sys.argv[1], sys.argv[2]\n"
    "if os.path.exists(path): os.remove(path)\n"
    "if phase == 'scan': fill(path)\n"
    "t, cpu = time.perf_counter(), time.process_time()\n"
    "n = fill(path) if phase == 'fill' else scan(path)\n"
    "print(time.perf_counter() - t, time.process_time() - cpu)\n";

void pythonBench(benchmark::State& state, int32_t phase) {
    std::string db = scratchFile("python.db");
    std::string program = scratchFile("python.py");
    std::ofstream(program) << kPythonProgram;
    double cpuTotal = 0;
    for (auto _ : state) {
        double seconds = -1, cpu = -1;
        std::string command = "/usr/bin/python3 '" + program + "' '" + db + "' " + (phase == 0 ? "fill" : "scan");
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, p))
                if (std::sscanf(line, "%lf %lf", &seconds, &cpu) != 2)
                    seconds = -1;
            pclose(p);
        }
        if (seconds <= 0 || cpu <= 0) {
            state.SkipWithError("python3 failed");
            break;
        }
        state.SetIterationTime(seconds);
        cpuTotal += cpu;
    }
    // The processor time beside the wall time: a commit's wait for the
    // disk is in the wall time alone.
    state.counters["cpu_ms"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
    removeDatabase(db);
    std::filesystem::remove(program);
}

void BM_PythonInsert100k(benchmark::State& state) { pythonBench(state, 0); }
void BM_PythonIndexedScan(benchmark::State& state) { pythonBench(state, 1); }

BENCHMARK(BM_ScriptInsert100k)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolInsert100k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonInsert100k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptIndexedScan)->ArgName("encrypted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolIndexedScan)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonIndexedScan)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
