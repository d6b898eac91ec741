// Raz1Property: one 24-byte record of a legacy object's property array: the
// value, a link word the debugger assigns, and the name word. The name word
// holds the interned name with attribute bits 1 and 2 in its low bits; when
// its bit of value 4 is set it points to an extended name record instead,
// which holds the name, the full 16-bit attribute set and the sync state of
// shared-object data. A record whose name is null is a free slot.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Value.h"
#include "vm/gc/GC.h"

namespace tuvo {

class WideString;

enum Raz1Attribute : uint32_t {
    kRaz1DontEnum = 0x0001,
    kRaz1DontDelete = 0x0002,
    kRaz1ReadOnly = 0x0004,
    kRaz1StoredMarked = 0x0020,   // stored while the object's markStores was set
    kRaz1ForceWrite = 0x0040,     // store flag only: write even when read-only
    kRaz1HiddenBefore6 = 0x0080,  // hidden from SWF 5 and lower
    kRaz1Unassigned = 0x0100,     // cleared by every store of a value
    kRaz1NoProtoSetter = 0x0200,  // store flag: no setter search along the prototypes
    kRaz1HiddenIn6 = 0x0400,
    kRaz1HasAccessor = 0x0800,    // an entry in the accessor and watch table
    kRaz1HiddenIn7 = 0x1000,
    kRaz1HiddenIn8 = 0x2000,
    kRaz1HiddenIn9 = 0x4000,
};
constexpr uint32_t kRaz1VersionBits = kRaz1HiddenBefore6 | kRaz1HiddenIn6 | kRaz1HiddenIn7 | kRaz1HiddenIn8 |
                                      kRaz1HiddenIn9;

// The sync state of a property of shared-object data.
enum Raz1SyncState : uint8_t {
    kRaz1SyncChanged = 1,
    kRaz1SyncSecondBit = 2,
};

// The extended name record (collected, scanned conservatively).
struct Raz1ExtendedName : public GCObject {
    WideString* name;
    uint16_t attributes;
    uint8_t syncState;
};

// The remote debugger's watch kinds (the flags of a member's watch words).
enum Raz1WatchKind : uint16_t {
    kRaz1WatchRead = 1,
    kRaz1WatchWrite = 2,
};

struct Raz1Property {
    uint64_t valueWord;
    uint32_t link;  // two 16-bit values assigned by the debugger
    uint32_t reserved;
    uintptr_t nameWord;

    // The debugger's watch words of a member whose value is no object:
    // the flags in the link's low half, the tag in its high half.
    uint16_t watchFlags() const { return uint16_t(link); }
    uint16_t watchTag() const { return uint16_t(link >> 16); }
    void setWatchWords(uint16_t flags, uint16_t tag) { link = uint32_t(flags) | uint32_t(tag) << 16; }

    Raz1Value value() const { return Raz1Value::fromWord(valueWord); }
    bool isFree() const { return nameWord == 0; }
    WideString* name() const;
    // The name as an interned-string value; undefined for a free slot.
    Raz1Value nameValue() const;
    uint32_t attributes() const;
    // Bits above 3 move the name into an extended record (made on demand).
    void addAttributes(GC* gc, uint32_t bits);
    void clearAttributes(uint32_t bits);
    void setName(WideString* name, uint32_t attributes, GC* gc);
    uint8_t syncState() const;
    void setSyncState(GC* gc, uint8_t state);
    bool isChanged() const { return syncState() & kRaz1SyncChanged; }
    bool syncStateBit1() const { return syncState() & kRaz1SyncSecondBit; }
    void setChanged(GC* gc) { setSyncState(gc, syncState() | kRaz1SyncChanged); }
    // Releases the value, drops the extended record and frees the slot.
    void clear(const void* container);
};
static_assert(sizeof(Raz1Property) == 24, "the property record is 24 bytes");

}  // namespace tuvo
