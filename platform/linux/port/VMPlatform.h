// The VM's port to the operating system: time, environment, console output,
// random bytes, raw memory, a periodic timer and the register spill that
// precedes a conservative stack scan.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Time of day in whole milliseconds since the epoch, as a double.
double vmCurrentTimeMillis();
// Time of day in milliseconds since the epoch, as an integer.
int64_t vmTimeOfDayMillis();
// Standard-time offset of the local zone from UTC now, in milliseconds
// (east of Greenwich is positive). Daylight saving is not included.
double vmLocalTimeZoneOffset();
// Daylight-saving offset in force at timeMillis (ms since the epoch), in
// milliseconds: the zone's real saving (often 3600000), 0 outside summer time.
double vmDaylightSavingOffset(double timeMillis);

// The monotonic tick counter (nanoseconds of CLOCK_MONOTONIC) and its
// frequency. Never fail.
uint64_t monotonicTicks();
uint64_t ticksPerSecond();

void* vmAlloc(size_t bytes);
void vmFree(void* p);
const char* vmGetEnv(const char* name);
// Writes text to standard output. Returns the number of bytes written or -1.
int vmPrint(const char* text);

// Fills buffer with `length` bytes from the kernel's random source. True only
// when every byte was filled.
bool vmReadRandomBytes(void* buffer, size_t length);

// A callback object for the periodic timer: tick() runs on the timer thread.
class TimerCallback {
public:
    virtual void tick() = 0;
protected:
    ~TimerCallback() = default;
};

struct PeriodicTimer;

// Starts a thread that calls callback->tick() every intervalMillis. Returns
// null when the interval is 0 or no thread can be started.
PeriodicTimer* vmStartTimerThread(uint32_t intervalMillis, TimerCallback* callback);
// Stops the timer (a tick already running completes first), joins its thread
// and frees the record. Safe on a timer whose thread never started.
void vmStopTimerThread(PeriodicTimer* timer);

// Spills every callee-saved register onto the stack, then calls
// function(stackPosition, argument). stackPosition is 8-aligned and lies below
// the spilled registers, so a scan from it to the stack top sees them all.
using SavedRegistersFunction = void (*)(void* stackPosition, void* argument);
void runWithSavedRegisters(SavedRegistersFunction function, void* argument);

}  // namespace tuvo
