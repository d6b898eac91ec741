// The renderer of device-font fields on Linux: faces are found through
// fontconfig (by the installed family the device-font table names) and
// measured from their own tables by the project's font engine, so that
// layouts are the same on every machine. Lengths are the field's twips.
#pragma once

#include <cstdint>

#include "player/text/DeviceTextRenderer.h"

namespace tuvo {

struct FontFile;

class EngineFontRenderer final : public DeviceTextRenderer {
public:
    void selectFormat(const ECharFormat& format, uint32_t swfVersion) override;
    void computeMetrics(ECharFormat& format, uint32_t swfVersion) override;
    double measureText(const char16_t* units, char16_t next, int32_t count, double x) override;

    // The face of a format (null when not even the default family opens).
    static FontFile* faceFor(const ECharFormat& format);
    // Advance of a code point in twips at a size in twips (0 without a glyph).
    static double advanceTwips(FontFile* face, uint32_t codePoint, double sizeTwips);
    // Whether a format's text is kerned: its kerning flag, from version 8.
    static bool kerns(const ECharFormat& format, uint32_t swfVersion);
    // The kerning of a pair of code points in twips (the face's kerning
    // table; 0 without one or without a pair).
    static double kerningTwips(FontFile* face, uint32_t left, uint32_t right, double sizeTwips);

private:
    FontFile* face_ = nullptr;
    double sizeTwips_ = 240;
    double letterSpacing_ = 0;
    bool kerning_ = false;
};

}  // namespace tuvo
