// Decompression of a compressed movie's body while it arrives, straight into
// the movie's buffer: zlib for "CWS" movies, LZMA1 for "ZWS" movies (whose
// body begins with a 4-byte compressed length and the 5 LZMA property
// bytes, then a raw stream that ends with its end mark).
#pragma once

#include <cstdint>

namespace tuvo {

enum class DecompressMethod { Zlib, Lzma };

struct MovieDecompressorState;

struct MovieDecompressor {
    DecompressMethod method;
    int64_t inputLeft = 0;  // input the last zlib step did not consume (its output was full)
    uint8_t finished = 0;   // the stream has ended; later input is ignored
    uint8_t lzmaHeader[9] = {};
    int64_t lzmaHeaderCount = 0;
    int64_t inputConsumed = 0;  // LZMA stream input consumed so far
    // The LZMA dictionary never needs to exceed the output a movie declares,
    // so a larger dictionary size in the properties is cut to it.
    int64_t outputLimit;
    MovieDecompressorState* state = nullptr;

    MovieDecompressor(DecompressMethod m, int64_t declaredOutput);
    ~MovieDecompressor();
    MovieDecompressor(const MovieDecompressor&) = delete;
    MovieDecompressor& operator=(const MovieDecompressor&) = delete;

    // Feeds one piece of the body and writes at most `room` bytes at
    // `output`; `produced` receives the bytes written. False when the data
    // cannot be decompressed into the room given (the declared length was too
    // small, or the stream is corrupt or ends without its end mark).
    bool step(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room, int64_t& produced);

    // The compressed length a "ZWS" body announces (valid once the nine
    // header bytes are in).
    uint32_t lzmaCompressedLength() const;

private:
    bool zlibStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room, int64_t& produced);
    bool lzmaStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room, int64_t& produced);
};

}  // namespace tuvo
