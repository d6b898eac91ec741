// A movie that loads another by URL, played by the player driver: the
// load starts with the next frame (before its enterFrame), the content's
// init and complete come in that frame's queued work, and two runs give the
// same trace frame by frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/app/tests/TelemetryAppFolder.h"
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

// An application whose document (of the application sandbox) loads a local
// child movie by its file URL; the application's trust.cfg names the
// child's folder, or a neighbour whose name only begins with it (no entry
// of it). Both movies carry the one program of both classes (CHILD stands
// for the child's URL). The trace of four frames.
std::vector<std::string> playLocalChild(const std::string& programText, const std::string& docClass,
                                        const std::string& childClass, bool trusted) {
    char pattern[] = "/tmp/tuvo_trusted_XXXXXX";
    if (!mkdtemp(pattern))
        return {"no folder"};
    std::string folder = pattern;
    std::string childPath = folder + "/child.swf";
    std::string program = programText;
    program.replace(program.find("CHILD"), 5, "'file://" + childPath + "'");
    std::vector<std::string> trace;
    [&] {
        testing::MovieFile movie(program,
                                 "movie width=50 height=50 rate=24 version=13 class=" + docClass + "\nframe\n");
        ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
        moviec::CompileOptions options;
        options.abcPath = movie.abcPath;
        std::vector<uint8_t> child = test::compileDescription(
            "movie width=20 height=20 rate=24 version=13 class=" + childClass + "\nframe\n", options);
        ASSERT_FALSE(child.empty());
        std::ofstream(childPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(child.data()), std::streamsize(child.size()));
        testing::TelemetryAppFolder app(movie.moviePath, "");
        ASSERT_FALSE(app.path().empty());
        std::ofstream(app.path() + "/trust.cfg") << "# trusted content\n"
                                                 << (trusted ? folder : folder + "-other") << "\n";
        DriverOptions driverOptions;
        driverOptions.target = app.path();
        PlayerDriver driver(driverOptions);
        ASSERT_TRUE(driver.launch()) << driver.error();
        ASSERT_TRUE(driver.runUntilMovieReady());
        driver.frames(4);
        trace = driver.takeTrace();
    }();
    std::filesystem::remove_all(folder);
    return trace;
}

// A local movie is trusted when the application's trust list names its
// folder, otherwise it runs with the local file system only. "allComplete"
// follows the child's "complete", and only local-trusted content may ask for
// it: the trusted child hears it once for its two listeners, the
// application's own document (of the application sandbox) never, an
// untrusted child never.
const char kLocalChildProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.net.URLRequest;\n"
    "  public class LocalDoc extends MovieClip {\n"
    "    private var l:Loader = new Loader();\n"
    "    public function LocalDoc() {\n"
    "      addEventListener('allComplete', function(e:Event):void { trace('doc allComplete'); });\n"
    "      l.contentLoaderInfo.addEventListener('complete', function(e:Event):void { trace('complete'); });\n"
    "      addChild(l);\n"
    "      l.load(new URLRequest(CHILD));\n"
    "    }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.system.Security;\n"
    "  public class LocalChild extends MovieClip {\n"
    "    public function LocalChild() {\n"
    "      var self:LocalChild = this;\n"
    "      addEventListener('allComplete', function(e:Event):void {\n"
    "        trace('child allComplete ' + (e.target == self.loaderInfo));\n"
    "      });\n"
    "      addEventListener('allComplete', function(e:Event):void { trace('child again'); });\n"
    "      trace('child ' + Security.sandboxType);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(UrlLoadPlayback, ATrustedLocalChildHearsAllCompleteAfterItsLoad) {
    EXPECT_EQ(playLocalChild(kLocalChildProgram, "LocalDoc", "LocalChild", true),
              (std::vector<std::string>{"child localTrusted", "complete", "child allComplete true", "child again"}));
    EXPECT_EQ(playLocalChild(kLocalChildProgram, "LocalDoc", "LocalChild", false),
              (std::vector<std::string>{"child localWithFile", "complete"}));
}

}  // namespace
}  // namespace tuvo
