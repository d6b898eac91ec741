// The key space of the GPU renderer's programs: every key its paint
// selection and quad set-up can form (tests compile them all; the benchmark
// times them).
#pragma once

#include <vector>

#include "player/render/gpu/ProgramKey.h"

namespace tuvo {

// keyOf packs stroke and gradient type into one byte, stroke in the high four bits: stroke 2 with
// gradient 1 gives 0x21. Both must stay below 16, or the gradient would spill into the stroke and
// the stroke would lose its top bits in the cast. programKeySpace crosses flags, blends and
// strokes through it and returns a flat list, including keys that writeProgramText refuses.
inline ProgramKey keyOf(uint32_t kind, uint16_t flags, uint8_t blend, uint8_t stroke, uint8_t gradient = 0) {
    return ProgramKey{kind, flags, blend, static_cast<uint8_t>(stroke << 4 | gradient), nullptr};
}

inline std::vector<ProgramKey> programKeySpace() {
    std::vector<ProgramKey> keys;
    const uint16_t geometry[] = {0, kProgramScale9, kProgramScale9 | kProgramScale9Mapping, kProgramScale9Mapping};
    std::vector<uint16_t> bitmapFlags;
    const uint16_t transforms[] = {0, kProgramColorTransform, kProgramColorTransform | kProgramAlphaOnly};
    const uint16_t fetches[] = {0, kProgramYuvOpaque, kProgramYuvAlpha, kProgramYuvOpaque | kProgramYuvAlpha};
    const uint16_t matrices[] = {0, kProgramProjective, kProgramFilterMatrix, kProgramProjective | kProgramFilterMatrix};
    // The full product: 3 transforms, 4 fetches, 4 matrices and 5 extras make 240 flag words.
    for (uint16_t t : transforms)
        for (uint16_t f : fetches)
            for (uint16_t m : matrices)
                for (int extra : {0, int(kProgramRepeat), int(kProgramSwapRedBlue), int(kProgramYuvFullRange),
                                  kProgramRepeat | kProgramSwapRedBlue})
                    bitmapFlags.push_back(static_cast<uint16_t>(t | f | m | extra));
    // Both bounds are inclusive. Each of the 15 blends adds 7 strokes x 4 geometries x 244 paints,
    // plus 11 quad and vertex colour keys: 6843, or 102645 in all.
    for (uint8_t blend = 0; blend <= 14; ++blend) {
        for (uint8_t stroke = 0; stroke <= 6; ++stroke) {
            for (uint16_t g : geometry) {
                keys.push_back(keyOf(kProgramSolid, g, blend, stroke));
                for (uint8_t type = 0; type <= 2; ++type)
                    keys.push_back(keyOf(kProgramGradient, g, blend, stroke, type));
                for (uint16_t b : bitmapFlags)
                    keys.push_back(keyOf(kProgramBitmap, static_cast<uint16_t>(g | b), blend, stroke));
            }
        }
        // These kinds stay outside the stroke and geometry loops, so they appear only with stroke
        // 0.
        for (uint16_t t : transforms) {
            keys.push_back(keyOf(kProgramTexturedQuad, t, blend, 0));
            keys.push_back(keyOf(kProgramOffsetTexturedQuad, t, blend, 0));
        }
        // Layer composites that read a copy of the destination.
        keys.push_back(keyOf(kProgramTexturedQuad, kProgramDestinationBlend, blend, 0));
        // The casts give the list a single element type; combining two flags with | yields an int,
        // and a mixed list would not compile.
        for (uint16_t v : {uint16_t(0), uint16_t(kProgramTexelColor), uint16_t(kProgramTexelColor | kProgramSwapRedBlue),
                           uint16_t(kProgramUntextured)})
            keys.push_back(keyOf(kProgramVertexColor, v, blend, 0));
    }
    return keys;
}

}  // namespace tuvo
