// Where the image encoders put their bytes, and the pixels they encode.
//
// EncoderPixels is a rectangle of stored 32-bit pixels (bytes blue, green,
// red, alpha in memory: the word 0xAARRGGBB in native little-endian order;
// colour premultiplied by alpha in a transparent bitmap, alpha 0xFF in an
// opaque one). first points at the rectangle's top-left pixel and rows are
// rowBytes apart.
//
// An ImageWriter receives one encoded file: begin once, then writes at its
// position (seek moves that position within what was written, so that an
// encoder can patch a length it learns late), then finish. Writers never
// throw; a refused write answers false and the encoder gives up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

struct EncoderPixels {
    const uint8_t* first = nullptr;
    // From a row to the next (negative for rows stored bottom-up).
    ptrdiff_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Format 2 (premultiplied alpha) when true, format 1 (opaque) otherwise.
    bool transparent = false;

    const uint32_t* row(int32_t y) const { return reinterpret_cast<const uint32_t*>(first + ptrdiff_t(y) * rowBytes); }
};

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // The encoding of pixels starts; false refuses it.
    virtual bool begin(const EncoderPixels& pixels) = 0;
    // Writes length bytes at the position and moves past them.
    virtual bool write(const uint8_t* bytes, size_t length) = 0;
    // Bytes from the start of this file to the position.
    virtual uint64_t position() = 0;
    // Moves the position to offset bytes from the start of this file.
    virtual bool seek(uint64_t offset) = 0;
    // The file is complete; false when it cannot be kept.
    virtual bool finish() = 0;
};

}  // namespace tuvo
