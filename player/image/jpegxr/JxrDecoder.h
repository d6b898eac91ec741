#pragma once

#include "player/image/jpegxr/JxrBitReader.h"
#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrMacroblock.h"

#include <cstddef>
#include <cstdint>

namespace tuvo {

// The bands whose tile headers or quantiser indices a packet carries (a bit
// set).
enum JxrBandSet : uint8_t {
    kJxrDcBand = 1,
    kJxrLowpassBand = 2,
    kJxrHighpassBand = 4,
    kJxrLowpassAndHighpass = kJxrLowpassBand | kJxrHighpassBand,
    kJxrAllBands = kJxrDcBand | kJxrLowpassBand | kJxrHighpassBand,
};

// Whether a macroblock's highpass pass also reads its flexbits, interleaved
// with the highpass values, or leaves them to a separate pass.
enum class JxrFlexbits : uint8_t { Separate, Interleaved };

// The decoding steps behind JxrCodec::decode: tile loops of both codestream
// orders, the macroblock layers and the predictions; JxrDecoderOutput turns
// the coefficients into pixels for the output callback.
struct JxrDecoder {
    static int32_t run(JxrCodec& codec, JxrBitReader& in);

    static int32_t decodeQpIndices(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at, JxrBandSet bands);
    static int32_t decodeMacroblockDc(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at);
    static int32_t decodeMacroblockLowpass(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at);
    static int32_t decodeMacroblockCbp(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at);
    static int32_t decodeMacroblockHighpass(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at,
                                            JxrFlexbits flexbits);
    static int32_t decodeMacroblockFlexbits(JxrCodec& plane, JxrBitReader& in, const JxrMacroblockPosition& at);
    static void predictDcLowpass(JxrCodec& plane, const JxrMacroblockPosition& at);
    static void predictHighpass(JxrCodec& plane, size_t index);

};

} // namespace tuvo
