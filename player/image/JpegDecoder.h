// The JPEG decode driver: feeds libjpeg from a SwfReader and decodes into a
// PixelBuffer as opaque 32-bit pixels 0xFF000000 | r << 16 | g << 8 | b,
// at full size or through libjpeg's scaled output at 1/2, 1/4 or 1/8, and
// optionally smooths block edges with a deblocking post-filter.
//
// Errors of libjpeg come back as negative libjpeg message codes (-JERR_...);
// the driver's own refusals use the codes below, past libjpeg's table.
// Nothing throws: libjpeg's error exit jumps back into the few driver frames
// that call the library, and those hold no objects with destructors.
//
// The decoder of a movie's shared JPEG tables is opened once on the tables
// stream and pointed at each abbreviated image in turn with setReader; the
// tables stay in the libjpeg object between images.
//
// Deblocking strength: the 8.8 factor f of the private APP14 segment
// (kDeblockSegmentId, a zero big-endian 16-bit version, a big-endian 16-bit
// factor), 256 without one, scaled by the caller's 8.8 deblocking parameter;
// the filter strength of a plane grows with the sum of its quantisation
// table and with f.
#pragma once

#include <cstdint>

namespace tuvo {

class PixelBuffer;
struct SwfReader;

// The libjpeg decompression object with its error manager, source manager
// and jump buffer; C-only, defined in JpegDecoder.cpp.
struct JpegDecompression;

// The ASCII identifier that opens the payload of the deblocking segment.
inline constexpr char kDeblockSegmentId[5] = {'T', 'V', 'D', 'B', 'F'};

// Filters the block edges of one plane in place. The plane holds 8 ·
// blockRows rows of pitch bytes (the image with 8-sample margins copied
// from its edges); work holds 8 · blockColumns rows of 8 · blockRows bytes
// and receives the plane transposed between the two passes. strength 3 or
// less changes only nearly flat edges.
void deblockPlane(int32_t pitch, int32_t blockColumns, int32_t blockRows, uint8_t* input, uint8_t* work,
                  int32_t strength);

class JpegDecoder {
public:
    // Driver failures (negative like libjpeg's codes, below any of them).
    static constexpr int32_t kNotOpen = -1000;         // no decompressor: begin failed or never ran
    static constexpr int32_t kBadScale = -1001;        // scale other than 1, 2, 4 or 8
    static constexpr int32_t kBufferMismatch = -1002;  // the buffer's pixels are not the output's size
    // Largest output width or height.
    static constexpr int32_t kMaxDimension = 65500;

    JpegDecoder() { init(); }
    ~JpegDecoder() { destroy(); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // An empty decoder without a libjpeg object.
    void init();
    // Destroys the libjpeg object; the decoder is empty again.
    void destroy();

    // Creates the decompressor over reader and reads the header; a stream of
    // tables only (a JPEGTables tag) is accepted. 0 or -1; badHuffman (when
    // given) tells whether the failure was a bad Huffman table.
    int32_t begin(SwfReader& reader, bool* badHuffman);
    bool open(SwfReader& reader, bool* badHuffman = nullptr) { return begin(reader, badHuffman) == 0; }
    // The next stream comes from reader (its bytes from reader's position).
    void setReader(SwfReader& reader);

    // The image size of the last image header read (libjpeg's); 0 before
    // any.
    int32_t imageWidth() const;
    int32_t imageHeight() const;
    // The code of the last failure: a positive libjpeg message code, a
    // negative driver code, or 0.
    int32_t lastError() const;

    // Gives buffer the image's size as Argb32, without pixels. False when
    // the header cannot be read.
    bool readSize(PixelBuffer& buffer);

    // Decodes the image into buffer at 1/scale of its size (rounded up).
    // A buffer without pixels is allocated; one with pixels must already be
    // Argb32 of the output size. deblockParam is the 8.8 deblocking
    // parameter (0: only the stream's own segment asks for deblocking).
    // 0, or a negative code; on failure the buffer is left without pixels
    // unless its pixels were the caller's and were not touched. badHuffman
    // is only cleared here.
    int32_t decodeInto(PixelBuffer& buffer, bool* badHuffman, uint16_t deblockParam, int32_t scale);
    bool decode(PixelBuffer& buffer, uint16_t deblockParam = 0, int32_t scale = 1) {
        bool badHuffman = false;
        return decodeInto(buffer, &badHuffman, deblockParam, scale) == 0;
    }

private:
    int32_t fail(int32_t code);
    bool readImageHeader();

    JpegDecompression* d_ = nullptr;
    int32_t lastError_ = 0;
};

}  // namespace tuvo
