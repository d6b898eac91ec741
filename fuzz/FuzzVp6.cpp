// VP6 frames over arbitrary bytes: headers, models, modes, vectors, tokens
// (boolean and Huffman) and prediction must never read or write outside the
// frame data or the frame buffers. Frames are split at 0xFF 0xFE pairs;
// every decoded frame is fetched, and the first byte decides whether an
// alpha handle takes part.
#include <cstdint>
#include <vector>

#include "fuzz/Vp6FrameSize.h"
#include "player/codecs/vp6/Vp6Decoder.h"

using namespace tuvo;

namespace {

constexpr uint8_t kMacroblocksASide = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    VideoCodecHandle* handle = createVp6Decoder(nullptr);
    VideoCodecHandle* alpha = (data[0] & 1) ? createVp6Decoder(nullptr) : nullptr;
    std::vector<uint8_t> frame;
    auto decode = [&]() {
        // Keep announced sizes small enough to fuzz quickly.
        if (!vp6FrameWithin(frame.data(), frame.size(), kMacroblocksASide)) {
            frame.clear();
            return;
        }
        int width = 0, height = 0;
        VideoCodecHandle* target = alpha && (frame.size() & 1) ? alpha : handle;
        if (!frame.empty() && !(frame[0] & 0x80)) {
            vp6ParseFrameHeader(target, frame.data(), static_cast<uint32_t>(frame.size()), &width, &height);
        }
        if (vp6DecodeFrame(target, frame.data(), static_cast<uint32_t>(frame.size())) == 0) {
            vp6ConvertFrame(target, nullptr, target->width ? target->width : 16, 16, nullptr, nullptr);
            if (alpha && target == handle) {
                vp6SetAlphaPlane(handle, alpha);
            }
        }
        frame.clear();
    };
    for (size_t i = 1; i < size; i++) {
        if (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE) {
            decode();
            i++;
            continue;
        }
        frame.push_back(data[i]);
    }
    decode();
    destroyVp6Decoder(alpha);
    destroyVp6Decoder(handle);
    return 0;
}
