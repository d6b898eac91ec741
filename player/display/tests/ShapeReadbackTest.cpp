// readGraphicsData of shapes a timeline placed: the outline of the shape's
// records comes back as the drawing that makes it (a solid fill, a
// gradient, a line, a curve), path by path in the order of the styles,
// each path starting where its first edge starts, as the description drew
// it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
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
    "        else if (d is GraphicsBitmapFill) out.push('bitmap ' + d.bitmapData.width + 'x' + d.bitmapData.height + ' ' +\n"
    "                                                   d.bitmapData.getPixel32(0, 0).toString(16) + ' ' +\n"
    "                                                   d.bitmapData.getPixel32(3, 1).toString(16) + ' ' +\n"
    "                                                   d.matrix.a.toFixed(3) + ' ' + d.matrix.tx);\n"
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

// A 4 x 2 PNG written by cairo: opaque red, its pixel (3, 1) blue.
std::string writePng() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    cairo_surface_flush(surface);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[y * stride + x] = 0xffff0000u;
    pixels[stride + 3] = 0xff0000ffu;
    cairo_surface_mark_dirty(surface);
    char name[] = "/tmp/tuvo_readback_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    std::string path = std::string(name) + ".png";
    std::rename(name, path.c_str());
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// A shape's bitmap fills come back over a bitmap of the library bitmap's
// pixels, with their matrix (bitmap pixels to shape pixels; the way back
// from twips scales by 3276/65536 and truncates the translation, so 5
// pixels read back as 4).
TEST(ShapeReadback, BitmapFillsReadBackWithTheBitmapsPixels) {
    std::string png = writePng();
    testing::MovieFile file(kReadbackProgram,
                            "movie width=200 height=100 rate=12 version=13 class=Main\n"
                            "bitmap Tiles file=" + png + "\n"
                            "shape Tiled\n  fill b bitmap Tiles matrix=2,0,0,2,5,0\n"
                            "  path fill=b \"M 0 0 H 40 V 20 H 0 Z\"\nend\n"
                            "shape Once\n  fill c bitmap Tiles clip nosmooth\n"
                            "  path fill=c \"M 0 0 H 4 V 2 H 0 Z\"\nend\n"
                            "frame\n  place Tiled depth=1\n  place Once depth=2 x=100\n");
    std::remove(png.c_str());
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    launched->frames(1);
    EXPECT_EQ(launched->takeTrace(),
              (std::vector<std::string>{
                  "bitmap 4x2 ffff0000 ff0000ff 2.000 4; path 1,2,2,2,2 / 0,0,40,0,40,20,0,20,0,0; end",
                  "bitmap 4x2 ffff0000 ff0000ff 1.000 0; path 1,2,2,2,2 / 0,0,4,0,4,2,0,2,0,0; end",
              }));
}

}  // namespace
}  // namespace tuvo
