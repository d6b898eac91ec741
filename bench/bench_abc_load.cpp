// Parsing and laying out a large generated block from memory: 2,000 classes
// with 10,000 methods in all, each class resolved (bindings with slot layout,
// signatures, override checks). Reports the time per method.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/tests/LoaderTestSupport.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/RootRegion.h"

namespace {

using namespace tuvo;

GC* collector() { return bench::benchCollector(); }


// Grows the tables of an AbcFile by appending. qname, method and cls return the index of the entry
// just added, and later entries refer to it by that number. Nothing is deduplicated: asking for
// the same name twice adds two entries.
struct Builder {
    abc::AbcFile f;
    Builder() {
        // Index 0 is reserved in these tables, so the placeholders go in first. The empty string
        // then lands at index 1, and the package namespace below names it through its 1.
        abc::ensurePlaceholder(f.strings);
        abc::ensurePlaceholder(f.namespaces);
        abc::ensurePlaceholder(f.multinames);
        f.strings.push_back("");
        f.namespaces.push_back({abc::NS_Package, 1});
    }
    uint32_t qname(const std::string& name) {
        f.strings.push_back(name);
        abc::Multiname m;
        // Namespace 1 is the unnamed package added by the constructor. On a fresh builder the
        // first call yields string 2 and multiname 1.
        m.ns = 1;
        m.name = uint32_t(f.strings.size() - 1);
        f.multinames.push_back(m);
        return uint32_t(f.multinames.size() - 1);
    }
    // Types are multiname indices as returned by qname; 0 stands for the untyped *.
    uint32_t method(uint32_t ret = 0, std::vector<uint32_t> params = {}) {
        abc::MethodInfo m;
        m.returnType = ret;
        m.paramTypes = std::move(params);
        f.methods.push_back(m);
        return uint32_t(f.methods.size() - 1);
    }
    // Adds two methods of its own, the instance initializer and then the class initializer.
    // Instances and classes grow together because the format pairs them by position, so the
    // returned index holds for both.
    uint32_t cls(uint32_t name, uint32_t super, std::vector<abc::Trait> traits, uint8_t flags = 0) {
        abc::InstanceInfo ii;
        ii.name = name;
        ii.superName = super;
        ii.flags = flags;
        ii.iinit = method();
        ii.traits = std::move(traits);
        abc::ClassInfo ci;
        ci.cinit = method();
        f.instances.push_back(ii);
        f.classes.push_back(ci);
        return uint32_t(f.classes.size() - 1);
    }
    // What index refers to depends on kind: a class for TK_Class, a method for TK_Method and
    // TK_Getter, and the multiname of the slot's type for TK_Slot.
    static abc::Trait trait(uint32_t name, uint8_t kind, uint32_t index, uint8_t attrs = 0) {
        abc::Trait t;
        t.name = name;
        t.kind = kind;
        t.index = index;
        t.attrs = attrs;
        return t;
    }
};

// Defines the base classes that largeBlock merely names. Object comes first, with superclass 0 for
// none, because the others need its name index as their superclass.
std::vector<uint8_t> builtinBlock() {
    Builder b;
    uint32_t object = b.qname("Object");
    std::vector<abc::Trait> exports;
    exports.push_back(Builder::trait(object, abc::TK_Class, b.cls(object, 0, {})));
    for (const char* n : {"Class", "Function"}) {
        uint32_t q = b.qname(n);
        exports.push_back(Builder::trait(q, abc::TK_Class, b.cls(q, object, {})));
    }
    for (const char* n : {"Number", "int", "String", "Boolean"}) {
        uint32_t q = b.qname(n);
        exports.push_back(Builder::trait(q, abc::TK_Class, b.cls(q, object, {}, abc::IF_Final | abc::IF_Sealed)));
    }
    abc::ScriptInfo s;
    s.init = b.method();
    s.traits = exports;
    b.f.scripts.push_back(s);
    return abc::writeAbc(b.f);
}

// 2,000 classes: every fifth a root (extends Object), the others extend the
// previous class and override one of its methods. 10,000 methods in all.
std::vector<uint8_t> largeBlock() {
    Builder b;
    // Nothing in this block defines these four names. They are found through the root domain, into
    // which ParseAndLayOut loads builtinBlock.
    uint32_t object = b.qname("Object");
    uint32_t intType = b.qname("int");
    uint32_t stringType = b.qname("String");
    uint32_t numberType = b.qname("Number");
    std::vector<uint32_t> methodNames = {b.qname("run"), b.qname("size"), b.qname("name")};
    std::vector<abc::Trait> exports;
    uint32_t prev = 0;
    for (int i = 0; i < 2000; ++i) {
        uint32_t name = b.qname("C" + std::to_string(i));
        // C0 is a root, C1 to C4 each extend the class before, and C5 starts a new chain.
        bool root = i % 5 == 0;
        std::vector<abc::Trait> traits;
        uint32_t slotName = b.qname("v" + std::to_string(i));
        abc::Trait s = Builder::trait(slotName, abc::TK_Slot, i % 3 == 0 ? intType : i % 3 == 1 ? stringType : numberType);
        traits.push_back(s);
        if (root) {
            traits.push_back(Builder::trait(methodNames[0], abc::TK_Method, b.method(0, {intType})));
            traits.push_back(Builder::trait(methodNames[1], abc::TK_Method, b.method(intType)));
            traits.push_back(Builder::trait(methodNames[2], abc::TK_Getter, b.method(stringType)));
        } else {
            // The overrides repeat the root's parameter and return types, as an override must. The
            // extra method keeps the count at three per class, the same as in a root.
            traits.push_back(Builder::trait(methodNames[0], abc::TK_Method, b.method(0, {intType}), abc::TA_Override));
            traits.push_back(Builder::trait(methodNames[1], abc::TK_Method, b.method(intType), abc::TA_Override));
            traits.push_back(Builder::trait(b.qname("extra" + std::to_string(i)), abc::TK_Method, b.method()));
        }
        uint32_t c = b.cls(name, root ? object : prev, traits);
        exports.push_back(Builder::trait(name, abc::TK_Class, c));
        // A superclass is given by name, so prev holds the name index and not c. Its initial 0
        // goes unused because C0 is a root.
        prev = name;
    }
    abc::ScriptInfo s;
    s.init = b.method();
    s.traits = exports;
    b.f.scripts.push_back(s);
    // 2,000 x (2 initializers + 3 methods) + the script initializer.
    return abc::writeAbc(b.f);
}

void ParseAndLayOut(benchmark::State& state) {
    GC* gc = collector();
    // The library may call this function several times while it settles on an iteration count. The
    // core, the builtin bytes and the root domain are therefore static and set up once, outside
    // the timed loop.
    static test::LoaderTestCore core(gc);
    static std::vector<uint8_t> builtin = builtinBlock();
    static aotInfoRecord builtinRecord{};
    static ScriptDomain* root = nullptr;
    // Keeps the root domain (and with it the builtin block) alive.
    [[maybe_unused]] static RootRegion* rootRegion = nullptr;
    if (!root) {
        builtinRecord.abcBytes = builtin.data();
        builtinRecord.abcLength = builtin.size();
        root = ScriptDomain::create(&core, nullptr);
        rootRegion = new RootRegion(gc, &root, sizeof root);
        NativeInitializer ni(&core, &builtinRecord, 1, 0);
        ni.parse(root, LoaderCore::raisingWithoutToplevel());
    }
    std::vector<uint8_t> bytes = largeBlock();
    uint32_t methods = 0;
    for (auto _ : state) {
        aotInfoRecord record{};
        record.abcBytes = bytes.data();
        record.abcLength = bytes.size();
        // A new domain per iteration, so that the block's classes are not already defined there
        // when it is parsed again.
        ScriptDomain* domain = ScriptDomain::create(&core, root);
        NativeInitializer ni(&core, &record, 0, 0);
        AbcPool* pool = ni.parse(domain, LoaderCore::raisingWithoutToplevel());
        // Index order visits a base before the classes derived from it, since largeBlock adds them
        // in that order.
        for (uint32_t c = 0; c < pool->classCount(); ++c)
            pool->classAt(c)->instanceTraits()->resolveAll(LoaderCore::raisingWithoutToplevel());
        methods = pool->methodCount();
        benchmark::DoNotOptimize(pool);
        releaseCompiledRecord(&record);
    }
    state.counters["methods"] = methods;
    // The inverted rate is elapsed time / (iterations * methods). With 10,001 methods, an
    // iteration of 20 ms reports about 2 microseconds.
    state.counters["time_per_method"] =
        benchmark::Counter(double(methods), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(ParseAndLayOut)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
