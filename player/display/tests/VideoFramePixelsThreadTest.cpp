// Video frames in pixel buffers: a planar frame that ffmpeg made, converted
// into a buffer's pixels (on the caller alone and in bands on background
// workers), against ffmpeg's own conversion of the same frame (swscale,
// BT.601 video range); and a frame read on demand through format 6.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/codecs/yuv/VideoCodecHandle.h"
#include "player/image/PixelBuffer.h"
#include "player/media/tests/MediaTestSupport.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

constexpr int32_t kW = 96, kH = 200;

// One 4:2:0 frame of ffmpeg's test picture and ffmpeg's BGRA pixels of it.
struct FfmpegFrame {
    std::string yuv, bgra;
};

FfmpegFrame ffmpegFrame() {
    FfmpegFrame f;
    std::string path = ::testing::TempDir() + "video_frame_pixels.yuv";
    f.yuv = test::commandOutput("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=" + std::to_string(kW) + "x" +
                          std::to_string(kH) + " -frames:v 1 -pix_fmt yuv420p -f rawvideo -");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out) {
        std::fwrite(f.yuv.data(), 1, f.yuv.size(), out);
        std::fclose(out);
    }
    f.bgra = test::commandOutput("ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt yuv420p -s " + std::to_string(kW) +
                           "x" + std::to_string(kH) + " -i '" + path + "' -f rawvideo -pix_fmt bgra -");
    std::remove(path.c_str());
    return f;
}

// A handle over the frame's planes, as a decoder leaves it.
struct FrameHandle {
    explicit FrameHandle(std::string& yuv) {
        auto* base = reinterpret_cast<uint8_t*>(yuv.data());
        planes.luma = base;
        planes.cb = base + kW * kH;
        planes.cr = planes.cb + (kW / 2) * (kH / 2);
        handle.converter = createYuvConverter(0, 0);
        handle.width = kW;
        handle.height = kH;
        handle.planes = &planes;
        handle.lumaStride = kW;
        handle.chromaStride = kW / 2;
    }
    ~FrameHandle() { destroyYuvConverter(handle.converter); }
    FramePlanes planes;
    VideoCodecHandle handle;
};

// The largest channel difference from ffmpeg's pixels.
int largestDifference(const PixelBuffer& b, const std::string& bgra) {
    int worst = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW * 4; ++x)
            worst = std::max(worst, std::abs(int(b.rowAt(y)[x]) - int(uint8_t(bgra[size_t(y) * kW * 4 + x]))));
    return worst;
}

TEST(VideoFramePixelsThread, AConvertedFrameIsFfmpegsWithinRounding) {
    FfmpegFrame frame = ffmpegFrame();
    ASSERT_EQ(frame.yuv.size(), size_t(kW) * kH * 3 / 2);
    ASSERT_EQ(frame.bgra.size(), size_t(kW) * kH * 4);
    FrameHandle source(frame.yuv);

    PixelBuffer alone;
    ASSERT_TRUE(alone.copyVideoFrame(nullptr, &source.handle, false));
    EXPECT_TRUE(alone.resized);
    EXPECT_FALSE(alone.hasAlpha());
    EXPECT_EQ(alone.format(), PixelFormat::Argb32);
    EXPECT_EQ(alone.videoColorInfo.matrix, source.handle.converter->matrix);
    // swscale rounds its fixed-point matrix its own way.
    EXPECT_LE(largestDifference(alone, frame.bgra), 3);

    // The same frame in bands on three workers (64 rows each) and the
    // caller: the same pixels.
    launchShellHeap();
    setProcessorCountOverride(4);
    {
        SpinLock claims;
        BackgroundThreadPool pool(&claims, false);
        BackgroundThread* busy[1];
        ASSERT_EQ(pool.acquireIdle(1, busy, ClaimScope::All), 1);
        PixelBuffer banded;
        ASSERT_TRUE(banded.allocate(PixelFormat::Argb32, kW, kH));
        ASSERT_TRUE(banded.copyVideoFrame(&pool, &source.handle, false));
        // The storage was of the frame's size already.
        EXPECT_FALSE(banded.resized);
        busy[0]->waitDone();
        for (int32_t y = 0; y < kH; ++y)
            ASSERT_EQ(std::memcmp(banded.rowAt(y), alone.rowAt(y), size_t(kW) * 4), 0) << "row " << y;
    }
    setProcessorCountOverride(0);
    shutdownShellHeap();
}

}  // namespace
}  // namespace tuvo
