// Boots Toplevels from small builtin blocks made with the toolchain's model:
// the classes sit at their numbers of the builtin class table (a prefix of
// the table, so optional classes may be missing), every method is native
// and bound to a test handler, and the script initializer creates the
// classes in order and stores each in its global slot.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/tests/VMCoreTestSupport.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {

// The handlers of the test block, by method index (a process-wide table:
// handlers are plain functions).
using TestHandler = std::function<ScriptValue(MethodEnv*, int32_t, ScriptValue*)>;
inline std::map<int32_t, TestHandler>& testHandlers() {
    static std::map<int32_t, TestHandler> handlers;
    return handlers;
}
// Handlers of blocks other than the builtin one.
inline std::map<int32_t, TestHandler>& otherBlockHandlers() {
    static std::map<int32_t, TestHandler> handlers;
    return handlers;
}
inline AbcPool*& builtinPoolForTests() {
    static AbcPool* pool = nullptr;
    return pool;
}
inline std::map<uint32_t, int>& classInitCounts() {
    static std::map<uint32_t, int> counts;
    return counts;
}

// Every native method of a test block runs this; it finds the method's own
// handler by index.
inline ScriptValue dispatchTestHandler(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    auto& h = env->method()->pool() == builtinPoolForTests() ? testHandlers() : otherBlockHandlers();
    auto it = h.find(env->method()->methodId());
    return it == h.end() ? kUndefinedValue : it->second(env, argc, argv);
}

inline void* createMethodClosureClass(void* classTable) {
    auto* table = static_cast<DispatchTable*>(classTable);
    void* mem = ScriptObject::allocate(gcOf(table), table->traits());
    return ::new (mem) MethodClosureClass(table);
}

inline std::string shortName(const std::string& qualified) {
    size_t dot = qualified.rfind('.');
    return dot == std::string::npos ? qualified : qualified.substr(dot + 1);
}
inline std::string packageOf(const std::string& qualified) {
    size_t dot = qualified.rfind('.');
    return dot == std::string::npos ? "" : qualified.substr(0, dot);
}

// Base class of a builtin class in the test blocks.
inline std::string baseOf(const std::string& name) {
    static const char* const kErrors[] = {"DefinitionError", "EvalError", "RangeError", "ReferenceError",
                                          "SecurityError", "SyntaxError", "TypeError", "URIError", "VerifyError",
                                          "UninitializedError", "ArgumentError", "IOError", "MemoryError",
                                          "IllegalOperationError", "EOFError", "ScriptTimeoutError",
                                          "StackOverflowError", "InvalidSWFError"};
    std::string s = shortName(name);
    for (const char* e : kErrors)
        if (s == e)
            return "Error";
    if (s == "MethodClosure")
        return "Function";
    if (s == "Object")
        return "";
    return "Object";
}

struct TestBlock {
    BlockBuilder b;
    LoadedBlock loaded;
    std::vector<NativeMethodEntry> methods;
    std::vector<NativeClassEntry> classes;
    uint32_t classCount = 0;
    std::vector<std::string> names;  // by class number
    // Method indexes.
    std::vector<uint32_t> iinit, cinit, qnames;
    uint32_t scriptInit = 0;
};

class ObjectModelTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        gc->setVerification(true);
        core = newCore(gc);
        core->setConsoleStream(&console);
        // A harness that sets up again (the fuzz targets rebuild their heap
        // every few thousand inputs) starts from an empty root array.
        held.assign(256, nullptr);
        heldCount = 0;
        heldRoot = new RootRegion(gc, held.data(), held.size() * sizeof(void*));
        testHandlers().clear();
        otherBlockHandlers().clear();
        classInitCounts().clear();
    }
    void TearDown() override {
        delete heldRoot;
        delete core;
        core = nullptr;
        testHandlers().clear();
        GCTest::TearDown();
    }
    // The core of the test (a test may give one with its own host answers).
    virtual ExecCore* newCore(GC* g) { return new ExecCore(g); }

    template <class T>
    T* hold(T* object) {
        // The root region covers a fixed array; a test that holds more
        // objects must fail here, not write past it into the heap.
        if (heldCount == held.size()) {
            ADD_FAILURE() << "hold: more than " << held.size() << " objects held";
            std::abort();
        }
        held[heldCount++] = object;
        return object;
    }

    // A builtin block holding the first `count` classes of the table, plus
    // extra (name, base) script classes after them.
    std::unique_ptr<TestBlock> makeBlock(uint32_t count, std::vector<std::pair<std::string, std::string>> extra = {}) {
        auto tb = std::make_unique<TestBlock>();
        BlockBuilder& b = tb->b;
        std::map<std::string, uint32_t> qnames;
        std::vector<abc::Trait> exports;
        auto qnameOf = [&](const std::string& qualified) {
            std::string pkg = packageOf(qualified);
            return b.qname(shortName(qualified), pkg.empty() ? 0 : b.ns(abc::NS_Package, pkg));
        };
        for (uint32_t i = 0; i < count + extra.size(); ++i) {
            std::string name = i < count ? kBuiltinClassNames[i] : extra[i - count].first;
            std::string base = i < count ? baseOf(name) : extra[i - count].second;
            uint32_t q = qnameOf(name);
            uint32_t baseQ = base.empty() ? 0 : qnames.at(base);
            uint8_t flags = 0;
            std::string s = shortName(name);
            if (s == "Boolean" || s == "Number" || s == "int" || s == "uint" || s == "String" || s == "Namespace" ||
                s == "float" || s == "Class" || s == "MethodClosure" || s.rfind("Sealed", 0) == 0)
                flags = abc::IF_Final | abc::IF_Sealed;
            uint32_t c = b.cls(s, baseQ, flags);
            // cls() names the class in the public namespace: requalify.
            b.f.instances[c].name = q;
            qnames[name] = q;
            qnames[s] = q;
            tb->names.push_back(name);
            tb->qnames.push_back(q);
            tb->iinit.push_back(b.f.instances[c].iinit);
            tb->cinit.push_back(b.f.classes[c].cinit);
            exports.push_back(BlockBuilder::classTrait(q, c));
        }
        tb->classCount = uint32_t(tb->names.size());
        b.script(exports);
        tb->scriptInit = b.f.scripts.back().init;
        for (auto& m : b.f.methods)
            m.flags |= 0x20;  // native
        // Error constructors take (message, id): a rest parameter.
        for (uint32_t i = 0; i < tb->classCount; ++i)
            if (baseOf(tb->names[i]) == "Error" || shortName(tb->names[i]) == "Error")
                b.f.methods[tb->iinit[i]].flags |= 0x04;
        for (uint32_t i = 0; i < b.f.methods.size(); ++i)
            tb->methods.push_back({reinterpret_cast<uintptr_t>(&dispatchTestHandler), 0,
                                   reinterpret_cast<uintptr_t>(&invokeNativeGeneric), int32_t(i), 0});
        tb->methods.push_back({0, 0, 0, -1, 0});
        auto nativeClass = [&](uint32_t index, uintptr_t create, uint16_t classSize, uint16_t instanceSize) {
            if (index < count)
                tb->classes.push_back(
                    {create, int32_t(index), classSize, classSize, instanceSize, instanceSize, 0, 0, 0, 0});
        };
        nativeClass(kClassFunction, 0, 0, uint16_t(sizeof(FunctionObject)));
        nativeClass(kClassMethodClosure, reinterpret_cast<uintptr_t>(&createMethodClosureClass),
                    uint16_t(sizeof(MethodClosureClass)), uint16_t(sizeof(MethodClosure)));
        tb->classes.push_back({0, -1, 0, 0, 0, 0, 0, 0, 0, 0});
        installDefaultHandlers(*tb);
        return tb;
    }

    // The script initializer creates every class in order; error classes
    // keep their message and id; class initializers count their runs.
    void installDefaultHandlers(TestBlock& tb) {
        TestBlock* block = &tb;
        testHandlers()[int32_t(tb.scriptInit)] = [block](MethodEnv* env, int32_t, ScriptValue* argv) {
            ScriptObject* global = objectOf(argv[0]);
            AbcPool* pool = env->method()->pool();
            std::vector<ClassClosure*> made;
            for (uint32_t i = 0; i < block->classCount; ++i) {
                Traits* ct = pool->classAt(i);
                Traits* base = ct->instanceTraits()->base();
                ClassClosure* baseClass = nullptr;
                for (ClassClosure* m : made)
                    if (m->instanceTraits() == base)
                        baseClass = m;
                ScriptValue stack[1] = {argv[0]};
                ClassClosure* c = env->newClass(ct, baseClass, env->scope(), stack, 1);
                made.push_back(c);
                Multiname name;
                pool->multinameAt(block->qnames[i], name);
                env->initProperty(argv[0], name, c->toValue(), global->dispatchTable());
            }
            return kUndefinedValue;
        };
        for (uint32_t i = 0; i < tb.classCount; ++i) {
            testHandlers()[int32_t(tb.cinit[i])] = [i](MethodEnv*, int32_t, ScriptValue*) {
                classInitCounts()[i]++;
                return kUndefinedValue;
            };
            if (baseOf(tb.names[i]) == "Error" || shortName(tb.names[i]) == "Error")
                testHandlers()[int32_t(tb.iinit[i])] = [](MethodEnv* env, int32_t argc, ScriptValue* argv) {
                    Toplevel* tl = env->toplevel();
                    ExecCore* c = env->core();
                    tl->setPublicProperty(argv[0], c->internStringLatin1("message"),
                                          argc > 0 ? argv[1] : kUndefinedValue);
                    tl->setPublicProperty(argv[0], c->internStringLatin1("errorID"),
                                          argc > 1 ? argv[2] : intToValue(0));
                    return kUndefinedValue;
                };
        }
    }

    Toplevel* boot(TestBlock& tb) {
        tb.loaded.bytes = tb.b.bytes();
        auto& lb = tb.loaded;
        lb.record = std::make_unique<aotInfoRecord>();
        sha1(lb.bytes, lb.record->digest);
        lb.record->abcBytes = lb.bytes.data();
        lb.record->abcLength = lb.bytes.size();
        lb.methodTable.assign(tb.b.f.methods.size(), 0);
        lb.record->methodTable = lb.methodTable.data();
        lb.record->methodCount = tb.b.f.methods.size();
        BuiltinBlock block;
        block.record = lb.record.get();
        block.methods = tb.methods.data();
        block.classes = tb.classes.data();
        block.methodCount = uint32_t(tb.b.f.methods.size());
        block.classCount = tb.classCount;
        ScriptValue failure = thrown([&] {
            core->initBuiltinPool(block);
            builtinPoolForTests() = core->builtinPool();
            toplevel = hold(core->initToplevel());
        });
        if (failure) {
            ADD_FAILURE() << "boot failed: " << (isStringValue(failure) ? utf8(stringOf(failure)) : errorOf(failure));
            return nullptr;
        }
        return toplevel;
    }

    // Loads a further block into a fresh child of the builtin domain: every
    // method native and bound to otherBlockHandlers(). The main script's
    // environment.
    // Into a new domain under the builtin one with its own environment, or
    // into the given domain and environment.
    ScriptEnv* loadNativeBlock(BlockBuilder& b, LoadedBlock& lb, ScriptDomain* domain = nullptr,
                               ScriptDomainEnv* denv = nullptr) {
        for (auto& m : b.f.methods)
            m.flags |= 0x20;
        std::vector<NativeMethodEntry> methods;
        for (uint32_t i = 0; i < b.f.methods.size(); ++i)
            methods.push_back({reinterpret_cast<uintptr_t>(&dispatchTestHandler), 0,
                               reinterpret_cast<uintptr_t>(&invokeNativeGeneric), int32_t(i), 0});
        methods.push_back({0, 0, 0, -1, 0});
        lb.bytes = b.bytes();
        lb.record = std::make_unique<aotInfoRecord>();
        lb.record->abcBytes = lb.bytes.data();
        lb.record->abcLength = lb.bytes.size();
        if (!domain) {
            domain = hold(ScriptDomain::create(core->loader(), core->builtinScriptDomain()));
            denv = hold(ScriptDomainEnv::create(core->loader(), domain, nullptr));
        }
        return hold(core->handleActionBlock(lb.record.get(), toplevel, domain, denv, methods.data(),
                                            uint32_t(methods.size())));
    }

    // Runs f; the thrown value, or 0 when nothing was thrown.
    template <class F>
    ScriptValue thrown(F&& f) {
        CatchFrame frame(core);
        try {
            f();
        } catch (ScriptThrow& t) {
            frame.beginCatch(t);
            return frame.exception()->value();
        }
        return 0;
    }
    // "ClassName id" of a thrown error object.
    std::string errorOf(ScriptValue v) {
        if (!isObjectValue(v))
            return v ? "not an object" : "nothing thrown";
        ScriptObject* o = objectOf(v);
        ScriptValue id = toplevel->getPublicProperty(v, core->internStringLatin1("errorID"));
        return utf8(o->traits()->name()) + " " + std::to_string(core->valueToInt32(id));
    }
    template <class F>
    std::string errorOf(F&& f) {
        return errorOf(thrown(std::forward<F>(f)));
    }

    ScriptValue global(const char* name) {
        return toplevel->getPublicProperty(toplevel->global()->toValue(), core->internStringLatin1(name));
    }
    ClassClosure* classNamed(const char* name) { return objectOf(global(name))->asClassClosure(); }
    String* s(const char* text) { return core->internStringLatin1(text); }
    ScriptValue key(const char* text) { return stringToValue(s(text)); }
    Multiname pub(const char* text) { return Multiname(core->publicNamespaces(), s(text)); }

    ExecCore* core = nullptr;
    CapturedText console;
    Toplevel* toplevel = nullptr;
    std::vector<void*> held;
    size_t heldCount = 0;
    RootRegion* heldRoot = nullptr;
};

}  // namespace tuvo::test
