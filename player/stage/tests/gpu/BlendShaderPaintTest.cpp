// An object with a blend shader is blended onto what lies under it through
// the shader's kernel on the GPU display as in the software render pass:
// the screen kernel (dst = bg + fg - bg fg on all four channels) against
// the formula at the interior of each pair of colours, and the two stages
// against each other.
#include <cmath>
#include <string>
#include <vector>

#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/image/ShaderRasterProgram.h"
#include "player/image/tests/ShaderAssembler.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Under: two colours side by side over rows 0-79 of the white stage. Over:
// two colours stacked over columns 40-119, rows 20-99, so that each meets
// both colours under it and, below row 80, the stage's white.
const char* kScene =
    "movie version=10 width=160 height=120\n"
    "shape Under\n"
    "  fill a solid #3366cc\n  fill b solid #e0a010\n"
    "  path fill=a \"M 0 0 H 80 V 80 H 0 Z\"\n  path fill=b \"M 80 0 H 160 V 80 H 80 Z\"\n"
    "end\n"
    "shape Over\n"
    "  fill c solid #40c020\n  fill d solid #8010f0\n"
    "  path fill=c \"M 40 20 H 120 V 60 H 40 Z\"\n  path fill=d \"M 40 60 H 120 V 100 H 40 Z\"\n"
    "end\n"
    "frame\n"
    "  background #ffffff\n"
    "  place Under depth=1 name=under\n"
    "  place Over depth=2 name=over\n";

std::shared_ptr<ShaderKernel> screenKernel() {
    test::ShaderAssembler a("screen");
    a.parameter(false, ShaderType::Float2, test::floatRegister(0), "xy", "_OutCoord")
        .parameter(true, ShaderType::Float4, test::floatRegister(1), "xyzw", "dst")
        .input(0, 4, "background")
        .input(1, 4, "foreground")
        .op(shaderbc::SampleNearest, test::floatRegister(2), "xyzw", test::floatRegister(0), "xy", 0)
        .op(shaderbc::SampleNearest, test::floatRegister(3), "xyzw", test::floatRegister(0), "xy", 1)
        .op(shaderbc::Move, test::floatRegister(4), "xyzw", test::floatRegister(2), "xyzw")
        .op(shaderbc::Multiply, test::floatRegister(4), "xyzw", test::floatRegister(3), "xyzw")
        .op(shaderbc::Move, test::floatRegister(1), "xyzw", test::floatRegister(2), "xyzw")
        .op(shaderbc::Add, test::floatRegister(1), "xyzw", test::floatRegister(3), "xyzw")
        .op(shaderbc::Subtract, test::floatRegister(1), "xyzw", test::floatRegister(4), "xyzw");
    return test::translatedKernel(a);
}

// The screen of two opaque colours (0xRRGGBB), as an opaque A R G B word.
uint32_t screened(uint32_t under, uint32_t over) {
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        double b = ((under >> shift) & 0xff) / 255.0, f = ((over >> shift) & 0xff) / 255.0;
        out |= uint32_t(std::lround((b + f - b * f) * 255)) << shift;
    }
    return out;
}

using BlendShaderPaint = StageCompareTest;

TEST_F(BlendShaderPaint, AnObjectIsBlendedThroughItsKernelOnBothPaths) {
    MoviePlayer p;
    p.load(test::compileDescription(kScene));
    std::vector<uint32_t> normal = gpuPicture(p);
    p.enter([&] {
        DisplayNode* clip = p.stage()->firstChild;
        ASSERT_NE(clip, nullptr);
        DisplayNode* over = clip->childNamed("over");
        ASSERT_NE(over, nullptr);
        std::shared_ptr<ShaderKernel> kernel = screenKernel();
        ASSERT_NE(kernel, nullptr);
        over->ensureOwnExtras().blendShader = KernelRasterShader::make(kernel);
        ASSERT_NE(over->extras().blendShader, nullptr);
        over->setBlendMode(kBlendShader);
    });
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    ASSERT_EQ(gpu.size(), size_t(kStageWidth) * kStageHeight);
    struct Probe {
        int32_t x, y;
        uint32_t expected;
    };
    const Probe probes[] = {
        {20, 40, 0xff3366ccu},                      // under only
        {60, 40, screened(0x3366cc, 0x40c020)},     // both, each pair of colours
        {100, 40, screened(0xe0a010, 0x40c020)},
        {60, 70, screened(0x3366cc, 0x8010f0)},
        {100, 70, screened(0xe0a010, 0x8010f0)},
        {80, 90, 0xffffffffu},                      // screened onto white
        {140, 110, 0xffffffffu},                    // the stage only
    };
    for (const Probe& at : probes) {
        size_t i = size_t(at.y) * kStageWidth + size_t(at.x);
        EXPECT_LE(channelDifference(software[i], at.expected), 2)
            << "software at " << at.x << "," << at.y << ": " << std::hex << software[i] << " " << at.expected;
        EXPECT_LE(channelDifference(gpu[i], at.expected), 2)
            << "gpu at " << at.x << "," << at.y << ": " << std::hex << gpu[i] << " " << at.expected;
    }
    // Drawn in the normal mode the object covers what lies under it.
    EXPECT_EQ(normal[size_t(40) * kStageWidth + 60] & 0xffffffu, 0x40c020u);
    expectSameStage(software, gpu);
}

}  // namespace
}  // namespace tuvo
