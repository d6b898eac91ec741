// The tags of the VM's 64-bit value words: the low three bits of a word say
// whether it carries a collected pointer and whether that pointer is
// counted. The collector's barriers and marking read words through these
// definitions; the value model (vm/core/ScriptValue.h) builds on them.
//
//   0 none (the word 0 is the untyped null)
//   1 object        2 string        3 namespace   (pointer | tag, counted; the word == tag is that kind's null)
//   4 undefined (exactly the word 4) or a float box (uncounted pointer)
//   5 boolean       6 integer                     (no pointer)
//   7 double box (uncounted pointer)
#pragma once

#include <cstdint>

namespace tuvo {

enum ValueTag : uint32_t {
    kTagNone = 0,
    kTagObject = 1,
    kTagString = 2,
    kTagNamespace = 3,
    kTagSpecial = 4,  // undefined, or a float box
    kTagBoolean = 5,
    kTagInteger = 6,
    kTagDouble = 7,
};

constexpr uint64_t kValueTagMask = 7;
// The word of tag 4 that is undefined rather than a box.
constexpr uint64_t kUndefinedWord = kTagSpecial;

inline uint32_t valueTag(uint64_t v) { return static_cast<uint32_t>(v & kValueTagMask); }
inline void* valuePointer(uint64_t v) { return reinterpret_cast<void*>(v & ~kValueTagMask); }

// Tags whose words may carry a collected pointer (null for a kind's null
// word and for undefined).
constexpr uint32_t kPointerTags = 1u << kTagObject | 1u << kTagString | 1u << kTagNamespace | 1u << kTagSpecial |
                                  1u << kTagDouble;
inline bool valueMayCarryPointer(uint64_t v) { return (kPointerTags >> valueTag(v)) & 1; }
// A counted pointer: an object, string or namespace other than its null.
inline bool valueIsCounted(uint64_t v) {
    uint32_t tag = valueTag(v);
    return tag >= kTagObject && tag <= kTagNamespace && (v & ~kValueTagMask) != 0;
}

}  // namespace tuvo
