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

}  // namespace
}  // namespace tuvo
