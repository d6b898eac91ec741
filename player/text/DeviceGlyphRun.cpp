/*
 * Maps each pen of a run from layout units to whole pixels and hands the glyphs one by one to the
 * blitter that the drawer keeps between calls.
 */
#include "player/text/DeviceGlyphRun.h"

#include <algorithm>
#include <cmath>

#include "player/text/TextPicture.h"

namespace tuvo {

void DeviceGlyphDrawer::draw(TextPixels& target, const int32_t clip[4], const DeviceGlyphRun& run,
                             const DeviceGlyph* glyphs, int32_t count, double originX, double originY, double scale) {
    // Twips per layout unit: 20 / 2048.
    double ppem = run.size / 2048.0 * 20 * scale;
    // The negated comparison refuses a NaN size along with zero and negative ones.
    if (!run.face || !(ppem > 0) || ppem > TextPicture::kMaxSide || !target.pixels)
        return;
    BlitTarget area{target.pixels, target.stride, std::max(clip[0], 0), std::max(clip[1], 0),
                    std::min(clip[2], target.width), std::min(clip[3], target.height)};
    if (area.x0 >= area.x1 || area.y0 >= area.y1)
        return;
    blitter_.setHinting(true);
    for (int32_t i = 0; i < count; ++i) {
        const DeviceGlyph& g = glyphs[i];
        // At a scale of 0.05, x = 4096 lies 4096 / 2048 · 20 · 0.05 = 2 pixels right of originX.
        int32_t penX = int32_t(std::lround(originX + g.x / 2048.0 * 20 * scale));
        int32_t baselineY = int32_t(std::lround(originY - g.y / 2048.0 * 20 * scale));
        blitter_.draw(area, run.face, g.glyph, ppem, penX, baselineY, run.color, run.turn);
    }
}

}  // namespace tuvo
