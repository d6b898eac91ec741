/*
 * Ties compiled-block records to the pools parsed from them, and indexes native entries by method
 * and class number for the parser. Records are found by digest or by exact bytes in a table set at
 * start-up. At run time a record carries a growable list of (pool, core) pairs under its own lock,
 * while a global list remembers the records that were given pairs, so that a departing core can be
 * purged from them. Where both locks are held, the global one is taken first. A NativeInitializer
 * is built for a record, filled through addMethods and addClasses, then handed to the parser by
 * parse.
 */
#include "vm/exec/CompiledBlock.h"

#include <cstring>

#include "vm/exec/AbcPool.h"
#include "vm/exec/AbcParser.h"
#include "vm/exec/CompiledInvokers.h"
#include "vm/exec/LoaderCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Read without a lock, so it must be set before lookups start on other threads. The caller's array
// is kept by pointer and has to stay alive.
aotInfoRecord* const* gTable = nullptr;
size_t gTableCount = 0;
// Guards the list of records that have pairs, so that a core going away can
// find every record that names it.
SpinLock gRecordsLock;
aotInfoRecord** gRecords = nullptr;
size_t gRecordCount = 0;
size_t gRecordCapacity = 0;

// Called with gRecordsLock held. A record is entered once however many pairs it gets, which lets
// releaseCompiledRecord stop at the first match.
void noteRecordLocked(aotInfoRecord* record) {
    for (size_t i = 0; i < gRecordCount; ++i)
        if (gRecords[i] == record)
            return;
    if (gRecordCount == gRecordCapacity) {
        size_t cap = gRecordCapacity ? gRecordCapacity * 2 : 4;
        auto** grown = static_cast<aotInfoRecord**>(systemMalloc(checkedSizeMultiply(cap, sizeof(void*))));
        if (gRecordCount)
            std::memcpy(grown, gRecords, gRecordCount * sizeof(void*));
        if (gRecords)
            systemFree(gRecords);
        gRecords = grown;
        gRecordCapacity = cap;
    }
    gRecords[gRecordCount++] = record;
}

// Removes every pair for which drop(pair) holds; the record's lock is held.
template <class F>
void removePairsLocked(aotInfoRecord* record, F&& drop) {
    // Compacts in place and keeps the order: dropping B from A, B, C moves C to the second place
    // and sets the end to start + 2. The buffer keeps its capacity, and drop runs once per pair,
    // so it may have side effects.
    PoolCorePair* out = record->pairsStart;
    for (PoolCorePair* p = record->pairsStart; p != record->pairsEnd; ++p)
        if (!drop(*p))
            *out++ = *p;
    record->pairsEnd = out;
}

}  // namespace

uintptr_t NativeInitializer::generalInvoker = reinterpret_cast<uintptr_t>(&compiledGeneralInvoker);
uintptr_t NativeInitializer::doubleInvoker = reinterpret_cast<uintptr_t>(&compiledNumberInvoker);

void setCompiledBlockTable(aotInfoRecord* const* records, size_t count) {
    gTable = records;
    gTableCount = count;
}

aotInfoRecord* findCompiledBlock(const uint8_t* reference, size_t length) {
    if (length != 24)
        return nullptr;
    // The first 4 bytes of the reference take no part in the match.
    for (size_t i = 0; i < gTableCount; ++i)
        if (std::memcmp(gTable[i]->digest, reference + 4, 20) == 0)
            return gTable[i];
    return nullptr;
}

aotInfoRecord* findCompiledBlockOfBytes(const uint8_t* bytes, size_t length) {
    // Comparing lengths first keeps memcmp within both buffers.
    for (size_t i = 0; i < gTableCount; ++i)
        if (gTable[i]->abcLength == length && std::memcmp(gTable[i]->abcBytes, bytes, length) == 0)
            return gTable[i];
    return nullptr;
}

AbcPool* poolOfBlock(aotInfoRecord* record, LoaderCore* core) {
    SpinLockGuard guard(record->pairsLock);
    for (PoolCorePair* p = record->pairsStart; p != record->pairsEnd; ++p)
        if (p->core == core && p->pool)
            return p->pool;
    return nullptr;
}

void recordPoolOfBlock(aotInfoRecord* record, AbcPool* pool, LoaderCore* core) {
    {
        SpinLockGuard guard(record->pairsLock);
        // A list without a buffer has three null pointers, so it also lands here. Capacity goes 2,
        // 4, 8 and so on.
        if (record->pairsEnd == record->pairsCapacity) {
            size_t count = size_t(record->pairsEnd - record->pairsStart);
            size_t cap = count ? count * 2 : 2;
            auto* grown = static_cast<PoolCorePair*>(systemMalloc(checkedSizeMultiply(cap, sizeof(PoolCorePair))));
            if (count)
                std::memcpy(grown, record->pairsStart, count * sizeof(PoolCorePair));
            if (record->pairsStart)
                systemFree(record->pairsStart);
            record->pairsStart = grown;
            record->pairsEnd = grown + count;
            record->pairsCapacity = grown + cap;
        }
        *record->pairsEnd++ = PoolCorePair{pool, core};
    }
    // Taken after the record's lock is released: forgetCoreInBlocks locks in the order global,
    // then record, and nesting them the other way round here could deadlock.
    SpinLockGuard guard(gRecordsLock);
    noteRecordLocked(record);
}

void forgetPoolOfBlock(aotInfoRecord* record, AbcPool* pool) {
    SpinLockGuard guard(record->pairsLock);
    // The record stays in the global list even when its last pair goes.
    removePairsLocked(record, [pool](const PoolCorePair& p) { return p.pool == pool; });
}

void forgetCoreInBlocks(LoaderCore* core) {
    SpinLockGuard guard(gRecordsLock);
    for (size_t i = 0; i < gRecordCount; ++i) {
        aotInfoRecord* record = gRecords[i];
        SpinLockGuard recordGuard(record->pairsLock);
        removePairsLocked(record, [core](const PoolCorePair& p) {
            if (p.core != core)
                return false;
            // The pool outlives nothing of its core: it must not tell a
            // record it no longer appears in.
            if (p.pool)
                p.pool->setRecord(nullptr);
            return true;
        });
    }
}

void releaseCompiledRecord(aotInfoRecord* record) {
    SpinLockGuard guard(gRecordsLock);
    {
        SpinLockGuard recordGuard(record->pairsLock);
        for (PoolCorePair* p = record->pairsStart; p != record->pairsEnd; ++p)
            if (p->pool)
                p->pool->setRecord(nullptr);
        if (record->pairsStart)
            systemFree(record->pairsStart);
        // Leaves the empty state that recordPoolOfBlock can grow from again.
        record->pairsStart = record->pairsEnd = record->pairsCapacity = nullptr;
    }
    for (size_t i = 0; i < gRecordCount; ++i)
        if (gRecords[i] == record) {
            // The last entry fills the gap, so order is not kept: releasing A from A, B, C leaves
            // C, B.
            gRecords[i] = gRecords[--gRecordCount];
            break;
        }
}

// The block's bytes, debug records and children are shared, so they must outlive the copy. Fields
// not assigned here, such as methodTable, invokerTable and the pair pointers, keep what the target
// held, so it must arrive zeroed.
void copyRecordWithoutCode(const aotInfoRecord& from, aotInfoRecord* to) {
    std::memcpy(to->digest, from.digest, sizeof to->digest);
    to->abcBytes = from.abcBytes;
    to->abcLength = from.abcLength;
    to->debugRecords = from.debugRecords;
    to->methodCount = from.methodCount;
    to->children = from.children;
    to->childCount = from.childCount;
}

NativeInitializer::NativeInitializer(LoaderCore* core, aotInfoRecord* record, uint32_t methodSlots,
                                     uint32_t classSlots, const char* const* uris)
    : core_(core), record_(record) {
    if (uris)
        core->addVersionedUris(uris);
    // Below this bound a table of 8-byte pointers stays under 4 GiB.
    if (methodSlots >= (1u << 29) || classSlots >= (1u << 29))
        abortOnTooLargeAllocation();
    methodLength_ = methodSlots;
    classLength_ = classSlots;
    size_t mbytes = size_t(methodSlots ? methodSlots : 1) * sizeof(void*);
    size_t cbytes = size_t(classSlots ? classSlots : 1) * sizeof(void*);
    methods_ = static_cast<const NativeMethodEntry**>(systemMalloc(mbytes));
    classes_ = static_cast<const NativeClassEntry**>(systemMalloc(cbytes));
    // A null slot means that no native entry was registered for that number.
    std::memset(methods_, 0, mbytes);
    std::memset(classes_, 0, cbytes);
}

NativeInitializer::~NativeInitializer() {
    systemFree(methods_);
    systemFree(classes_);
}

// Stores pointers into the table, which must therefore outlive this object. Numbers beyond the
// slot count are skipped, and a later entry for the same method replaces an earlier one.
void NativeInitializer::addMethods(const NativeMethodEntry* table) {
    for (; table->method != -1; ++table)
        if (table->method >= 0 && uint32_t(table->method) < methodLength_)
            methods_[table->method] = table;
}

void NativeInitializer::addClasses(const NativeClassEntry* table) {
    for (; table->classIndex != -1; ++table)
        if (table->classIndex >= 0 && uint32_t(table->classIndex) < classLength_)
            classes_[table->classIndex] = table;
}

uintptr_t NativeInitializer::compiledMethod(uint32_t i) const {
    // The bound is the record's methodCount, not methodLength_, which sizes the native table.
    if (!record_ || !record_->methodTable || i >= record_->methodCount)
        return 0;
    return record_->methodTable[i];
}

uintptr_t NativeInitializer::compiledInvoker(uint32_t i) const {
    if (!record_ || !record_->invokerTable || i >= record_->methodCount)
        return 0;
    return record_->invokerTable[i];
}

AbcPool* NativeInitializer::parse(ScriptDomain* domain, Toplevel* toplevel) {
    return parseAbcBlock(core_, record_->abcBytes, size_t(record_->abcLength), toplevel, domain, this, 82);
}

}  // namespace tuvo
