// The records of the sampler and the allocation traces as a profiler reads
// them: typed objects, sent only (transient), with fixed class and member
// names.
//   "Sampler_sample"           {time, numticks, ticktimes, callstack}
//   ".memory.objectAllocation" {time, id, size, stackid, type}
//   ".memory.reallocation"     {time, id, size, stackid}
//   ".memory.deallocation"     {time, id}
// time is session µs (an integer), id the object's address (a double),
// size and stackid unsigned, type the type's name (null when none). A
// sample's ticktimes (session µs, as doubles) and callstack (method numbers,
// innermost first) are fixed vectors, null when there are none.
#pragma once

#include <cstdint>
#include <string>

#include "player/telemetry/TlmValue.h"

namespace tuvo {

class TlmMemoryRecord final : public TlmRecord {
public:
    enum class Kind : uint8_t { Allocation, Reallocation, Deallocation };
    explicit TlmMemoryRecord(Kind kind) : kind(kind) {}
    const TlmTraits* traits() const override;
    void writeMembers(TlmWriter& w) const override;

    Kind kind;
    uint64_t time = 0;
    double id = 0;
    uint32_t size = 0;
    uint32_t stackId = 0;
    const char* type = nullptr;
};

class TlmSampleRecord final : public TlmRecord {
public:
    const TlmTraits* traits() const override;
    void writeMembers(TlmWriter& w) const override;

    uint64_t time = 0;
    uint32_t ticks = 0;
    const uint64_t* tickTimes = nullptr;
    uint32_t tickTimeCount = 0;
    const uint32_t* stack = nullptr;
    uint32_t depth = 0;
};

}  // namespace tuvo
