// The 32-bit count word of a reference-counted object, the word after its
// virtual table pointer:
//   bits 0-7    count + 1 (1: no counted references; 0xFF: saturated)
//   bits 8-27   position on the zero count table while listed (bits 8-16
//               the slot within a table block, bits 17-27 the block number);
//               a young object made in a young block (never listed while
//               young) keeps bit 8 there instead: see kRCYoungReleases
//   bit 28      young: a new script object whose slots hold uncounted
//               references (see ZCT.h); kept by every table operation
//   bit 29      pinned during the current reap
//   bit 30      sticky: counting stopped; only mark and sweep reclaim it
//   bit 31      on the zero count table
// A word of 0 means the object is not counted at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

constexpr uint32_t kRCCountMask = 0x000000FFu;
constexpr uint32_t kRCYoung = 0x10000000u;
constexpr uint32_t kRCPinned = 0x20000000u;
constexpr uint32_t kRCSticky = 0x40000000u;
constexpr uint32_t kRCInZCT = 0x80000000u;
constexpr uint32_t kRCPositionShift = 8;
constexpr uint32_t kRCPositionMask = 0x0FFFFF00u;
// A young object of a young block whose death must run its destructor (it
// holds a dynamic table or a counted prototype): the reap lists it and
// destroys it from the table rather than reclaiming its item in place.
// Meaningful only while young and off the table; leaving either drops it.
constexpr uint32_t kRCYoungReleases = 0x00000100u;

// What a word keeps when it leaves the table: everything but the position
// and the listed bit.
constexpr uint32_t kRCKeptOffTable = kRCYoung | kRCPinned | kRCSticky | kRCCountMask;
// What it keeps when listed outside a reap: a pin belongs to one reap only.
constexpr uint32_t kRCKeptWhenListed = kRCYoung | kRCSticky | kRCCountMask;

// Where the count word sits in a counted object (its first word is the
// virtual table pointer).
constexpr size_t kCountWordOffset = sizeof(void*);
inline uint32_t& countWordOf(void* object) {
    return *reinterpret_cast<uint32_t*>(static_cast<char*>(object) + kCountWordOffset);
}

// Whether listing an object keeps a pin already set on it: during a reap it
// does; elsewhere a pin belongs to the reap that set it.
enum class ListedPin { Dropped, Kept };

// The word of an object listed at `position` of the table.
inline uint32_t listedCountWord(uint32_t word, uint32_t position, ListedPin pin) {
    return (word & (pin == ListedPin::Kept ? kRCKeptOffTable : kRCKeptWhenListed)) | (position << kRCPositionShift) |
           kRCInZCT;
}
inline uint32_t tablePositionOf(uint32_t word) { return (word & kRCPositionMask) >> kRCPositionShift; }

}  // namespace tuvo
