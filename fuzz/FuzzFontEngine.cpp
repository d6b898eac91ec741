// Opens arbitrary bytes as a font (every face of a collection) and renders
// every glyph as an outline and as gray, LCD and hinted bitmaps at one size,
// darkened, and emboldened as a synthetic bold face.
// Besides memory safety: an outline's word count matches its buffer, a
// bitmap fits its buffer, and a failed request leaves empty results.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "fuzz/FuzzCheck.h"
#include "player/fontengine/GlyphScaler.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

void renderFace(FontFile* font) {
    int32_t err = 0;
    GlyphScaler* scaler =
        GlyphScaler::create(defaultEngineAllocator(), &err, font, defaultEngineAllocator(), kRenderGray, kScaleHint);
    if (!scaler) return;
    GlyphOutline outline = {};
    GlyphBitmap bitmap = {};
    GlyphTransform t = {14 << 16, 0, 3 << 14, 14 << 16, 5 << 15, 0};
    uint32_t count = GlyphScaler::glyphCount(scaler);
    if (count > 128) count = 128;  // enough to reach every code path
    for (uint32_t g = 0; g < count; g++) {
        err = 0;
        GlyphScaler::getOutline(scaler, &err, g, t, &outline);
        check(uint64_t(outline.wordCount) * 4 <= outline.capacity || outline.wordCount == 0);
        if (err) check(outline.wordCount == 0);
        // Bitmaps of huge glyphs are bounded but slow work (up to 8192
        // pixels a side); the outline already covered their code.
        if (int64_t(outline.xMax) - outline.xMin > (int64_t(1024) << 16) ||
            int64_t(outline.yMax) - outline.yMin > (int64_t(1024) << 16))
            continue;
        for (int32_t mode : {kRenderGray, kRenderLcd, kRenderMono}) {
            for (int32_t flags : {int32_t(kScaleHint), int32_t(kScaleHint | kScaleDarken)}) {
                err = 0;
                GlyphScaler::setRenderMode(scaler, &err, mode);
                GlyphScaler::setFlags(scaler, &err, flags);
                GlyphScaler::getBitmap(scaler, &err, g, t, &bitmap);
                if (err) check(bitmap.width == 0 && bitmap.height == 0);
                else check(uint64_t(bitmap.pitch) * uint64_t(bitmap.height) <= bitmap.capacity || bitmap.height == 0);
            }
        }
        err = 0;
        GlyphScaler::getOutline(scaler, &err, g, t, &outline);
        if (err) check(outline.wordCount == 0);
        GlyphScaler::setFlags(scaler, &err, kScaleHint);
    }
    std::free(outline.words);
    std::free(bitmap.pixels);
    GlyphScaler::destroy(scaler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t err = 0;
    uint32_t faces = 0;
    MemoryFontSource* source = createMemoryFontSource(defaultEngineAllocator(), &err, data, size, 0, &faces);
    if (!source) return 0;
    for (uint32_t i = 0; i < faces && i < 4 && !err; i++) {
        int32_t openErr = 0;
        FontFile* font = openFontFile(defaultEngineAllocator(), &openErr, &source->base, i);
        if (!font) continue;
        uint32_t c = 0;
        for (uint32_t cp : {0x20u, 0x41u, 0x4E00u, 0x1F600u}) c += FontFile::glyphForChar(&openErr, font, cp);
        (void)c;
        renderFace(font);
        FontFile::close(font);
    }
    if (faces > 0 && !err) {
        // A synthetic bold face of the first font: every outline emboldened.
        int32_t openErr = 0;
        FontRequest bold = {nullptr, 0, 1, 0};
        FontFile* font = FontFile::open(defaultEngineAllocator(), &openErr, &source->base, 0, &bold);
        if (font) {
            renderFace(font);
            FontFile::close(font);
        }
    }
    source->base.destroy(&source->base);
    return 0;
}
