// readGraphicsData of shapes a timeline placed: the outline of the shape's
// records comes back as the drawing that makes it (a solid fill, a
// gradient, a line, a curve), path by path in the order of the styles,
// each path starting where its first edge starts, as the description drew
// it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/HeadlessDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

const char kReadbackProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class Main extends MovieClip {\n"
    "    public function Main() {\n"
    "      for (var i:int = 0; i < numChildren; ++i)\n"
    "        trace(describe(Shape(getChildAt(i)).graphics.readGraphicsData()));\n"
    "    }\n"
    "    private function describe(v:Vector.<IGraphicsData>):String {\n"
    "      var out:Array = [];\n"
    "      for each (var d:Object in v) {\n"
    "        if (d is GraphicsSolidFill) out.push('fill ' + d.color.toString(16) + ' ' + d.alpha.toFixed(2));\n"
    "        else if (d is GraphicsStroke) out.push('stroke ' + d.thickness + (d.fill ? ' ' + d.fill.color.toString(16) : ''));\n"
    "        else if (d is GraphicsEndFill) out.push('end');\n"
    "        else if (d is GraphicsGradientFill) out.push('gradient ' + d.type + ' ' + d.colors + ' ' + d.ratios + ' ' +\n"
    "                                                      d.matrix.a.toFixed(4) + ' ' + d.matrix.tx.toFixed(1));\n"
    "        else if (d is GraphicsPath) out.push('path ' + d.commands + ' / ' + d.data);\n"
    "      }\n"
    "      return out.join('; ');\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(ShapeReadback, TimelineShapesReadBackAsTheirDrawing) {
    testing::MovieFile file(
        kReadbackProgram,
        "movie width=200 height=100 rate=12 version=13 class=Main\n"
        "shape Box\n  fill f solid #ff0000\n  line l width=2 color=#0000ff\n"
        "  path fill=f line=l \"M 0 0 H 40 V 30 H 0 Z\"\nend\n"
        "shape Bump\n  fill g linear stops=0:#ff0000,255:#0000ff box=0,0,100,50\n"
        "  path fill=g \"M 0 50 Q 50 0 100 50 Z\"\nend\n"
        "shape Half\n  fill h solid #00ff0080\n  path fill=h \"M 10 10 H 20 V 20 Z\"\nend\n"
        "frame\n  place Box depth=1\n  place Bump depth=2\n  place Half depth=3\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    launched->frames(1);
    EXPECT_EQ(launched->takeTrace(),
              (std::vector<std::string>{
                  "fill ff0000 1.00; path 1,2,2,2,2 / 0,0,40,0,40,30,0,30,0,0; end; "
                  "stroke 2 ff; path 1,2,2,2,2 / 0,0,40,0,40,30,0,30,0,0; stroke NaN; end",
                  "gradient linear 4294901760,4278190335 0,255 0.0610 50.0; path 1,3,2 / 0,50,50,0,100,50,0,50; end",
                  "fill ff00 0.50; path 1,2,2,2 / 10,10,20,10,20,20,10,10; end",
              }));
}

}  // namespace
}  // namespace tuvo
