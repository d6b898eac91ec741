// FFmpeg's pictures of an FLV file's Sorenson video, the reference the
// tests of the player's pictures compare with.
#pragma once

#include <cmath>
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

// The PSNR (dB) of the colour channels of two lists of 0xAARRGGBB words;
// 0 for lists of other lengths, infinity for equal ones.
inline double colourPsnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 24; k += 8) {
            double d = double(int(a[i] >> k & 0xff) - int(b[i] >> k & 0xff));
            sum += d * d;
        }
    double mse = sum / double(a.size() * 3);
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace tuvo::test
