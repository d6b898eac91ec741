// The device classes that only the application's own player offers, asked
// from inside a real background worker: their support getters answer
// false, their permission status "denied", and constructing a CameraRoll,
// a CameraUI or a StageWebView, or asking for a native extension, raises
// IllegalOperationError 3731. The
// application's player, asked the same, answers for itself. Every wait is
// for what the worker posts, never for time.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "player/core/tests/HostTestSupport.h"
#include "player/worker/tests/WorkerTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The same probe in both players: each line names the player it ran in.
const char kDeviceProbe[] = R"AS(
    function probe(who:String):void {
      function attempt(what:String, f:Function):void {
        try { f(); trace(who + ": " + what + " made"); }
        catch (e:Error) { trace(who + ": " + what + " " + e.errorID + " " + (e is IllegalOperationError)); }
      }
      trace(who + ": roll " + CameraRoll.supportsAddBitmapData + " " + CameraRoll.supportsBrowseForImage + " " +
            CameraRoll.permissionStatus);
      trace(who + ": camera " + CameraUI.isSupported + " " + CameraUI.permissionStatus);
      attempt("CameraRoll", function():void { new CameraRoll(); });
      attempt("CameraUI", function():void { new CameraUI(); });
      attempt("StageWebView", function():void { new StageWebView(); });
      attempt("extension", function():void { ExtensionContext.createExtensionContext("com.example.none", null); });
      attempt("extension folder", function():void { ExtensionContext.getExtensionDirectory("com.example.none"); });
    }
)AS";

std::string workerProgram() {
    return std::string("package {\n"
                       "  import zarvel.display.Sprite;\n  import zarvel.media.*;\n  import zarvel.errors.*;\n"
                       "  import zarvel.system.*;\n  import zarvel.external.*;\n"
                       "  public class DeviceWorker extends Sprite {\n"
                       "    public function DeviceWorker() {\n"
                       "      probe('worker');\n"
                       "      trace('worker: end');\n"
                       "      MessageChannel(Worker.current.getSharedProperty('toMain')).send('end');\n"
                       "    }\n") +
           kDeviceProbe + "  }\n}\n";
}

using DeviceClassesInWorkerThread = testing::LaunchedHost;

TEST_F(DeviceClassesInWorkerThread, OnlyTheApplicationsPlayerOffersThem) {
    // No display: the application's player has no web engine either.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::MovieFile movie(workerProgram(), "movie width=10 height=10 rate=24 version=40 class=DeviceWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    Lines first = run(testing::swfBytesScript(movie) + "import zarvel.media.*;\nimport zarvel.errors.*;\nimport zarvel.external.*;\n" + kDeviceProbe +
                      "probe('main');\n"
                      "import zarvel.system.*;\n"
                      "var w:Worker = WorkerDomain.current.createWorker(swf);\n"
                      "var toMain:MessageChannel = w.createMessageChannel(Worker.current);\n"
                      "w.setSharedProperty('toMain', toMain);\n"
                      "toMain.addEventListener('channelMessage', function(e:*):void { trace('main: ' + toMain.receive()); });\n"
                      "w.start();\n");
    Lines lines = testing::pumpUntil([&] { return trace(); },
                                     [](const Lines& l) { return testing::hasLine(l, "main: end"); });
    lines.insert(lines.begin(), first.begin(), first.end());
    EXPECT_EQ(testing::linesOf(lines, "worker:"),
              (Lines{"worker: roll false false denied", "worker: camera false denied", "worker: CameraRoll 3731 true",
                     "worker: CameraUI 3731 true", "worker: StageWebView 3731 true", "worker: extension 3731 true",
                     "worker: extension folder 3731 true", "worker: end"}));
    // The application's player: the roll is there, the camera interface
    // and web views are not (no display), and nothing is refused for the
    // context.
    EXPECT_EQ(testing::linesOf(lines, "main:"),
              (Lines{"main: roll true true unknown", "main: camera false unknown", "main: CameraRoll made",
                     "main: CameraUI made", "main: StageWebView 1001 true", "main: extension made",
                     "main: extension folder 1508 false", "main: end"}));
}

}  // namespace
}  // namespace tuvo
