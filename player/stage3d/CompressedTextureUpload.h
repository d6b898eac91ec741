// Compressed texture uploads: a KTF file from a script's ByteArray goes into
// a Texture or CubeTexture. The header is checked first (what a script sees
// at once even for an asynchronous upload); then the file is parsed in the
// block codec the GPU takes (tried in the order of the texture's format,
// ETC2 first), or decoded to 32-bit BGRA in software when the GPU takes none
// of the codecs the file carries, and every face and level is uploaded.
// The first compressed upload fixes the codec (or BGRA) for the texture's
// later ones; pixels uploaded to a texture of a DXT codec are encoded into
// its blocks.
//
// No VM here: failures come back as Stage3DError records whose ids the
// natives raise (synchronous) or dispatch in an "error" event (asynchronous).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/image/KtfParser.h"

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {

// The checks of the header at the start of `data` (`available` bytes from
// the offset the script gave): RangeError 3669 for too few bytes, 3677 for
// no KTF signature or a header the content's API version may not use. On
// success `fileLength` is the header and its payload.
// Whether a KTF file of a format code may go into a texture of a format
// when the strict texture checks are on: "bgra" (sRGB or not) takes the
// codes 0 and 1, the opaque block formats 2, 3 and 12, those with alpha
// 4, 5 and 13; no other format takes any.
bool textureAcceptsKtfFormat(int32_t format, uint32_t code);

Stage3DError checkCompressedTextureHeader(const uint8_t* data, size_t available, int32_t lowestApiVersion,
                                          size_t& fileLength);

// The device's block encoder (Context3DDevice::setTextureBlockEncoder):
// 32-bit B, G, R, A rows as DXT1 blocks (`alpha` false) or DXT5 blocks,
// encoded by the image subsystem's texture block encoder in stripes on the
// idle pixel-band threads.
std::vector<uint8_t> encodeTexturePixelBlocks(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride,
                                              bool alpha);

// Parses the file and uploads it into `t` (a 2D or cube texture of the
// device): parseCompressed, then uploadParsedKtf.
Stage3DError uploadCompressedTexture(Context3DDevice& device, Context3DTextureBase* t, const uint8_t* data,
                                     size_t size, int32_t lowestApiVersion);

// What the parse of a file for a texture reads of the texture and its
// device, taken when the upload is asked for (an asynchronous upload
// parses it on the loader thread).
struct CompressedUploadTarget {
    ResourceKind kind = kResourceTexture;
    int32_t width = 0, height = 0, format = kFormatBgra;
    // Whether the texture was stored before, and the codec it then took.
    bool stored = false;
    uint32_t compressedEncodings = 0;
    uint32_t gpuCompressedFormats = 0;
    bool strictTextureChecks = true;
};
CompressedUploadTarget compressedUploadTargetOf(const Context3DDevice& device, const Context3DTextureBase* t);

// A parsed file: in the codec the GPU takes (tried in the order of the
// texture's format), or decoded to pixels; `chosen` tells whether the
// upload gives the texture its codec (its first compressed upload).
struct ParsedKtf {
    std::unique_ptr<KtfParser> parser;
    uint32_t encoding = 0;
    bool chosen = false;
};
// 3677 for a file that does not parse, 3675 for one that does not suit the
// texture's format. `data` must outlive `out`.
Stage3DError parseCompressed(const CompressedUploadTarget& target, const uint8_t* data, size_t size,
                                    int32_t lowestApiVersion, ParsedKtf& out);
// The parsed file's faces and levels into `t`. The errors: 3679 (cube: 3678
// not square, 3679 not the cube's size) a size mismatch, 3675 a pixel
// type or face count that does not suit, 3674 more levels than the texture
// has (after the levels that fit are written). A texture whose compressed
// codec no GPU takes turns into a "bgra" texture.
Stage3DError uploadParsedKtf(Context3DDevice& device, Context3DTextureBase* t, const ParsedKtf& parsed);

}  // namespace tuvo
