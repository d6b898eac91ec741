#include "player/telemetry/TelemetryMemoryRecords.h"

#include <vector>

#include "player/telemetry/TlmWriter.h"

namespace tuvo {

namespace {

constexpr const char* kAllocationMembers[] = {"time", "id", "size", "stackid", "type"};
constexpr const char* kDeallocationMembers[] = {"time", "id"};
const TlmStaticTraits kAllocationTraits(".memory.objectAllocation", kAllocationMembers, 5);
const TlmStaticTraits kReallocationTraits(".memory.reallocation", kAllocationMembers, 4);
const TlmStaticTraits kDeallocationTraits(".memory.deallocation", kDeallocationMembers, 2);
constexpr const char* kSampleMembers[] = {"time", "numticks", "ticktimes", "callstack"};
const TlmStaticTraits kSampleTraits("Sampler_sample", kSampleMembers, 4);

}  // namespace

const TlmTraits* TlmMemoryRecord::traits() const {
    switch (kind) {
    case Kind::Allocation: return &kAllocationTraits;
    case Kind::Reallocation: return &kReallocationTraits;
    case Kind::Deallocation: break;
    }
    return &kDeallocationTraits;
}

void TlmMemoryRecord::writeMembers(TlmWriter& w) const {
    writeUInt64(w, time);
    writeDouble(w, id);
    if (kind == Kind::Deallocation)
        return;
    writeUInt32(w, size);
    writeUInt32(w, stackId);
    if (kind == Kind::Allocation)
        writeString(w, type);
}

const TlmTraits* TlmSampleRecord::traits() const { return &kSampleTraits; }

void TlmSampleRecord::writeMembers(TlmWriter& w) const {
    writeUInt64(w, time);
    writeUInt32(w, ticks);
    // The vectors are made for the write only and live through it both:
    // the writer knows objects by address within a record, so two vectors
    // must not share one. An absent array is null, whatever its count.
    std::vector<double> times(tickTimes, tickTimes ? tickTimes + tickTimeCount : tickTimes);
    TlmDoubleVector timeVector(times.data(), uint32_t(times.size()), true);
    TlmUIntVector stackVector(stack, stack ? depth : 0, true);
    writeDoubleVector(w, tickTimes ? &timeVector : nullptr);
    writeUIntVector(w, stack ? &stackVector : nullptr);
}

}  // namespace tuvo
