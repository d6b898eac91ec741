// Objects with a scale-9 grid drawn through the GPU display against the
// software render pass: a sprite given its grid by the movie's
// DefineScalingGrid record and a sprite whose drawing gets its grid from
// script, both stretched unevenly, with fills, curved corners and strokes
// in their corner, edge and centre cells, and bitmap-filled triangles a
// script draws into a grid sprite. The pictures are compared as
// StageCompareSupport.h says; a grid left out moves the corners by many
// pixels and fails the comparison.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/render/gpu/GpuPaintDevice.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;
using Scale9StagePaint = StageCompareTest;

// A script movie of the test's stage size played headless two frames; null
// (with a failure) when it did not compile, launch or play.
std::unique_ptr<PlayerDriver> playScript(const testing::MovieFile& file) {
    if (!file.compiled->record) {
        ADD_FAILURE() << file.compiled->errors;
        return nullptr;
    }
    DriverOptions options;
    options.target = file.moviePath;
    auto driver = std::make_unique<PlayerDriver>(options);
    if (!driver->launch() || !driver->runUntilMovieReady()) {
        ADD_FAILURE() << driver->error();
        return nullptr;
    }
    driver->frames(2);
    if (driver->status() != kRunOk) {
        ADD_FAILURE() << "status " << driver->status();
        return nullptr;
    }
    return driver;
}

// The headless software stage as drawn now (straight A R G B, rows top
// down).
std::vector<uint32_t> softwareStage(PlayerDriver& driver) {
    PixelFrame headless = driver.captureStage();
    return std::vector<uint32_t>(headless.pixels.begin(), headless.pixels.end());
}

// A 60 x 40 panel whose grid keeps 15 pixels at the left and right and 10
// at the top and bottom: a rounded outline stroked 3 pixels wide, a dot in
// the top-left corner cell, a bar in the bottom edge cells and a block in
// the centre cell; a morph shape placed beside it in the top-right corner
// cell. (Gradients are left out: the software pass lays a gradient out by
// the node's whole matrix, the GPU over the region as the grid stretches
// it.)
const char kPanelLibrary[] =
    "shape Panel\n"
    "  fill f solid #2050c0\n  fill c solid #e0a020\n  fill d solid #10a040\n"
    "  line l width=3 color=#c02020\n"
    "  path fill=f line=l \"M 6 0 H 54 Q 60 0 60 6 V 34 Q 60 40 54 40 H 6 Q 0 40 0 34 V 6 Q 0 0 6 0 Z\"\n"
    "  path fill=c \"M 20 14 H 40 V 26 H 20 Z\"\n"
    "  path fill=d \"M 4 4 H 11 V 8 H 4 Z\"\n"
    "  path fill=d \"M 8 33 H 52 V 37 H 8 Z\"\n"
    "end\n"
    "morph Tab\n  fill m solid #8020a0 #20a0a0\n"
    "  from fill=m \"M 48 3 H 56 V 8 H 48 Z\"\n  to \"M 50 2 H 57 V 9 H 50 Z\"\nend\n"
    "sprite Box\n  frame\n    place Panel depth=1\n    place Tab depth=2 ratio=32768\nend\n"
    "scale9 Box rect=15,10,45,30\n";

TEST_F(Scale9StagePaint, AMoviesScalingGridDrawsOnTheGpuWhereTheSoftwarePassPutsIt) {
    const char* placements[] = {
        "2.3,0,0,1.4,4,4",    // wider and taller: the centre stretches
        "0.7,0,0,2.2,104,8",  // narrower than its margins: they shrink in proportion
        "1.6,0,0,0.9,20,70",  // squeezed vertically
    };
    std::string description = std::string("movie version=10 width=160 height=120\n") + kPanelLibrary + "frame\n"
                              "  background #f8f8f0\n";
    int depth = 1;
    for (const char* matrix : placements)
        description += "  place Box depth=" + std::to_string(depth++) + " matrix=" + matrix + "\n";
    MoviePlayer p;
    p.load(test::compileDescription(description));
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    EXPECT_GE(display->painter()->lastCounts().meshes, 6);
    expectSameStage(software, gpu, "scaling grid");
    // The corner dot of the first panel keeps its size: 4 + 4 .. 4 + 11
    // pixels across, not 2.3 times that.
    auto at = [&](const std::vector<uint32_t>& picture, int x, int y) {
        return picture[size_t(y) * kStageWidth + size_t(x)] & 0xffffffu;
    };
    EXPECT_EQ(at(software, 12, 10), 0x10a040u);
    EXPECT_EQ(at(gpu, 12, 10), 0x10a040u);
    EXPECT_NE(at(gpu, 17, 10), 0x10a040u);
}

// The same panel drawn by script into a sprite whose scale9Grid is set from
// script, stretched by scaleX and scaleY, with a Shape child's disc in its
// top-right corner cell.
const char kScriptPanel[] =
    "package {\n"
    "  import zarvel.display.Shape;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.geom.Rectangle;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      panel(4, 4, 2.4, 1.3);\n"
    "      panel(100, 6, 0.8, 2.4);\n"
    "      panel(16, 66, 1.7, 1.1);\n"
    "    }\n"
    "    private function panel(x:Number, y:Number, sx:Number, sy:Number):void {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.graphics.lineStyle(3, 0xc02020);\n"
    "      s.graphics.beginFill(0x2050c0);\n"
    "      s.graphics.drawRoundRect(0, 0, 60, 40, 12, 12);\n"
    "      s.graphics.endFill();\n"
    "      s.graphics.lineStyle();\n"
    "      s.graphics.beginFill(0xe0a020);\n"
    "      s.graphics.drawRect(20, 14, 20, 12);\n"
    "      s.graphics.endFill();\n"
    "      s.graphics.beginFill(0x10a040);\n"
    "      s.graphics.drawRect(4, 4, 7, 4);\n"
    "      s.graphics.drawRect(8, 33, 44, 4);\n"
    "      s.graphics.endFill();\n"
    "      var tab:Shape = new Shape();\n"
    "      tab.graphics.beginFill(0x8020a0);\n"
    "      tab.graphics.drawCircle(4, 4, 3.5);\n"
    "      tab.x = 48; tab.y = 2;\n"
    "      s.addChild(tab);\n"
    "      s.scale9Grid = new Rectangle(15, 10, 30, 20);\n"
    "      s.x = x; s.y = y; s.scaleX = sx; s.scaleY = sy;\n"
    "      addChild(s);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST_F(Scale9StagePaint, AScriptSetScale9GridDrawsOnTheGpuWhereTheSoftwarePassPutsIt) {
    testing::MovieFile file(kScriptPanel, "movie width=160 height=120 rate=12 version=13 background=#f8f8f0 "
                                          "class=Main\nframe\n");
    std::unique_ptr<PlayerDriver> played = playScript(file);
    ASSERT_TRUE(played);
    PlayerDriver& driver = *played;
    int gridded = 0;
    ASSERT_TRUE(enterPlayer(driver.player(), [&] {
        DisplayNode* root = driver.player()->displayList()->root;
        std::vector<DisplayNode*> pending{root};
        while (!pending.empty()) {
            DisplayNode* n = pending.back();
            pending.pop_back();
            gridded += n->scale9Grid().isEmpty() ? 0 : 1;
            for (DisplayNode* c = n->firstChild; c; c = c->nextSibling)
                pending.push_back(c);
        }
    }));
    EXPECT_EQ(gridded, 3);
    std::vector<uint32_t> software = softwareStage(driver);
    ASSERT_EQ(software.size(), size_t(kStageWidth) * kStageHeight);
    std::vector<uint32_t> gpu = gpuPictureOfPlayer(driver.player());
    EXPECT_GE(display->painter()->lastCounts().drawings, 6);
    expectSameStage(software, gpu, "script grid");
    auto at = [&](const std::vector<uint32_t>& picture, int x, int y) {
        return picture[size_t(y) * kStageWidth + size_t(x)] & 0xffffffu;
    };
    EXPECT_EQ(at(software, 12, 10), 0x10a040u);
    EXPECT_EQ(at(gpu, 12, 10), 0x10a040u);
    EXPECT_NE(at(gpu, 17, 10), 0x10a040u);
    // The last panel's disc sits in its right margin, 7 pixels in from
    // the margin's edge at 103, as on the unstretched panel.
    EXPECT_EQ(at(software, 110, 72), 0x8020a0u);
    EXPECT_EQ(at(gpu, 110, 72), 0x8020a0u);
}

// Triangles drawn by script with a bitmap fill into a sprite with a grid:
// one list placed by the fill's matrix in the top-left corner cell (a
// bitmap of two colours), one mapped by texture coordinates across the
// bottom edge cells (a bitmap of one: the software pass samples texture
// coordinates half a texel over from where the GPU does, grid or none).
const char kScriptTriangles[] =
    "package {\n"
    "  import zarvel.display.BitmapData;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.geom.Rectangle;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var bd:BitmapData = new BitmapData(8, 8, false, 0x20a060);\n"
    "      bd.fillRect(new Rectangle(0, 0, 4, 8), 0xc03020);\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.graphics.beginFill(0x2050c0);\n"
    "      s.graphics.drawRect(0, 0, 60, 40);\n"
    "      s.graphics.endFill();\n"
    "      s.graphics.beginBitmapFill(bd, null, true, false);\n"
    "      s.graphics.drawTriangles(Vector.<Number>([2, 2, 12, 2, 2, 8, 12, 2, 12, 8, 2, 8]));\n"
    "      s.graphics.beginBitmapFill(new BitmapData(4, 4, false, 0xe0c020), null, true, false);\n"
    "      s.graphics.drawTriangles(Vector.<Number>([4, 32, 56, 32, 4, 38, 56, 38]),\n"
    "          Vector.<int>([0, 1, 2, 1, 3, 2]), Vector.<Number>([0, 0, 1, 0, 0, 1, 1, 1]));\n"
    "      s.graphics.endFill();\n"
    "      s.scale9Grid = new Rectangle(15, 10, 30, 20);\n"
    "      s.x = 6; s.y = 8; s.scaleX = 2.2; s.scaleY = 2.1;\n"
    "      addChild(s);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST_F(Scale9StagePaint, ScriptTrianglesInAGridDrawOnTheGpuWhereTheSoftwarePassPutsThem) {
    testing::MovieFile file(kScriptTriangles, "movie width=160 height=120 rate=12 version=13 background=#f8f8f0 "
                                              "class=Main\nframe\n");
    std::unique_ptr<PlayerDriver> played = playScript(file);
    ASSERT_TRUE(played);
    std::vector<uint32_t> software = softwareStage(*played);
    ASSERT_EQ(software.size(), size_t(kStageWidth) * kStageHeight);
    std::vector<uint32_t> gpu = gpuPictureOfPlayer(played->player());
    expectSameStage(software, gpu, "grid triangles");
    auto at = [&](const std::vector<uint32_t>& picture, int x, int y) {
        return picture[size_t(y) * kStageWidth + size_t(x)] & 0xffffffu;
    };
    // The corner list keeps its size (6 + 2 .. 6 + 12 across): its left
    // half red, its right half green, the stretched panel's blue beyond.
    // The strip keeps its margins: from 6 + 4 to 138 - 4 across, 84 to 90
    // down.
    for (const std::vector<uint32_t>* picture : {&software, &gpu}) {
        EXPECT_EQ(at(*picture, 10, 12), 0xc03020u);
        EXPECT_EQ(at(*picture, 16, 12), 0x20a060u);
        EXPECT_EQ(at(*picture, 20, 12), 0x2050c0u);
        EXPECT_EQ(at(*picture, 11, 87), 0xe0c020u);
        EXPECT_EQ(at(*picture, 132, 87), 0xe0c020u);
        EXPECT_EQ(at(*picture, 136, 87), 0x2050c0u);
    }
}

}  // namespace
}  // namespace tuvo
