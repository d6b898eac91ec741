// The depth-and-stencil setting of the application descriptor: read in
// render mode direct only, it is the stage's GL window's wish for depth
// and stencil buffers and fixes what a Stage3D back buffer must ask for;
// other modes, and a movie played without a descriptor, fix nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/stage/StageGlWindow.h"

namespace tuvo {
namespace {

struct DescriptorCase {
    const char* name;
    const char* renderMode;       // null: no descriptor
    const char* depthAndStencil;  // null: no element
    bool wants;
    bool fixes;
};

class StageDepthAndStencil : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(StageDepthAndStencil, TheDescriptorDecidesInDirectModeOnly) {
    const DescriptorCase& c = GetParam();
    testing::MovieFile movie("package { import zarvel.display.Sprite; public class Doc extends Sprite {} }\n",
                             "movie width=40 height=40 rate=20 class=Doc\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    char pattern[] = "/tmp/tuvo-depth-app-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string target = movie.moviePath;
    if (c.renderMode) {
        std::filesystem::create_directories(dir + "/META-INF/TUVO");
        std::filesystem::copy_file(movie.moviePath, dir + "/Doc.swf");
        std::ofstream(dir + "/META-INF/TUVO/application.xml")
            << "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n  <id>com.example.depth</id>\n"
            << "  <initialWindow><content>Doc.swf</content><renderMode>" << c.renderMode << "</renderMode>"
            << (c.depthAndStencil ? std::string("<depthAndStencil>") + c.depthAndStencil + "</depthAndStencil>" : "")
            << "</initialWindow>\n</application>\n";
        target = dir;
    }
    {
        DriverOptions options;
        options.target = target;
        PlayerDriver driver(options);
        ASSERT_TRUE(driver.launch()) << driver.error();
        ASSERT_TRUE(driver.runUntilMovieReady());
        StageGlWindow window(driver.player()->displayList());
        EXPECT_EQ(window.wantsDepthAndStencil(), c.wants);
        EXPECT_EQ(window.fixesDepthAndStencil(), c.fixes);
        // A back buffer that asks otherwise than a fixed setting does not
        // suit the player.
        EXPECT_TRUE(depthAndStencilMatches(&window, c.wants));
        EXPECT_EQ(depthAndStencilMatches(&window, !c.wants), !c.fixes);
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, StageDepthAndStencil,
                         ::testing::Values(DescriptorCase{"DirectWithDepth", "direct", "true", true, true},
                                           DescriptorCase{"DirectWithout", "direct", "false", false, true},
                                           DescriptorCase{"DirectUnsaid", "direct", nullptr, false, true},
                                           DescriptorCase{"GpuWithDepth", "gpu", "true", false, false},
                                           DescriptorCase{"NoDescriptor", nullptr, nullptr, false, false}),
                         [](const ::testing::TestParamInfo<DescriptorCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tuvo
