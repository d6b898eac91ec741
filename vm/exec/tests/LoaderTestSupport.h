// A small core for loader tests: interning in plain maps, script errors as
// a C++ exception the tests catch, and helpers that assemble blocks from the
// toolchain's model and load them with binding information.
#pragma once

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/AbcParser.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo::test {

// The arguments are held as copied text, not as String pointers, so a test can still read them
// after a collection. The third argument a raiser may pass is not carried.
struct ScriptError {
    ErrorKind cls;
    int32_t id;
    std::string a1, a2;
};

// A null string gives the empty text, so an absent error argument and an empty one look the same
// to a test.
inline std::string utf8(String* s) {
    if (!s)
        return "";
    StringUtf8Copy c(s);
    return std::string(c.c_str(), size_t(c.length()));
}

// writeCString stops at the first zero byte, while writeBytes appends exactly count bytes, zeros
// included.
class StringStream : public TextOutputStream {
public:
    void writeCString(const char* text) override { out += text; }
    void writeBytes(const char* bytes, size_t count) override { out.append(bytes, count); }
    std::string out;
};

// Equal strings and equal non-private namespaces come back as the same pointer, which lets name
// lookups and tests compare by address. What the tables hold stays alive through a reference count
// and a root entry, and no entry is taken out while the core lives.
class LoaderTestCore : public LoaderCore {
public:
    // kept_ gets its full size here because the root region records its address and byte length
    // once; the unused entries are null. keptRoot_ is declared after kept_, so the array exists
    // when its address is taken.
    explicit LoaderTestCore(GC* gc)
        : gc_(gc), strings_(gc), writer_(&stream), kept_(kKeptCapacity, nullptr),
          keptRoot_(new RootRegion(gc, kept_.data(), kKeptCapacity * sizeof(void*))) {}
    // The region goes in the destructor body, before kept_ is freed with the other members, so the
    // collector is never left with a root over released memory.
    ~LoaderTestCore() override { delete keptRoot_; }

    GC* gc() override { return gc_; }
    StringCore* strings() override { return &strings_; }
    // The key is built from pointer and length, so text with zero bytes inside is told apart. A
    // second call with the same bytes creates nothing and returns the first string.
    String* internUTF8(const uint8_t* bytes, int32_t length) override {
        std::string key(reinterpret_cast<const char*>(bytes), size_t(length));
        auto it = interned.find(key);
        if (it != interned.end())
            return it->second;
        String* s = String::createUTF8(&strings_, bytes, length);
        s->incrementRef();  // the table keeps it, counted and as a root
        keep(s);
        interned.emplace(key, s);
        return s;
    }
    String* internLatin1(const char* text) override {
        return internUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
    }
    // A private namespace is returned as it is and is not kept here, since two of them are
    // distinct even with equal names. For other kinds, the first object with a given uriWord and
    // apiVersion stands for later ones.
    Namespace* internNamespace(Namespace* ns) override {
        if (ns->kind() == kNamespacePrivate)
            return ns;
        auto key = std::make_tuple(ns->uriWord(), ns->apiVersion());
        auto it = namespaces.find(key);
        if (it != namespaces.end())
            return it->second;
        ns->incrementRef();
        keep(ns);
        namespaces.emplace(key, ns);
        return ns;
    }
    [[noreturn]] void throwError(Toplevel*, ErrorKind cls, ErrorId id, String* a1, String* a2, String*) override {
        throw ScriptError{cls, id.value(), utf8(a1), utf8(a2)};
    }
    // Only a ScriptError turns into false, and its details are dropped. Other C++ exceptions pass
    // through to the caller.
    bool runCatchingErrors(void (*fn)(void*), void* context) override {
        try {
            fn(context);
            return true;
        } catch (const ScriptError&) {
            return false;
        }
    }
    uint32_t verboseFlags() const override { return verbose; }
    bool debuggerAttached() const override { return debugger; }
    TextWriter* console() override { return &writer_; }

    // A test may set hooks to its own object, which the core does not own; null means the base
    // class's hooks.
    ExecutionHooks* executionHooks() override { return hooks ? hooks : LoaderCore::executionHooks(); }

    uint32_t verbose = 0;
    bool debugger = false;
    ExecutionHooks* hooks = nullptr;
    StringStream stream;
    std::map<std::string, String*> interned;
    std::map<std::tuple<uintptr_t, int32_t>, Namespace*> namespaces;

private:
    static constexpr size_t kKeptCapacity = 1 << 16;
    // The array must not grow: a reallocation would move it away from the address the root region
    // scans. One entry is used for each newly interned string or namespace, 65536 in total.
    void keep(void* object) {
        if (keptCount_ == kKeptCapacity)
            std::abort();  // raise the capacity
        kept_[keptCount_++] = object;
    }

    GC* gc_;
    StringCore strings_;
    TextWriter writer_;
    std::vector<void*> kept_;
    size_t keptCount_ = 0;
    RootRegion* keptRoot_;
};

// Builds blocks on the toolchain's model with named helpers.
class BlockBuilder {
public:
    abc::AbcFile f;

    // The placeholders take index 0 of each pool before anything is added, which is why the
    // searches below begin at 1. publicNs comes last because ns() appends to the string and
    // namespace pools.
    explicit BlockBuilder(uint16_t major = 46, uint16_t minor = 16) {
        f.major = major;
        f.minor = minor;
        abc::ensurePlaceholder(f.strings);
        abc::ensurePlaceholder(f.namespaces);
        abc::ensurePlaceholder(f.multinames);
        publicNs = ns(abc::NS_Package, "");
    }
    uint32_t str(const std::string& s) {
        for (size_t i = 1; i < f.strings.size(); ++i)
            if (f.strings[i] == s)
                return uint32_t(i);
        f.strings.push_back(s);
        return uint32_t(f.strings.size() - 1);
    }
    // Private namespaces skip the search, so two calls with the same uri give two separate
    // entries. Other kinds reuse an equal entry.
    uint32_t ns(uint8_t kind, const std::string& uri) {
        abc::Namespace n{kind, str(uri)};
        if (kind != abc::NS_Private)
            for (size_t i = 1; i < f.namespaces.size(); ++i)
                if (f.namespaces[i] == n)
                    return uint32_t(i);
        f.namespaces.push_back(n);
        return uint32_t(f.namespaces.size() - 1);
    }
    uint32_t qname(const std::string& name, uint32_t nsIndex = 0) {
        abc::Multiname m;
        m.kind = abc::MN_QName;
        // Index 0 is the placeholder and names no real namespace, so it is free to mean the public
        // one.
        m.ns = nsIndex ? nsIndex : publicNs;
        m.name = str(name);
        for (size_t i = 1; i < f.multinames.size(); ++i)
            if (f.multinames[i] == m)
                return uint32_t(i);
        f.multinames.push_back(m);
        return uint32_t(f.multinames.size() - 1);
    }
    // ret and params are multiname indices, with 0 for untyped. Methods are not merged and have no
    // placeholder: the first call returns 0, and two equal signatures still get two indices.
    uint32_t method(uint32_t ret = 0, std::vector<uint32_t> params = {}, uint8_t flags = 0) {
        abc::MethodInfo m;
        m.returnType = ret;
        m.paramTypes = std::move(params);
        m.flags = flags;
        f.methods.push_back(m);
        return uint32_t(f.methods.size() - 1);
    }
    // The limits fit the code exactly: getlocal0 needs one local and one stack entry, and
    // pushscope moves that value to the single scope entry. Longer code needs larger limits.
    void body(uint32_t m) {
        abc::MethodBody b;
        b.method = m;
        b.maxStack = 1;
        b.localCount = 1;
        b.initScopeDepth = 0;
        b.maxScopeDepth = 1;
        b.code = {0xD0, 0x30, 0x47};  // getlocal0 pushscope returnvoid
        f.bodies.push_back(b);
    }
    // A class; returns its index.
    uint32_t cls(const std::string& name, uint32_t super, uint8_t flags = 0, std::vector<uint32_t> interfaces = {},
                 std::vector<abc::Trait> itraits = {}, std::vector<abc::Trait> ctraits = {}) {
        abc::InstanceInfo ii;
        ii.name = qname(name);
        ii.superName = super;
        ii.flags = flags;
        ii.interfaces = std::move(interfaces);
        // Each class adds two methods of its own, first the instance initializer and then, below,
        // the class initializer. Neither gets a body here. Method indices taken by the caller
        // earlier stay valid.
        ii.iinit = method();
        ii.traits = std::move(itraits);
        abc::ClassInfo ci;
        ci.cinit = method();
        ci.traits = std::move(ctraits);
        // instances and classes are parallel arrays, so both get their entry together and one
        // index serves for both.
        f.instances.push_back(ii);
        f.classes.push_back(ci);
        return uint32_t(f.classes.size() - 1);
    }
    // The initializer is a further appended method, so a block with one class and one script has
    // at least three methods.
    void script(std::vector<abc::Trait> traits = {}) {
        abc::ScriptInfo s;
        s.init = method();
        s.traits = std::move(traits);
        f.scripts.push_back(s);
    }
    static abc::Trait slot(uint32_t name, uint32_t type = 0, uint32_t id = 0, uint32_t value = 0,
                           uint8_t valueKind = 0) {
        abc::Trait t;
        t.name = name;
        t.kind = abc::TK_Slot;
        t.id = id;
        // In a slot trait, index holds the multiname of the type; in the method and class traits
        // below, the same field holds a method or class index.
        t.index = type;
        t.value = value;
        t.valueKind = valueKind;
        return t;
    }
    static abc::Trait methodTrait(uint32_t name, uint32_t m, uint8_t kind = abc::TK_Method, uint8_t attrs = 0) {
        abc::Trait t;
        t.name = name;
        t.kind = kind;
        t.attrs = attrs;
        t.index = m;
        return t;
    }
    static abc::Trait classTrait(uint32_t name, uint32_t c) {
        abc::Trait t;
        t.name = name;
        t.kind = abc::TK_Class;
        t.index = c;
        return t;
    }
    std::vector<uint8_t> bytes() const { return abc::writeAbc(f); }

    uint32_t publicNs;
};

// A block with a record, parsed through a NativeInitializer.
struct LoadedBlock {
    // The record goes through releaseCompiledRecord while bytes and methodTable, which it points
    // into, still exist; members are destroyed only after this body. A block that was never parsed
    // has no record and skips the step.
    ~LoadedBlock() {
        if (record)
            releaseCompiledRecord(record.get());
    }
    // The record stores this vector's data pointer, so the contents must not be resized or
    // replaced while the parsed block is in use.
    std::vector<uint8_t> bytes;
    std::unique_ptr<aotInfoRecord> record;
    std::vector<uintptr_t> methodTable;
};

inline void sha1(const std::vector<uint8_t>& bytes, uint8_t out[20]) { SHA1(bytes.data(), bytes.size(), out); }

// Parses lb's bytes into domain with binding information: a record whose
// method table has methods entries; nativeSlots makes it a block that
// allows native code.
inline AbcPool* parseLoadedBlock(LoaderCore* core, LoadedBlock& lb, uint32_t methods, bool nativeSlots,
                                 ScriptDomain* domain, Toplevel* toplevel) {
    lb.record = std::make_unique<aotInfoRecord>();
    sha1(lb.bytes, lb.record->digest);
    lb.record->abcBytes = lb.bytes.data();
    lb.record->abcLength = lb.bytes.size();
    // At least one entry is allocated, so the record gets a real table address even for zero
    // methods; methodCount below still says 0.
    lb.methodTable.assign(methods ? methods : 1, 0);
    lb.record->methodTable = lb.methodTable.data();
    lb.record->methodCount = methods;
    // For a block of 5 methods the third argument is 6 when native code is allowed, and 0
    // otherwise.
    NativeInitializer ni(core, lb.record.get(), nativeSlots ? methods + 1 : 0, 0);
    return ni.parse(domain, toplevel);
}

class LoaderTest : public GCTest {
protected:
    // The fixture's root is set up before the domain is created. It covers the addresses of the
    // fields, so the new domain is reachable as soon as it is stored.
    void SetUp() override {
        GCTest::SetUp();
        gc->setVerification(true);
        core = std::make_unique<LoaderTestCore>(gc);
        rootFixture();
        domain = ScriptDomain::create(core.get(), nullptr);
    }
    // The fixture's root region and the core, which owns another, were made on the base fixture's
    // collector and so go before the base teardown.
    void TearDown() override {
        delete fixtureRoot;
        fixtureRoot = nullptr;
        core.reset();
        GCTest::TearDown();
    }
    // The fixture's domain and builtin pool are roots (the fixture object
    // itself is not scanned).
    void rootFixture() { fixtureRoot = new RootRegion(gc, &domain, sizeof(void*) * 2); }

    // Minimal builtin block: Object, Class, Function, Number, int, uint,
    // Boolean, String, void-less; Number, int, uint, Boolean, String final.
    void loadBuiltins() {
        BlockBuilder b;
        uint32_t object = b.qname("Object");
        std::vector<abc::Trait> exports;
        // Object has super index 0, meaning no base class, and comes first because the classes
        // after it extend it.
        exports.push_back(BlockBuilder::classTrait(object, b.cls("Object", 0)));
        for (const char* n : {"Class", "Function"})
            exports.push_back(BlockBuilder::classTrait(b.qname(n), b.cls(n, object)));
        for (const char* n : {"Number", "int", "uint", "Boolean", "String", "Namespace"})
            exports.push_back(BlockBuilder::classTrait(b.qname(n), b.cls(n, object, abc::IF_Final | abc::IF_Sealed)));
        b.script(exports);
        builtinBlock = std::make_unique<LoadedBlock>();
        builtinPool = load(b, *builtinBlock, /*nativeSlots=*/true);
    }

    // Parses a block with binding information; nativeSlots makes it a block
    // that allows native code.
    AbcPool* load(const BlockBuilder& b, LoadedBlock& lb, bool nativeSlots = false, ScriptDomain* into = nullptr) {
        lb.bytes = b.bytes();
        return loadBytes(lb, uint32_t(b.f.methods.size()), nativeSlots, into);
    }
    // Takes whatever lb.bytes already holds, so a test can load bytes it has edited. The method
    // count comes from the caller and is not read from the bytes. A null into means the fixture's
    // domain.
    AbcPool* loadBytes(LoadedBlock& lb, uint32_t methods, bool nativeSlots = false, ScriptDomain* into = nullptr) {
        return parseLoadedBlock(core.get(), lb, methods, nativeSlots, into ? into : domain, toplevel());
    }
    // A child of the test's domain, so that blocks of one test do not see
    // each other's classes.
    ScriptDomain* freshDomain() { return ScriptDomain::create(core.get(), domain); }
    // Any non-null Toplevel: errors are raised.
    Toplevel* toplevel() { return reinterpret_cast<Toplevel*>(uintptr_t(0x10)); }

    // The error id a load raises, or 0.
    template <class F>
    int32_t errorOf(F&& f, ScriptError* out = nullptr) {
        // Only ScriptError is caught, and out is left untouched when nothing is thrown.
        try {
            f();
        } catch (const ScriptError& e) {
            if (out)
                *out = e;
            return e.id;
        }
        return 0;
    }

    std::unique_ptr<LoaderTestCore> core;
    // Adjacent: one root region covers both.
    ScriptDomain* domain = nullptr;
    // Must stay directly after domain: a member put between them would be scanned in its place and
    // leave the pool unrooted.
    AbcPool* builtinPool = nullptr;
    RootRegion* fixtureRoot = nullptr;
    // Owns the bytes and record that builtinPool was parsed from, so it must be kept as long as
    // that pool is used.
    std::unique_ptr<LoadedBlock> builtinBlock;
};

}  // namespace tuvo::test
