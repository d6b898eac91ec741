// FFmpeg's pictures of an FLV file's Sorenson video, the reference the
// tests of the player's pictures compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/yuv/YuvConverter.h"

namespace tuvo::test {

// FFmpeg's pictures of packets 0 .. n-1, decoded in order, as 0xAARRGGBB
// words through the codecs' BT.601 converter.
inline std::vector<std::vector<uint32_t>> oraclePictures(const FlvVideoStream& stream, OraclePicture* last = nullptr) {
    FfmpegVideoDecoder oracle("flv");
    std::vector<std::vector<uint32_t>> out;
    YuvConverter* converter = createYuvConverter(0, 0);
    for (const std::vector<uint8_t>& packet : stream.packets) {
        OraclePicture picture;
        if (!oracle.decode(packet.data(), int(packet.size()), picture))
            break;
        std::vector<uint32_t> argb(size_t(picture.width) * size_t(picture.height));
        PixelTarget target;
        target.width = picture.width;
        target.rows = uint32_t(picture.height);
        target.stride = uint32_t(picture.width) * 4;
        target.pixels = reinterpret_cast<uint8_t*>(argb.data());
        int cw = (picture.width + 1) / 2;
        convertYuv420ToArgb(converter, picture.y.data(), picture.u.data(), picture.v.data(), picture.width, cw,
                            picture.width, picture.height, target);
        out.push_back(std::move(argb));
        if (last)
            *last = picture;
    }
    destroyYuvConverter(converter);
    return out;
}

}  // namespace tuvo::test
