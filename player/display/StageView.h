// The stage view: the matrix that maps the movie's frame rectangle (twips)
// onto the window (supersampled device pixels) for a scale mode and an
// alignment, with the full-screen letterbox. DisplayList::setView feeds it
// the list's settings and stores what changed.
#pragma once

#include <cstdint>

#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

// The scale modes (low four bits of the view flags) and alignment bits.
enum StageViewFlags : uint32_t {
    kScaleShowAll = 0,
    kScaleNoBorder = 1,
    kScaleExactFit = 2,
    kScaleNoScale = 3,
    kScaleModeMask = 0xf,
    kAlignLeft = 0x10,
    kAlignRight = 0x20,
    kAlignTop = 0x40,
    kAlignBottom = 0x80,
    kAnchorWindowOrigin = 0x100,  // full screen with a source rectangle
    kFullViewIsViewArea = 0x1000,  // the 100 percent zoom shows the whole view area
};

struct StageViewInput {
    SRECT movieRect;   // twips
    SRECT windowRect;  // device pixels; empty or zero-sized: the movie in pixels
    int32_t aaShift = 0;
    uint32_t viewFlags = 0;
    float zoom = 1.0f;
    float contentScale = 1.0f;  // product of the content-scale triple
    PlayerRules rules = PlayerRules::Swf8;
    // The letterbox applies (full screen on the GPU at zoom 1) and the
    // display rectangle the window reports for the zoom.
    bool letterbox = false;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
};

struct StageViewResult {
    SMATRIX matrix;
    int32_t factor = 1;  // anti-alias factor
    float letterboxScale = 1.0f;
    int32_t letterboxX = 0;
    int32_t letterboxY = 0;
};

StageViewResult computeStageView(const StageViewInput& in);

// log2 of the software anti-alias factor of a stage quality (its level in
// bits 0-2): low 1, medium 2, high and best 4, 8x8 8, 16x16 16 sub-samples
// a pixel along each axis.
inline int32_t qualityAntiAliasShift(uint32_t qualityBits) {
    uint32_t level = qualityBits & 0x7;
    return int32_t(level > 4 ? 4 : level);
}

// a / b in 16.16 rounded to nearest: 0 for a = 0, the saturated value of a's
// sign for b = 0.
int32_t fixedRatio(int32_t a, int32_t b);

}  // namespace tuvo
