// A VM core for tests: a host that throws plain values for interrupts and
// stack overflows, and a small stand-in object layer (objects with a builtin
// type and a primitive value, types with a base chain, methods with a name,
// a number and handlers).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/StackPositionTracker.h"
#include "vm/core/FrameLink.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo::test {

struct FakeTraits : GCTraceableObject {
    BuiltinType builtin = kBuiltinNone;
    FakeTraits* base = nullptr;
    // Each pointer field has to be marked here; one left out would not keep its target alive
    // through a collection.
    bool gcTrace(GC* gc, size_t) override {
        gc->markObject(base);
        return false;
    }
};

// Counted, unlike the fake types and methods, so the fixture holds it with keep() rather than
// hold().
struct FakeObject : RefCountedObject {
    // Null means an object without a type: it reports kBuiltinObject and is a subtype of nothing.
    FakeTraits* traits = nullptr;
    ScriptValue primitive = kUndefinedValue;  // defaultValue (an int or a constant string)
    bool gcTrace(GC* gc, size_t) override {
        gc->markObject(traits);
        gc->markValue(primitive);
        return false;
    }
};

struct FakeMethod : GCTraceableObject {
    String* name = nullptr;  // kept alive by the test
    int32_t number = -1;
    uint32_t flags = 0;
    uint32_t extensionFlags = 0;
    ExceptionHandlerTable* handlers = nullptr;
    bool gcTrace(GC* gc, size_t) override {
        gc->markObject(name);
        gc->markObject(handlers);
        return false;
    }
};

// The result is just a handle that travels through the core to the TestCore overrides, which undo
// the cast with fakeOf. Reading it as a real MethodInfo would read the wrong layout.
inline MethodInfo* asMethod(FakeMethod* m) { return reinterpret_cast<MethodInfo*>(m); }
inline FakeMethod* fakeOf(MethodInfo* m) { return reinterpret_cast<FakeMethod*>(m); }
inline Traits* asTraits(FakeTraits* t) { return reinterpret_cast<Traits*>(t); }

// A running method's environment on the native stack.
struct FakeEnv : FrameEnvironment {
    MethodInfo* m = nullptr;
    bool builtin = false;
    CodeContext* context = nullptr;
    int32_t api = 0;
    Namespace* xmlns = nullptr;
    bool canInterrupt = true;
    MethodInfo* method() override { return m; }
    bool isBuiltin() override { return builtin; }
    CodeContext* codeContext() override { return context; }
    int32_t apiVersion() override { return api; }
    Namespace* defaultXmlNamespace() override { return xmlns; }
    bool interruptible() override { return canInterrupt; }
    // Not null, but not a real object either: it can be compared or recorded, not dereferenced.
    Toplevel* toplevel() override { return reinterpret_cast<Toplevel*>(uintptr_t(0x1000)); }
};

struct FakeContext : CodeContext {
    CompatibilityFlags* flags = nullptr;
    int32_t api = 0;
    CompatibilityFlags* compatibilityFlags() override { return flags; }
    int32_t apiVersion() override { return api; }
};

class TestCore : public VMCore {
public:
    explicit TestCore(GC* gc, int32_t series = 0) : VMCore(gc, series) {}

    Toplevel* createToplevel(void*) override { return nullptr; }
    int32_t defaultApiVersion() override { return defaultApi; }
    // Records the reason first, since the throw leaves the function. The value tells the test
    // which one it was: reason 2 throws 1502.
    void interrupt(Toplevel*, int32_t reason) override {
        interrupts.push_back(reason);
        throwValue(intToValue(1500 + reason));
    }
    // The stack grows downwards, so the lower limit gives the throw 64 KB to run in. Nothing here
    // raises the limit again: a second overflow lowers it by another 64 KB.
    void stackOverflow(Toplevel*) override {
        overflows++;
        // Room for the throw below the limit.
        setStackLimit(stackLimit() - 64 * 1024);
        throwValue(intToValue(1023));
    }
    void sizeLimitError(Toplevel* toplevel) override {
        sizeLimitToplevels.push_back(toplevel);
        throwValue(intToValue(1000));
    }
    void firstCatchFrameEntered() override { firstCatchFrames++; }
    void afterCatch(int32_t action) override { catchActions.push_back(action); }

    ScriptValue objectDefaultValue(ScriptValue v) override { return object(v)->primitive; }
    BuiltinType objectBuiltinType(ScriptValue v) override {
        FakeTraits* t = object(v)->traits;
        return t ? t->builtin : kBuiltinObject;
    }
    bool objectHasTraits(ScriptValue v) override { return object(v)->traits != nullptr; }
    // An object's own type counts as a match, as the walk starts there and not at the base.
    bool objectIsSubtypeOf(ScriptValue v, Traits* t) override {
        for (FakeTraits* x = object(v)->traits; x; x = x->base)
            if (asTraits(x) == t)
                return true;
        return false;
    }
    BuiltinType traitsBuiltinType(Traits* t) override { return reinterpret_cast<FakeTraits*>(t)->builtin; }
    String* methodName(MethodInfo* m) override { return fakeOf(m)->name; }
    int32_t methodNumber(MethodInfo* m) override { return fakeOf(m)->number; }
    uint32_t methodFlags(MethodInfo* m) override { return fakeOf(m)->flags; }
    uint32_t methodExtensionFlags(MethodInfo* m) override { return fakeOf(m)->extensionFlags; }
    ExceptionHandlerTable* methodHandlers(MethodInfo* m) override { return fakeOf(m)->handlers; }
    // Gives short, predictable text: a type whose builtin value is 3 prints as T3, and no type as
    // an asterisk.
    void writeTraitsName(TextWriter& w, Traits* t) override {
        w.writeCString(t ? "T" : "*");
        if (t)
            w.writeInt32(static_cast<int32_t>(reinterpret_cast<FakeTraits*>(t)->builtin));
    }

    static FakeObject* object(ScriptValue v) { return static_cast<FakeObject*>(valuePointer(v)); }

    int32_t defaultApi = 0;
    int firstCatchFrames = 0;
    int overflows = 0;
    std::vector<int32_t> catchActions;
    std::vector<int32_t> interrupts;
    std::vector<Toplevel*> sizeLimitToplevels;
};

// Collects what is written to the console.
class CapturedText : public TextOutputStream {
public:
    void writeCString(const char* text) override { text_ += text; }
    void writeBytes(const char* bytes, size_t count) override { text_.append(bytes, count); }
    std::string text_;
};

// Gives each test a core and two ways to keep objects alive. keep() is for counted objects and
// takes a count; hold() is for those that are just collected. Both put the address in an array
// registered as a root region.
class VMCoreTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        core = new TestCore(gc);
        core->setConsoleStream(&console);
        // Sized once and not grown later: the root region has the array's address, and a
        // reallocation would leave it pointing at freed memory. That is why keep() and hold()
        // abort when full.
        kept.assign(4096, nullptr);
        keptCount = 0;
        keptRoot = new RootRegion(gc, kept.data(), kept.size() * sizeof(void*));
        held.assign(4096, nullptr);
        heldCount = 0;
        heldRoot = new RootRegion(gc, held.data(), held.size() * sizeof(void*));
    }
    void TearDown() override {
        // Counts are given back while core and collector still exist, then the roots go, then the
        // core, and the base fixture's teardown comes last.
        for (RefCountedObject*& k : kept) {
            if (k)
                k->decrementRef();
            k = nullptr;
        }
        delete keptRoot;
        delete heldRoot;
        delete core;
        core = nullptr;
        GCTest::TearDown();
    }

    // Holds a counted object for the rest of the test.
    template <class T>
    T* keep(T* object) {
        // Null passes through without taking a slot, so a failed creation can be kept and then
        // checked.
        if (object) {
            if (keptCount == kept.size())
                std::abort();  // the test keeps too much: raise the capacity
            object->incrementRef();
            kept[keptCount++] = object;
        }
        return object;
    }
    // Releases what keep() held from `mark` on.
    void releaseKept(size_t mark) {
        // mark is an earlier value of keptCount. With 10 kept and a mark of 7, slots 9, 8 and 7
        // are released. Each is cleared so TearDown does not release it again.
        while (keptCount > mark) {
            kept[--keptCount]->decrementRef();
            kept[keptCount] = nullptr;
        }
    }
    // Holds any collected object for the rest of the test.
    template <class T>
    T* hold(T* object) {
        if (heldCount == held.size())
            std::abort();
        held[heldCount++] = object;
        return object;
    }

    String* str(const char* text) { return keep(core->newStringLatin1(text)); }
    ScriptValue sv(const char* text) { return str(text)->toValue(); }
    std::string text(String* s) {
        StringUtf8Copy c(s);
        // Built from the length, so a zero character inside the string does not cut it short.
        return std::string(c.c_str(), size_t(c.length()));
    }
    FakeTraits* newTraits(BuiltinType b, FakeTraits* base = nullptr) {
        auto* t = new (gc) FakeTraits();
        t->builtin = b;
        t->base = base;
        return hold(t);
    }
    ScriptValue newObject(FakeTraits* t, ScriptValue primitive = kUndefinedValue) {
        auto* o = keep(new (gc) FakeObject());
        o->traits = t;
        o->primitive = primitive;
        return objectToValue(o);
    }
    FakeMethod* newMethod(const char* name, int32_t number = -1) {
        auto* m = new (gc) FakeMethod();
        // str() keeps the name, since the method takes no count on it.
        m->name = name ? str(name) : nullptr;
        m->number = number;
        return hold(m);
    }

    TestCore* core = nullptr;
    CapturedText console;
    std::vector<RefCountedObject*> kept;
    size_t keptCount = 0;
    RootRegion* keptRoot = nullptr;
    std::vector<void*> held;
    size_t heldCount = 0;
    RootRegion* heldRoot = nullptr;
};

}  // namespace tuvo::test
