// A movie that loads another by URL, played by the player driver: the
// load starts with the next frame (before its enterFrame), the content's
// init and complete come in that frame's queued work, and two runs give the
// same trace frame by frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"

namespace tuvo {
namespace {

const char kLoadingProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.net.URLRequest;\n"
    "  import zarvel.system.*;\n"
    "  public class LoadingDoc extends MovieClip {\n"
    "    private var frame:int = 0;\n"
    "    private var l:Loader = new Loader();\n"
    "    public function LoadingDoc() {\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void { frame++; });\n"
    "      for each (var t:String in ['open', 'init', 'complete', 'ioError'])\n"
    "        l.contentLoaderInfo.addEventListener(t, function(e:Event):void {\n"
    "          trace(frame + ' ' + e.type + (e.type == 'complete' ? ' ' + MovieClip(l.content).numChildren +\n"
    "                ' ' + l.contentLoaderInfo.width : ''));\n"
    "        });\n"
    "      addChild(l);\n"
    "      l.load(new URLRequest(loaderInfo.parameters.child || CHILD), new LoaderContext(false, ApplicationDomain.currentDomain));\n"
    "      trace(frame + ' called');\n"
    "    }\n"
    "  }\n"
    "}\n";

const char kLoadingMovie[] = "movie width=50 height=50 rate=24 version=13 class=LoadingDoc\nframe\nframe\n";

const char kChildMovie[] =
    "movie width=80 height=60 rate=24 version=10 attributes as3\n"
    "shape box\n  fill f solid #336699\n  path fill=f \"M 0 0 L 40 0 L 40 30 L 0 30 Z\"\nend\n"
    "frame\nplace box depth=1 name=box\n";

TEST(UrlLoadPlayback, AChildMovieLoadsInTheFramesAfterTheCall) {
    std::vector<uint8_t> child = test::compileDescription(kChildMovie);
    ASSERT_FALSE(child.empty());
    char pattern[] = "/tmp/tuvo_child_XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::string childPath = std::string(pattern) + ".swf";
    std::rename(pattern, childPath.c_str());
    std::ofstream(childPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(child.data()), std::streamsize(child.size()));
    std::string name = childPath.substr(childPath.rfind('/') + 1);
    std::string program = kLoadingProgram;
    program.replace(program.find("CHILD"), 5, "'" + name + "'");

    std::vector<std::string> runs[2];
    for (auto& trace : runs) {
        testing::MovieFile movie(program, kLoadingMovie);
        auto driver = testing::launchHeadlessMovie(movie);
        ASSERT_TRUE(driver);
        driver->frames(4);
        trace = driver->takeTrace();
    }
    std::remove(childPath.c_str());
    EXPECT_EQ(runs[0], (std::vector<std::string>{"0 called", "0 open", "1 init", "1 complete 1 80"}));
    EXPECT_EQ(runs[1], runs[0]);
}

}  // namespace
}  // namespace tuvo
