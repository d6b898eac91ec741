// The root movie's LoaderInfo in the headless shell, the movie played from
// a .swf file: a document class that listens from its constructor hears
// "init" and then "complete" once, after the first frame's "exitFrame",
// with the whole file loaded; one that first asks for its LoaderInfo later
// hears neither, and reads the same counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

const char kRootLoadProgram[] =
    "package {\n"
    "  import zarvel.display.LoaderInfo;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.events.IOErrorEvent;\n"
    "  import zarvel.events.ProgressEvent;\n"
    "  public class Probe extends Sprite {\n"
    "    protected var frame:int = 1;\n"
    "    public function Probe() {\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace('enterFrame ' + frame); });\n"
    "      addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace('exitFrame ' + frame); frame++; });\n"
    "    }\n"
    "    protected function counts():String { return loaderInfo.bytesLoaded + '/' + loaderInfo.bytesTotal; }\n"
    "    protected function listen(info:LoaderInfo):void {\n"
    "      for each (var type:String in [Event.OPEN, ProgressEvent.PROGRESS, Event.INIT, Event.COMPLETE,\n"
    "                                    IOErrorEvent.IO_ERROR])\n"
    "        info.addEventListener(type, heard);\n"
    "    }\n"
    "    private function heard(e:Event):void {\n"
    "      trace(e.type + ' ' + counts() + ' content ' + (loaderInfo.content == this));\n"
    "    }\n"
    "  }\n"
    "}\n"
    // Listens from its constructor, through a child's loaderInfo.
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Early extends Probe {\n"
    "    public function Early() {\n"
    "      var child:Sprite = new Sprite();\n"
    "      addChild(child);\n"
    "      trace('constructor ' + counts() + ' same ' + (child.loaderInfo == loaderInfo));\n"
    "      listen(child.loaderInfo);\n"
    "    }\n"
    "  }\n"
    "}\n"
    // Asks for its LoaderInfo only in its second frame.
    "package {\n"
    "  import zarvel.events.Event;\n"
    "  public class Late extends Probe {\n"
    "    public function Late() {\n"
    "      trace('constructor');\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        if (frame == 2) { listen(loaderInfo); trace('asked ' + counts()); }\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(RootLoadEvents, TheRootsLoaderInfoHearsInitThenCompleteOnceAfterTheFirstFrame) {
    struct Case {
        const char* documentClass;
        std::vector<std::string> heard;  // with S for the file's size
    };
    const Case cases[] = {
        {"Early",
         {"constructor S/S same true", "exitFrame 1", "init S/S content true", "complete S/S content true",
          "enterFrame 2", "exitFrame 2", "enterFrame 3", "exitFrame 3"}},
        {"Late",
         {"constructor", "exitFrame 1", "enterFrame 2", "asked S/S", "exitFrame 2", "enterFrame 3", "exitFrame 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.documentClass);
        testing::MovieFile movie(kRootLoadProgram, std::string("movie width=80 height=60 rate=30 version=16 class=") +
                                                       c.documentClass + "\nframe\nframe\n");
        auto driver = testing::launchHeadlessMovie(movie);
        ASSERT_TRUE(driver);
        driver->frames(3);
        std::string size = std::to_string(std::filesystem::file_size(movie.moviePath));
        std::vector<std::string> want;
        for (std::string line : c.heard) {
            for (size_t at; (at = line.find('S')) != std::string::npos;)
                line.replace(at, 1, size);
            want.push_back(line);
        }
        EXPECT_EQ(driver->takeTrace(), want);
    }
}

}  // namespace
}  // namespace tuvo
