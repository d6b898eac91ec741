// Movies in the headless shell: a movie compiled by moviec whose DoABC tag
// names a block compiled here plays on the virtual clock; its document
// class is constructed once, after the first frame; a document class that
// is not a Sprite fails the content with 2023.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/player/HeadlessDriver.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "vm/exec/CompiledBlock.h"

namespace tuvo {
namespace {

const char kProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() { trace('Main constructed'); }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  public class Plain {\n"
    "    public function Plain() { trace('Plain constructed'); }\n"
    "  }\n"
    "}\n";

// The program's block, registered as compiled into this executable, and a
// movie file referring to it.
class MovieFile {
public:
    explicit MovieFile(const std::string& description) {
        program = testing::compileProgram(kProgram);
        if (!program->record)
            return;
        SHA1(program->bytes.data(), program->bytes.size(), program->record->digest);
        char abc[] = "/tmp/tuvo_movie_abc_XXXXXX";
        int fd = mkstemp(abc);
        ::close(fd);
        abcPath = abc;
        std::ofstream(abcPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(program->bytes.data()), std::streamsize(program->bytes.size()));
        records[0] = program->record.get();
        setCompiledBlockTable(records, 1);
        moviec::CompileOptions options;
        options.abcPath = abcPath;
        std::vector<uint8_t> swf = test::compileDescription(description, options);
        char movie[] = "/tmp/tuvo_movie_XXXXXX";
        fd = mkstemp(movie);
        ::close(fd);
        moviePath = std::string(movie) + ".swf";
        std::rename(movie, moviePath.c_str());
        std::ofstream(moviePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    }
    ~MovieFile() {
        setCompiledBlockTable(nullptr, 0);
        std::remove(abcPath.c_str());
        std::remove(moviePath.c_str());
    }
    std::unique_ptr<testing::CompiledProgram> program;
    std::string abcPath;
    std::string moviePath;
    aotInfoRecord* records[1];
};

TEST(MoviePlayback, TheDocumentClassIsConstructedOnceAndTheStageShowsTheBackground) {
    MovieFile file("movie width=40 height=30 rate=12 version=13 background=#336699 class=Main\n"
                   "frame\nframe\nframe\n");
    ASSERT_TRUE(file.program->record) << file.program->errors;
    HeadlessOptions options;
    options.target = file.moviePath;
    HeadlessDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    ASSERT_TRUE(driver.runUntilMovieReady());
    EXPECT_TRUE(driver.takeTrace().empty());
    driver.frames(3);
    EXPECT_EQ(driver.framesProcessed(), 3);
    EXPECT_EQ(driver.now(), 250u);  // 12 fps: frames at 84, 167 and 250 ms
    EXPECT_EQ(driver.takeTrace(), std::vector<std::string>{"Main constructed"});
    PixelFrame stage = driver.captureStage();
    EXPECT_EQ(stage.width, 40);
    EXPECT_EQ(stage.height, 30);
    ASSERT_FALSE(stage.pixels.empty());
    EXPECT_EQ(stage.pixels[0], 0xff336699u);
    EXPECT_EQ(driver.status(), kHeadlessOk);
}

TEST(MoviePlayback, ADocumentClassThatIsNoSpriteFailsTheContentWith2023) {
    MovieFile file("movie width=40 height=30 rate=12 version=13 class=Plain\nframe\nframe\n");
    ASSERT_TRUE(file.program->record) << file.program->errors;
    HeadlessOptions options;
    options.target = file.moviePath;
    HeadlessDriver driver(options);
    EXPECT_FALSE(driver.launch());
    EXPECT_EQ(driver.status(), kHeadlessBadInput);
    EXPECT_FALSE(driver.error().empty());
    std::string trace;
    for (const std::string& line : driver.takeTrace())
        trace += line + "\n";
    EXPECT_NE(trace.find("Error #2023"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Plain constructed"), std::string::npos) << trace;
}

TEST(MoviePlayback, BytesThatAreNoMovieAreRefused) {
    char path[] = "/tmp/tuvo_not_a_movie_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_EQ(::write(fd, "hello, this is text", 19), 19);
    ::close(fd);
    HeadlessOptions options;
    options.target = path;
    HeadlessDriver driver(options);
    EXPECT_FALSE(driver.launch());
    EXPECT_FALSE(driver.error().empty());
    EXPECT_EQ(driver.status(), kHeadlessBadInput);
    std::remove(path);
}

}  // namespace
}  // namespace tuvo
