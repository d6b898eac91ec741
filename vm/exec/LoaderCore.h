// What the ABC loader and the type system ask of the VM core: the collector,
// string and namespace interning, raising script errors, the builtin types
// once the builtin block has been read, and a few switches. The VM core
// object implements it; tests implement it with a small core of their own.
//
// Script errors are raised by class and id and never return: the core
// throws its script-error carrier. The loader passes the Toplevel the error
// belongs to (null while the builtin block is read: the core raises through
// its own classes). Lookups that may run without a Toplevel (rebuilding
// bindings or signatures from a block already checked) return quietly
// instead of raising.
#pragma once

#include <cstdint>

#include "vm/core/BuiltinType.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/VerboseSwitch.h"

namespace tuvo {

class AbcPool;

class GC;
class Namespace;
class String;
class StringCore;
class TextWriter;
class Toplevel;
class Traits;
class MethodInfo;
class DispatchTable;
class MethodEnv;
class Multiname;
class RootRegion;
class ScopeChain;

enum class ErrorKind : uint8_t {
    VerifyError,
    TypeError,
    ReferenceError,
    ArgumentError,
    RangeError,
};

// The execution manager's hooks that the loader and the dispatch tables
// call. The defaults install nothing and make plain method environments.
class ExecutionHooks {
public:
    virtual ~ExecutionHooks() = default;
    // A new MethodInfo: install its invocation entries.
    virtual void initMethod(MethodInfo* method) { (void)method; }
    // A signature was resolved.
    virtual void signatureKnown(MethodInfo* method) { (void)method; }
    // Makes the environment of method in scope.
    virtual MethodEnv* newMethodEnv(MethodInfo* method, ScopeChain* scope);
    // The last step of a dispatch-table fill.
    virtual void installInterfaceStubs(DispatchTable* table);
    // The eager pass verified method while the core verifies without
    // running: calls of it must return undefined without running the body.
    virtual void verifiedWithoutRunning(MethodInfo* method) { (void)method; }
};

class LoaderCore {
public:
    LoaderCore() = default;
    // Forgets every pool made for this core in the compiled-block records.
    virtual ~LoaderCore();
    LoaderCore(const LoaderCore&) = delete;
    LoaderCore& operator=(const LoaderCore&) = delete;

    virtual GC* gc() = 0;
    virtual StringCore* strings() = 0;
    // The interned string of UTF-8 bytes.
    virtual String* internUTF8(const uint8_t* bytes, int32_t length);
    virtual String* internLatin1(const char* text);
    // The canonical namespace equal to ns (default: ns itself).
    virtual Namespace* internNamespace(Namespace* ns) { return ns; }
    // A URI ending in an API version mark: strips it and gives the version.
    virtual bool stripVersionMark(String*& uri, int32_t& apiVersion) {
        (void)uri;
        (void)apiVersion;
        return false;
    }
    // Adds a block's package names to the versioned URIs (null-terminated).
    virtual void addVersionedUris(const char* const* uris) { (void)uris; }
    // A pool was made: the core keeps a weak list of its pools.
    virtual void poolCreated(AbcPool* pool) { (void)pool; }
    virtual bool isVersionedUri(String* uri) {
        (void)uri;
        return false;
    }
    // Raises the error; never returns.
    [[noreturn]] virtual void throwError(Toplevel* toplevel, ErrorKind cls, ErrorId id, String* a1 = nullptr,
                                         String* a2 = nullptr, String* a3 = nullptr) = 0;
    // The marker a caller passes as Toplevel to ask for errors to be raised
    // when it has no Toplevel of its own (the parser of the builtin block).
    static Toplevel* raisingWithoutToplevel() { return reinterpret_cast<Toplevel*>(uintptr_t(1)); }
    // throwError with the marker turned back into "no Toplevel".
    [[noreturn]] void raise(Toplevel* toplevel, ErrorKind cls, ErrorId id, String* a1 = nullptr, String* a2 = nullptr,
                            String* a3 = nullptr) {
        throwError(toplevel == raisingWithoutToplevel() ? nullptr : toplevel, cls, id, a1, a2, a3);
        __builtin_unreachable();
    }
    // Runs fn(context); a script error it raises is caught and dropped
    // (false). For work whose failure must not travel on, such as a
    // diagnostic re-run. A core that cannot catch runs nothing (false).
    virtual bool runCatchingErrors(void (*fn)(void*), void* context) {
        (void)fn;
        (void)context;
        return false;
    }
    virtual uint32_t verboseFlags() const { return 0; }
    // Whether the switches of mask trace method (the method filters of the
    // core narrow it; without a method: the switches alone).
    virtual bool isVerbose(uint32_t mask, MethodInfo* method) {
        (void)method;
        return (verboseFlags() & mask) != 0;
    }
    virtual bool debuggerAttached() const { return false; }
    virtual TextWriter* console() { return nullptr; }
    virtual ExecutionHooks* executionHooks() { return &defaultHooks_; }
    // Number of a builtin type's Traits, or null before the builtin block is read.
    Traits* builtinTraits(uint32_t type) const { return type < kBuiltinTypeCount ? builtins_[type] : nullptr; }
    void setBuiltinTraits(uint32_t type, Traits* t) {
        if (type < kBuiltinTypeCount)
            builtins_[type] = t;
    }
    bool hasBuiltinTypes() const { return builtins_[kBuiltinObject] != nullptr; }
    // The public namespace of an API version (made and interned on demand).
    Namespace* publicNamespace(int32_t apiVersion = 0);

    // Options.
    bool keepsMethodNames = true;
    bool execPolicyEnabled = true;
    // Methods of every pool loaded so far: the next pool's method number base.
    int32_t methodTotal = 0;
    // Verification: eagerVerify verifies everything reachable from a pool's
    // scripts once they are set up; verifyWithoutRunning makes eagerly
    // verified methods return undefined instead of running. A failed
    // verification is run once more with the verifier trace only when
    // retraceFailedVerification is set (a debugging aid: it doubles the
    // work of every failure). verifyTraceEmitOnly limits the verifier trace
    // to the second pass.
    bool eagerVerify = false;
    bool verifyWithoutRunning = false;
    bool retraceFailedVerification = false;
    bool verifyTraceEmitOnly = false;
    // Set when verified code carries debug file information.
    bool containsDebugInfo = false;

    // Small helpers.
    String* text(const char* s) { return internLatin1(s); }
    String* intText(int64_t v);
    // The print form of a multiname; of a type ("*" for none).
    String* multinameText(const Multiname& name);
    String* traitsText(Traits* t);

private:
    ExecutionHooks defaultHooks_;
    Traits* builtins_[kBuiltinTypeCount] = {};
    Namespace* publics_[84] = {};
    // Marks publics_: a count does not keep an object through a collection,
    // and the loader itself may live where no collector scans.
    RootRegion* publicsRoot_ = nullptr;
};

}  // namespace tuvo
