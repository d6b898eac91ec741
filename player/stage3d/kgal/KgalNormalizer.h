// Rewrites a validated KGAL program into an equivalent one that a back end
// translates instruction by instruction: matrix products become dot
// products, a normalize with a partial mask goes through a scratch
// register, varyings written only inside conditional blocks are set to zero
// first. The rewrites a caller wants are flag bits; the normalizer repeats
// itself on its own output until a pass changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/stage3d/kgal/KgalValidator.h"

namespace tuvo {

enum KgalNormalizeFlag : uint64_t {
    kKgalExpandMatrices = uint64_t(1) << 0,
    kKgalNormalizeThroughScratch = uint64_t(1) << 17,
};

// True with `out` empty when nothing changed, true with the new program in
// `out` when something did, false when a rewritten program fails
// validation or more than 26 passes would be needed. `info` is the
// analysis of the input; its conditional varying masks are cleared as the
// varyings get their first write.
bool normalizeKgalProgram(const uint8_t* program, size_t length, uint64_t flags, std::vector<uint8_t>& out,
                          KgalProgramInfo& info, int32_t pass = 0);

// The literal constants (register type 17) of normalized programs.
extern const float kKgalLiterals[4][4];

}  // namespace tuvo
