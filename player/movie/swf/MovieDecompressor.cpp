/*
 * Turns the compressed body into movie bytes piece by piece, keeping the codec's state between
 * calls so that a piece may end anywhere. step picks the zlib or LZMA path, and each path sets its
 * codec up when the first stream bytes arrive. Both report exactly how much input they used and
 * output they wrote, so that after OutputFull the caller can offer the remainder with more room.
 * Once finished is set, further input is swallowed and reported as Done.
 */
#include "player/movie/swf/MovieDecompressor.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tuvo {

// Keeps the library types out of the header. The ready flags record which stream was set up, so
// the destructor ends just that one.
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
    // Null allocator fields make zlib use its own default allocation, and they must be set before
    // inflateInit2 reads them.
    std::memset(&state->zlib, 0, sizeof state->zlib);
}

MovieDecompressor::~MovieDecompressor() {
    if (state->zlibReady)
        inflateEnd(&state->zlib);
    if (state->lzmaReady)
        lzma_end(&state->lzma);
    delete state;
}

// Little-endian: 10 27 00 00 gives 10000. It is compared with inputConsumed, which leaves out the
// nine header bytes.
uint32_t MovieDecompressor::lzmaCompressedLength() const {
    return lzmaHeader[0] | static_cast<uint32_t>(lzmaHeader[1]) << 8 | static_cast<uint32_t>(lzmaHeader[2]) << 16 |
           static_cast<uint32_t>(lzmaHeader[3]) << 24;
}

DecompressResult MovieDecompressor::step(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                                         OutputRoom kind, int64_t& produced, int64_t& consumed) {
    produced = 0;
    consumed = 0;
    if (finished) {
        consumed = inputLength;
        return DecompressResult::Done;
    }
    return method == DecompressMethod::Zlib ? zlibStep(input, inputLength, output, room, kind, produced, consumed)
                                            : lzmaStep(input, inputLength, output, room, kind, produced, consumed);
}

DecompressResult MovieDecompressor::zlibStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                                             OutputRoom kind, int64_t& produced, int64_t& consumed) {
    if (inputLength <= 0)
        return DecompressResult::Done;
    z_stream& z = state->zlib;
    if (!state->zlibReady) {
        // 15 selects the largest window, 32 KB, and expects the zlib header and checksum around
        // the data.
        if (inflateInit2(&z, 15) != Z_OK)
            return DecompressResult::Failed;
        state->zlibReady = true;
    }
    while (consumed < inputLength) {
        uInt in = static_cast<uInt>(std::min(inputLength - consumed, kSlice));
        uInt out = static_cast<uInt>(std::min(room - produced, kSlice));
        z.next_in = const_cast<Bytef*>(input + consumed);
        z.avail_in = in;
        z.next_out = output + produced;
        z.avail_out = out;
        // With the room exactly full, this runs again with avail_out 0. That lets zlib read the
        // closing checksum and reach the stream end without output, so a body that just fits the
        // final room succeeds. Z_BUF_ERROR comes only when more output is waiting.
        int result = inflate(&z, Z_NO_FLUSH);
        consumed += in - z.avail_in;
        produced += out - z.avail_out;
        if (result == Z_STREAM_END) {
            finished = 1;
            consumed = inputLength;  // anything after the stream is ignored
            return DecompressResult::Done;
        }
        // No progress with input left: the room is full.
        if (result == Z_BUF_ERROR && z.avail_out == 0)
            return kind == OutputRoom::Final ? DecompressResult::Failed : DecompressResult::OutputFull;
        if (result != Z_OK)
            return DecompressResult::Failed;
    }
    return DecompressResult::Done;
}

DecompressResult MovieDecompressor::lzmaStep(const uint8_t* input, int64_t inputLength, uint8_t* output, int64_t room,
                                             OutputRoom kind, int64_t& produced, int64_t& consumed) {
    // The nine bytes may be spread over several pieces; until they are in, and at least one stream
    // byte follows, there is nothing to decode.
    while (lzmaHeaderCount < 9 && consumed < inputLength)
        lzmaHeader[lzmaHeaderCount++] = input[consumed++];
    if (lzmaHeaderCount < 9 || consumed >= inputLength)
        return DecompressResult::Done;
    // step has already dealt with a finished stream, so input arriving here after the announced
    // length was used up means that the end mark never came.
    if (inputConsumed >= lzmaCompressedLength())
        return DecompressResult::Failed;
    lzma_stream& z = state->lzma;
    if (!state->lzmaReady) {
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, lzmaHeader + 4, 5) != LZMA_OK)
            return DecompressResult::Failed;
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // liblzma refuses dictionaries below its 4096-byte minimum, so the limit never goes under
        // it: for 1000 declared bytes, a dictionary size of 8388608 is cut to 4096.
        int64_t limit = std::max<int64_t>(outputLimit, LZMA_DICT_SIZE_MIN);
        if (options->dict_size > limit)
            options->dict_size = static_cast<uint32_t>(limit);
        lzma_ret ready = lzma_raw_decoder(&z, filters);
        // The properties decoder allocated the options with malloc, as it was given no allocator.
        // The raw decoder no longer needs them once it is set up, so they are freed on success and
        // failure alike.
        std::free(filters[0].options);
        if (ready != LZMA_OK)
            return DecompressResult::Failed;
        state->lzmaReady = true;
    }
    while (consumed < inputLength) {
        size_t in = static_cast<size_t>(std::min(inputLength - consumed, kSlice));
        size_t out = static_cast<size_t>(std::min(room - produced, kSlice));
        z.next_in = input + consumed;
        z.avail_in = in;
        z.next_out = output + produced;
        z.avail_out = out;
        lzma_ret result = lzma_code(&z, LZMA_RUN);
        int64_t used = static_cast<int64_t>(in - z.avail_in);
        inputConsumed += used;
        consumed += used;
        produced += static_cast<int64_t>(out - z.avail_out);
        if (result == LZMA_STREAM_END) {
            finished = 1;
            consumed = inputLength;  // input after the end mark is ignored
            return DecompressResult::Done;
        }
        // liblzma returns this on a second call in a row without progress, which a full room can
        // cause; the stream remains usable after it.
        if (result == LZMA_BUF_ERROR && z.avail_out == 0 && used == 0) {
            // No progress: the room was already full.
        } else if (result != LZMA_OK) {
            return DecompressResult::Failed;
        }
        if (z.avail_in == 0)
            continue;
        // Input left over although there was room to write means the decoder is stuck, so a larger
        // buffer would not help.
        if (z.avail_out > 0)
            return DecompressResult::Failed;
        if (kind == OutputRoom::CanGrow)
            return DecompressResult::OutputFull;
        // The last room is full while input remains: only the end mark may
        // be left, and it must produce nothing.
        uint8_t scratch[32];
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        size_t before = z.avail_in;
        result = lzma_code(&z, LZMA_RUN);
        inputConsumed += static_cast<int64_t>(before - z.avail_in);
        // An untouched scratch proves that the stream held no byte beyond the declared length; a
        // single byte written there fails the movie.
        if (result == LZMA_STREAM_END && z.avail_out == sizeof scratch) {
            finished = 1;
            consumed = inputLength;
            return DecompressResult::Done;
        }
        return DecompressResult::Failed;
    }
    return DecompressResult::Done;
}

}  // namespace tuvo
