// One method of a loaded block: where its declaration and body lie in the
// block, what it is bound to, its flags and its native or compiled entry;
// and, once resolved, its MethodShape (parameter and return types, defaults
// and frame sizes).
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcPool;
class ExceptionHandlerTable;
class GCWeakRef;
class InterpretedCode;
class ScopeTypeList;
class String;
class TextWriter;
class Toplevel;
class Traits;
struct NativeMethodEntry;

// Method flag bits (the low byte is the block's method_info flags).
enum MethodFlag : uint32_t {
    kMethodNeedsArguments = 0x01,
    kMethodNeedsActivation = 0x02,
    kMethodNeedsRest = 0x04,
    kMethodHasOptional = 0x08,
    kMethodIgnoresRest = 0x10,
    kMethodNative = 0x20,
    kMethodSetsDxns = 0x40,
    kMethodHasParamNames = 0x80,
    kMethodGetter = 0x100,
    kMethodSetter = 0x200,
    kMethodOverride = 0x400,
    kMethodUnboxedThis = 0x1000,
    kMethodNeedsDxns = 0x4000,
    kMethodNativeHint = 0x6000,
    kMethodHasExceptions = 0x8000,
    kMethodEagerVerified = 0x10000,  // verified by the eager pass
    kMethodEagerQueued = 0x20000,    // waiting for the eager pass
    kMethodFinal = 0x40000,
    kMethodBoundToTraits = 0x80000,
    kMethodInterpretHint = 0x100000,
    kMethodResolved = 0x200000,
    kMethodStaticInit = 0x400000,
    kMethodUnboxedFrame = 0x800000,
    kMethodVerified = 0x1000000,
    kMethodVerifyFailed = 0x2000000,
    kMethodAllParamsUntyped = 0x40000000,
    kMethodIsFunction = 0x80000000u,
};

enum MethodExtFlag : uint8_t {
    kMethodExtAllOptional = 0x01,
    kMethodExtBindRan = 0x02,
    kMethodExtNativeConstructed = 0x04,
    kMethodExtHasOsrThreshold = 0x10,
};

// The resolved signature. Rebuilt from the block on demand.
class MethodShape : public GCObject {
public:
    static MethodShape* create(GC* gc, uint32_t paramCount, uint32_t optionalCount);

    Traits* returnType = nullptr;
    const uint8_t* code = nullptr;
    uint32_t paramCount = 0;
    uint32_t optionalCount = 0;
    uint32_t argSize = 0;
    int32_t maxStack = 0;
    int32_t localCount = 0;
    int32_t scopeDepth = 0;
    int32_t frameSize = 0;
    bool isNative = false;
    bool takesExtraArgs = false;

    // Entry 0 the receiver type, 1..paramCount the parameter types (null for
    // any); the defaults of the last optionalCount parameters follow.
    Traits* paramType(uint32_t i) const { return reinterpret_cast<Traits*>(words_[i]); }
    ScriptValue defaultValue(uint32_t j) const { return words_[paramCount + 1 + j]; }
    uint64_t* words() { return words_; }

private:
    uint64_t words_[1];
};

class MethodInfo : public GCFinalizedObject {
public:
    // From the block.
    static MethodInfo* create(GC* gc, int32_t methodId, AbcPool* pool, const uint8_t* info, uint32_t abcFlags,
                              const NativeMethodEntry* native);
    // A VM-made initializer of t (resolved, no block entry).
    static MethodInfo* createInitializer(GC* gc, Traits* t, const uint8_t* body);

    int32_t methodId() const { return methodId_; }
    AbcPool* pool() const { return pool_; }
    const uint8_t* info() const { return info_; }
    const uint8_t* body() const { return body_; }
    void setBody(const uint8_t* body) { body_ = body; }

    uint32_t flags() const { return flags_; }
    uint8_t extFlags() const { return ext_; }
    void setFlags(uint32_t bits) { flags_ |= bits; }
    void clearFlags(uint32_t bits) { flags_ &= ~bits; }
    void setExtFlags(uint8_t bits) { ext_ |= bits; }
    bool isNative() const { return flags_ & kMethodNative; }
    bool isResolved() const { return flags_ & kMethodResolved; }

    // Binding.
    bool bindToTraits(Traits* t);
    void bindAsFunction(Toplevel* toplevel, ScopeTypeList* scope);
    Traits* declaringTraits() const;
    ScopeTypeList* declaringScope() const { return declarerScope_; }
    Traits* activationTraits() const;
    ScopeTypeList* activationScope() const { return activationScope_; }
    void setActivationTraits(Traits* t) { activationTraits_.set(this, t); }
    void setActivationScope(ScopeTypeList* s) { activationScope_.set(this, s); }
    bool isInitializerOf() const;

    // The handler word: a plain function address (native handler, or the
    // compiled body), and the thunk that unpacks a call for it.
    uintptr_t handler() const { return handler_; }
    uintptr_t thunk() const { return thunk_; }
    void setHandler(uintptr_t h) { handler_ = h; }
    // Whether the handler is a body compiled ahead of time from this
    // method's byte code (the compiled-code calling convention), not a
    // native handler.
    bool hasCompiledBody() const {
        return isNative() && handler_ && (ext_ & kMethodExtNativeConstructed);
    }
    void setThunk(uintptr_t t) { thunk_ = t; }
    // A native's typed entries (NativeMethodEntry), or null.
    const uintptr_t* typedEntries() const { return typedEntries_; }

    // The handlers the verifier read from the body (null until then).
    ExceptionHandlerTable* exceptionHandlers() const { return exceptions_; }
    void setExceptionHandlers(ExceptionHandlerTable* t) { exceptions_.set(this, t); }

    // The interpreter's decoded form of the body (null until first interpreted).
    InterpretedCode* interpretedCode() const { return interpreted_; }
    void setInterpretedCode(InterpretedCode* c) { interpreted_.set(this, c); }

    int32_t osrThreshold() const { return osrThreshold_; }
    void setOsrThreshold(int32_t v) { osrThreshold_ = v; }

    // Signature.
    void resolveSignature(Toplevel* toplevel);
    MethodShape* shape() {
        // The strong reference is set with every shape made and never
        // dropped: once made, the shape is one load away.
        if (MethodShape* s = strongShape_.get())
            return s;
        return makeShape();
    }

    // "C/get x", "C", "C$cinit", ...; "MethodInfo-<id>" when nothing names it.
    String* name();
    // 112 + 16 per parameter (debug information adds its code length).
    size_t bytesUsed();
    void print(TextWriter& writer);

private:
    MethodInfo() = default;
    MethodShape* buildShape(Toplevel* toplevel);
    MethodShape* makeShape();

    GCMember<AbcPool> pool_;
    GCMember<Traits> declarerTraits_;
    GCMember<ScopeTypeList> declarerScope_;
    GCMember<Traits> activationTraits_;
    GCMember<ScopeTypeList> activationScope_;
    GCMember<GCWeakRef> shapeRef_;
    // Stands in for the core's cache of recent shapes: keeps the shape alive.
    GCMember<MethodShape> strongShape_;
    GCMember<ExceptionHandlerTable> exceptions_;
    GCMember<InterpretedCode> interpreted_;
    const uint8_t* info_ = nullptr;
    const uint8_t* body_ = nullptr;
    uintptr_t handler_ = 0;
    uintptr_t thunk_ = 0;
    const uintptr_t* typedEntries_ = nullptr;
    int32_t methodId_ = -1;
    int32_t osrThreshold_ = 0;
    uint32_t flags_ = 0;
    uint8_t ext_ = 0;
};

}  // namespace tuvo
