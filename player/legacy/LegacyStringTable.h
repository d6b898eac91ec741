// The player's table of interned legacy strings: every name and string value
// the legacy model compares by identity is one entry. Open addressing over a
// power-of-two array of words: 0 empty, 1 deleted, else a WideString pointer
// whose low three bits repeat those of the string's first unit (a cheap
// filter before the full comparison). The probe step starts at 7 and grows
// by one each time.
//
// The table holds its strings weakly: after the collector marked, every
// entry whose string it did not mark becomes a tombstone (sweep()).
// Content of SWF 5 and lower compares without case, so the hash runs over
// the case-folded text and both rules share one probe sequence.
#pragma once

#include <cstdint>

#include "player/legacy/WideString.h"

namespace tuvo {

class GC;

enum class StringCase { Sensitive, Insensitive };

class LegacyStringTable {
public:
    static constexpr uint32_t kInitialCapacity = 512;
    static constexpr uint32_t kMaxCapacity = 0x1fffffff;

    explicit LegacyStringTable(GC* gc);
    ~LegacyStringTable();
    LegacyStringTable(const LegacyStringTable&) = delete;
    LegacyStringTable& operator=(const LegacyStringTable&) = delete;

    // The interned string of the text, made and inserted when absent (with
    // its folded link and array index).
    WideString* intern(const char16_t* units, int32_t length, StringOrigin origin, StringCase mode);
    // Looks up without inserting.
    WideString* find(const char16_t* units, int32_t length, StringCase mode);

    // The slot of the text, or where it would go (growing first when the
    // table is too full).
    uint32_t findSlot(const char16_t* units, int32_t length, uint32_t hash, StringCase mode);
    void rehash(uint32_t capacity);
    // Tombstones every string the collector did not mark.
    void sweep();

    uint32_t capacity() const { return capacity_; }
    uint32_t liveCount() const { return live_; }
    uint32_t deletedCount() const { return deleted_; }

    // h = c XOR (h << 4) XOR (h >> 28, arithmetic) over the folded units.
    static uint32_t hash(const char16_t* units, int32_t length);

private:
    WideString* insertAt(uint32_t slot, const char16_t* units, int32_t length, StringOrigin origin);
    static bool matches(const WideString* s, const char16_t* units, int32_t length, StringCase mode);

    GC* gc_;
    uintptr_t* table_ = nullptr;  // systemMalloc: not scanned (weak)
    uint32_t capacity_ = 0;
    uint32_t live_ = 0;
    uint32_t deleted_ = 0;
};

// Whether the text is a canonical array index (digits, no leading zero
// unless the text is "0", below 2^31); its value then.
bool parseArrayIndex(const char16_t* units, int32_t length, int32_t* out);

}  // namespace tuvo
