// GlyphScalerTable: the font engine's glyph scalers of the faces one drawer
// uses, made on first need (one per face, all with the table's creation
// options) and destroyed with the table. A face whose scaler cannot be made
// keeps a null entry, so that it is not tried again.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tuvo {

struct FontFile;
struct GlyphScaler;

class GlyphScalerTable {
public:
    // What every scaler of the table is made with: its render mode and
    // scaler flags (GlyphRenderMode, GlyphScalerFlags) and the form of the
    // outlines it hands over (OutlineForm).
    struct Options {
        int32_t renderMode;
        int32_t flags;
        int32_t outlineForm;
    };

    explicit GlyphScalerTable(const Options& options) : options_(options) {}
    ~GlyphScalerTable();
    GlyphScalerTable(const GlyphScalerTable&) = delete;
    GlyphScalerTable& operator=(const GlyphScalerTable&) = delete;

    // The scaler of a face; null when the engine cannot make one.
    GlyphScaler* scalerFor(FontFile* face);

private:
    Options options_;
    std::vector<std::pair<FontFile*, GlyphScaler*>> scalers_;
};

}  // namespace tuvo
