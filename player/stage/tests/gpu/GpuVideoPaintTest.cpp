// A video node drawn on the GPU from its decoder's YUV planes shows the
// picture the software pass paints from the converted pixels, over the
// stream definition's bounds and through the node's matrix.
#include <cstdint>
#include <vector>

#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/spark/SparkEncoder.h"
#include "player/display/VideoDecoder.h"
#include "player/display/tests/VideoMovie.h"
#include "player/render/gpu/GpuPaintDevice.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Pictures of width x height encoded by the Sorenson encoder: colour
// ramps and blocks that move with the frame number; the first is a key
// frame.
std::vector<std::vector<uint8_t>> encodedPictures(int32_t width, int32_t height, int32_t count) {
    acquireClipTable();
    acquireQuantTable();
    VideoCodecHandle* encoder = createSorensonEncoderHandle(width, height);
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    std::vector<uint8_t> buffer(size_t(width) * size_t(height) * 4 + 1024);
    for (int32_t f = 0; f < count && encoder; ++f) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t r = uint32_t(x * 255 / width), g = uint32_t(y * 255 / height);
                uint32_t b = ((x + 4 * f) / 8 + y / 8) % 2 ? 220u : 40u;
                pixels[size_t(y) * size_t(width) + size_t(x)] = 0xff000000u | r << 16 | g << 8 | b;
            }
        PixelTarget source;
        source.width = width;
        source.rows = uint32_t(height);
        source.stride = uint32_t(width) * 4;
        source.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        int length = int(buffer.size()), type = -1;
        if (sorensonEncodeFrame(encoder, source, f == 0, 0, 80, buffer.data(), &length, nullptr, 10, &type) != 0)
            break;
        out.emplace_back(buffer.begin(), buffer.begin() + length);
    }
    if (encoder)
        destroySorensonEncoder(encoder);
    releaseQuantTable();
    releaseClipTable();
    return out;
}

using GpuVideoPaint = StageCompareTest;

TEST_F(GpuVideoPaint, AVideoDrawsFromItsPlanesAsTheSoftwarePassPaintsIt) {
    std::vector<std::vector<uint8_t>> packets = encodedPictures(48, 32, 4);
    ASSERT_EQ(packets.size(), 4u);
    // The stream's definition is twice the pictures' size: each picture
    // pixel covers 2 x 2 stage pixels.
    MoviePlayer p;
    p.load(test::videoMovie(packets, 96, 64, kVideoCodecSorenson, 1));
    std::vector<uint32_t> previous;
    for (int32_t frame = 0; frame < 3; ++frame) {
        std::vector<uint32_t> software = softwarePicture(p);
        // The blocks move: every frame shows a new picture.
        EXPECT_NE(software, previous) << frame;
        previous = software;
        std::vector<uint32_t> gpu = gpuPicture(p);
        expectSameStage(software, gpu, "frame " + std::to_string(frame));
        EXPECT_EQ(display->painter()->lastCounts().videos, 1) << frame;
        EXPECT_EQ(display->painter()->lastCounts().tiles, 0) << frame;
        // The picture is there (the stage is white).
        EXPECT_NE(gpu[size_t(20) * kStageWidth + 20] & 0xffffff, 0xffffffu);
        p.advance();
    }
}

}  // namespace
}  // namespace tuvo
