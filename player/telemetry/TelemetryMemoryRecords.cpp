#include "player/telemetry/TelemetryMemoryRecords.h"

namespace tuvo {

namespace {

constexpr const char* kAllocationMembers[] = {"time", "id", "size", "stackid", "type"};
constexpr const char* kDeallocationMembers[] = {"time", "id"};
const TlmStaticTraits kAllocationTraits(".memory.objectAllocation", kAllocationMembers, 5);
const TlmStaticTraits kReallocationTraits(".memory.reallocation", kAllocationMembers, 4);
const TlmStaticTraits kDeallocationTraits(".memory.deallocation", kDeallocationMembers, 2);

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

}  // namespace tuvo
