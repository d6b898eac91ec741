#pragma once

#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrPlane.h"

#include <cstdint>

namespace tuvo {

// The decoder's output stage: turns macroblock rows of coefficients into
// pixels for the output callback, a row at a time and a few rows behind the
// entropy stage. Per channel it keeps two macroblock rows of second-level
// lowpass values (overlap mode 2) and four of samples, so its memory follows
// the image's width; the entropy stage's store must keep the previous
// macroblock row of coefficients until the next row is handed over.
//
// Row r of coefficients becomes lowpass values at once, is transformed into
// samples one row later when the second-level filter needs the row below,
// and reaches the callback one row after that when the first-level filter
// or the vertical chroma upsampling needs the samples below.
class JxrDecoderOutput {
public:
    explicit JxrDecoderOutput(JxrCodec& codec) : codec_(codec) {}
    ~JxrDecoderOutput();
    JxrDecoderOutput(const JxrDecoderOutput&) = delete;
    JxrDecoderOutput& operator=(const JxrDecoderOutput&) = delete;

    // Rows the entropy stage's store needs: the whole image in the
    // frequency order (a tile's bands arrive in separate packets); with
    // several tile columns a tile row and the row above it (the columns of
    // a row arrive one after the other); otherwise two.
    static uint32_t storeRows(const JxrCodec& codec);

    // Checks the output format and allocates the bands (after the stores).
    int32_t start();
    // The macroblock rows of coefficients the output reads, [first, end):
    // with a selected tile row also the two rows above it and the rows
    // below whose filters and chroma upsampling reach into its last rows,
    // so that its pixels equal those of a whole-image decode.
    uint32_t firstNeededRow() const { return startRow_; }
    uint32_t endOfNeededRows() const;
    // Macroblock row `row` of every plane is in the store. Rows handed over
    // out of order are ignored; rows skipped over are decoded as empty.
    int32_t rowDecoded(uint32_t row);
    // Every row not handed over is empty; the last rows are delivered.
    int32_t finish();

private:
    struct Channel {
        JxrCodec* plane = nullptr;
        int c = 0;
        uint32_t mbW = 16, mbH = 16, blocksX = 4, blocksY = 4;
        jxr::SamplePlane lowpass; // overlap mode 2: the second-level grid
        jxr::SamplePlane samples;
        jxr::TileEdges lowpassEdges, edges;
    };

    int32_t reconstructRow(uint32_t row);
    void clearRow(uint32_t row);
    const JxrTileRecord& tileOf(const JxrCodec& plane, uint32_t column, uint32_t row) const;
    void macroblockLowpass(const Channel& ch, uint32_t column, uint32_t row, int32_t values[16]) const;
    void lowpassRow(Channel& ch, uint32_t row);
    void transformRow(Channel& ch, uint32_t row);
    void outputRow(uint32_t row);

    JxrCodec& codec_;
    Channel channels_[17];
    int channelCount_ = 0;
    int samplesPerPixel_ = 0;
    uint32_t* tileColumnOf_ = nullptr;
    int32_t* block_ = nullptr;
    // Output rows [firstRow_, endRow_); the stages run from startRow_ (two
    // rows above firstRow_ feed its filters); nextRow_ is the next row of
    // coefficients to take.
    uint32_t firstRow_ = 0, endRow_ = 0, startRow_ = 0, nextRow_ = 0;
    uint32_t transformLag_ = 0, outputLag_ = 0;
    bool planar_ = false;
};

} // namespace tuvo
