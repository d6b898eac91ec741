// The camera interface on a player without one: CameraUI is not supported,
// a launch checks its media type and the camera permission, and with the
// permission an unavailable error follows 20 ms later (one for launches
// close together); a MediaPromise with nothing behind it opens nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Wraps body as the constructor of a compiled movie, plays it in a PlayerDriver with the given
// permissions and returns the traced lines. The body has to be plain statements. It can keep its
// CameraUI in the class field ui, which is still there when the events come after the constructor
// has ended.
Lines run(const std::string& body, const std::string& permissions) {
    std::string source = "package {\n"
                         "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
                         "  import zarvel.errors.*;\n  import zarvel.geom.*;\n"
                         "  public class Main extends MovieClip {\n"
                         "    public var ui:CameraUI;\n"
                         "    public function Main() {\n" + body + "\n    }\n"
                         "  }\n"
                         "}\n";
    testing::MovieFile file(source, "movie width=40 height=40 rate=10 version=40 class=Main\nframe count=4\n");
    // The checks here are EXPECT because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns Lines. A failure is reported and the run goes on.
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    options.permissions = permissions;
    PlayerDriver driver(options);
    EXPECT_TRUE(driver.launch()) << driver.error();
    EXPECT_TRUE(driver.runUntilMovieReady());
    // The permission answer and the error arrive as events after the constructor has returned, so
    // time has to move on before the trace is taken.
    driver.advance(300);
    return driver.takeTrace();
}

// Asks for the camera, then launches twice when the answer came.
const char kLaunch[] =
    "      ui = new CameraUI();\n"
    "      ui.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID, e.text); });\n"
    "      trace(CameraUI.isSupported, CameraUI.permissionStatus);\n"
    "      try { ui.launch('audio'); } catch (e:ArgumentError) { trace('audio', e.errorID); }\n"
    "      ui.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
    "        trace(e.status, CameraUI.permissionStatus);\n"
    "        try { ui.launch(MediaType.IMAGE); ui.launch(MediaType.VIDEO); trace('launched'); }\n"
    "        catch (e:Error) { trace('refused', e.errorID, e is PermissionError); }\n"
    "      });\n"
    "      ui.requestPermission();\n";

TEST(CameraUIScript, WithoutThePermissionALaunchIsRefused) {
    // The media type is checked first: 'audio' gives 2004 while the permission is still unknown.
    // After the denial the first launch throws the PermissionError, so the second launch and the
    // 'launched' trace are skipped.
    EXPECT_EQ(run(kLaunch, "camera=denied"), (Lines{"false unknown", "audio 2004", "denied denied", "refused 3800 true"}));
}

TEST(CameraUIScript, WithItTheCameraIsUnavailableOnce) {
    // Both launches return normally, so "launched" comes before the error, which is an event and
    // not an exception. Comparing the whole list also proves the single error: a second one for
    // the VIDEO launch would add a line.
    EXPECT_EQ(run(kLaunch, "camera=granted"), (Lines{"false unknown", "audio 2004", "granted granted",
                                                     "launched", "error 2014 unavailable"}));
}

TEST(CameraUIScript, OptionsAndAnEmptyPromise) {
    Lines trace = run("      var o:CameraRollBrowseOptions = new CameraRollBrowseOptions();\n"
                      "      trace(o.width, o.height, o.origin);\n"
                      "      var p:MediaPromise = new MediaPromise();\n"
                      "      trace(p.isAsync, p.file, p.mediaType, p.relativePath, p.open());\n"
                      "      p.close(); trace(MediaType.IMAGE, MediaType.VIDEO);\n",
                      "");
    // The last line also shows that close() passes quietly on a promise whose open() gave null. An
    // exception there would lose "image video".
    EXPECT_EQ(trace, (Lines{"0 0 (x=0, y=0, w=0, h=0)", "true null null null null", "image video"}));
}

}  // namespace
}  // namespace tuvo
