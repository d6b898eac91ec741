/*
 * Backs the heap with anonymous mappings and wraps the thread, wait, sleep and log calls around
 * it. A range is reserved without access, committed by changing its protection, emptied by
 * discarding or decommitting, and finally unmapped. Shared state is small: an address generator
 * behind a spin lock, stack bounds cached per thread, and an atomic log sink.
 */
#include "platform/linux/port/HeapPlatform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/linux/port/VMPlatform.h"

namespace tuvo {

namespace {

// Jenkins' small fast 32-bit generator. Deterministic quality is not the
// point: reservations should land at different addresses from run to run.
struct AddressHintGenerator {
    uint32_t a, b, c, d;
    bool seeded = false;
    // Taken by nextAddressHint() around seeding and drawing; the methods here do not lock by
    // themselves.
    std::atomic_flag lock = ATOMIC_FLAG_INIT;

    // k must lie in 1 to 31, since a k of 0 would shift by 32, which is undefined for a 32-bit
    // value.
    static uint32_t rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    uint32_t next() {
        uint32_t e = a - rot(b, 27);
        a = b ^ rot(c, 17);
        b = c + d;
        c = d + e;
        d = e + a;
        return d;
    }
    void seed(uint32_t s) {
        a = 0xf1ea5eed;
        b = c = d = s;
        // Three of the four words start out equal, so the first 20 results are thrown away to mix
        // the state.
        for (int i = 0; i < 20; ++i)
            next();
        seeded = true;
    }
};

AddressHintGenerator hintGenerator;

}  // namespace

void* nextAddressHint() {
    // Spins rather than sleeps, as the section is only a few arithmetic steps. Acquire here pairs
    // with the release in clear(), so each holder sees the state the last one left.
    while (hintGenerator.lock.test_and_set(std::memory_order_acquire)) {
    }
    if (!hintGenerator.seeded) {
        int stackVariable = 0;
        // With address randomisation a local's address differs between runs; the process id is
        // mixed in as well.
        auto addressBits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&stackVariable));
        hintGenerator.seed(static_cast<uint32_t>(getpid()) ^ addressBits);
    }
    uint32_t word = hintGenerator.next();
    hintGenerator.lock.clear(std::memory_order_release);
    // Clearing the low 12 bits aligns to a page, and the added bit 36 lies above the 32-bit word,
    // so it works as a base: word 0x12345678 gives 0x1012345000.
    uint64_t address = (static_cast<uint64_t>(word) & ~uint64_t(0xFFF)) | 0x1000000000ull;
    return reinterpret_cast<void*>(address);
}

void* reservePages(void* hint, size_t bytes) {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (hint == nullptr) {
        void* p = mmap(nextAddressHint(), bytes, PROT_NONE, flags, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // An exact placement must never replace what is already mapped there.
    void* p = mmap(hint, bytes, PROT_NONE, flags | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (p != hint) {
        // Kernels without MAP_FIXED_NOREPLACE treat it as a plain hint.
        munmap(p, bytes);
        return nullptr;
    }
    return p;
}

// Only the protection changes; the kernel supplies zeroed memory at first touch. The address must
// be page-aligned or mprotect fails.
bool commitPages(void* address, size_t bytes) {
    return mprotect(address, bytes, PROT_READ | PROT_WRITE) == 0;
}

bool decommitPages(void* address, size_t bytes) {
    // Dropping the pages of a private anonymous mapping makes them read as
    // zero when next touched; taking access away keeps stray uses loud.
    if (madvise(address, bytes, MADV_DONTNEED) != 0)
        return false;
    // When this step fails the contents are already gone, so false does not mean that the range is
    // unchanged.
    return mprotect(address, bytes, PROT_NONE) == 0;
}

bool discardPages(void* address, size_t bytes) { return madvise(address, bytes, MADV_DONTNEED) == 0; }

bool releasePages(void* address, size_t bytes) { return munmap(address, bytes) == 0; }

void* allocAligned(size_t bytes) {
    void* p = nullptr;
    // posix_memalign reports failure through its result and may leave p unspecified, hence the
    // explicit null.
    if (posix_memalign(&p, kPageSize, bytes) != 0)
        return nullptr;
    return p;
}

void freeAligned(void* p) { std::free(p); }

// Adds the clean and dirty private totals the kernel reports for the whole process. Returns 0 when
// the file cannot be opened.
uint64_t privateResidentPages() {
    FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f)
        return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long v;
        if (std::sscanf(line, "Private_Clean: %llu kB", &v) == 1 ||
            std::sscanf(line, "Private_Dirty: %llu kB", &v) == 1)
            kib += v;
    }
    std::fclose(f);
    // From KiB to 4 KiB pages, rounding down: 1030 KiB gives 257.
    return kib / 4;
}

namespace {

bool threadStackRange(uintptr_t* low, uintptr_t* high) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* base = nullptr;
    size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &base, &size);
    // Destroyed before rc is checked, so that the attributes are released on both paths.
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return false;
    *low = reinterpret_cast<uintptr_t>(base);
    *high = *low + size;
    return true;
}

// The stack range never changes for a thread: remember it.
thread_local uintptr_t cachedStackLow = 0;
// Doubles as the "not computed yet" mark: 0 makes ensureStackRange() look the range up.
thread_local uintptr_t cachedStackHigh = 0;

void ensureStackRange() {
    if (cachedStackHigh != 0)
        return;
    uintptr_t low = 0, high = 0;
    if (!threadStackRange(&low, &high)) {
        // Fall back to a window around the current frame.
        uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        // 1 MiB below the frame and 64 KiB above it, the top rounded up to a page. A frame at
        // 0x7ffd00001234 gives 0x7ffcfff01234 to 0x7ffd00012000.
        low = here - (1u << 20);
        high = (here + (1u << 16) + 0xFFF) & ~uintptr_t(0xFFF);
    }
    cachedStackLow = low;
    cachedStackHigh = high;
}

}  // namespace

void* threadStackTop() {
    ensureStackRange();
    return reinterpret_cast<void*>(cachedStackHigh);
}

void* threadStackBottom() {
    ensureStackRange();
    return reinterpret_cast<void*>(cachedStackLow);
}

// No destructor is registered, so a value still set when its thread ends is not freed by the key.
bool createThreadKey(pthread_key_t* key) { return pthread_key_create(key, nullptr) == 0; }
int deleteThreadKey(pthread_key_t key) { return pthread_key_delete(key); }

bool startThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                 void* argument) {
    return pthread_create(thread, attributes, body, argument) == 0;
}
bool detachThread(pthread_t thread) { return pthread_detach(thread) == 0; }
bool initThreadAttributes(pthread_attr_t* attributes) { return pthread_attr_init(attributes) == 0; }
bool setThreadStackSize(pthread_attr_t* attributes, size_t bytes) {
    return pthread_attr_setstacksize(attributes, bytes) == 0;
}

namespace {

timespec deadlineAfter(uint32_t ms) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

}  // namespace

void sleepMillis(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // On a signal nanosleep writes the remaining time back into ts, so the retry sleeps only the
    // rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The caller must hold the mutex, and must recheck its predicate afterwards because a wait can
// wake spuriously.
int waitCondition(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    return pthread_cond_wait(condition, mutex);
}

bool waitConditionTimeout(pthread_cond_t* condition, pthread_mutex_t* mutex, uint32_t ms) {
    timespec deadline = deadlineAfter(ms);
    // False covers a signal, a spurious wakeup and other errors alike, so it does not prove that
    // the awaited state holds.
    return pthread_cond_timedwait(condition, mutex, &deadline) == ETIMEDOUT;
}

int signalCondition(pthread_cond_t* condition) { return pthread_cond_signal(condition); }
int broadcastCondition(pthread_cond_t* condition) { return pthread_cond_broadcast(condition); }

namespace {
std::atomic<HeapLogSink> logSink{nullptr};
}

void setHeapLogSink(HeapLogSink sink) { logSink.store(sink); }

// Consumes args, so a caller cannot reuse the list without a va_copy. With a sink installed the
// result is the length of the text after cutting.
int heapLogV(const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    if (HeapLogSink sink = logSink.load()) {
        sink(buffer);
        return static_cast<int>(std::strlen(buffer));
    }
    return vmPrint(buffer);
}

int heapLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = heapLogV(format, args);
    va_end(args);
    return n;
}

}  // namespace tuvo
