#pragma once

#include "player/image/jpegxr/JxrBitWriter.h"
#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrMacroblock.h"

#include <cstdint>

namespace tuvo {

// The encoder's entropy coding of one macroblock of a plane, from the
// quantised coefficients in the plane's store at `at.index` and the row
// above (the predictions subtract the neighbours' values here).
struct JxrEncoder {
    // `parts`: bit 0 the DC band, bit 1 the lowpass band, bit 2 the
    // highpass band with its coded-block pattern and flexbits (these go to
    // `flex` when it is given, as in frequency order). A failure sets
    // `error` (and nothing more is written once it is set).
    static void predictAndCode(JxrCodec& p, JxrBitWriter& out, JxrBitWriter* flex, const JxrMacroblockPosition& at,
                               int parts, int32_t& error);
};

namespace jxr {

// A plane header: formats, the band choice and the uniform quantisers, up to
// a byte boundary.
void writePlaneHeader(JxrBitWriter& out, const JxrCodec& p);

} // namespace jxr

} // namespace tuvo
