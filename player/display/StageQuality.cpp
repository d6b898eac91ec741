/*
 * Translates a stage quality name into the player's quality bits, and those bits into the way the
 * stage's rasterizer samples. The setter stores the bits in the player's frame settings and lays
 * the view out again; the reader takes them from there, so the settings are all that the two
 * share. Both accept a list that is null or has no player, one answering false and the other the
 * default sampling.
 */
#include "player/display/StageQuality.h"

#include <cstdint>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/StageView.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

namespace {

// The quality names in the order they are matched (ASCII case ignored),
// with their bits: the level in bits 0-2, 0x8 automatic, 0x10 best, 0x20
// linear.
struct QualityName {
    const char* name;
    uint32_t bits;
};
constexpr QualityName kStageQualityNames[] = {
    {"LOW", 0x00},     {"MEDIUM", 0x01}, {"HIGH", 0x02},      {"AUTOLOW", 0x08},    {"AUTOMEDIUM", 0x09},
    {"AUTOHIGH", 0x0a}, {"BEST", 0x12},  {"8X8", 0x13},       {"16X16", 0x14},      {"8X8LINEAR", 0x33},
    {"16X16LINEAR", 0x34},
};

// ASCII letters only, whatever the process's locale.
bool sameIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? char(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? char(*b - 32) : *b;
        if (x != y)
            return false;
        // x equals y here, so a zero ends both names at once; a mere prefix has already failed
        // above.
        if (!x)
            return true;
    }
}

constexpr uint32_t kQualityBitBest = 0x10;
constexpr uint32_t kQualityBitLinear = 0x20;

}  // namespace

StageRasterQuality stageRasterQuality(const DisplayList* list) {
    StageRasterQuality q;
    CorePlayer* player = list ? list->player : nullptr;
    if (!player)
        return q;
    const uint32_t bits = player->frameSettings().stageQuality();
    // LOW and AUTOLOW have level 0, a shift of 0 and so one sample a pixel; the other names
    // supersample.
    const bool supersampled = qualityAntiAliasShift(bits) != 0;
    const bool best = (bits & kQualityBitBest) != 0;
    if (player->runningSwfVersion() >= 8) {
        if (supersampled)
            q.flags |= kQualitySmoothBitmaps;
        if (best)
            q.flags |= kQualityHigh;
    } else {
        // The frame count of the stage's movie header.
        const SwfMovie* movie = player->mainMovie();
        // Without a main movie the stage does not count as still.
        const bool still = movie && movie->frameCount < 2;
        if (supersampled && (best || still))
            q.flags |= kQualitySmoothBitmaps;
    }
    q.linearAveraging = (bits & kQualityBitLinear) ? 1 : 0;
    return q;
}

bool setStageQualityByName(DisplayList* list, const char* name) {
    if (!list || !list->player || !name)
        return false;
    for (const QualityName& q : kStageQualityNames) {
        if (!sameIgnoringAsciiCase(name, q.name))
            continue;
        list->player->frameSettings().setStageQuality(q.bits);
        // 8X8LINEAR is 0x33: level 3 gives a shift of 3, hence 8 sub-samples along each axis.
        list->layoutStageView(list->viewFlags, qualityAntiAliasShift(q.bits));
        return true;
    }
    return false;
}

}  // namespace tuvo
