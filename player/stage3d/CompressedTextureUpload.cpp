/*
 * Takes a KTF file from its first bytes to the texture levels on the device.
 * checkCompressedTextureHeader works out how long the file is, and parseCompressed picks a codec
 * and parses against a CompressedUploadTarget, which holds the texture's and the device's
 * settings, so that step reads neither object itself. uploadParsedKtf then checks the parsed image
 * against the texture and sends its levels. uploadCompressedTexture runs the last two in that
 * order. What passes between them is ParsedKtf: the parser with its pixels, the encoding (0 for
 * plain pixels) and whether that encoding was chosen just now.
 */
#include "player/stage3d/CompressedTextureUpload.h"

#include <algorithm>
#include <cstring>

#include "player/image/KtfParser.h"
#include "player/image/TextureBlockEncoder.h"
#include "player/display/PixelBandPool.h"
#include "player/stage3d/gl/TextureFormatInfo.h"

namespace tuvo {

namespace {

// A codec the GPU may take and the parse mode that gives its blocks.
struct Candidate {
    // One bit of the device's gpuCompressedFormats mask, also handed to the device with each
    // level.
    uint32_t encoding;
    uint32_t mode;
};
// The order in which the codecs are tried, by the texture's format.
constexpr Candidate kAlphaOrder[4] = {
    {kBlocksEtc2Alpha, kKtfEtc2Blocks}, {kBlocksDxt5, kKtfDxtBlocks},
    {kBlocksEtc1Alpha, kKtfEtc1Blocks}, {kBlocksPvrtcAlpha, kKtfPvrtcBlocks}};
// Earlier entries win: a GPU that takes both ETC2 and DXT1 gets ETC2 when the file has levels for
// it, and DXT1 is tried only if it has none.
constexpr Candidate kOpaqueOrder[4] = {
    {kBlocksEtc2, kKtfEtc2Blocks}, {kBlocksDxt1, kKtfDxtBlocks}, {kBlocksEtc1, kKtfEtc1Blocks}, {kBlocksPvrtc, kKtfPvrtcBlocks}};

// The block formats KTF files fill, sRGB or not.
bool isCompressedFormat(int32_t format) {
    int32_t base = textureFormatInfo(format).baseFormat;
    return base == kFormatCompressed || base == kFormatCompressedAlpha;
}

// The parse mode of a texture's fixed codec; PVRTC only for square 2D
// textures (the GPU's PVRTC textures are square).
uint32_t modeOfEncoding(uint32_t encoding, const CompressedUploadTarget* t) {
    switch (encoding) {
    case kBlocksDxt1:
    case kBlocksDxt5: return kKtfDxtBlocks;
    case kBlocksEtc1:
    case kBlocksEtc1Alpha: return kKtfEtc1Blocks;
    case kBlocksEtc2:
    case kBlocksEtc2Alpha: return kKtfEtc2Blocks;
    case kBlocksPvrtc:
    case kBlocksPvrtcAlpha:
        // A cube passes without the size test here; uploadParsedKtf refuses one whose image is not
        // square.
        return t->kind == kResourceCubeTexture || t->width == t->height ? uint32_t(kKtfPvrtcBlocks)
                                                                        : uint32_t(kKtfDecoded);
    default: return kKtfDecoded;
    }
}

}  // namespace

// Here code is the file's format number with its top bit already masked off. Codes 6 to 11 suit no
// format, so under strict checks a first upload of such a file fails with 3675.
bool textureAcceptsKtfFormat(int32_t format, uint32_t code) {
    switch (textureFormatInfo(format).baseFormat) {
    case kFormatBgra: return code == 0 || code == 1;
    case kFormatCompressed: return code == 2 || code == 3 || code == 12;
    case kFormatCompressedAlpha: return code == 4 || code == 5 || code == 13;
    default: return false;
    }
}

namespace {

// Whether the decoded image's pixel type suits the texture's format.
bool pixelTypeSuits(const KtfParser& parser, int32_t format) {
    if (parser.flags() & kKtfFlagYCoCg)
        return false;  // no texture format here holds YCoCg blocks
    int32_t base = textureFormatInfo(format).baseFormat;
    switch (parser.pixelType()) {
    // The packed formats are compared exactly and the others by base format, so variants sharing a
    // base are treated alike.
    case kKtfPixels4444: return format == kFormatBgraPacked4444;
    case kKtfPixels565: return format == kFormatBgrPacked565;
    case kKtfPixelsBgraAlpha:
    case kKtfPixelsBgra: return base == kFormatBgra;
    case kKtfPixelsDxt1: return base == kFormatCompressed;
    case kKtfPixelsDxt5: return base == kFormatCompressedAlpha;
    case kKtfPixelsPvrtc:
    case kKtfPixelsEtc1:
    case kKtfPixelsEtc2:
    case kKtfPixelsEtc2Alpha: return isCompressedFormat(format);
    default: return false;
    }
}

// Takes at most 4 bytes, as more would shift the first ones out. The bytes 01 02 03 give 0x010203.
uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// The bytes of a level's GPU blocks (the reserved tail of the lossy ETC2
// levels is not uploaded).
size_t uploadedBlockBytes(uint32_t encoding, int32_t w, int32_t h) {
    // PVRTC levels count as at least 8 pixels each way, so a 4x4 level still takes 2 * 2 * 8 = 32
    // bytes.
    if (encoding == kBlocksPvrtc || encoding == kBlocksPvrtcAlpha)
        return size_t(std::max(w, 8) / 4) * size_t(std::max(h, 8) / 4) * 8;
    // Levels under 4 pixels still fill one block. A 16x8 level has 4 * 2 = 8 blocks: 64 bytes at 8
    // a block, 128 at 16.
    size_t blocks = size_t(std::max(1, w / 4)) * size_t(std::max(1, h / 4));
    bool wide = encoding == kBlocksDxt5 || encoding == kBlocksEtc2Alpha || encoding == kBlocksEtc1Alpha;
    return blocks * (wide ? 16 : 8);
}

}  // namespace

// Sets fileLength only on success, header included. Too few bytes give a range error 3669, both
// for the header and for the length it states, while a wrong signature or a refused version gives
// 3677.
Stage3DError checkCompressedTextureHeader(const uint8_t* data, size_t available, int32_t lowestApiVersion,
                                          size_t& fileLength) {
    // Byte 6 tells the two header forms apart, so 7 bytes must be there before anything is read.
    if (available < 7)
        return Stage3DError::rangeError(3669);
    if (std::memcmp(data, "KTF", 3) != 0)
        return Stage3DError::of(3677);
    if (data[6] == 0xFF) {
        if (available < 12)
            return Stage3DError::rangeError(3669);
        // The extended header needs an API version of at least 30, and its versions 3 and up need
        // at least 46.
        if (lowestApiVersion <= 29 || (lowestApiVersion <= 45 && data[7] >= 3))
            return Stage3DError::of(3677);
        // Summed in 64 bits, since a stated length of 0xFFFFFFFF plus 12 would wrap to 11 in 32
        // bits and pass the checks below.
        uint64_t length = 12 + uint64_t(bigEndian(data + 8, 4));
        if (length > 0xFFFFFFFFu)
            return Stage3DError::rangeError(3677);
        if (available < length)
            return Stage3DError::rangeError(3669);
        fileLength = size_t(length);
        return {};
    }
    // The short header counts from byte 6: length bytes 00 01 00 state 256, which makes a file of
    // 262 bytes.
    uint64_t length = 6 + uint64_t(bigEndian(data + 3, 3));
    if (available < length)
        return Stage3DError::rangeError(3669);
    fileLength = size_t(length);
    return {};
}

CompressedUploadTarget compressedUploadTargetOf(const Context3DDevice& device, const Context3DTextureBase* t) {
    CompressedUploadTarget target;
    target.kind = t->kind;
    target.width = t->width;
    target.height = t->height;
    target.format = t->format;
    target.stored = t->stored();
    target.compressedEncodings = t->compressedEncodings;
    target.gpuCompressedFormats = device.compressedTextureSupport();
    target.strictTextureChecks = device.strictTextureChecks;
    return target;
}

// Returns a copy of the encoder's blocks, or an empty vector when encoding fails, so callers must
// test for empty.
std::vector<uint8_t> encodeTexturePixelBlocks(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride,
                                              bool alpha) {
    std::unique_ptr<uint8_t[]> blocks;
    size_t size = 0;
    // B, G, R, A bytes are the encoder's 0xAARRGGBB words in memory.
    if (!encodeTextureBlocks(reinterpret_cast<const uint32_t*>(bgra), width, height, stride,
                             alpha ? kTextureBlocksAlphaColor : kTextureBlocksColor, &blocks, &size, pixelBandPool()))
        return {};
    return std::vector<uint8_t>(blocks.get(), blocks.get() + size);
}

// A parse error returns before uploadParsedKtf runs, leaving the texture's recorded encoding as it
// was.
Stage3DError uploadCompressedTexture(Context3DDevice& device, Context3DTextureBase* t, const uint8_t* data,
                                     size_t size, int32_t lowestApiVersion) {
    ParsedKtf parsed;
    if (Stage3DError e = parseCompressed(compressedUploadTargetOf(device, t), data, size, lowestApiVersion,
                                                parsed))
        return e;
    return uploadParsedKtf(device, t, parsed);
}

// On success out holds the parser in the state of its last parse call, ready for uploadParsedKtf.
// The chosen flag is set only when the texture had nothing stored.
Stage3DError parseCompressed(const CompressedUploadTarget& target, const uint8_t* data, size_t size,
                                    int32_t lowestApiVersion, ParsedKtf& out) {
    const CompressedUploadTarget* t = &target;
    bool cube = t->kind == kResourceCubeTexture;
    out.parser = std::make_unique<KtfParser>(data, size, lowestApiVersion, t->strictTextureChecks);
    KtfParser& parser = *out.parser;
    // A tiled JPEG XR part decodes its tile rows on the idle background threads.
    parser.setThreadPool(pixelBandPool());
    // The format byte of a version-0 extended header is read where a short
    // header has it: the marker 0xFF, refused.
    uint8_t version = size >= 8 && data[6] == 0xFF ? data[7] : 0;
    size_t codeAt = version ? 12 : 6;
    // The size test comes first because it guards the read of data[codeAt]. A marker with version
    // 0 leaves codeAt at 6, where 0xFF & 0x7F is 127, over either limit. Codes 12 and 13 pass only
    // from version 3 on.
    if (size <= codeAt || uint32_t(data[codeAt] & 0x7F) > (version >= 3 ? 13u : 11u))
        return Stage3DError::of(3677);
    uint32_t code = data[codeAt] & 0x7F;

    if (t->stored) {
        // The codec of the first upload stays.
        out.encoding = t->compressedEncodings;
        uint32_t mode = modeOfEncoding(out.encoding, t);
        // Encoding 0 makes uploadParsedKtf send the levels as plain pixels.
        if (mode == kKtfDecoded)
            out.encoding = 0;
        if (!parser.parse(mode))
            return Stage3DError::of(3677);
        return {};
    }
    if (t->strictTextureChecks && !textureAcceptsKtfFormat(t->format, code))
        return Stage3DError::of(3675);
    bool chosen = false;
    if (isCompressedFormat(t->format)) {
        bool alpha = textureFormatInfo(t->format).baseFormat == kFormatCompressedAlpha;
        const Candidate* order = alpha ? kAlphaOrder : kOpaqueOrder;
        for (int i = 0; i < 4 && !chosen; ++i) {
            const Candidate& c = order[i];
            if (!(t->gpuCompressedFormats & c.encoding))
                continue;
            if (c.mode == kKtfPvrtcBlocks && !cube && t->width != t->height)
                continue;
            // A parse can succeed and still find no level for this codec, which counts as a miss,
            // and the next candidate is parsed with the same parser.
            if (parser.parse(c.mode) && parser.anyLevelPresent()) {
                out.encoding = c.encoding;
                chosen = true;
            }
        }
    }
    // Decoded pixels make a plain texture of it.
    if (!chosen && !parser.parse(kKtfDecoded))
        return Stage3DError::of(3677);
    out.chosen = true;
    return {};
}

// Needs a ParsedKtf that parseCompressed has filled without error, as the parser is used without a
// null test. The size, shape and format checks all come before the first level is sent.
Stage3DError uploadParsedKtf(Context3DDevice& device, Context3DTextureBase* t, const ParsedKtf& parsed) {
    bool cube = t->kind == kResourceCubeTexture;
    const KtfParser& parser = *parsed.parser;
    uint32_t encoding = parsed.encoding;
    // Skipped for a texture that already had stored contents, whose codec must not change between
    // uploads.
    if (parsed.chosen)
        t->setCompressedEncodings(encoding);

    // The decoded image against the texture.
    if (cube && parser.width() != parser.height())
        return Stage3DError::of(3678);
    if (parser.width() != t->width || parser.height() != t->height)
        return Stage3DError::of(3679);
    if (!pixelTypeSuits(parser, t->format) || cube != bool(parser.flags() & kKtfFlagCube))
        return Stage3DError::of(3675);
    // The file's faces in the order of the cube's sides.
    static constexpr int32_t kSideOfFace[6] = {1, 0, 3, 2, 5, 4};
    for (int32_t face = 0; face < parser.faceCount(); ++face) {
        // Faces swap in pairs: file face 0 goes to side 1 and face 1 to side 0.
        int32_t side = cube ? kSideOfFace[face] : 0;
        for (int32_t level = 0; level < parser.levelCount(); ++level) {
            // Tested before the empty check, so a surplus level is refused even if it holds
            // nothing. Levels sent before it stay on the device.
            if (level >= t->levels)
                return Stage3DError::of(3674);
            if (parser.levelEmpty(level))
                continue;
            const uint8_t* pixels = parser.levelData(level, face);
            // Sizes halve per level and stop at 1: a 64x16 texture has 4x1 at level 4. The plain
            // uploads take their row stride from w, 2 bytes a pixel for the packed types and 4
            // otherwise.
            int32_t w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
            // A level the device refuses stays missing: a draw that samples
            // it fails.
            if (encoding)
                (void)device.uploadCompressedLevel(t, side, level, encoding, pixels,
                                                   uploadedBlockBytes(encoding, w, h));
            else if (parser.pixelType() == kKtfPixels565 || parser.pixelType() == kKtfPixels4444)
                (void)device.uploadTextureLevel(t, side, level, pixels, w * 2,
                                                parser.pixelType() == kKtfPixels565 ? kFormatBgrPacked565
                                                                                    : kFormatBgraPacked4444);
            else
                (void)device.uploadTextureLevel(t, side, level, pixels, w * 4);
        }
    }
    return {};
}

}  // namespace tuvo
