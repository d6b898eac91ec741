// E4X over a 5 MB document: parse (XML()), print (toXMLString) and a
// descendant query, beside libxml2's parse of the same text: the counter
// libxml2_ratio is our time over libxml2's (lower is better), both in
// processor time.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <string>

#include "BuiltinClassNumbers.h"
#include "CpuClock.h"
#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XMLObject.h"
#include "vm/core/String.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::bench {
namespace {

using namespace tuvo::test;

// The builtin block booted once for the whole program.
class World : public BuiltinScriptTest {
public:
    // SetUp is called by hand because no test runner creates this object, and it must come first:
    // the string is made with core, which belongs to the fixture.
    World() {
        SetUp();
        text = "<catalog xmlns:x=\"urn:extra\">";
        // The size is tested before each item, so the text ends slightly past 5 << 20 = 5242880
        // bytes.
        for (int i = 0; text.size() < (5u << 20); ++i)
            text += "<item id=\"" + std::to_string(i) + "\" x:kind=\"pump\"><name>pump &amp; filter " +
                    std::to_string(i * 7) + "</name><speed>" + std::to_string(i % 100) +
                    "</speed><tags><tag>a</tag><tag>b</tag></tags></item>";
        text += "</catalog>";
        document = keep(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
    }
    // Needed only to make the class concrete, so that it can be created with new.
    void TestBody() override {}
    XMLObject* parse() { return xmlClassOf(toplevel)->toXML(document->toValue()); }
    // libxml2's milliseconds per parse of the document.
    double libxml2Millis() {
        constexpr int kRuns = 5;
        double start = processCpuMillis();
        for (int i = 0; i < kRuns; i++) {
            // Freeing the tree falls inside the timed span, so the figure covers parsing plus
            // release.
            xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
            xmlFreeDoc(doc);
        }
        return (processCpuMillis() - start) / kRuns;
    }
    using BuiltinScriptTest::core;
    using BuiltinScriptTest::keep;
    using BuiltinScriptTest::thrown;
    using BuiltinScriptTest::toplevel;
    std::string text;
    String* document = nullptr;
};

// Built on first use, shared by the benchmarks and never deleted, so no teardown runs at exit.
World& world() {
    static World* w = new World();
    return *w;
}

// Needs at least one iteration: 100 ms spent over 4 iterations gives 25.
double millisSince(double start, int64_t iterations) { return (processCpuMillis() - start) / double(iterations); }

void BM_XmlParse5MB(benchmark::State& state) {
    World& w = world();
    double start = processCpuMillis();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.parse());
    state.counters["libxml2_ratio"] = millisSince(start, state.iterations()) / w.libxml2Millis();
}
BENCHMARK(BM_XmlParse5MB)->Unit(benchmark::kMillisecond);

void BM_XmlPrint5MB(benchmark::State& state) {
    World& w = world();
    // Parsed once ahead of the loop, so only the printing is timed; every iteration prints the
    // same tree.
    XMLObject* x = w.keep(w.parse());
    for (auto _ : state)
        benchmark::DoNotOptimize(x->toXMLString());
}
BENCHMARK(BM_XmlPrint5MB)->Unit(benchmark::kMillisecond);

void BM_XmlDescendants5MB(benchmark::State& state) {
    World& w = world();
    XMLObject* x = w.keep(w.parse());
    // Matches the tag elements but not their parent, tags. Each item holds two of them, so found
    // is twice the number of items.
    Multiname tag(w.core->publicNamespace(), w.core->internStringLatin1("tag"));
    uint32_t found = 0;
    // Storing the length also uses the query's result, so the compiler can't treat the call as
    // unneeded.
    for (auto _ : state)
        found = static_cast<XMLListObject*>(objectOf(x->getDescendants(tag)))->length();
    state.counters["found"] = found;
}
BENCHMARK(BM_XmlDescendants5MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tuvo::bench

BENCHMARK_MAIN();
