// FFmpeg's pictures of an FLV file's Sorenson video, or of any file the
// ffmpeg command reads, the reference the tests of the player's pictures
// compare with.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/media/tests/MediaTestSupport.h"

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

// FFmpeg's pictures of a file's video in presentation order (edit lists
// applied, as the ffmpeg command applies them), through the codecs' BT.601
// converter, and their times (ms).
struct FilePictures {
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<int64_t> times;
    // The picture due at timeMs: the last whose time is at or before it
    // (the first before the first's time).
    const std::vector<uint32_t>* due(int64_t timeMs, size_t* index = nullptr) const {
        auto at = std::upper_bound(times.begin(), times.end(), timeMs);
        size_t i = at == times.begin() ? 0 : size_t(at - times.begin()) - 1;
        if (index)
            *index = i;
        return pictures.empty() ? nullptr : &pictures[i];
    }
};

// matrix: the colour space the pictures are converted from (video range).
inline FilePictures filePictures(const std::string& path, int32_t width, int32_t height, int32_t matrix = 0) {
    FilePictures o;
    std::string raw = path + "." + std::to_string(getpid()) + ".yuv";
    EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y -i '" + path +
                           "' -f rawvideo -pix_fmt yuv420p -fps_mode passthrough '" + raw + "'"));
    std::vector<uint8_t> yuv = fileBytes(raw);
    std::remove(raw.c_str());
    size_t lumaBytes = size_t(width) * size_t(height);
    size_t chromaBytes = size_t((width + 1) / 2) * size_t((height + 1) / 2);
    size_t frameBytes = lumaBytes + 2 * chromaBytes;
    YuvConverter* c = createYuvConverter(matrix, 0);
    for (size_t at = 0; at + frameBytes <= yuv.size(); at += frameBytes) {
        std::vector<uint32_t> argb(lumaBytes);
        PixelTarget target;
        target.width = width;
        target.rows = uint32_t(height);
        target.stride = uint32_t(width) * 4;
        target.pixels = reinterpret_cast<uint8_t*>(argb.data());
        const uint8_t* y = yuv.data() + at;
        convertYuv420ToArgb(c, y, y + lumaBytes, y + lumaBytes + chromaBytes, width, (width + 1) / 2, width, height,
                            target);
        o.pictures.push_back(std::move(argb));
    }
    destroyYuvConverter(c);
    std::string times = commandOutput("ffprobe -v error -select_streams v -show_entries "
                                      "frame=best_effort_timestamp_time -of csv=p=0 '" + path + "'");
    for (size_t start = 0; start < times.size();) {
        size_t end = times.find('\n', start);
        std::string line = times.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            o.times.push_back(std::llround(std::stod(line) * 1000));
        start = end == std::string::npos ? times.size() : end + 1;
    }
    EXPECT_EQ(o.pictures.size(), o.times.size());
    return o;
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

// A shown picture is the oracle's picture `index` (within `minPsnr` dB,
// the decoders' bound) and closer to it than to any other picture that
// differs from it; `where` names the picture in the failures.
inline void expectShowsPicture(const std::vector<uint32_t>& shown, const std::vector<std::vector<uint32_t>>& pictures,
                               size_t index, double minPsnr, const std::string& where) {
    ASSERT_LT(index, pictures.size()) << where;
    double own = colourPsnr(shown, pictures[index]);
    EXPECT_GE(own, minPsnr) << where << " picture " << index;
    for (size_t other = 0; other < pictures.size(); ++other)
        if (other != index && pictures[other] != pictures[index]) {
            EXPECT_LT(colourPsnr(shown, pictures[other]), own) << where << " picture " << index << " looks like "
                                                               << other;
        }
}

}  // namespace tuvo::test
