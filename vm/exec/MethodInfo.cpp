/*
 * Builds method records and parses a block's declaration bytes into a MethodShape. A method starts
 * unresolved and is bound either to traits or as a function with a scope; resolveSignature then
 * runs buildShape, checks the frame sizes and stores the result. When no shape is held yet,
 * shape() gets one through makeShape, which parses without a toplevel and leaves the method
 * unresolved. buildShape also updates the method's own flags, so they can differ afterwards from
 * those the block gave.
 */
#include "vm/exec/MethodInfo.h"

#include <new>

#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcBytes.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

MethodShape* MethodShape::create(GC* gc, uint32_t paramCount, uint32_t optionalCount) {
    // One word for the receiver, then the parameter types, then the defaults: two parameters with
    // one optional need 4 words, the default in word 3.
    size_t words = size_t(paramCount) + 1 + optionalCount;
    void* mem = gc->allocExtra(sizeof(MethodShape), checkedSizeMultiply(words, 8), AllocZeroed | AllocWithPointers);
    auto* s = ::new (mem) MethodShape();
    s->paramCount = paramCount;
    s->optionalCount = optionalCount;
    return s;
}

MethodInfo* MethodInfo::create(GC* gc, int32_t methodId, AbcPool* pool, const uint8_t* info, uint32_t abcFlags,
                               const NativeMethodEntry* native) {
    auto* m = new (gc, AllocZeroed | AllocWithPointers) MethodInfo();
    m->methodId_ = methodId;
    m->pool_.set(m, pool);
    m->info_ = info;
    // The entry only picks the hint. isNative() reads kMethodNative, which has to come from
    // abcFlags or a later setFlags.
    m->flags_ = abcFlags | (native ? kMethodNativeHint : kMethodInterpretHint);
    if (native) {
        m->handler_ = native->handler;
        m->thunk_ = native->thunk;
        m->typedEntries_ = native->typedEntries;
    }
    // The hook runs last so that it sees the flags and native entries filled in.
    if (pool)
        pool->core()->executionHooks()->initMethod(m);
    return m;
}

// Marked resolved from the start, so resolveSignature returns at once and the shape comes from
// makeShape on first use. With info_ left null, buildShape takes its fixed small frame.
MethodInfo* MethodInfo::createInitializer(GC* gc, Traits* t, const uint8_t* body) {
    auto* m = new (gc, AllocZeroed | AllocWithPointers) MethodInfo();
    m->declarerTraits_.set(m, t);
    m->pool_.set(m, t->pool());
    m->body_ = body;
    m->flags_ = kMethodInterpretHint | kMethodResolved | kMethodBoundToTraits;
    t->core()->executionHooks()->initMethod(m);
    return m;
}

bool MethodInfo::bindToTraits(Traits* t) {
    // Recorded even when the binding is refused below; bindAsFunction raises on it, so a method
    // offered to traits cannot become a function later.
    ext_ |= kMethodExtBindRan;
    if (declarerTraits_ || declarerScope_) {
        LoaderCore* core = t->core();
        if ((core->verboseFlags() & kVerboseTraits) && core->console()) {
            TextWriter& w = *core->console();
            w.writeCString("WARNING: method ");
            print(w);
            w.writeCString(" was already bound to ");
            if (Traits* d = declaringTraits())
                d->printName(w);
            w.writeCString("\n");
        }
        return false;
    }
    declarerTraits_.set(this, t);
    flags_ |= kMethodBoundToTraits;
    return true;
}

void MethodInfo::bindAsFunction(Toplevel* toplevel, ScopeTypeList* scope) {
    if (ext_ & kMethodExtBindRan)
        pool_->core()->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
    // Must precede resolveSignature: buildShape tests this flag to decide whether the arguments
    // may be relaxed.
    flags_ |= kMethodIsFunction;
    resolveSignature(toplevel);
    declarerScope_.set(this, scope);
}

// For a function the owner of its captured scope answers, so a null result means the method is not
// bound yet or its scope has no owner.
Traits* MethodInfo::declaringTraits() const {
    if (declarerTraits_)
        return declarerTraits_;
    return declarerScope_ ? declarerScope_->owner() : nullptr;
}

Traits* MethodInfo::activationTraits() const {
    if (activationTraits_)
        return activationTraits_;
    return activationScope_ ? activationScope_->owner() : nullptr;
}

bool MethodInfo::isInitializerOf() const {
    Traits* t = declaringTraits();
    return t && t->initializer() == this;
}

MethodShape* MethodInfo::buildShape(Toplevel* toplevel) {
    GC* gc = gcOf(this);
    Traits* receiver = (flags_ & kMethodBoundToTraits) ? declaringTraits() : nullptr;
    // Without a declaration the frame is fixed: 2 stack entries, 1 local and no scopes make 3, and
    // the 8 of argSize covers the receiver.
    if (!info_) {
        MethodShape* s = MethodShape::create(gc, 0, 0);
        LoaderCore* core = pool_ ? pool_->core() : (receiver ? receiver->core() : nullptr);
        s->returnType = core ? core->builtinTraits(kBuiltinVoid) : nullptr;
        s->maxStack = 2;
        s->localCount = 1;
        s->scopeDepth = 0;
        s->argSize = 8;
        s->frameSize = 3;
        s->words()[0] = reinterpret_cast<uint64_t>(declaringTraits());
        return s;
    }
    AbcPool* pool = pool_;
    const uint8_t* p = info_;
    uint32_t paramCount = abcbytes::readU30(p);
    uint32_t returnIndex = abcbytes::readU30(p);
    // Kept because the types are read twice, first to see whether all are untyped and then to
    // resolve them.
    const uint8_t* paramTypes = p;
    abcbytes::skipU30(p, paramCount);
    abcbytes::skipU30(p);  // name
    ++p;                   // flags
    uint32_t optionalCount = 0;
    const uint8_t* options = nullptr;
    if (flags_ & kMethodHasOptional) {
        options = p;
        optionalCount = abcbytes::readU30(options);
    }
    // Type index 0 means any type. A method with no parameters also counts as all untyped.
    bool allUntyped = true;
    {
        const uint8_t* q = paramTypes;
        for (uint32_t i = 0; i < paramCount; ++i)
            if (abcbytes::readU30(q) != 0)
                allUntyped = false;
    }
    if (allUntyped)
        flags_ |= kMethodAllParamsUntyped;
    // Only a function resolved with a toplevel is relaxed. With no parameters it accepts extra
    // arguments; with only untyped ones, no defaults and an untyped return, every parameter
    // becomes optional too. For two such parameters optionalCount becomes 2 and both defaults are
    // undefined.
    if (toplevel && (flags_ & kMethodIsFunction)) {
        if (paramCount == 0) {
            flags_ |= kMethodIgnoresRest;
        } else if (allUntyped && !(flags_ & kMethodHasOptional) && returnIndex == 0) {
            flags_ |= kMethodHasOptional | kMethodIgnoresRest;
            ext_ |= kMethodExtAllOptional;
        }
    }
    if (ext_ & kMethodExtAllOptional)
        optionalCount = paramCount;
    MethodShape* s = MethodShape::create(gc, paramCount, optionalCount);
    s->returnType = pool->resolveTypeName(returnIndex, toplevel, VoidType::Allowed);
    LoaderCore* core = pool->core();
    s->words()[0] = reinterpret_cast<uint64_t>(receiver ? receiver : core->builtinTraits(kBuiltinObject));
    const uint8_t* q = paramTypes;
    for (uint32_t i = 1; i <= paramCount; ++i)
        s->words()[i] = reinterpret_cast<uint64_t>(pool->resolveTypeName(abcbytes::readU30(q), toplevel));
    // These defaults are filled in here because the block has no list for them.
    if (ext_ & kMethodExtAllOptional) {
        for (uint32_t j = 0; j < optionalCount; ++j)
            s->words()[paramCount + 1 + j] = kUndefinedValue;
    } else if (options) {
        for (uint32_t j = 0; j < optionalCount; ++j) {
            uint32_t index = abcbytes::readU30(options);
            uint8_t kind = *options++;
            // Defaults belong to the last parameters: with 3 parameters and 2 optional, j = 0
            // gives param 1, whose type is paramType(2) and whose default goes into word 4.
            uint32_t param = paramCount - optionalCount + j;
            ScriptValue v = pool->defaultValue(toplevel, index, kind, s->paramType(param + 1));
            // Shapes are scanned conservatively; boxes stay reachable through the word.
            s->words()[paramCount + 1 + j] = v;
        }
    }
    if (body_ && !(flags_ & kMethodNative)) {
        const uint8_t* b = body_;
        s->maxStack = int32_t(abcbytes::readU30(b));
        s->localCount = int32_t(abcbytes::readU30(b));
        int32_t init = int32_t(abcbytes::readU30(b));
        int32_t max = int32_t(abcbytes::readU30(b));
        // Only the scopes the body pushes itself count: an initial depth of 4 and a maximum of 6
        // give 2. A maximum below the initial depth turns negative, which resolveSignature
        // rejects.
        s->scopeDepth = max - init;
        abcbytes::skipU30(b);
        s->code = b;
    }
    s->paramCount = paramCount;
    // argSize takes 8 for the receiver and 8 per parameter, 24 for two; frameSize counts entries
    // instead.
    s->argSize = 8 + 8 * paramCount;
    s->frameSize = s->maxStack + s->localCount + s->scopeDepth;
    s->isNative = flags_ & kMethodNative;
    // Read after the relaxation above, which may have added kMethodIgnoresRest.
    s->takesExtraArgs = flags_ & (kMethodNeedsArguments | kMethodNeedsRest | kMethodIgnoresRest);
    return s;
}

void MethodInfo::resolveSignature(Toplevel* toplevel) {
    if (flags_ & kMethodResolved)
        return;
    MethodShape* s = buildShape(toplevel);
    if (!(flags_ & kMethodNative) && (s->maxStack < 0 || s->localCount < 0 || s->scopeDepth < 0))
        pool_->core()->raise(toplevel, ErrorKind::VerifyError, kErrorCorruptAbc);
    Traits* receiver = s->paramType(0);
    if (receiver && receiver->isInterface())
        flags_ &= ~kMethodInterpretHint;
    // Flag and shape are stored before signatureKnown runs, so the hook can already ask for both.
    flags_ |= kMethodResolved;
    GC* gc = gcOf(this);
    shapeRef_.set(this, new (gc) GCWeakRef(s));
    strongShape_.set(this, s);
    if (pool_)
        pool_->core()->executionHooks()->signatureKnown(this);
}

MethodShape* MethodInfo::makeShape() {
    if (shapeRef_)
        if (void* s = shapeRef_->get())
            return static_cast<MethodShape*>(s);
    // Without a toplevel the function relaxation is skipped; a later resolveSignature builds a new
    // shape and replaces this one.
    MethodShape* s = buildShape(nullptr);
    shapeRef_.set(this, new (gcOf(this)) GCWeakRef(s));
    strongShape_.set(this, s);
    return s;
}

String* MethodInfo::name() {
    LoaderCore* core = pool_ ? pool_->core() : nullptr;
    if (!core && declaringTraits())
        core = declaringTraits()->core();
    if (!core)
        return nullptr;
    TextBuffer buffer(core->gc());
    TextWriter w(&buffer);
    String* poolName = nullptr;
    if (core->keepsMethodNames && pool_ && methodId_ >= 0) {
        poolName = pool_->methodName(uint32_t(methodId_));
        if (poolName && poolName->isEmpty())
            poolName = core->text("<anonymous>");
    }
    // Traits and method name join as "C/get x". An initializer of a class or script gets a fixed
    // suffix, and any other initializer is just the traits' name.
    if (Traits* t = declaringTraits()) {
        t->printName(w);
        if (isInitializerOf()) {
            if (t->kind() == kTraitsClass)
                w.writeCString("cinit");
            else if (t->kind() == kTraitsScript)
                w.writeCString("$init");
        } else if (poolName) {
            w.writeCString((flags_ & kMethodGetter) ? "/get " : (flags_ & kMethodSetter) ? "/set " : "/");
            w.writeString(poolName);
        } else {
            // Traits alone would not tell methods apart, so the printed name is dropped and the
            // fallback below applies, "MethodInfo-7" for id 7.
            buffer.clear();
        }
    } else if (poolName) {
        w.writeString(poolName);
    }
    if (buffer.length() == 0) {
        w.writeCString("MethodInfo-");
        w.writeInt32(methodId_);
    }
    return String::createUTF8(core->strings(), reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

// Asking for the size builds the shape if there is none yet. Two parameters give 144.
size_t MethodInfo::bytesUsed() { return 112 + 16 * size_t(shape()->paramCount); }

void MethodInfo::print(TextWriter& writer) {
    String* n = name();
    if (n)
        writer.writeString(n);
    else
        writer.writeCString("?");
    writer.writeCString("()");
}

}  // namespace tuvo
