// How the blocks carried by the executable are tied to the code compiled
// from them: the compiled-block record, the method table, the native method
// and class tables, the 24-byte reference by which a movie names a compiled
// block, and the NativeInitializer through which the parser binds each
// method to a native handler or to compiled code.
//
// Handlers and compiled bodies are plain functions: a handler word holds a
// function's address and the thunk beside it unpacks a call for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/SpinLock.h"

namespace tuvo {

class AbcPool;
class LoaderCore;
class ScriptDomain;
class Toplevel;

// Native method table entry (32 bytes; the table ends with method -1). The
// handler is a plain function address. typedEntries: the native's typed
// entries (the compiled-code calling convention, by argument count from the
// required count to the declared count), or null for a native compiled
// code reaches only through the thunk (one with rest or `arguments`).
struct NativeMethodEntry {
    uintptr_t handler;
    const uintptr_t* typedEntries;
    uintptr_t thunk;
    int32_t method;
    int32_t pad;
};
static_assert(sizeof(NativeMethodEntry) == 32);

// Native class table entry (24 bytes; ends with class -1).
struct NativeClassEntry {
    uintptr_t createClass;
    int32_t classIndex;
    uint16_t classSize;
    uint16_t classSlotOffset;
    uint16_t instanceSize;
    uint16_t instanceSlotOffset;
    uint8_t constructFlag;
    uint8_t restricted;
    uint8_t abstract;
    uint8_t pad;
};
static_assert(sizeof(NativeClassEntry) == 24);

// Activation initializer entry, 16 bytes per method.
struct ActivationInitializerEntry {
    int32_t method;  // -1: unused
    int32_t pad;
    uintptr_t code;
};

// One (pool, core) pair of a record's run-time list.
struct PoolCorePair {
    AbcPool* pool;
    LoaderCore* core;
};

// The compiled-block record (176 bytes). Static data of the executable
// except the run-time pair list and its lock, which live in fields the image
// leaves zero. The layout is fixed: the ahead-of-time compiler writes these
// records as data, and the offsets below are what the run-time fields are
// found at, so the words nothing reads (zero0..zero2) keep their places.
struct aotInfoRecord {
    uint8_t digest[20];
    uint32_t zero0;
    const uint8_t* abcBytes;
    uint64_t abcLength;
    const void* debugRecords;
    const uintptr_t* methodTable;  // aotMethodTable
    uint64_t methodCount;
    const uint32_t* methodFlags;
    // Per method, the invoker that unpacks a call by value words for its
    // compiled body (0: the general invokers below).
    const uintptr_t* invokerTable;
    uint64_t zero1;
    const ActivationInitializerEntry* activationInitializers;
    aotInfoRecord* const* children;
    uint64_t childCount;
    uint64_t zero2[4];
    // Run-time list of (pool, core) pairs: start, end, capacity.
    PoolCorePair* pairsStart;
    PoolCorePair* pairsEnd;
    PoolCorePair* pairsCapacity;
    // Guards the pair list (a field the image leaves zero).
    SpinLock pairsLock;
};
static_assert(sizeof(aotInfoRecord) == 176);
static_assert(offsetof(aotInfoRecord, abcBytes) == 24);
static_assert(offsetof(aotInfoRecord, methodTable) == 48);
static_assert(offsetof(aotInfoRecord, activationInitializers) == 88);
static_assert(offsetof(aotInfoRecord, children) == 96);
static_assert(offsetof(aotInfoRecord, pairsStart) == 144);
static_assert(offsetof(aotInfoRecord, pairsLock) == 168);

// The compiled blocks a movie may reference (the application's block).
// The program sets the table once at start-up.
void setCompiledBlockTable(aotInfoRecord* const* records, size_t count);
// The record whose digest equals bytes 4..23 of a 24-byte reference.
aotInfoRecord* findCompiledBlock(const uint8_t* reference, size_t length);
// The record of the table whose block has exactly these bytes (a program
// that compiles its sources at run time finds the code compiled from them).
aotInfoRecord* findCompiledBlockOfBytes(const uint8_t* bytes, size_t length);

// The pool made from record for core, or null. Never a pool whose parse
// failed or that was destroyed: pairs are removed at both events.
AbcPool* poolOfBlock(aotInfoRecord* record, LoaderCore* core);
// Pair list maintenance (the pool, the parser and the core call these).
void recordPoolOfBlock(aotInfoRecord* record, AbcPool* pool, LoaderCore* core);
void forgetPoolOfBlock(aotInfoRecord* record, AbcPool* pool);
void forgetCoreInBlocks(LoaderCore* core);
// For a record that does not live as long as the program (a test's): its
// pools forget it and the pair list is freed.
void releaseCompiledRecord(aotInfoRecord* record);

// A record of the same block with no compiled code (every method then runs
// interpreted); its run-time pair list starts empty. Release it with
// releaseCompiledRecord when it is no longer used.
void copyRecordWithoutCode(const aotInfoRecord& from, aotInfoRecord* to);

// What a compiled method is invoked through.
enum class CompiledInvoker : uint8_t { General, Double };

class NativeInitializer {
public:
    // uris: the block's package names (null-terminated) that become
    // versioned URIs of the core, or null.
    NativeInitializer(LoaderCore* core, aotInfoRecord* record, uint32_t methodSlots, uint32_t classSlots,
                      const char* const* uris = nullptr);
    ~NativeInitializer();
    NativeInitializer(const NativeInitializer&) = delete;
    NativeInitializer& operator=(const NativeInitializer&) = delete;

    void addMethods(const NativeMethodEntry* table);
    void addClasses(const NativeClassEntry* table);

    // Parses the record's block with this initializer (no Toplevel: a
    // defect raises through the core with a null Toplevel).
    AbcPool* parse(ScriptDomain* domain, Toplevel* toplevel = nullptr);

    const NativeMethodEntry* nativeMethod(uint32_t i) const { return i < methodLength_ ? methods_[i] : nullptr; }
    const NativeClassEntry* nativeClass(uint32_t i) const { return i < classLength_ ? classes_[i] : nullptr; }
    bool hasNativeSlots() const { return methodLength_ > 0 || classLength_ > 0; }

    // The compiled code of method i: its address (0 when none), and the
    // invoker made for it (0 when none).
    uintptr_t compiledMethod(uint32_t i) const;
    uintptr_t compiledInvoker(uint32_t i) const;

    LoaderCore* core() const { return core_; }
    aotInfoRecord* record() const { return record_; }

    // The two invokers of compiled bodies without one of their own (the
    // general one and the one for Number results).
    static uintptr_t generalInvoker;
    static uintptr_t doubleInvoker;

private:
    LoaderCore* core_;
    aotInfoRecord* record_;
    const NativeMethodEntry** methods_ = nullptr;
    const NativeClassEntry** classes_ = nullptr;
    uint32_t methodLength_ = 0;
    uint32_t classLength_ = 0;
};

}  // namespace tuvo
