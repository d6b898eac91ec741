// ByteArray typed writes and reads over 10 MB, and JSON parse and stringify
// of a 5 MB document beside node's JSON on the same text (and the parse of
// two documents of non-ASCII text as users' records hold it: one of Latin-1
// characters, an 8-bit string, and one with wider characters, a 16-bit
// string): the counter
// node_ratio is our time over node's (lower is better), both in processor
// time (node's process.cpuUsage, which counts its helper threads too, as
// ours counts every thread of this process). The AMF3 round trip
// of the document's value graph (writeObject, then readObject) is set
// beside node's structured serialization of the same graph (v8.serialize,
// then v8.deserialize), node's nearest binary object coder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "BuiltinClassNumbers.h"
#include "CpuClock.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/JSONClass.h"
#include "vm/core/String.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::bench {
namespace {

using namespace tuvo::test;

// The builtin block booted once for the whole program.
class World : public BuiltinScriptTest {
public:
    World() {
        SetUp();
        std::string text = "[";
        for (int i = 0; text.size() < (5u << 20); ++i)
            text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) +
                    ",\"name\":\"pump \\u00e9 " + std::to_string(i * 7) + "\",\"speed\":" +
                    std::to_string(i * 0.25) + ",\"on\":true,\"tags\":[\"a\",\"b\",null]}";
        text += "]";
        document = keep(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
        path = "/tmp/tuvo_bench_json_" + std::to_string(::getpid()) + ".json";
        std::ofstream(path) << text;
        latin1Document = nonAsciiDocument({"Caf\u00e9 M\u00fcller", "Malm\u00f6", "S\u00e3o Jo\u00e3o", "na\u00efve"},
                                          "latin1", &latin1Path);
        wideDocument = nonAsciiDocument({"\u6771\u4eac \u30bf\u30ef\u30fc", "\u041c\u043e\u0441\u043a\u0432\u0430",
                                         "Z\u00fcrich \u2014 \u201cAltstadt\u201d", "\u0391\u03b8\u03ae\u03bd\u03b1"},
                                        "wide", &widePath);
    }
    ~World() {
        std::remove(path.c_str());
        std::remove(latin1Path.c_str());
        std::remove(widePath.c_str());
    }
    void TestBody() override {}
    // About 5 MB of records whose names and places are the given words
    // (UTF-8 C literals), as the String the VM makes of the file's UTF-8;
    // the file is written to *file for node.
    String* nonAsciiDocument(std::initializer_list<const char*> words, const char* tag, std::string* file) {
        std::vector<std::string> w(words.begin(), words.end());
        std::string text = "[";
        for (size_t i = 0; text.size() < (5u << 20); ++i)
            text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"name\":\"" + w[i % w.size()] +
                    " " + std::to_string(i * 7) + "\",\"place\":\"" + w[(i + 1) % w.size()] +
                    "\",\"note\":\"" + w[(i + 2) % w.size()] + " \\n " + w[(i + 3) % w.size()] +
                    "\",\"speed\":" + std::to_string(i * 0.25) + ",\"tags\":[\"" + w[i % 3] + "\",null]}";
        text += "]";
        *file = "/tmp/tuvo_bench_json_" + std::string(tag) + "_" + std::to_string(::getpid()) + ".json";
        std::ofstream(*file) << text;
        return keep(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
    }
    // Node's milliseconds per parse and per stringify of a document.
    std::pair<double, double> nodeTimes(const std::string& file) {
        std::string out = shell("node -e '"
                                "const t = require(\"fs\").readFileSync(\"" + file + "\", \"utf8\");"
                                "const ms = (u) => (u.user + u.system) / 5e3;"
                                "let s = process.cpuUsage(); let v; for (let i = 0; i < 5; i++) v = JSON.parse(t);"
                                "const p = ms(process.cpuUsage(s));"
                                "s = process.cpuUsage(); for (let i = 0; i < 5; i++) JSON.stringify(v);"
                                "console.log(p, ms(process.cpuUsage(s)));'");
        double p = 0, w = 0;
        std::sscanf(out.c_str(), "%lf %lf", &p, &w);
        return {p, w};
    }
    // Node's milliseconds per serialize and deserialize of the parsed
    // document.
    double nodeSerializeTime() {
        std::string out = shell("node -e '"
                                "const v8 = require(\"v8\");"
                                "const v = JSON.parse(require(\"fs\").readFileSync(\"" + path + "\", \"utf8\"));"
                                "let s = process.cpuUsage();"
                                "for (let i = 0; i < 5; i++) v8.deserialize(v8.serialize(v));"
                                "const u = process.cpuUsage(s);"
                                "console.log((u.user + u.system) / 5e3);'");
        double t = 0;
        std::sscanf(out.c_str(), "%lf", &t);
        return t;
    }
    // The document's value, kept for the program; 0 (the benchmark
    // skipped) when it does not parse.
    ScriptValue parsedDocument(benchmark::State& state) {
        ScriptValue value = 0;
        ScriptValue failure = thrown([&] { value = parseJson(toplevel, document); });
        if (failure) {
            state.SkipWithError(errorOf(failure).c_str());
            return 0;
        }
        keep(objectOf(value));
        return value;
    }
    using BuiltinScriptTest::core;
    using BuiltinScriptTest::errorOf;
    using BuiltinScriptTest::thrown;
    using BuiltinScriptTest::keep;
    using BuiltinScriptTest::toplevel;
    String* document = nullptr;
    String* latin1Document = nullptr;
    String* wideDocument = nullptr;
    std::string path, latin1Path, widePath;
};

World& world() {
    static World* w = new World();
    return *w;
}

void BM_ByteArrayTypedWriteRead10MB(benchmark::State& state) {
    World& w = world();
    constexpr uint32_t kCount = (10u << 20) / 8;
    for (auto _ : state) {
        ScriptValue v = w.toplevel->builtinClass(kClassByteArray)->newInstance();
        ByteArrayCore& b = static_cast<ByteArrayObject*>(objectOf(v))->bytes();
        for (uint32_t i = 0; i < kCount; ++i)
            b.writeDouble(i * 0.5);
        b.setPosition(0);
        double sum = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            sum += b.readDouble();
        benchmark::DoNotOptimize(sum);
        b.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * (10 << 20));
}
BENCHMARK(BM_ByteArrayTypedWriteRead10MB)->Unit(benchmark::kMillisecond);

void BM_JsonParse5MB(benchmark::State& state) {
    World& w = world();
    double start = processCpuMillis();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(w.toplevel, w.document));
    double ours = (processCpuMillis() - start) / double(state.iterations());
    state.counters["node_ratio"] = ours / w.nodeTimes(w.path).first;
}
BENCHMARK(BM_JsonParse5MB)->Unit(benchmark::kMillisecond);

// The documents of non-ASCII text: Latin-1 (an 8-bit string) and wider.
void BM_JsonParse5MBNonAscii(benchmark::State& state) {
    World& w = world();
    bool wide = state.range(0) != 0;
    String* document = wide ? w.wideDocument : w.latin1Document;
    state.SetLabel(document->is8Bit() ? "8-bit Latin-1" : "16-bit");
    double start = processCpuMillis();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(w.toplevel, document));
    double ours = (processCpuMillis() - start) / double(state.iterations());
    state.counters["node_ratio"] = ours / w.nodeTimes(wide ? w.widePath : w.latin1Path).first;
}
BENCHMARK(BM_JsonParse5MBNonAscii)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JsonStringify5MB(benchmark::State& state) {
    World& w = world();
    ScriptValue value = w.parsedDocument(state);
    if (!value)
        return;
    String* empty = w.core->internStringLatin1("");
    double start = processCpuMillis();
    for (auto _ : state)
        benchmark::DoNotOptimize(stringifyJson(w.toplevel, value, nullptr, kNullObject, empty));
    double ours = (processCpuMillis() - start) / double(state.iterations());
    state.counters["node_ratio"] = ours / w.nodeTimes(w.path).second;
}
BENCHMARK(BM_JsonStringify5MB)->Unit(benchmark::kMillisecond);

void BM_Amf3RoundTrip5MB(benchmark::State& state) {
    World& w = world();
    ScriptValue value = w.parsedDocument(state);
    if (!value)
        return;
    double start = processCpuMillis();
    for (auto _ : state) {
        ScriptValue v = w.toplevel->builtinClass(kClassByteArray)->newInstance();
        ByteArrayCore& b = static_cast<ByteArrayObject*>(objectOf(v))->bytes();
        ScriptValue failure = w.thrown([&] {
            writeObjectValue(w.toplevel, b, value);
            b.setPosition(0);
            benchmark::DoNotOptimize(readObjectValue(w.toplevel, b));
        });
        if (failure) {
            state.SkipWithError(w.errorOf(failure).c_str());
            return;
        }
        b.clear();
    }
    double ours = (processCpuMillis() - start) / double(state.iterations());
    state.counters["node_ratio"] = ours / w.nodeSerializeTime();
}
BENCHMARK(BM_Amf3RoundTrip5MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tuvo::bench

BENCHMARK_MAIN();
