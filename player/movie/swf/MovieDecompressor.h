// Decompression of a compressed movie's body while it arrives, straight into
// the movie's buffer: zlib for "CWS" movies, LZMA1 for "ZWS" movies (whose
// body begins with a 4-byte compressed length and the 5 LZMA property
// bytes, then a raw stream that ends with its end mark).
#pragma once

#include <cstdint>

namespace tuvo {

enum class DecompressMethod { Zlib, Lzma };
// Whether the output room given to a step can still grow (the buffer holds
// less than the declared length) or is the last there will be.
enum class OutputRoom { CanGrow, Final };
enum class DecompressResult {
    Done,        // all input used (or the stream ended; later input is ignored)
    OutputFull,  // the room is full and input is left: grow the room and feed the rest
    Failed,      // corrupt data, or more output than the declared length
};

struct MovieDecompressorState;

struct MovieDecompressor {
    DecompressMethod method;
    uint8_t finished = 0;  // the stream has ended; later input is ignored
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
    // `output`; `produced` receives the bytes written and `consumed` the
    // input used. With the final room, output that does not fit fails (the
    // declared length was too small), except that an LZMA stream's end mark
    // may remain.
    DecompressResult step(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                          OutputRoom kind, int64_t& produced, int64_t& consumed);

    // The compressed length a "ZWS" body announces (valid once the nine
    // header bytes are in).
    uint32_t lzmaCompressedLength() const;

private:
    DecompressResult zlibStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                              OutputRoom kind, int64_t& produced, int64_t& consumed);
    DecompressResult lzmaStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                              OutputRoom kind, int64_t& produced, int64_t& consumed);
};

}  // namespace tuvo
