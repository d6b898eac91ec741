// A movie loaded from bytes constructs its root as its document class, in
// the headless shell: the loading program holds the loaded movie's bytes,
// and each movie names its own compiled program.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/HeadlessDriver.h"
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

// The loading program; BYTES is replaced by the loaded movie's bytes and
// CONTEXT by the LoaderContext expression of the load.
const char kMainProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.system.ApplicationDomain;\n"
    "  import zarvel.system.LoaderContext;\n"
    "  import zarvel.utils.ByteArray;\n"
    "  public class Main extends MovieClip {\n"
    "    public function Main() {\n"
    "      var bytes:ByteArray = new ByteArray();\n"
    "      for each (var b:int in [BYTES]) bytes.writeByte(b);\n"
    "      var l:Loader = new Loader();\n"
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
    "      trace('loading ' + (l.content == null));\n"
    "    }\n"
    "  }\n"
    "}\n";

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

// Plays a main movie of the given version that loads the child movie with
// the given context; answers the trace of its first frames.
Lines playLoad(int mainVersion, const std::string& context) {
    CompiledMovie child, main;
    EXPECT_TRUE(child.build(kChildProgram, "movie width=64 height=48 rate=12 version=13 class=Child\nframe\nframe\n"))
        << child.program->errors;
    std::string list;
    for (uint8_t b : child.swf)
        list += (list.empty() ? "" : ",") + std::to_string(b);
    std::string source = kMainProgram;
    source.replace(source.find("BYTES"), 5, list);
    source.replace(source.find("CONTEXT"), 7, context);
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
        HeadlessOptions headless;
        headless.target = rootPath;
        HeadlessDriver driver(headless);
        EXPECT_TRUE(driver.launch()) << driver.error();
        EXPECT_TRUE(driver.runUntilMovieReady());
        driver.frames(3);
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
        {13, "null", {"loading true", "child 2 true true", "init true true true false", "complete"}},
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

}  // namespace
}  // namespace tuvo
