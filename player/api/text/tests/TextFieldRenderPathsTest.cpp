// A field of an embedded DefineFont3 font and a field of a device font,
// each with a background, a border, an underlined run and a bulleted line,
// drawn through the GPU display and through the software render pass: the
// two stages agree within the tolerance of the two paths, borders included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gpu/tests/StageCompareSupport.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

using test::MoviePlayer;
using TextFieldRenderPaths = StageCompareTest;

std::string twoFields(const std::string& fontFile) {
    // The HTML of both fields: a bulleted line and an underlined run.
    const std::string html = "<li>Bullet</li><p>Plain <u>under</u></p>";
    return "movie version=10 width=160 height=120\n"
           "font Sans file=\"" + fontFile + "\" name=\"Embedded Sans\" chars=\"Bullet Plainuder\xE2\x80\xA2\"\n"
           "edittext Embedded rect=0,0,150,50 font=Sans size=14 color=#203080 html border multiline "
           "text=\"" + html + "\" outlines readonly\n"
           "edittext Device rect=0,0,150,50 font=Sans size=14 color=#802010 html border multiline "
           "text=\"" + html + "\" readonly\n"
           "frame\n"
           "  background #f0f0e8\n"
           "  place Embedded depth=1 matrix=1,0,0,1,4,4\n"
           "  place Device depth=2 matrix=1,0,0,1,4,62\n";
}

TEST_F(TextFieldRenderPaths, EmbeddedAndDeviceFieldsDrawAlikeOnTheGpuAndInSoftware) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    MoviePlayer p;
    p.load(test::compileDescription(twoFields(sans)));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    // Both fields show text (dark in one channel) and their borders.
    int dark = 0;
    for (uint32_t pixel : software)
        dark += ((pixel >> 16) & 0xFF) < 0x60 || (pixel & 0xFF) < 0x60;
    EXPECT_GT(dark, 300);
    EXPECT_EQ(software[size_t(4) * kStageWidth + 4] & 0xFFFFFF, 0u);   // the first border's corner
    EXPECT_EQ(software[size_t(62) * kStageWidth + 4] & 0xFFFFFF, 0u);  // the second's
    expectSameStage(software, gpu, "text fields");
    // The borders' right and bottom lines, one pixel past the fields'
    // rectangles, are drawn on both paths.
    for (const std::vector<uint32_t>* stage : {&software, &gpu}) {
        EXPECT_EQ((*stage)[size_t(30) * kStageWidth + 154] & 0xFFFFFF, 0u);
        EXPECT_EQ((*stage)[size_t(54) * kStageWidth + 80] & 0xFFFFFF, 0u);
        EXPECT_EQ((*stage)[size_t(112) * kStageWidth + 80] & 0xFFFFFF, 0u);
    }
}

}  // namespace
}  // namespace tuvo
