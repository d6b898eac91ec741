#include "player/movie/swf/MovieDecompressor.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tuvo {

struct MovieDecompressorState {
    z_stream zlib;
    bool zlibReady = false;
    lzma_stream lzma = LZMA_STREAM_INIT;
    bool lzmaReady = false;
};

namespace {

// zlib and liblzma count in 32-bit (and size_t) units: pieces are fed in
// slices no longer than this.
constexpr int64_t kSlice = int64_t{1} << 30;

}  // namespace

MovieDecompressor::MovieDecompressor(DecompressMethod m, int64_t declaredOutput)
    : method(m), outputLimit(declaredOutput), state(new MovieDecompressorState()) {
    std::memset(&state->zlib, 0, sizeof state->zlib);
}

MovieDecompressor::~MovieDecompressor() {
    if (state->zlibReady)
        inflateEnd(&state->zlib);
    if (state->lzmaReady)
        lzma_end(&state->lzma);
    delete state;
}

uint32_t MovieDecompressor::lzmaCompressedLength() const {
    return lzmaHeader[0] | static_cast<uint32_t>(lzmaHeader[1]) << 8 | static_cast<uint32_t>(lzmaHeader[2]) << 16 |
           static_cast<uint32_t>(lzmaHeader[3]) << 24;
}

bool MovieDecompressor::step(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                             int64_t& produced) {
    produced = 0;
    if (finished)
        return true;
    return method == DecompressMethod::Zlib ? zlibStep(input, inputLength, output, room, produced)
                                            : lzmaStep(input, inputLength, output, room, produced);
}

bool MovieDecompressor::zlibStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                                 int64_t& produced) {
    // Input left over means the output was already full: the declared
    // length is too small for the data.
    if (inputLeft > 0)
        return false;
    if (inputLength <= 0)
        return true;
    z_stream& z = state->zlib;
    if (!state->zlibReady) {
        if (inflateInit2(&z, 15) != Z_OK)
            return false;
        state->zlibReady = true;
    }
    while (inputLength > 0) {
        uInt in = static_cast<uInt>(std::min(inputLength, kSlice));
        uInt out = static_cast<uInt>(std::min(room, kSlice));
        z.next_in = const_cast<Bytef*>(input);
        z.avail_in = in;
        z.next_out = output;
        z.avail_out = out;
        int result = inflate(&z, Z_NO_FLUSH);
        int64_t used = in - z.avail_in;
        int64_t made = out - z.avail_out;
        produced += made;
        output += made;
        room -= made;
        input += used;
        inputLength -= used;
        if (result == Z_STREAM_END) {
            finished = 1;
            return true;
        }
        if (result != Z_OK)
            return false;
        if (z.avail_in > 0) {
            inputLeft = inputLength;
            return true;
        }
    }
    return true;
}

bool MovieDecompressor::lzmaStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                                 int64_t& produced) {
    while (lzmaHeaderCount < 9 && inputLength > 0) {
        lzmaHeader[lzmaHeaderCount++] = *input++;
        --inputLength;
    }
    if (lzmaHeaderCount < 9 || inputLength <= 0)
        return true;
    if (inputConsumed >= lzmaCompressedLength())
        return false;
    lzma_stream& z = state->lzma;
    if (!state->lzmaReady) {
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, lzmaHeader + 4, 5) != LZMA_OK)
            return false;
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        int64_t limit = std::max<int64_t>(outputLimit, LZMA_DICT_SIZE_MIN);
        if (options->dict_size > limit)
            options->dict_size = static_cast<uint32_t>(limit);
        lzma_ret ready = lzma_raw_decoder(&z, filters);
        std::free(filters[0].options);
        if (ready != LZMA_OK)
            return false;
        state->lzmaReady = true;
    }
    while (inputLength > 0) {
        size_t in = static_cast<size_t>(std::min(inputLength, kSlice));
        size_t out = static_cast<size_t>(std::min(room, kSlice));
        z.next_in = input;
        z.avail_in = in;
        z.next_out = output;
        z.avail_out = out;
        lzma_ret result = lzma_code(&z, LZMA_RUN);
        int64_t used = static_cast<int64_t>(in - z.avail_in);
        int64_t made = static_cast<int64_t>(out - z.avail_out);
        inputConsumed += used;
        produced += made;
        output += made;
        room -= made;
        input += used;
        inputLength -= used;
        if (result == LZMA_STREAM_END) {
            finished = 1;
            return true;
        }
        if (result != LZMA_OK)
            return false;
        if (z.avail_in == 0)
            continue;
        if (z.avail_out > 0)
            return false;
        // The room is full while input remains: only the end mark may be
        // left, and it must produce nothing.
        uint8_t scratch[32];
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        size_t before = z.avail_in;
        result = lzma_code(&z, LZMA_RUN);
        inputConsumed += static_cast<int64_t>(before - z.avail_in);
        if (result == LZMA_STREAM_END && z.avail_out == sizeof scratch) {
            finished = 1;
            return true;
        }
        return false;
    }
    return true;
}

}  // namespace tuvo
