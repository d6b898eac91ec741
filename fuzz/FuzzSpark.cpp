// Sorenson Spark pictures over arbitrary bytes: the picture header and the
// decoder (intra and inter pictures, each deblocking mode) must never read
// or write outside their buffers, whatever the data says.
#include <cstdint>
#include <vector>

#include "player/codecs/spark/SparkDecoder.h"

using namespace tuvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The dequantization table stays acquired for the whole run.
    static const bool tableReady = (acquireClipTable(), true);
    (void)tableReady;
    // The first byte picks the deblocking mode; the rest is split into
    // pictures at every 0xFF 0xFE pair.
    VideoCodecHandle* handle = createSorensonDecoder(64, 48);
    sorensonSetOption(handle, SparkOption{kSparkOptionDeblocking, data[0] % 3});
    std::vector<uint8_t> picture;
    auto decode = [&]() {
        int type, width, height;
        if (sorensonParseFrameHeader(handle, picture.data(), static_cast<int>(picture.size()), &type, &width,
                                     &height) == kSparkOk &&
            (width != 64 || height != 48) && width <= 512 && height <= 512) {
            destroySorensonDecoder(handle);
            handle = createSorensonDecoder(width, height);
        }
        sorensonDecodeFrame(handle, picture.data(), static_cast<int>(picture.size()), nullptr);
        picture.clear();
    };
    for (size_t i = 1; i < size; i++) {
        if (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE) {
            decode();
            i++;
            continue;
        }
        picture.push_back(data[i]);
    }
    decode();
    destroySorensonDecoder(handle);
    return 0;
}
