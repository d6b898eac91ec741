/*
 * Builds, looks up and updates one debug record per method, and converts a frame's registers
 * between raw machine words and script values. ensureMethodDebugInfo tries the lookup first, then
 * makes the pool's list on first use, creates the record from the method's body and stores it
 * under the method id. Source file, lines and register names are filled in afterwards through the
 * setters. Register access keeps no state: the method's unboxed-frame flag and the tag array alone
 * decide how a word is converted.
 */
#include "vm/exec/MethodDebugInfo.h"

#include <cstring>
#include <new>

#include "vm/core/String.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

MethodDebugInfo* MethodDebugInfo::create(ExecCore* core, MethodInfo* m) {
    // The frame sizes and the code length, read from the body itself: a
    // method bound to its compiled code has a shape without them.
    MethodShape* shape = m->shape();
    uint32_t registers = shape && shape->localCount > 0 ? uint32_t(shape->localCount) : 0;
    int32_t scopeDepth = shape ? shape->scopeDepth : 0;
    uint32_t codeLength = 0;
    AbcPool* pool = m->pool();
    int32_t id = m->methodId();
    // Offset 0 means no body: the shape's sizes then stand and the code length stays 0. The sign
    // of the id is tested before the cast, as a negative id would turn into a huge index.
    uint32_t offset = pool && id >= 0 && uint32_t(id) < pool->methodBodyOffsets.size()
                          ? pool->methodBodyOffsets[uint32_t(id)]
                          : 0;
    if (offset) {
        const uint8_t* b = pool->data() + offset;
        const uint8_t* end = pool->end();
        // Seven bits per byte, lowest first, until a byte without the high bit: 0x85 0x01 gives 5
        // + (1 << 7) = 133. It takes at most five bytes and stops at the end of the block, leaving
        // the bits read so far, or 0 when there were none.
        auto readU30 = [&](uint32_t* out) {
            uint32_t v = 0;
            for (int shift = 0; shift < 35 && b < end; shift += 7) {
                uint8_t byte = *b++;
                v |= uint32_t(byte & 0x7F) << shift;
                if (!(byte & 0x80))
                    break;
            }
            *out = v;
        };
        uint32_t maxStack, localCount, initScope, maxScope;
        // The fields follow each other without gaps, so maxStack is read only to get past it.
        readU30(&maxStack);
        readU30(&localCount);
        readU30(&initScope);
        readU30(&maxScope);
        readU30(&codeLength);
        // A body's own sizes win; bounds as the verifier keeps them (a
        // register count of a u30 may be anything in a damaged block).
        if (localCount <= 0xFFFF)
            registers = localCount;
        // The first test keeps the unsigned difference from wrapping. A body with initScope 3 and
        // maxScope 10 gets depth 7; one that fails either test keeps the depth of the shape.
        if (maxScope >= initScope && maxScope - initScope <= 0xFFFF)
            scopeDepth = int32_t(maxScope - initScope);
    }
    GC* gc = core->gc();
    // The class itself already holds one name, so five registers need room for four more pointers,
    // and none or one needs no extra.
    size_t extra = registers > 1 ? checkedSizeMultiply(registers - 1, sizeof(String*)) : 0;
    // The constructor leaves names_ alone, so the slots rely on zeroed memory to be null until the
    // loop below fills them.
    void* memory = gc->allocExtra(sizeof(MethodDebugInfo), extra,
                                  AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    auto* info = ::new (memory) MethodDebugInfo(core, m, registers);
    info->scopeDepth_ = scopeDepth;
    info->codeLength_ = codeLength;
    String* first = core->constant(VMCore::kStrUndefined);
    // All slots share this one constant string; setRegisterName compares against its pointer to
    // tell whether a register is still unnamed.
    for (uint32_t i = 0; i < registers; ++i)
        writeBarrierRef(gc, info, &info->names_[i], first);
    return info;
}

MethodDebugInfo::MethodDebugInfo(ExecCore* core, MethodInfo* m, uint32_t registers)
    : core_(core), method_(m), registerCount_(registers) {}

MethodDebugInfo::~MethodDebugInfo() {
    // The names are counted references and each has to be given up; sourceFile_ is not counted and
    // is just reset.
    for (uint32_t i = 0; i < registerCount_; ++i)
        clearRef(&names_[i]);
    sourceFile_ = nullptr;
}

bool MethodDebugInfo::gcTrace(GC* gc, size_t) {
    gc->markObject(method_);
    gc->markObject(sourceFile_);
    for (uint32_t i = 0; i < registerCount_; ++i)
        gc->markObject(names_[i]);
    return false;
}

void MethodDebugInfo::setSourceFile(AbcDebugInfo* info) { writeBarrier(gcOf(this), this, &sourceFile_, info); }

void MethodDebugInfo::noteLines(int32_t a, int32_t b) {
    // firstLine_ of 0 means none noted yet. Calls with a = 12, 7, 20 leave the range 7 to 20.
    firstLine_ = firstLine_ == 0 || a < firstLine_ ? a : firstLine_;
    if (a > lastLine_)
        lastLine_ = a;
    if (b < lowestLine_)
        lowestLine_ = b;
}

String* MethodDebugInfo::registerName(uint32_t i) const {
    return i < registerCount_ ? names_[i] : core_->emptyString();
}

String* MethodDebugInfo::localName(uint32_t i) const {
    MethodShape* shape = method_->shape();
    return registerName((shape ? shape->paramCount : 0) + i);
}

void MethodDebugInfo::setRegisterName(uint32_t i, String* s) {
    if (i >= registerCount_ || !s || names_[i] != core_->constant(VMCore::kStrUndefined))
        return;
    writeBarrierRef(gcOf(this), this, &names_[i], core_->internString(s));
}

// ---------------------------------------------------------------------------
// The pool's list

MethodDebugInfoList* MethodDebugInfoList::create(GC* gc, uint32_t methods) {
    void* memory = gc->alloc(sizeof(MethodDebugInfoList), AllocZeroed | AllocWithPointers | AllocFinalized |
                                                              AllocExactTrace);
    return ::new (memory) MethodDebugInfoList(gc, methods);
}

MethodDebugInfoList::MethodDebugInfoList(GC* gc, uint32_t methods) : infos(gc, methods) {
    // Filled with nulls up front, so that a record can be set at its method id in whatever order
    // the methods come.
    for (uint32_t i = 0; i < methods; ++i)
        infos.add(nullptr);
}

bool MethodDebugInfoList::gcTrace(GC* gc, size_t) {
    infos.markStorage(gc);
    return false;
}

// Accepts null, which finds no pool and so no list, and gives null.
MethodDebugInfo* methodDebugInfo(MethodInfo* m) {
    AbcPool* pool = m ? m->pool() : nullptr;
    MethodDebugInfoList* list = pool ? pool->methodDebugInfos() : nullptr;
    int32_t id = m ? m->methodId() : -1;
    if (!list || id < 0 || uint32_t(id) >= list->infos.length())
        return nullptr;
    auto* info = static_cast<MethodDebugInfo*>(list->infos.get(uint32_t(id)));
    // A VM-made method may share an id with none of the block's: only the
    // method the record was made for has it.
    return info && info->method() == m ? info : nullptr;
}

MethodDebugInfo* ensureMethodDebugInfo(ExecCore* core, MethodInfo* m) {
    if (MethodDebugInfo* info = methodDebugInfo(m))
        return info;
    AbcPool* pool = m->pool();
    int32_t id = m->methodId();
    // Tested before anything is allocated; the list has methodCount entries, so an id that passes
    // also fits it.
    if (!pool || id < 0 || uint32_t(id) >= pool->methodCount())
        return nullptr;
    MethodDebugInfoList* list = pool->methodDebugInfos();
    if (!list) {
        list = MethodDebugInfoList::create(core->gc(), pool->methodCount());
        // The pool gets the list before the record is allocated, so the list can be reached from
        // the pool if that allocation starts a collection.
        pool->setMethodDebugInfos(list);
    }
    MethodDebugInfo* info = MethodDebugInfo::create(core, m);
    list->infos.set(uint32_t(id), info);
    return info;
}

// ---------------------------------------------------------------------------
// Frame registers

namespace {

// Kinds of 32 bits use only the low half of the word: 0xFFFFFFFF is -1 under the int tag and
// 4294967295 under the uint tag.
ScriptValue boxRegister(ExecCore* core, uint64_t word, uint8_t tag) {
    switch (tag) {
    case kRegisterValue: return word;
    case kRegisterString: return stringToValue(reinterpret_cast<String*>(word));
    case kRegisterNamespace: return namespaceToValue(reinterpret_cast<Namespace*>(word));
    case kRegisterObject: return objectToValue(reinterpret_cast<void*>(word));
    case kRegisterInt: return intToValue(int32_t(uint32_t(word)));
    case kRegisterUint: return uintToValue(uint32_t(word));
    case kRegisterBoolean: return boolToValue(uint32_t(word) != 0);
    case kRegisterNumber: {
        double d;
        // Copies the bit pattern; a cast would convert the word's integer value instead.
        std::memcpy(&d, &word, 8);
        return core->doubleToValue(d);
    }
    case kRegisterFloat: {
        float f;
        uint32_t bits = uint32_t(word);
        std::memcpy(&f, &bits, 4);
        return core->doubleToValue(f);
    }
    default: return kUndefinedValue;
    }
}

// A value that doesn't match a string, namespace or object tag is stored as null, so a pointer of
// the wrong kind never reaches the frame.
uint64_t unboxRegister(ExecCore* core, ScriptValue v, uint8_t tag) {
    switch (tag) {
    case kRegisterValue: return v;
    case kRegisterString: return reinterpret_cast<uintptr_t>(isStringValue(v) ? stringOf(v) : nullptr);
    case kRegisterNamespace: return reinterpret_cast<uintptr_t>(isNamespaceValue(v) ? namespaceOf(v) : nullptr);
    case kRegisterObject: return isObjectValue(v) ? reinterpret_cast<uintptr_t>(valuePointer(v)) : 0;
    // Both kinds store the same 32 bits, upper half zero; the tag gives them their sign again on
    // reading.
    case kRegisterInt:
    case kRegisterUint:
        // The integer, or the truncated double.
        return uint32_t(isIntegerValue(v) ? int32_t(integerPayload(v)) : VMCore::doubleToInt32(core->valueToNumber(v)));
    case kRegisterBoolean: return v > 7 ? 1 : 0;
    case kRegisterNumber: {
        double d = core->valueToNumber(v);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return bits;
    }
    case kRegisterFloat: {
        float f = float(core->valueToNumber(v));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    default: return 0;
    }
}

}  // namespace

void readRegisters(ExecCore* core, MethodInfo* m, const uint64_t* values, uint32_t first, const uint8_t* tags,
                   ScriptValue* out, uint32_t count) {
    // values and tags are indexed by register number, out from 0: first 3 and count 2 put
    // registers 3 and 4 in out[0] and out[1]. Nothing is checked against the frame's size, so the
    // caller keeps first + count within it.
    bool unboxed = m->flags() & kMethodUnboxedFrame;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!unboxed)
            out[i] = values[r];
        else
            out[i] = tags ? boxRegister(core, values[r], tags[r]) : kUndefinedValue;
    }
}

void writeRegisters(ExecCore* core, MethodInfo* m, uint64_t* values, uint32_t first, const uint8_t* tags,
                    const ScriptValue* in, uint32_t count) {
    // In an unboxed frame without tags the registers keep their old words, since the form they
    // expect is unknown.
    bool unboxed = m->flags() & kMethodUnboxedFrame;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!unboxed)
            values[r] = in[i];
        else if (tags)
            values[r] = unboxRegister(core, in[i], tags[r]);
    }
}

}  // namespace tuvo
