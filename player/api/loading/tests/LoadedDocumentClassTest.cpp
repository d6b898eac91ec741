// A movie loaded from bytes constructs its root as its document class, in
// the headless shell: the loading program holds the loaded movie's bytes,
// and each movie names its own compiled program.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "vm/exec/CompiledBlock.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kChildProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class Child extends MovieClip {\n"
    "    public function Child() {\n"
    "      trace('child ' + totalFrames + ' ' + (loaderInfo != null) + ' ' + (root == this));\n"
    "    }\n"
    "  }\n"
    "}\n";

// A loading program: its constructor fills `bytes` with BYTES, makes the
// Loader `l` and runs the body; CONTEXT in the body is replaced by the
// LoaderContext expression of the load.
std::string loadingProgram(const std::string& body) {
    return "package {\n"
           "  import zarvel.display.*;\n"
           "  import zarvel.events.*;\n"
           "  import zarvel.system.ApplicationDomain;\n"
           "  import zarvel.system.LoaderContext;\n"
           "  import zarvel.utils.ByteArray;\n"
           "  public class Main extends MovieClip {\n"
           "    public function Main() {\n"
           "      var bytes:ByteArray = new ByteArray();\n"
           "      for each (var b:int in [BYTES]) bytes.writeByte(b);\n"
           "      var l:Loader = new Loader();\n" +
           body +
           "    }\n"
           "  }\n"
           "}\n";
}

const std::string kMainProgram = loadingProgram(
    "      l.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {\n"
    "        var domain:ApplicationDomain = l.contentLoaderInfo.applicationDomain;\n"
    "        trace('init ' + (l.content is MovieClip) + ' ' + (l.content.parent == l) + ' ' +\n"
    "              (l.content is (domain.getDefinition('Child') as Class)) + ' ' +\n"
    "              ApplicationDomain.currentDomain.hasDefinition('Child'));\n"
    "      });\n"
    "      l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace('complete'); });\n"
    "      addChild(l);\n"
    "      try {\n"
    "        l.loadBytes(bytes, CONTEXT);\n"
    "      } catch (e:Error) {\n"
    "        trace('threw ' + e.errorID);\n"
    "      }\n"
    "      trace('loading ' + (l.content == null));\n");

// A program's block, registered by its digest, and a movie naming it.
struct CompiledMovie {
    std::unique_ptr<testing::CompiledProgram> program;
    std::string abcPath;
    std::vector<uint8_t> swf;

    bool build(const std::string& source, const std::string& description) {
        program = testing::compileProgram(source);
        if (!program->record)
            return false;
        SHA1(program->bytes.data(), program->bytes.size(), program->record->digest);
        char abc[] = "/tmp/tuvo_loaded_abc_XXXXXX";
        int fd = mkstemp(abc);
        ::close(fd);
        abcPath = abc;
        std::ofstream(abcPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(program->bytes.data()), std::streamsize(program->bytes.size()));
        moviec::CompileOptions options;
        options.abcPath = abcPath;
        swf = test::compileDescription(description, options);
        return !swf.empty();
    }
    ~CompiledMovie() {
        if (!abcPath.empty())
            std::remove(abcPath.c_str());
    }
};

// Plays a main movie of the given version (its program: kMainProgram or
// another loadingProgram) that loads the child movie (its program and
// version) with the given context; answers the trace of its first frames.
Lines playLoad(int mainVersion, const std::string& context, const char* childProgram = kChildProgram,
               int childVersion = 13, const std::string& mainProgram = kMainProgram, int32_t frames = 3) {
    CompiledMovie child, main;
    EXPECT_TRUE(child.build(childProgram, "movie width=64 height=48 rate=12 version=" + std::to_string(childVersion) +
                                              " class=Child\nframe\nframe\n"))
        << child.program->errors;
    std::string list;
    for (uint8_t b : child.swf)
        list += (list.empty() ? "" : ",") + std::to_string(b);
    std::string source = mainProgram;
    source.replace(source.find("BYTES"), 5, list);
    // The application's own contexts import no code unless they say so.
    source.replace(source.find("CONTEXT"), 7,
                   context == "null" ? context
                                     : "(function(c:LoaderContext):LoaderContext { c.allowCodeImport = true; return c; })(" +
                                           context + ")");
    EXPECT_TRUE(main.build(source, "movie width=100 height=80 rate=12 version=" + std::to_string(mainVersion) +
                                       " class=Main\nframe\n"))
        << main.program->errors;
    if (!child.program->record || !main.program->record)
        return {};
    aotInfoRecord* records[2] = {main.program->record.get(), child.program->record.get()};
    setCompiledBlockTable(records, 2);
    char path[] = "/tmp/tuvo_loaded_root_XXXXXX";
    int fd = mkstemp(path);
    ::close(fd);
    std::string rootPath = std::string(path) + ".swf";
    std::rename(path, rootPath.c_str());
    std::ofstream(rootPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(main.swf.data()), std::streamsize(main.swf.size()));
    Lines trace;
    {
        DriverOptions headless;
        headless.target = rootPath;
        PlayerDriver driver(headless);
        EXPECT_TRUE(driver.launch()) << driver.error();
        EXPECT_TRUE(driver.runUntilMovieReady());
        driver.frames(frames);
        trace = driver.takeTrace();
    }
    setCompiledBlockTable(nullptr, 0);
    std::remove(rootPath.c_str());
    return trace;
}

// The document class is made after loadBytes has returned, in the frame's
// queued work, and init and complete follow it; the loaded definitions live
// in the domain the context names: a new child of the loading code's domain
// by default (not seen by the loading code), its own domain when named.
// From version 19 on, movie bytes go into the loading code's own domain
// only; a version-13 movie keeps the older rule whatever sandbox it plays in.
TEST(LoadedMovies, TheRootOfALoadedMovieIsItsDocumentClassInTheNamedDomain) {
    struct Case {
        int version;
        const char* context;
        Lines trace;
    } cases[] = {
        // The default context of the application's own code imports no code.
        {13, "null", {"Error #2044 text=Error #3226", "loading true"}},
        {13, "new LoaderContext(false, ApplicationDomain.currentDomain)",
         {"loading true", "child 2 true true", "init true true true true", "complete"}},
        {13, "new LoaderContext(false, new ApplicationDomain(ApplicationDomain.currentDomain))",
         {"loading true", "child 2 true true", "init true true true false", "complete"}},
        {13, "new LoaderContext(false, new ApplicationDomain())",
         {"loading true", "child 2 true true", "init true true true false", "complete"}},
        {19, "null", {"threw 3747", "loading true"}},
        {19, "new LoaderContext(false, ApplicationDomain.currentDomain)",
         {"loading true", "child 2 true true", "init true true true true", "complete"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playLoad(c.version, c.context), c.trace) << c.version << " " << c.context;
}

// A loaded movie plays in the loading application's sandbox, whose context
// carries the application's version; the bitmap size rule and the colour
// rule of pixelDissolve follow the loaded movie's own version.
TEST(LoadedMovies, BitmapRulesFollowTheLoadedMoviesVersion) {
    const char* const program =
        "package {\n"
        "  import zarvel.display.*;\n"
        "  import zarvel.geom.*;\n"
        "  public class Child extends MovieClip {\n"
        "    public function Child() {\n"
        "      var sizes:Array = [[2880, 2880], [2881, 1], [8191, 1], [8192, 1], [1, 8192], [107374183, 1]];\n"
        "      var made:Array = [];\n"
        "      for each (var s:Array in sizes) {\n"
        "        try { new BitmapData(s[0], s[1], false).dispose(); made.push('y'); }\n"
        "        catch (e:ArgumentError) { made.push(e.errorID); }\n"
        "      }\n"
        "      var b:BitmapData = new BitmapData(4, 4, true, 0);\n"
        "      b.pixelDissolve(b, b.rect, new Point(), 0, 16, 0x80400000);\n"
        "      trace('sizes ' + made.join(' '));\n"
        "      trace('dissolved ' + b.getPixel32(0, 0).toString(16));\n"
        "    }\n"
        "  }\n"
        "}\n";
    const std::string context = "new LoaderContext(false, ApplicationDomain.currentDomain)";
    struct Case {
        int version;
        const char* sizes;
        const char* dissolved;
    } cases[] = {
        // Stored as given, 0x40 of red under alpha 0x80 reads back as
        // (0x40 * floor(65280 / 0x80) + 127) >> 8 = 0x7f; premultiplied
        // first (to 0x20), it reads back as given.
        {9, "sizes y 2015 2015 2015 2015 2015", "dissolved 807f0000"},
        {10, "sizes y y y 2015 2015 2015", "dissolved 80400000"},
        {12, "sizes y y y 2015 2015 2015", "dissolved 80400000"},
        {13, "sizes y y y y y 2015", "dissolved 80400000"},
    };
    for (const Case& c : cases) {
        Lines trace = playLoad(13, context, program, c.version);
        ASSERT_GE(trace.size(), 3u) << c.version;
        EXPECT_EQ(trace[1], c.sizes) << c.version;
        EXPECT_EQ(trace[2], c.dissolved) << c.version;
    }
}

// A loaded movie's code listens on the stage; on the third frame the
// loading code adds a listener of its own there and pings the stage, then
// unloads the content and pings again. unloadAndStop drops the listeners
// the loaded movie's code registered on the stage (none of its code runs
// for the stage's events afterwards), and only those, and stops the
// content's timeline and the sound its code plays; unload leaves them all.
TEST(LoadedMovies, UnloadAndStopDropsTheLoadedMoviesStageListeners) {
    const char* const child =
        "package {\n"
        "  import zarvel.display.*;\n"
        "  import zarvel.events.*;\n"
        "  import zarvel.media.*;\n"
        "  public class Child extends MovieClip {\n"
        "    public var channel:SoundChannel;\n"
        "    public function Child() {\n"
        "      var b:zarvel.utils.ByteArray = new zarvel.utils.ByteArray();\n"
        "      for (var i:int = 0; i < 88200; i++) { b.writeFloat(0.25); b.writeFloat(0.25); }\n"
        "      b.position = 0;\n"
        "      var s:Sound = new Sound();\n"
        "      s.loadPCMFromByteArray(b, 88200);\n"
        "      channel = s.play();\n"
        "      addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {\n"
        "        stage.addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace('child frame'); });\n"
        "        stage.addEventListener('ping', function(e:Event):void { trace('child ping'); });\n"
        "      });\n"
        "    }\n"
        "  }\n"
        "}\n";
    const std::string main = loadingProgram(
        "      var frame:int = 0, content:MovieClip, heard:Number = 0;\n"
        "      addChild(l);\n"
        "      l.loadBytes(bytes, CONTEXT);\n"
        "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
        "        if (content) trace('content at ' + content.currentFrame + ', sound ' +\n"
        "                           (content['channel'].position > heard ? 'plays' : 'stopped'));\n"
        "        if (content) heard = content['channel'].position;\n"
        "        if (++frame != 3) return;\n"
        "        content = l.content as MovieClip;\n"
        "        stage.addEventListener('ping', function(e:Event):void { trace('main ping'); });\n"
        "        stage.dispatchEvent(new Event('ping'));\n"
        "        l.UNLOAD();\n"
        "        heard = content['channel'].position;\n"
        "        trace('unloaded ' + l.numChildren + ' ' + stage.hasEventListener(Event.ENTER_FRAME));\n"
        "        stage.dispatchEvent(new Event('ping'));\n"
        "      });\n");
    const std::string context = "new LoaderContext(false, ApplicationDomain.currentDomain)";
    struct Case {
        const char* unload;
        Lines afterUnload;  // the trace from "unloaded" on, over the frames after
    } cases[] = {
        {"unloadAndStop", {"unloaded 0 false", "main ping", "content at 1, sound stopped", "content at 1, sound stopped"}},
        {"unload",
         {"unloaded 0 true", "child ping", "main ping", "child frame", "content at 2, sound plays", "child frame",
          "content at 1, sound plays", "child frame"}},
    };
    for (const Case& c : cases) {
        std::string source = main;
        source.replace(source.find("UNLOAD"), 6, c.unload);
        Lines trace = playLoad(13, context, child, 13, source, 6);
        auto at = std::find_if(trace.begin(), trace.end(),
                               [](const std::string& line) { return line.rfind("unloaded", 0) == 0; });
        ASSERT_NE(at, trace.end()) << c.unload;
        // The content heard the stage before.
        EXPECT_NE(std::find(trace.begin(), at, "child frame"), at) << c.unload;
        EXPECT_NE(std::find(trace.begin(), at, "child ping"), at) << c.unload;
        EXPECT_EQ(Lines(at, trace.end()), c.afterUnload) << c.unload;
    }
}

}  // namespace
}  // namespace tuvo
