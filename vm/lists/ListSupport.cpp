/*
 * Supplies the cookie behind the lists' check words and the stops that end the process. A failed
 * read of random bytes ends in the same trap as a corrupted or misused list.
 */
#include "vm/lists/ListSupport.h"

#include <unistd.h>

#include <cstring>

#include "platform/linux/port/VMPlatform.h"

namespace tuvo {

namespace {
[[noreturn]] void stop(const char* text) {
    // write(2) directly: no buffering, no allocation, nothing that may touch
    // corrupted state.
    ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
    // Reached even if the write failed, as its result is ignored.
    __builtin_trap();
}
}  // namespace

// Holds 0 until readListCookie stores the cookie.
uint32_t existingListCookie = 0;

uint32_t readListCookie() {
    uint32_t cookie = 0;
    if (!vmReadRandomBytes(&cookie, sizeof cookie))
        stop("tuvo: cannot read random bytes for the list cookie\n");
    __atomic_store_n(&existingListCookie, cookie, __ATOMIC_RELAXED);
    return cookie;
}

void haltOnListCorruption() { stop("tuvo: VM list corruption detected\n"); }
void haltOnPlainListCorruption() { stop("tuvo: VM plain list corruption detected\n"); }
void haltOnListMisuse() { stop("tuvo: VM list used outside its bounds\n"); }

}  // namespace tuvo
