// A text field painted into pixels for the painter's tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "player/text/CsmSettingsRegistry.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"

namespace tuvo::testing {

// A device-font field of 20-pixel Liberation Sans in the field's own twips,
// painted at 1 pixel per 20 twips (with glyph images when advanced
// anti-aliasing settings are given), with a 20-pixel margin around it.
struct PaintedField {
    EngineFontRenderer renderer;
    RichEdit edit{&renderer, 10};
    std::vector<uint32_t> pixels;
    TextPixels target;

    PaintedField(const std::u16string& text, uint32_t flags, int32_t widthPx = 200, int32_t heightPx = 40,
                 const CsmTextSettings* advanced = nullptr) {
        edit.flags = kEditReadOnly | flags;
        edit.charFormat.setFontName("Arial", 10);
        edit.charFormat.size = -400;
        edit.charFormat.setColor(0x000000);
        edit.setBounds({0, widthPx * 20, 0, heightPx * 20});
        edit.setPlainText(text.data(), int64_t(text.size()));
        pixels.assign(size_t(widthPx + 20) * size_t(heightPx + 20), 0);
        target = {pixels.data(), widthPx + 20, heightPx + 20, widthPx + 20};
        paintTextField(edit, TextFieldColors{0xFF000000, 0xFFFFFFFF}, target, 0, 0, 1.0 / 20, advanced);
    }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(target.stride) + size_t(x)]; }
    // Columns holding ink darker than the background inside the view.
    std::pair<int32_t, int32_t> inkColumns() const {
        int32_t first = -1, last = -1;
        for (int32_t x = 3; x < target.width - 21; ++x)
            for (int32_t y = 3; y < target.height - 21; ++y)
                if ((at(x, y) & 0xFF) < 0xF0) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return {first, last};
    }
};

}  // namespace tuvo::testing
