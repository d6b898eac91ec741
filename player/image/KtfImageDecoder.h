// Shows a KTF file (a compressed texture) loaded as an image: a bitmap of
// its decoded levels. Level 0 lies at the top left, level 1 below it and
// each further level to the right of the one before, so the bitmap is the
// level-0 width wide and 1.5 times its height high. A block format shows its
// DXT, PVRTC and ETC1 blocks decoded side by side (three times the width),
// each variant from its own blocks alone; a cube map shows each level's six
// faces as a cross of 4 x 3 faces (four times the width, three times the
// height). Formats the view has no pixels for (16-bit pixels, YCoCg and
// lossy blocks) leave the bitmap blank.
#pragma once

#include <cstdint>

#include "player/image/KtfParser.h"
#include "player/image/PixelBuffer.h"

namespace tuvo {

class KtfImageDecoder {
public:
    // data stays the caller's and must outlive the decoder; swfVersion is
    // that of the content the image is decoded for.
    KtfImageDecoder(PixelBuffer* buffer, const uint8_t* data, int32_t length, int32_t swfVersion);

    // False for a file that does not parse.
    bool readHeader();
    // Decodes into the buffer (reading the header first); false when a
    // variant does not parse or the memory cannot be had. True without
    // touching a buffer that has pixels already.
    bool decode();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }

private:
    // Copies the parsed levels of every face at x offset `left`.
    void copyLevels(int32_t left);

    PixelBuffer* buffer_;
    KtfParser parser_;
    bool headerParsed_;
    int32_t width_ = 0, height_ = 0;
    bool hasAlpha_ = false;
};

}  // namespace tuvo
