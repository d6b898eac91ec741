/*
 * Links a debugger's view of source files and lines to the methods of a loaded block. sourceNamed
 * finds or makes the record of a file, addLine then feeds it line by line, and a breakpoint is
 * accepted only on a line recorded that way. Both classes are collected objects that also hold
 * counted references: these are stored with writeBarrierRef, marked in gcTrace and released in the
 * destructor.
 */
#include "vm/exec/AbcDebugInfo.h"

#include <new>

#include "vm/core/String.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodDebugInfo.h"
#include "vm/exec/MethodInfo.h"

namespace tuvo {

namespace {
constexpr uint32_t kObjectFlags = AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace;
constexpr uint32_t kInitialFunctions = 128;
constexpr uint32_t kInitialSources = 128;
}  // namespace

// ---------------------------------------------------------------------------
// DebugSourceFile

DebugSourceFile* DebugSourceFile::create(GC* gc, String* name) {
    auto* file = ::new (gc->alloc(sizeof(DebugSourceFile), kObjectFlags)) DebugSourceFile(gc);
    writeBarrierRef(gc, file, &file->name_, name);
    return file;
}

DebugSourceFile::DebugSourceFile(GC* gc) : functions_(gc, kInitialFunctions) {}

DebugSourceFile::~DebugSourceFile() { clearRef(&name_); }

bool DebugSourceFile::gcTrace(GC* gc, size_t) {
    gc->markObject(name_);
    functions_.markStorage(gc);
    return false;
}

void DebugSourceFile::addLine(int32_t line, MethodInfo* method, uint32_t offset) {
    (void)offset;
    // The same method comes back for each of its lines, so it is looked up first to keep the list
    // free of duplicates.
    if (functions_.indexOf(method) < 0)
        functions_.add(method);
    if (MethodDebugInfo* info = methodDebugInfo(method))
        info->noteLines(line, line);
    // A negative line would become a huge bit index in the cast to unsigned.
    if (line >= 0)
        codeLines_.set(uint32_t(line));
}

bool DebugSourceFile::setBreakpoint(int32_t line) {
    if (!hasCode(line))
        return false;
    breakpoints_.set(uint32_t(line));
    return true;
}

bool DebugSourceFile::clearBreakpoint(int32_t line) {
    if (!hasBreakpoint(line))
        return false;
    breakpoints_.clear(uint32_t(line));
    return true;
}

// ---------------------------------------------------------------------------
// AbcDebugInfo

AbcDebugInfo* AbcDebugInfo::create(ExecCore* core, AbcPool* pool, RefCountedObject* owner, int32_t abcLength) {
    GC* gc = core->gc();
    auto* info = ::new (gc->alloc(sizeof(AbcDebugInfo), kObjectFlags)) AbcDebugInfo(gc);
    info->core_ = core;
    writeBarrier(gc, info, &info->pool_, pool);
    writeBarrierRef(gc, info, &info->owner_, owner);
    // findSource tolerates a missing table but addSource does not, so it is made before the object
    // is handed out.
    writeBarrier(gc, info, &info->sourceIndex_, ValueHashtableHolder::create(gc, 2));
    info->abcLength_ = abcLength;
    return info;
}

AbcDebugInfo::AbcDebugInfo(GC* gc) : sources_(gc, kInitialSources) {}

AbcDebugInfo::~AbcDebugInfo() {
    clearRef(&owner_);
    pool_ = nullptr;
    sourceIndex_ = nullptr;
}

bool AbcDebugInfo::gcTrace(GC* gc, size_t) {
    gc->markObject(pool_);
    gc->markObject(owner_);
    gc->markObject(sourceIndex_);
    sources_.markStorage(gc);
    return false;
}

DebugSourceFile* AbcDebugInfo::findSource(String* name) const {
    if (!name || !sourceIndex_)
        return nullptr;
    ScriptValue at = sourceIndex_->table.get(stringToValue(name));
    // The index is stored as an integer value (or a number).
    double index = isIntegerValue(at) ? double(integerPayload(at)) : isDoubleValue(at) ? numberOf(at) : -1;
    // An entry that is no number has become -1 and fails here; the negated form also refuses NaN.
    if (!(index >= 0 && index < double(sources_.length())))
        return nullptr;
    return sourceAt(uint32_t(index));
}

void AbcDebugInfo::addSource(DebugSourceFile* file) {
    // Taken before the add, the length is the position the file will get: the third file is stored
    // under 2.
    uint32_t index = sources_.length();
    sources_.add(file);
    sourceIndex_->table.add(stringToValue(file->name()), intToValue(int32_t(index)));
}

DebugSourceFile* AbcDebugInfo::sourceNamed(String* name) {
    if (DebugSourceFile* file = findSource(name))
        return file;
    DebugSourceFile* file = DebugSourceFile::create(core_->gc(), name);
    addSource(file);
    return file;
}

}  // namespace tuvo
