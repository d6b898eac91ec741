// The heap's port to the operating system: address-space reservation and
// commitment, an aligned fallback allocator, the thread's stack bounds,
// thread-specific storage, thread and condition primitives, and log output.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <pthread.h>

namespace tuvo {

constexpr size_t kPageSize = 4096;

// Reserves `bytes` of address space with no access. A null hint places the
// reservation at nextAddressHint() (the system may still choose another
// address, which is accepted). A non-null hint must be met exactly, else
// nothing stays mapped and the result is null. Never executable.
void* reservePages(void* hint, size_t bytes);
// Makes a reserved range readable and writable. The range must lie in a
// reservation of ours; existing mappings are never replaced.
bool commitPages(void* address, size_t bytes);
// Discards the pages of a committed range and takes access away; the range
// stays reserved, and reads as zero after the next commit.
bool decommitPages(void* address, size_t bytes);
// Discards the pages of a committed range, which stays committed and
// accessible: they take no memory until touched and read as zero then.
bool discardPages(void* address, size_t bytes);
// Gives a reserved range back to the system.
bool releasePages(void* address, size_t bytes);
// The next randomised address for a reservation: 4 KiB aligned, in
// [64 GiB, 68 GiB).
void* nextAddressHint();

// Page-aligned memory from the platform allocator (the heap's fallback when
// it does not manage address space itself).
void* allocAligned(size_t bytes);
void freeAligned(void* p);

// Private resident pages of the process (4 KiB units).
uint64_t privateResidentPages();

// The highest address of the calling thread's stack (exclusive end).
void* threadStackTop();
// The lowest usable address of the calling thread's stack.
void* threadStackBottom();

bool createThreadKey(pthread_key_t* key);
int deleteThreadKey(pthread_key_t key);
inline void* getThreadValue(pthread_key_t key) { return pthread_getspecific(key); }
inline void setThreadValue(pthread_key_t key, void* value) { pthread_setspecific(key, value); }

bool startThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                 void* argument);
bool detachThread(pthread_t thread);
bool initThreadAttributes(pthread_attr_t* attributes);
bool setThreadStackSize(pthread_attr_t* attributes, size_t bytes);

void sleepMillis(uint32_t ms);
int waitCondition(pthread_cond_t* condition, pthread_mutex_t* mutex);
// True when the wait timed out.
bool waitConditionTimeout(pthread_cond_t* condition, pthread_mutex_t* mutex, uint32_t ms);
int signalCondition(pthread_cond_t* condition);
int broadcastCondition(pthread_cond_t* condition);

// Formats into a 1024-byte buffer (longer output is cut to 1023 characters)
// and writes it with vmPrint. Returns the write's result.
int heapLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int heapLogV(const char* format, va_list args);

// Test hook: redirects heapLog output (null restores standard output).
using HeapLogSink = void (*)(const char* text);
void setHeapLogSink(HeapLogSink sink);

}  // namespace tuvo
