// What every VM list family shares: the per-process cookie that guards list
// lengths, the integrity stops, the length and capacity limits and the growth
// rule.
//
// A list keeps its length twice: in the list object, and XORed with the
// cookie in a check word inside its storage. Every operation compares the two
// first; a mismatch means the list object or its storage was overwritten (a
// memory-safety fault elsewhere, or a forged object), and the process stops
// at once instead of reading or writing through a bogus length.
#pragma once

#include <cstdint>

namespace tuvo {

// What a growing operation does when a limit is passed or memory is short:
// the plain operations abort (the heap's out-of-memory path, or the stop for
// a length past the limit); their try* twins refuse, change nothing and
// answer false, for callers that turn the refusal into a catchable error.
enum class ListFailure : bool { Abort, Refuse };

// Every stored list length is below this (2^27 elements). Lengths a script
// can ask for are refused through the lists' try* operations, which the
// callers turn into a catchable error.
constexpr uint32_t kListLengthLimit = 1u << 27;

// The growth rule: room for n elements is asked as n + n/4. False when the
// sum does not fit 32 bits.
inline bool listGrowthCapacity(uint32_t n, uint32_t* capacity) {
    return !__builtin_add_overflow(n, n / 4, capacity);
}

// Reads 4 bytes from the kernel's random source once per process; stops the
// process when they cannot be read (a guessable cookie guards nothing).
uint32_t readListCookie();

inline uint32_t listCookie() {
    static const uint32_t cookie = readListCookie();
    return cookie;
}

// The same cookie, stored by readListCookie. Making a list reads the cookie
// first, so a check of a list that exists may read it here without the
// first-use test (element access of compiled code, inside loops).
extern uint32_t existingListCookie;

// The integrity stops: write one line to standard error and trap. Nothing is
// unwound and nothing else runs.
[[noreturn]] void haltOnListCorruption();
[[noreturn]] void haltOnPlainListCorruption();

// A caller broke an operation's precondition (an index beyond the length, a
// splice range past the end): the same stop, so that no list ever reads or
// writes outside its storage.
[[noreturn]] void haltOnListMisuse();

}  // namespace tuvo
