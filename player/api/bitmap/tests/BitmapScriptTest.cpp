// Bitmap from ActionScript on a launched player: construction, the two
// display settings and their errors, and the node showing its BitmapData.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Runs short scripts on a launched player and compares the lines they trace with the expected
// state of a Bitmap. One test follows its properties through assignments and errors, the other
// draws and hit-tests it with and without a BitmapData. After each test the host goes down before
// the shell heap, whose shutdown must return 0.
class BitmapScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.display.*;\n" + source);
    }
};

TEST_F(BitmapScript, SettingsAndSize) {
    // A refused value leaves the old one in place: 'AUTO' fails because of its case, and the
    // setting still reads never. Assigning a BitmapData resets both settings, so 'always' and true
    // come back as auto and false. A disposed BitmapData stays assigned but measures 0. The scale
    // outlives the exchange, so the 30 pixels of data then measure 60.
    EXPECT_EQ(run("var empty:Bitmap = new Bitmap();\n"
                  "trace(empty.bitmapData + ' ' + empty.pixelSnapping + ' ' + empty.smoothing + ' ' + empty.width);\n"
                  "var data:BitmapData = new BitmapData(30, 20);\n"
                  "var b:Bitmap = new Bitmap(data, PixelSnapping.NEVER, true);\n"
                  "trace((b.bitmapData == data) + ' ' + b.pixelSnapping + ' ' + b.smoothing + ' ' + b.width + ' ' + b.height);\n"
                  "try { b.pixelSnapping = 'AUTO'; } catch (e:ArgumentError) { trace(e.errorID + ' ' + b.pixelSnapping); }\n"
                  "try { b.pixelSnapping = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "b.pixelSnapping = 'always';\n"
                  "b.bitmapData = new BitmapData(5, 6);\n"
                  "trace(b.pixelSnapping + ' ' + b.smoothing + ' ' + b.width + ' ' + b.height);\n"
                  "var gone:BitmapData = new BitmapData(8, 8); gone.dispose();\n"
                  "b.bitmapData = gone;\n"
                  "trace((b.bitmapData == gone) + ' ' + b.width);\n"
                  "b.scaleX = 2; b.bitmapData = data;\n"
                  "trace(b.width);\n"),
              (Lines{"null auto false 0", "true never true 30 20", "2008 never", "2007", "auto false 5 6",
                     "true 0", "60"}));
}

// A Bitmap without a BitmapData shows an empty bitmap: no size, nothing to
// hit or draw; given one it shows it, and given null again it is empty.
TEST_F(BitmapScript, WithoutBitmapDataItIsEmptyUntilGivenOne) {
    // With b at (10, 5), a 4 x 3 bitmap covers columns 10 to 13 and rows 5 to 7. Point (12, 7) is
    // thus inside on the last row, and (9, 7) is just outside on the left. Each show draws into a
    // newly filled bitmap, so green from the middle call cannot linger into the last one.
    // Smoothing is set while the Bitmap is still empty, to show that it is kept without a
    // BitmapData.
    EXPECT_EQ(run("var root:Sprite = new Sprite(), b:Bitmap = new Bitmap();\n"
                  "root.addChild(b); b.x = 10; b.y = 5;\n"
                  "function show():void {\n"
                  "  var into:BitmapData = new BitmapData(20, 12, false, 0xFF112233);\n"
                  "  into.draw(root);\n"
                  "  trace(b.width + ' ' + b.height + ' ' + b.getBounds(b) + ' ' + b.hitTestPoint(12, 7, true) + ' ' +\n"
                  "        b.hitTestPoint(12, 7) + ' ' + into.getPixel32(12, 7).toString(16) + ' ' +\n"
                  "        into.getPixel32(9, 7).toString(16) + ' ' + b.bitmapData);\n"
                  "}\n"
                  "show();\n"
                  "b.smoothing = true; trace(b.smoothing + ' ' + b.pixelSnapping);\n"
                  "b.bitmapData = new BitmapData(4, 3, false, 0xFF00FF00);\n"
                  "show();\n"
                  "b.bitmapData = null;\n"
                  "show();\n"),
              (Lines{"0 0 (x=0, y=0, w=0, h=0) false false ff112233 ff112233 null", "true auto",
                     "4 3 (x=0, y=0, w=4, h=3) true true ff00ff00 ff112233 [object BitmapData]",
                     "0 0 (x=0, y=0, w=0, h=0) false false ff112233 ff112233 null"}));
}

}  // namespace
}  // namespace tuvo
