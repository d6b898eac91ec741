#include "player/text/EngineFontRenderer.h"

#include <cmath>
#include <string>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontContext.h"
#include "player/text/DeviceFontTable.h"
#include "player/text/LineBreakRules.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo {

namespace {

// The fonts opened for device text, kept for the life of the process and
// released at its exit.
class DeviceFonts {
public:
    static DeviceFonts& instance() {
        static DeviceFonts fonts;
        return fonts;
    }
    FontFile* open(const char* family, bool bold, bool italic) {
        if (!context_)
            return nullptr;
        std::u16string name(family, family + std::char_traits<char>::length(family));
        FontRequest request{reinterpret_cast<const uint16_t*>(name.data()), int32_t(name.size()), bold ? 1 : 0,
                            italic ? 1 : 0};
        int32_t err = 0;
        return FontContext::openFont(&err, context_, request);
    }

private:
    DeviceFonts() {
        int32_t err = 0;
        context_ = FontContext::create(defaultEngineAllocator(), &err);
    }
    ~DeviceFonts() {
        if (context_)
            FontContext::destroy(context_);
    }
    FontContext* context_ = nullptr;
};

double sizeOf(const ECharFormat& format) { return std::fabs(double(format.size)); }

}  // namespace

FontFile* EngineFontRenderer::faceFor(const ECharFormat& format) {
    bool bold = format.flags & kCharBold;
    bool italic = format.flags & kCharItalic;
    const char* family = installedFamilyFor(format.font.name.c_str());
    FontFile* face = DeviceFonts::instance().open(family, bold, italic);
    if (!face)
        face = DeviceFonts::instance().open(installedFamilyFor(nullptr), bold, italic);
    return face;
}

double EngineFontRenderer::advanceTwips(FontFile* face, uint32_t codePoint, double sizeTwips) {
    uint32_t upem = FontFile::unitsPerEm(face);
    if (!face || upem == 0)
        return 0;
    int32_t err = 0;
    uint32_t glyph = FontFile::glyphForChar(&err, face, codePoint);
    if (err || glyph == 0)
        return 0;
    int32_t advance = FontFile::advanceWidth(&err, face, glyph);
    return err ? 0 : double(advance) * sizeTwips / upem;
}

void EngineFontRenderer::selectFormat(const ECharFormat& format, uint32_t) {
    face_ = faceFor(format);
    sizeTwips_ = sizeOf(format);
    letterSpacing_ = format.letterSpacing;
}

void EngineFontRenderer::computeMetrics(ECharFormat& format, uint32_t) {
    FontFile* face = faceFor(format);
    uint32_t upem = FontFile::unitsPerEm(face);
    if (!face || upem == 0) {
        format.ascent = format.descent = format.tabUnit = 0;
        return;
    }
    double size = sizeOf(format);
    format.ascent = int32_t(std::lround(face->ascender * size / upem));
    format.descent = int32_t(std::lround(std::fabs(double(face->descender)) * size / upem));
    format.tabUnit = (format.ascent + format.descent + 1) / 2;
}

double EngineFontRenderer::measureText(const char16_t* units, char16_t, int32_t count, double) {
    double width = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (i + 1 < count && isSurrogatePair(c, units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        width += advanceTwips(face_, c, sizeTwips_) + letterSpacing_;
    }
    return width;
}

}  // namespace tuvo
