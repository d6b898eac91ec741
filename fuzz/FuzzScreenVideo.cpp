// Screen Video frames over arbitrary bytes, both versions: the block grid,
// the zlib data, palettes, priming and difference blocks must never read or
// write outside their buffers. Frames are split at every 0xFF 0xFE pair and
// decoded in turn into one codec, each painted after it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/codecs/screen/ScreenVideoCodec.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScreenVideoCodec codec;
    std::vector<uint8_t> frame, pixels;
    auto decode = [&] {
        if (codec.decodeFrame(frame.data(), frame.size()) == kScreenOk) {
            size_t bytes = size_t(codec.imageWidth()) * size_t(codec.imageHeight()) * 4;
            pixels.resize(bytes);
            codec.paint(pixels.data(), int64_t(codec.imageWidth()) * 4);
        }
        frame.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 0xff && data[i + 1] == 0xfe) {
            decode();
            ++i;
            continue;
        }
        frame.push_back(data[i]);
    }
    decode();
    return 0;
}
