/*
 * Writes a PNG to an ImageWriter, row by row, as 8-bit RGB or RGBA with a single IDAT chunk.
 * encodePng converts each row to straight colour, picks a filter unless compression is Fast, and
 * feeds the result to IdatStream, which deflates it and passes full buffers on while keeping the
 * chunk's CRC and length. Since that length is known only at the end, the writer must be able to
 * seek back and fill it in. The small chunks go through writePngChunk, which shares the CRC
 * helpers.
 */
#include "player/image/PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tuvo {

namespace {

constexpr uint8_t kEncodedPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest chunk length PNG allows.
constexpr uint64_t kMaxChunkLength = 0x7FFFFFFFu;
// Least size of the deflate output buffer: rows of narrow images would
// otherwise reach the writer a few bytes at a time.
constexpr size_t kMinDeflateOutput = 4096;

void putBigEndian32(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

// Straight colour of a stored premultiplied component.
uint8_t unpremultiplied(uint32_t colour, uint32_t alpha) {
    // Alpha 0 is handled here to keep it out of the division below.
    if (alpha == 0 || alpha == 255)
        return uint8_t(colour);
    // Reverses a multiplication by alpha / 256: colour 100 at alpha 128 gives 200. The limit is
    // needed because 128 at alpha 128 gives 256.
    return uint8_t(std::min<uint32_t>(255, colour * 256 / alpha));
}

// One row of stored pixels as PNG bytes (RGBA straight, or RGB).
void pngRowFromPixels(const uint32_t* in, int32_t width, uint8_t colorType, uint8_t* out) {
    if (colorType == kPngColorRgba) {
        for (int32_t x = 0; x < width; ++x, out += 4) {
            uint32_t p = in[x];
            uint32_t a = p >> 24;
            out[0] = unpremultiplied((p >> 16) & 0xFF, a);
            out[1] = unpremultiplied((p >> 8) & 0xFF, a);
            out[2] = unpremultiplied(p & 0xFF, a);
            out[3] = uint8_t(a);
        }
    } else {
        for (int32_t x = 0; x < width; ++x, out += 3) {
            uint32_t p = in[x];
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
        }
    }
}

// Stops at the first pixel whose alpha is not 0xFF, so only a fully opaque image is read to the
// end.
bool anyTranslucent(const EncoderPixels& pixels) {
    for (int32_t y = 0; y < pixels.height; ++y) {
        const uint32_t* row = pixels.row(y);
        for (int32_t x = 0; x < pixels.width; ++x)
            if ((row[x] >> 24) != 0xFF)
                return true;
    }
    return false;
}

// Must predict as a PNG decoder does, ties included: a wins over b, and b over c.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    int p = int(a) + int(b) - int(c);
    int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Sum of the data bytes (after the filter byte) taken as signed values.
uint64_t filterScore(const uint8_t* row, size_t rowBytes) {
    // A difference of -1 is stored as 255 but counts as 1, so the bytes 1, 255, 2 score 4. A low
    // score suggests a row that deflates well.
    uint64_t sum = 0;
    for (size_t i = 1; i <= rowBytes; ++i)
        sum += uint64_t(std::abs(int(int8_t(row[i]))));
    return sum;
}

// The deflate stream of the IDAT chunk: output goes to the writer buffer
// by buffer, its bytes counted and added to the chunk CRC.
struct IdatStream {
    z_stream z{};
    std::vector<uint8_t> out;
    ImageWriter* writer = nullptr;
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t written = 0;
    bool failed = false;

    // Hands over only the filled part of the buffer, then makes all of it available again. The CRC
    // and the count follow the same bytes, so they describe the chunk exactly.
    void drain() {
        size_t n = out.size() - z.avail_out;
        if (n) {
            if (!writer->write(out.data(), n))
                failed = true;
            crc = updatePngCrc(crc, out.data(), n);
            written += n;
        }
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
    }

    // Returns once the input is consumed. Output may still wait in the buffer or inside zlib until
    // a later feed or end.
    bool feed(const uint8_t* bytes, size_t length) {
        z.next_in = const_cast<Bytef*>(bytes);
        z.avail_in = uInt(length);
        while (z.avail_in > 0 && !failed) {
            if (deflate(&z, Z_NO_FLUSH) != Z_OK)
                return false;
            if (z.avail_out == 0)
                drain();
        }
        return !failed;
    }

    bool end() {
        int rc = Z_OK;
        // With Z_FINISH zlib answers Z_OK while it still needs output space, so the buffer is
        // drained after each call until Z_STREAM_END.
        while (rc == Z_OK && !failed) {
            rc = deflate(&z, Z_FINISH);
            drain();
        }
        return rc == Z_STREAM_END && !failed;
    }
};

}  // namespace

// The function-local static is built on the first call, and C++ guarantees that this happens once
// even with several threads.
const uint32_t* ensureCrcTable() {
    struct Table {
        uint32_t entries[256];
        Table() {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[n] = c;
            }
        }
    };
    static const Table table;
    return table.entries;
}

// Takes and returns the raw register, so a CRC can be built over several pieces. Callers start
// with 0xFFFFFFFF and complement the final value.
uint32_t updatePngCrc(uint32_t crc, const uint8_t* bytes, size_t length) {
    const uint32_t* table = ensureCrcTable();
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// type must have four characters; no terminator is read. The CRC runs over type and data, not the
// length. A chunk without data goes out as one 12-byte write.
bool writePngChunk(const char type[4], const uint8_t* data, uint32_t length, ImageWriter& writer) {
    uint8_t head[12];
    putBigEndian32(head, length);
    std::memcpy(head + 4, type, 4);
    uint32_t crc = updatePngCrc(0xFFFFFFFFu, head + 4, 4);
    if (data && length)
        crc = updatePngCrc(crc, data, length);
    crc = ~crc;
    if (!data || !length) {
        putBigEndian32(head + 8, crc);
        return writer.write(head, 12);
    }
    uint8_t tail[4];
    putBigEndian32(tail, crc);
    return writer.write(head, 8) && writer.write(data, length) && writer.write(tail, 4);
}

bool encodePng(const EncoderPixels& pixels, ImageWriter& writer, PngCompression compression) {
    ensureCrcTable();
    if (pixels.width < 0 || pixels.height < 0)
        return false;
    bool fast = compression == PngCompression::Fast;
    uint8_t colorType = kPngColorRgb;
    // Fast skips the scan and takes RGBA whenever the pixels are marked transparent. Otherwise
    // RGBA is used only if some pixel really is translucent, which saves a byte per pixel.
    if (pixels.transparent)
        colorType = fast || (pixels.height >= 1 && anyTranslucent(pixels)) ? kPngColorRgba : kPngColorRgb;

    if (!writer.begin(pixels) || !writer.write(kEncodedPngSignature, sizeof kEncodedPngSignature))
        return false;
    uint8_t ihdr[13];
    putBigEndian32(ihdr, uint32_t(pixels.width));
    putBigEndian32(ihdr + 4, uint32_t(pixels.height));
    ihdr[8] = 8;
    ihdr[9] = colorType;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    if (!writePngChunk("IHDR", ihdr, sizeof ihdr, writer))
        return false;

    const size_t bpp = colorType == kPngColorRgba ? 4 : 3;
    const size_t rowBytes = bpp * size_t(pixels.width);
    const size_t line = rowBytes + 1;
    IdatStream idat;
    idat.writer = &writer;
    idat.out.resize(std::max(2 * line, kMinDeflateOutput));
    if (deflateInit2(&idat.z, fast ? 1 : 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    idat.z.next_out = idat.out.data();
    idat.z.avail_out = uInt(idat.out.size());

    // Remembers where the length field stands. Zeros hold its place until the stream is finished,
    // and the CRC begins with the type only.
    uint64_t lengthAt = writer.position();
    const uint8_t placeholder[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    bool ok = writer.write(placeholder, 8);
    idat.crc = updatePngCrc(idat.crc, placeholder + 4, 4);

    // Filter candidates 0 (the raw row) to 4, then the previous raw row;
    // each line holds the filter byte and the row's bytes.
    std::vector<uint8_t> rows(6 * line, 0);
    uint8_t* candidate[5];
    for (int f = 0; f < 5; ++f) {
        candidate[f] = rows.data() + size_t(f) * line;
        // The filter bytes are set once, as the row loop writes only from index 1 on.
        candidate[f][0] = uint8_t(f);
    }
    // Starts as zeros, which is what PNG filters take as the row above the first one.
    uint8_t* previous = rows.data() + 5 * line;
    for (int32_t y = 0; ok && y < pixels.height; ++y) {
        uint8_t* raw = candidate[0] + 1;
        pngRowFromPixels(pixels.row(y), pixels.width, colorType, raw);
        const uint8_t* chosen = candidate[0];
        if (!fast) {
            const uint8_t* above = previous + 1;
            for (size_t i = 0; i < rowBytes; ++i) {
                // Neighbours come from raw bytes, never filtered ones, because the decoder
                // predicts from restored bytes. In the first pixel the left neighbours count as 0.
                uint8_t a = i >= bpp ? raw[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
                candidate[1][i + 1] = uint8_t(raw[i] - a);
                candidate[2][i + 1] = uint8_t(raw[i] - b);
                candidate[3][i + 1] = uint8_t(raw[i] - ((a + b) >> 1));
                candidate[4][i + 1] = uint8_t(raw[i] - paeth(a, b, c));
            }
            uint64_t best = filterScore(candidate[0], rowBytes);
            for (int f = 1; f < 5; ++f) {
                uint64_t score = filterScore(candidate[f], rowBytes);
                // The strict comparison lets the lower filter number win a tie, so a blank row
                // stays unfiltered.
                if (score < best) {
                    best = score;
                    chosen = candidate[f];
                }
            }
        }
        ok = idat.feed(chosen, line);
        // The raw row is kept, not the chosen one, since the next row is predicted from it. Fast
        // uses no prediction and skips the copy.
        if (!fast)
            std::memcpy(previous, candidate[0], line);
    }
    ok = ok && idat.end();
    // Runs whether or not the rows succeeded, so zlib's memory is released before the failure
    // return below.
    deflateEnd(&idat.z);
    if (!ok || idat.written > kMaxChunkLength)
        return false;

    uint64_t endAt = writer.position();
    uint8_t header[8];
    // The real length replaces the zeros and the type is written again in place. The writer then
    // has to return to the end, where the CRC belongs.
    putBigEndian32(header, uint32_t(idat.written));
    std::memcpy(header + 4, "IDAT", 4);
    uint8_t crc[4];
    putBigEndian32(crc, ~idat.crc);
    if (!writer.seek(lengthAt) || !writer.write(header, 8) || !writer.seek(endAt) || !writer.write(crc, 4))
        return false;
    return writePngChunk("IEND", nullptr, 0, writer) && writer.finish();
}

}  // namespace tuvo
