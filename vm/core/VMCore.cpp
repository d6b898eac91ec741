/*
 * Builds and tears down the VM's central object on one collector, and supplies its collection
 * hooks and default object printing. The constructor makes the core the collector's client, which
 * is how current() finds it again from the active EnterFrame. Before each sweep the observer calls
 * presweep, which drops records of dying pools and then cleans the intern tables. The rest is
 * process-wide or per-thread: a random pool that must be seeded before its cookie is read, and a
 * stack check for the regular-expression engine. CallStackRestorer puts the core's call stack back
 * when a frame unwinds.
 */
#include "vm/core/VMCore.h"

#include <cstring>

#include "platform/linux/port/VMPlatform.h"
#include "vm/core/RegexEngine.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/MethodFilter.h"
#include "vm/core/Namespace.h"
#include "vm/core/QCache.h"
#include "vm/core/Sampler.h"
#include "vm/core/StackPositionTracker.h"
#include "vm/core/String.h"
#include "vm/core/ValueHashtable.h"
#include "vm/gc/GCBlock.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

// The record that watches one loaded pool (an exactly traced root: the weak
// reference is the only thing it holds).
class PoolRecord : public RootRegion {
public:
    PoolRecord(GC* gc, WatchedPool* pool, GCWeakRef* ref)
        : RootRegion(gc, nullptr, kExact, Raw{}), pool(pool), weak(ref) {
        attach();
    }
    bool trace(GC* gc, size_t cursor) override {
        (void)cursor;
        // Keeps the weak reference object alive, not the pool it refers to; marking the pool here
        // would stop presweep from ever seeing it die.
        gc->markObject(weak);
        return false;
    }
    size_t regionSize() const override { return 0; }

    WatchedPool* pool;
    GCWeakRef* weak;
    PoolRecord* next = nullptr;
};

namespace {
// An exactly traced, finalized object with pointers.
template <class T, class... Args>
T* makeTraced(GC* gc, Args... args) {
    // The memory is collector-owned and zeroed before the constructor runs in it by placement new.
    void* memory = gc->alloc(sizeof(T), AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    return ::new (memory) T(args...);
}
}  // namespace

class VMCore::Observer : public GCObserver {
public:
    Observer(GC* gc, VMCore* core) : GCObserver(gc), core(core) {}
    void presweep() override { core->presweep(); }
    void postsweep() override { core->postsweep(); }
    VMCore* core;
};

// The order is a contract: the constructor interns entry i into constants_[i], and indices such as
// kStrTrue select from that array. Inserting an entry without moving the indices shifts every
// later constant.
const char* const VMCore::kConstantTexts[kConstantCount] = {
    "constructor", "undefined", "null", "true", "false", "toString", "toLocaleString", "valueOf", "value",
    "length", "object", "boolean", "void", "number", "float", "string", "xml", "function", "global", "callee",
    "uri", "prefix", "NeedsDxns", "Version", "littleEndian", "bigEndian", "parent", "attribute", "comment",
    "processing-instruction", "element", "text", "attributeAdded", "attributeRemoved", "attributeChanged",
    "nodeAdded", "nodeRemoved", "nodeChanged", "namespaceAdded", "namespaceRemoved", "namespaceSet", "nameSet",
    "textSet", "localName", "index", "input", "emptyCtor", "Math", "Number", "*", ":", "_",
    "http://www.w3.org/XML/1998/namespace", "0", "Class$", "Vector.<float>", "Vector.<Number>", "Vector.<int>",
    "Vector.<uint>", "Vector.<*>", "ExecPolicy", "OSR", "none", "new", "canstart", "starting", "running",
    "finishing", "terminated", "failed", "aborted", "exception",
};

// ---------------------------------------------------------------------------
// Compatibility switches

uint32_t CompatibilityFlags::maskForVersion(int32_t version) {
    // Masks accumulate over all thresholds reached. Version 5 combines the first three rows into
    // 0x05FFDF, version 7 gets 0x07FFFF, and anything below 2 gets 0.
    static const struct {
        int32_t version;
        uint32_t mask;
    } kThresholds[] = {{2, 0x00EEDF}, {4, 0x01FFDF}, {5, 0x05FFDF}, {6, 0x07FFFF}, {9, 0x0FFFFF}, {12, 0x3FFFFF}};
    uint32_t mask = 0;
    for (const auto& t : kThresholds)
        if (version >= t.version)
            mask |= t.mask;
    return mask;
}

CompatibilityFlags* CompatibilityFlags::create(GC* gc, int32_t version) {
    auto* flags = new (gc, AllocZeroed) CompatibilityFlags();
    uint32_t mask = maskForVersion(version);
    // Low and high together hold 24 bits, so 0x3FFFFF is split into 0xFFFF and 0x3F. A mask bit
    // above bit 23 would be lost.
    flags->low = static_cast<uint16_t>(mask);
    flags->high = static_cast<uint8_t>(mask >> 16);
    return flags;
}

// ---------------------------------------------------------------------------
// Construction and destruction

VMCore::VMCore(GC* gc, int32_t apiSeries)
    : RootRegion(gc), StringCore(gc), apiSeries_(apiSeries), apiMask_(1u << (apiSeries & 31)), filters_(gc), domainEnvs_(gc, 1) {
    observer_ = new Observer(gc, this);
    caches_[0] = makeTraced<QCache>(gc, 32u, gc);
    caches_[1] = makeTraced<QCache>(gc, 1u, gc);
    caches_[2] = makeTraced<QCache>(gc, 32u, gc);
    versionedUris_ = ValueHashtableHolder::create(gc, 2);
    gc->setClient(this);

    stringCapacity_ = kInitialTableCapacity;
    namespaceCapacity_ = kInitialTableCapacity;
    // A table is one block of 64-bit words: two header words, the second being the capacity, then
    // the slots. Slot i is therefore word 2 + i, as the destructor reads it.
    auto newTable = [](uint32_t capacity) {
        auto* t = static_cast<uint64_t*>(systemMalloc((2 + size_t(capacity)) * 8, SystemZero));
        t[0] = 8;
        t[1] = capacity;
        return t;
    };
    stringTable_ = newTable(stringCapacity_);
    namespaceTable_ = newTable(namespaceCapacity_);

    // The shared one-character strings and "" of the string layer are the
    // table's: a constant of one character interned below finds its string.
    // They are marked interned already, so they are entered by a search.
    for (uint32_t c = 0; c < 128; c++)
        internBySearch(charString(c));
    internBySearch(emptyString());
    for (uint32_t i = 0; i < kConstantCount; i++)
        constants_[i] = internConstantString(kConstantTexts[i]);
    // Not interned, and held only here (a root is not counted): the core
    // counts its own reference, or the next reap frees the string.
    anonymous_ = newConstantString("<anonymous>");
    anonymous_->incrementRef();
    // Indexed by the boolean itself, false at 0. These reuse interned constants, so the loop above
    // must have run.
    booleanStrings_[0] = constants_[kStrFalse];
    booleanStrings_[1] = constants_[kStrTrue];

    publicNamespace_ = internNamespace(newNamespace(emptyString(), kNamespacePublic, 0));
    versionedUris_->table.add(emptyString()->toValue(), kTrueValue);
    NamespaceSet* set = NamespaceSet::create(gc, kApiCount);
    publicNamespaces_ = set;
    for (int32_t i = 0; i < kApiCount; i++)
        set->setAt(static_cast<uint32_t>(i), internNamespace(newNamespace(emptyString(), kNamespacePublic, i)));
    // Version 37 is past every threshold, so the default flags carry the full mask 0x3FFFFF.
    defaultFlags_ = VMCore::newCompatibilityFlags(37);
}

VMCore::~VMCore() {
    delete sampler_;
    sampler_ = nullptr;
    delete tracker_;
    tracker_ = nullptr;
    for (QCache*& c : caches_) {
        if (c) {
            // Entries are flushed while the cache object still exists, then the cache itself is
            // deleted.
            c->flush();
            delete c;
        }
        c = nullptr;
    }
    // Gives back the reference the constructor counted for this string, which the table does not
    // hold.
    clearRef(&anonymous_);
    // The tables' references.
    for (uint32_t i = 0; i < stringCapacity_; i++) {
        uint64_t w = stringTable_[2 + i];
        // Slot words 0 and 1 hold no string; only larger values may be turned into a pointer.
        if (w > 1) {
            // A string that outlives the table is interned nowhere: another
            // core made on this collector later must not take the mark for
            // its own.
            stringInSlot(w)->clearInterned();
            stringInSlot(w)->decrementRef();
        }
    }
    systemFree(stringTable_);
    stringTable_ = nullptr;
    stringCapacity_ = 0;
    stringCount_ = 0;
    // Clears the client only while it is still this core, so a client set later by someone else is
    // kept.
    if (gc()->client() == this)
        gc()->setClient(nullptr);
    for (uint32_t i = 0; i < namespaceCapacity_; i++) {
        uint64_t w = namespaceTable_[2 + i];
        if (w)
            reinterpret_cast<Namespace*>(w)->decrementRef();
    }
    systemFree(namespaceTable_);
    namespaceTable_ = nullptr;
    namespaceCapacity_ = 0;
    namespaceCount_ = 0;
    // Each record is unlinked before it is deleted, because next lives inside it. Unlike presweep,
    // this does not call detachStrings.
    while (pools_) {
        PoolRecord* r = pools_;
        pools_ = r->next;
        delete r;
    }
    // The condition does the work: pop runs until it returns false or no entry is left.
    while (callStack_ && callStack_->pop()) {
    }
    callStack_ = nullptr;
    // The core owns its method filters and deletes them from the end, before the list's own
    // storage is destroyed.
    for (uint32_t i = filters_.length(); i > 0; i--)
        delete static_cast<MethodFilter*>(filters_.removeLast());
    filters_.destroy();
    domainEnvs_.destroy();
    regExpCache_.clear();
    delete observer_;
    observer_ = nullptr;
}

VMCore* VMCore::current() {
    EnterFrame* frame = EnterFrame::current();
    if (!frame || !frame->gc)
        return nullptr;
    // Relies on the client being a VMCore, as the constructor sets it. A cleared client comes back
    // as null, so callers must allow for null here too.
    return static_cast<VMCore*>(frame->gc->client());
}

// ---------------------------------------------------------------------------
// Pools, collection hooks, caches

GCWeakRef* VMCore::registerPool(WatchedPool* pool, void* poolObject) {
    GCWeakRef* ref = gc()->getWeakRef(poolObject);
    // The new record goes to the head of the list, so pools are visited newest first. The caller
    // receives the same weak reference the record holds.
    auto* record = new PoolRecord(gc(), pool, ref);
    record->next = pools_;
    pools_ = record;
    return ref;
}

uint32_t VMCore::poolRecordCount() const {
    uint32_t n = 0;
    for (PoolRecord* r = pools_; r; r = r->next)
        n++;
    return n;
}

void VMCore::forEachLivePool(void (*visit)(void* poolObject, void* context), void* context) const {
    // The next link is read after visit returns, so the visitor must not cause the current record
    // to be deleted.
    for (PoolRecord* r = pools_; r; r = r->next)
        if (void* pool = r->weak ? r->weak->get() : nullptr)
            visit(pool, context);
}

void VMCore::setSampler(Sampler* sampler) {
    // The core owns the sampler. Setting the same one again must not delete it, but still
    // refreshes the cached state.
    if (sampler_ != sampler)
        delete sampler_;
    sampler_ = sampler;
    samplingChanged();
}

bool VMCore::samplerActive() { return sampler_ && sampler_->sampling(); }

void VMCore::samplingChanged() {
    // samplerSampling_ is a cached answer, so this has to run whenever sampling starts or stops;
    // the entry limit is recomputed after it.
    samplerSampling_ = samplerActive();
    refreshEntryLimit();
}

void VMCore::takeDueSamples() {
    if (sampler_)
        sampler_->takeDueSamples();
}

void VMCore::presweep() {
    if (sampler_)
        sampler_->presweep();
    // link points at the pointer that leads to the current record, so the head needs no special
    // case. With A, B, C and B dying, A's next becomes C and link stays put to examine C.
    PoolRecord** link = &pools_;
    while (PoolRecord* r = *link) {
        void* target = r->weak ? r->weak->peek() : nullptr;
        // Marking is done by now, so an unmarked target is about to be swept. The pool detaches
        // its strings while its memory is still intact and before presweepTables runs. A record
        // whose target is already null stays in the list.
        if (target && !(gcBitsOf(target) & GCBitMarked)) {
            if (r->pool)
                r->pool->detachStrings();
            *link = r->next;
            delete r;
            continue;
        }
        link = &r->next;
    }
    presweepTables();
    regExpCache_.clear();
}

const char* VMCore::domainName(const void* domain) const {
    // The null test comes first so that a null domain is not called builtin while builtinDomain is
    // itself unset.
    return domain && domain == builtinDomain ? "builtin" : nullptr;
}

CompatibilityFlags* VMCore::newCompatibilityFlags(int32_t version) {
    return CompatibilityFlags::create(gc(), version);
}

int32_t VMCore::languageIndex() {
    // A negative value means not yet chosen; the first call settles it at 0.
    if (languageIndex_ < 0)
        languageIndex_ = 0;
    return languageIndex_;
}

void VMCore::attachTelemetrySampler(TelemetrySampleTaker* hook) {
    // The hook is replaced first, then the stored sample is cleared and the due flag lowered, so
    // no earlier request stays pending for the new hook.
    telemetryHook_ = hook;
    clearTelemetrySample();
    __atomic_store_n(&telemetrySampleDue_, 0, __ATOMIC_SEQ_CST);
}

void VMCore::setCacheSizes(const CacheSizes& sizes) {
    if (verbose_ & kVerboseTraits) {
        console_.writeCString("setCacheSize: bindings ")
            .writeUInt32(sizes.bindings)
            .writeCString(" metadata ")
            .writeUInt32(sizes.metadata)
            .writeCString("\n");
    }
    // The slots are fixed by position: 0 bindings, 1 metadata, 2 methods. The constructor starts
    // them at 32, 1 and 32.
    caches_[0]->resize(sizes.bindings);
    caches_[1]->resize(sizes.metadata);
    caches_[2]->resize(sizes.methods);
}

void VMCore::flushCaches() {
    for (QCache* c : caches_)
        c->flush();
}

// ---------------------------------------------------------------------------
// Object layer defaults

ScriptValue VMCore::objectDefaultValue(ScriptValue object) {
    (void)object;
    return newConstantString("[object Object]")->toValue();
}

String* VMCore::objectToString(ScriptValue object) {
    ScriptValue v = objectDefaultValue(object);
    // A default value that is itself an object gets the fixed text instead of another conversion,
    // which keeps this from going round in circles.
    return isObjectValue(v) ? newConstantString("[object Object]") : valueToString(v);
}

ScriptValue VMCore::constructError(void* errorClass, String* message, int32_t id) {
    (void)errorClass;
    (void)id;
    // By default the message string itself stands for the error; the class and id are dropped.
    return stringToValue(message);
}

void VMCore::writeClassName(TextWriter& writer, ScriptValue object) {
    writer.writeCString("Traits@").writeHexAddress(reinterpret_cast<uintptr_t>(valuePointer(object)));
}

void VMCore::writeMethod(TextWriter& writer, MethodInfo* method) {
    String* name = methodName(method);
    writer.writeString(name ? name : anonymous_).writeCString("()");
}

void VMCore::writeTraitsName(TextWriter& writer, Traits* t) {
    (void)t;
    writer.writeCString("(null)");
}

// ---------------------------------------------------------------------------
// Process-wide random pool

namespace {
uint8_t gRandomPool[4096];
uint64_t gSecondCookie;
}  // namespace

void seedRandomPool() {
    // vmReadRandomBytes loops over short reads itself; only a source that
    // cannot deliver at all is fatal (an unseeded pool guards nothing).
    if (!vmReadRandomBytes(gRandomPool, sizeof gRandomPool))
        __builtin_trap();
    // The cookie is a copy of bytes 8 to 15 of the pool, so it reads as 0 until seeding has run.
    std::memcpy(&gSecondCookie, gRandomPool + 8, sizeof gSecondCookie);
}

const uint8_t* randomPool() {
    return gRandomPool;
}

uint64_t secondIntegrityCookie() {
    return gSecondCookie;
}

// ---------------------------------------------------------------------------
// The regular-expression engine's stack guard

namespace {
// Set per thread and tested by checkStackForRegex; null turns the check off for that thread.
thread_local Toplevel* tRegexToplevel = nullptr;

class RegexStackGuard : public RegexStackCheck {
public:
    bool stackExhausted() override { return checkStackForRegex(); }
};
// One instance can serve all threads because it has no fields and its answer comes from
// thread-local state.
RegexStackGuard gRegexStackGuard;
}  // namespace

void setRegexThreadToplevel(Toplevel* toplevel) {
    tRegexToplevel = toplevel;
    setRegexThreadStackCheck(toplevel ? &gRegexStackGuard : nullptr);
}

Toplevel* regexThreadToplevel() {
    return tRegexToplevel;
}

bool checkStackForRegex() {
    // Without a toplevel or a current core there is no limit to compare with, so the stack is
    // reported as not exhausted.
    if (!tRegexToplevel)
        return false;
    VMCore* core = VMCore::current();
    if (!core)
        return false;
    // The address of a local stands in for the current stack depth. The stack grows downwards, so
    // an address below the limit means it is used up.
    volatile char marker = 0;
    return reinterpret_cast<uintptr_t>(&marker) < core->stackLimit();
}

// ---------------------------------------------------------------------------
// CallStackRestorer

CallStackRestorer::CallStackRestorer(VMCore* core)
    : core_(core), saved_(core->callStack()), frame_(EnterFrame::current()) {
    // With no active frame nothing is registered, and unwind is not called through one.
    if (frame_)
        frame_->addUnwindObject(this);
}

CallStackRestorer::~CallStackRestorer() = default;  // the base unregisters

void CallStackRestorer::unwind() {
    // Returns to the call stack top saved at construction, dropping entries pushed since. This
    // happens only on unwinding; ordinary destruction leaves the call stack alone.
    core_->setCallStack(saved_);
}

}  // namespace tuvo
