#pragma once

// Whether the library's own cipher may use the processor's AES
// instructions. Both paths give the same bytes; the portable one serves
// processors without the instructions and other architectures.

namespace tuvo {

struct RtmfpCpuFeatures {
  bool aes = false;  // AES-NI with SSE4.1
};

// What this processor has, read once; all false off x86-64.
const RtmfpCpuFeatures& rtmfpCpuHas();

// What the cipher uses now: what the processor has, unless turned
// off. Tests turn the instructions off to check the portable path against
// the same oracles; answers the previous setting.
RtmfpCpuFeatures rtmfpCpuInUse();
bool rtmfpUseCpuInstructions(bool use);

}  // namespace tuvo
