#pragma once

#include "player/image/jpegxr/JxrBitReader.h"
#include "player/image/jpegxr/JxrBitWriter.h"
#include "player/image/jpegxr/JxrKernels.h"
#include "player/image/jpegxr/JxrMemoryStream.h"

#include <cstddef>
#include <cstdint>

namespace tuvo {

class JxrCodec;
class JxrContainer;

// Host callback for one 16 x 16 macroblock: 256 pixels in raster order, each
// as C consecutive signed 32-bit samples (the channels, then alpha), C being
// JxrCodec::samplesPerPixel(). C follows the codestream, not the pixel
// format: an RGB file may hold luma only (one sample per pixel).
using JxrMacroblockCallback = void (*)(JxrCodec* codec, int32_t column, int32_t row, int32_t* block);

// How a declared profile or level is checked: it must be one of the known
// values, or it is taken as the least known value at or above it (profiles)
// or at or below it (levels).
enum class JxrDeclaredMatch : uint8_t { Exact, Nearest };

// Which plane of a codestream a plane header belongs to: the image's own or
// its interleaved alpha plane.
enum class JxrPlaneKind : uint8_t { Image, Alpha };

// Margins an encoding host passes in and gets back (pixels).
struct JxrMargins {
    uint8_t windowing;
    uint8_t top, left, bottom, right;
};

// Quantisers of one tile and plane.
struct JxrTileRecord {
    uint8_t dcQp[16];
    uint8_t lpQp[16][16];
    uint8_t hpQp[16][16];
    uint8_t lpCount;
    uint8_t hpCount;
    bool useDcQp;
    bool useLpQp;
};

// State of one adaptive code choice: two discriminants, the current table and
// the delta rows that feed the discriminants.
struct JxrAdaptiveCode {
    int32_t discriminant1, discriminant2, table, delta1, delta2;
};

// Model bits of one band: first channel and chroma, with their adaptation states.
struct JxrModelBits {
    int32_t bits[2];
    int32_t state[2];
};

// An adaptive scan order: positions 1..15 with their totals (index 0 unused).
struct JxrScanOrder {
    uint8_t position[16];
    int32_t total[16];
};

// The context of one JPEG XR image plane being decoded or encoded. A context
// is used for exactly one decode or encode, by one thread at a time; an alpha
// image plane gets a second context owned by the first. Every failure stores
// a sticky negative error word (JxrError) and later operations do nothing.
class JxrCodec {
public:
    static JxrCodec* create();
    static JxrCodec* createForEncoding(uint32_t width, uint32_t height, JxrMargins* margins);
    static void destroy(JxrCodec* codec);

    // What the container says, checked against the image header.
    void setup(int pixelFormatIndex, uint32_t width, uint32_t height, bool alphaSeparate,
               uint8_t imageBandPresence, uint8_t alphaBandPresence, bool anyColorFormat);
    // Largest number of pixels the host accepts; checked before any buffer of
    // the image's size is allocated.
    void setPixelLimit(uint64_t pixels) { pixelLimit_ = pixels; }

    // Encoding parameters; an argument out of range sets kJxrUnsupported.
    void setInternalColorFormat(int format, int channels);
    void setExternalColorFormat(int format);
    void setOutputBitDepth(int code);
    void setBandsPresent(int value);
    void setFrequencyMode(int value);
    void setAlphaPlane(int value);
    void setProfile(int value);
    void setLevel(int value);
    void setLongWordFlag(int value);
    void setTileColumnCount(int count);
    void setTileRowCount(int count);
    void setTileColumnWidths(uint32_t* widthsAndStarts);
    void setTileRowHeights(uint32_t* heightsAndStarts);
    void setTrimFlexBits(int value);
    void setOverlapMode(int value);
    void setHardTiling(int value) { if (!error_) hardTiling_ = value != 0; }
    void setChannelQuantizers(const uint8_t* perChannel);
    void setLossless();
    void setUniformQuantizer(int qp);
    void setPixelFormatIndex(int index) { if (!error_) pixelFormatIndex_ = index; }
    void setOutputCallback(JxrMacroblockCallback callback) { if (!error_) outputCallback_ = callback; }
    void setInputCallback(JxrMacroblockCallback callback) { if (!error_) inputCallback_ = callback; }
    void setHostData(void* data) { if (!error_) hostData_ = data; }
    // Decodes only the macroblock rows of one tile row (-1: all).
    void selectTile(int32_t row) { if (!error_) selectedTileRow_ = row; }

    int32_t errorCode() const { return error_; }
    // Whether a setter or a decode left an error.
    bool errorState() const { return error_ != 0; }
    uint32_t width() const { return error_ ? 0 : widthMinus1_ + 1; }
    uint32_t height() const { return error_ ? 0 : heightMinus1_ + 1; }
    uint32_t codedWidth() const { return error_ ? 0 : codedWidth_; }
    uint32_t codedHeight() const { return error_ ? 0 : codedHeight_; }
    int channelCount() const { return error_ ? 0 : channels_; }
    // Samples per pixel in the output callback's blocks, known once the
    // plane headers are read (in the callback, say): the plane's channels,
    // one more for an alpha image plane, and the shared exponent of RGBE
    // output. Hosts size their copies by it, never by the pixel format.
    int samplesPerPixel() const;
    int outputBitDepth() const { return error_ ? 0 : bitDepth_; }
    int externalColorFormat() const { return error_ ? 0 : colorFormat_; }
    int internalColorFormat() const { return error_ ? 0 : internalFormat_; }
    bool hasAlphaPlane() const { return !error_ && alphaFlag_; }
    bool isTiled() const { return !error_ && tilingFlag_; }
    bool isFrequencyOrder() const { return !error_ && frequencyMode_; }
    int overlapMode() const { return error_ ? 0 : overlapMode_; }
    uint32_t tileColumnCount() const { return error_ ? 0 : tileColumns_; }
    uint32_t tileRowCount() const { return error_ ? 0 : tileRows_; }
    uint32_t tileColumnWidth(uint32_t i) const;
    uint32_t tileRowHeight(uint32_t i) const;
    int profile() const { return error_ ? 0 : profile_; }
    int level() const { return error_ ? 0 : level_; }
    void* hostData() const { return error_ ? nullptr : hostData_; }
    const JxrCodec* alphaCodec() const { return alpha_; }

    int32_t checkProfile(JxrDeclaredMatch match);
    int32_t checkLevel(JxrDeclaredMatch match);

    // Decodes one codestream; flags bit 0: the image header only. Returns 0
    // only when every macroblock decoded; otherwise the error word.
    int32_t decode(const uint8_t* data, int32_t length, uint32_t flags);
    // Encodes the image pulled from the input callback and appends the
    // codestream to the container's stream.
    int32_t encode(JxrContainer* container);

private:
    friend struct JxrDecoder;
    friend struct JxrEncoder;

    JxrCodec() = default;
    ~JxrCodec();
    int32_t fail(int32_t error) { if (!error_) error_ = error; return error_; }
    // Whether a setter may store its argument: not once the context is in
    // error, and not an invalid argument (which is recorded).
    bool accept(bool valid)
    {
        if (error_)
            return false;
        if (!valid)
            fail(kJxrUnsupported);
        return valid;
    }
    int32_t readImageHeader(JxrBitReader& in);
    int32_t readImagePlaneHeader(JxrBitReader& in, JxrPlaneKind kind);
    int32_t copyForAlpha(JxrCodec* target) const;
    int32_t computeTileStarts(uint32_t* sizes, uint32_t count, uint32_t total, uint32_t* starts);

public:
    int32_t readQuantizerGroup(JxrBitReader& in, uint8_t* qpPerChannel);
    // The stores of coefficients and per-macroblock state for `rows`
    // macroblock rows (0: the whole image), and the tile quantisers (once the
    // size and tiling are known).
    int32_t allocateImageStore(uint32_t rows = 0);
    // The store index of the macroblock above the one at `index`. The
    // decoder's store of fewer rows than the image is a ring (row r lives in
    // row r % storeRows_); the encoder's row-by-row order codes the current
    // row in the second of two.
    size_t above(size_t index) const
    {
        return index >= mbColumns_ ? index - mbColumns_ : index + static_cast<size_t>(storeRows_ - 1) * mbColumns_;
    }
    // Fields below are the decoder's and encoder's working state (friend
    // helpers reach them); hosts use the operations above.
    int32_t error_ = 0;
    uint32_t widthMinus1_ = 0, heightMinus1_ = 0;
    uint32_t codedWidth_ = 0, codedHeight_ = 0;
    bool tilingFlag_ = false, frequencyMode_ = false, indexTableFlag_ = false;
    int spatialTransform_ = 0;
    int overlapMode_ = 0;
    bool shortHeader_ = true, longWord_ = false, windowing_ = false, trimFlexFlag_ = false;
    bool alphaFlag_ = false;
    int colorFormat_ = 0; // external
    int bitDepth_ = 0;
    int internalFormat_ = 0;
    int pixelFormatIndex_ = 0;
    int trimFlexBits_ = 0;
    int bandsPresent_ = 0;
    int alphaBandsPresent_ = 0;
    int centeringX_ = 0, centeringY_ = 0;
    int channels_ = 0;
    bool hardTiling_ = false;
    uint32_t tileColumns_ = 1, tileRows_ = 1;
    uint32_t* tileColumnWidths_ = nullptr; // widths then starts (2 x columns)
    uint32_t* tileRowHeights_ = nullptr;   // heights then starts (2 x rows)
    bool ownsTileArrays_ = false;
    int64_t* indexTable_ = nullptr;
    uint32_t indexCount_ = 0;
    bool ownsIndexTable_ = false;
    int32_t selectedTileRow_ = -1;
    uint16_t marginTop_ = 0, marginLeft_ = 0, marginBottom_ = 0, marginRight_ = 0;
    bool scaled_ = true;
    bool dcUniform_ = true, lpUniform_ = true, hpUniform_ = true;
    int shiftBits_ = 0, mantissaBits_ = 0, exponentBias_ = 0;
    uint32_t lpSets_ = 1, hpSets_ = 1;
    uint8_t dcQp_[16] = {};
    uint8_t lpQp_[16][16] = {};
    uint8_t hpQp_[16][16] = {};
    int channelMode_ = 0;
    JxrCodec* alpha_ = nullptr;
    bool isAlphaContext_ = false;
    JxrMacroblockCallback outputCallback_ = nullptr;
    JxrMacroblockCallback inputCallback_ = nullptr;
    void* hostData_ = nullptr;
    int profile_ = 111, level_ = 255;
    uint64_t pixelLimit_ = uint64_t(1) << 28;

    // Expectations stored by setup().
    bool setupDone_ = false;
    uint32_t expectedWidth_ = 0, expectedHeight_ = 0;
    bool alphaSeparate_ = false, anyColorFormat_ = false;
    uint8_t imageBandPresence_ = 255, alphaBandPresence_ = 255;
    int expectedColorFormat_ = 0, expectedBitDepth_ = 0;
    bool expectedAlpha_ = false;

    // Whole-image stores: per channel 256 coefficients per macroblock, and per
    // macroblock its quantiser indices and coded-block patterns.
    uint32_t mbColumns_ = 0, mbRows_ = 0;
    uint32_t storeRows_ = 0;
    int32_t* coefficients_[16] = {};
    uint16_t* cbp_[16] = {};
    uint8_t* lpIndex_ = nullptr;
    uint8_t* hpIndex_ = nullptr;
    uint8_t* hpDirection_ = nullptr;
    uint8_t* hpModelBits_ = nullptr; // luma and chroma per macroblock
    uint8_t* tileOfColumn_ = nullptr;
    JxrTileRecord* tiles_ = nullptr;
    bool decodedRows_ = false;

    // Adaptive entropy-coding state of the plane.
    JxrAdaptiveCode codes_[20] = {};
    JxrModelBits model_[3] = {};
    int32_t lpCountMax_ = 1, lpCountZero_ = 1;
    jxr::CbpModel cbpModel_[2];
    JxrScanOrder lpScan_ = {}, hpScan_[2] = {};
};

} // namespace tuvo
