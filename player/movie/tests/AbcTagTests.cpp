// DoABC and SymbolClass: a movie's DoABC tag names a block compiled into
// the program by its 24-byte reference; the block is loaded, the symbol
// classes are bound, and then the block's script runs.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>

#include "player/movie/FrameNavigation.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "vm/exec/CompiledBlock.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const char kProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Main extends Sprite {}\n"
    "}\n"
    "package game {\n"
    "  import zarvel.display.MovieClip;\n"
    "  public dynamic class Ball extends MovieClip {}\n"
    "}\n"
    "package game {\n"
    "  public class NotASprite {}\n"
    "}\n"
    "throw new Error('the block ran');\n";

struct CompiledApp {
    std::unique_ptr<testing::CompiledProgram> program;
    std::string abcPath;
    aotInfoRecord* records[1];
    CompiledApp() {
        program = testing::compileProgram(kProgram);
        if (!program->record)
            return;
        SHA1(program->bytes.data(), program->bytes.size(), program->record->digest);
        char name[] = "/tmp/tuvo_app_XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        abcPath = name;
        std::ofstream(abcPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(program->bytes.data()), static_cast<std::streamsize>(program->bytes.size()));
        records[0] = program->record.get();
        setCompiledBlockTable(records, 1);
    }
    ~CompiledApp() {
        setCompiledBlockTable(nullptr, 0);
        if (program->record)
            releaseCompiledRecord(program->record.get());
        std::remove(abcPath.c_str());
    }
};

TEST(AbcTags, TheReferencedBlockLoadsAndItsClassesBind) {
    CompiledApp app;
    ASSERT_TRUE(app.program->record) << app.program->errors;
    moviec::CompileOptions options;
    options.abcPath = app.abcPath;
    std::vector<uint8_t> swf = test::compileDescription(
        "movie version=13 class=Main\n"
        "sprite Ball class=game.Ball\n  frame\nend\n"
        // A SymbolClass entry for an id that no definition has.
        "tag 76 hex=\"01 00 4D 00 67 61 6D 65 2E 58 00\"\n"
        // A DoABC of real byte code (a version word that is not zero).
        "tag 82 hex=\"00 00 00 00 00 10 00 2E 00 00 00\"\n"
        "frame\n",
        options);
    MoviePlayer p;
    ::testing::internal::CaptureStderr();
    p.load(swf);
    std::string out = p.trace();
    std::string err = ::testing::internal::GetCapturedStderr();
    SwfMovie* m = p.root();
    EXPECT_EQ(m->rootClassName, "Main") << out << err;
    CharacterDef* ball = m->findCharacter(1);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(m->characterForClass("game.Ball"), ball);
    EXPECT_TRUE(ball->flags & CharacterDef::kClassBound);
    EXPECT_EQ(m->characterForClass("game.X"), nullptr);
    EXPECT_NE(err.find("SymbolClass entry game.X names the undefined character 77"), std::string::npos) << err;
    // The byte code is skipped with the platform's alert.
    EXPECT_NE(err.find("Uncompiled ActionScript: the movie holds ActionScript byte code"), std::string::npos) << err;
    EXPECT_NE(out.find("the block ran"), std::string::npos) << out;
    EXPECT_FALSE(p.player->contentError().isRaised());
    // Going back over the frame does not load the block twice.
    size_t processed = m->processedAbcRecords.size();
    p.enter([&] { gotoFrame(*m, 0); });
    EXPECT_EQ(m->processedAbcRecords.size(), processed);
}

TEST(AbcTags, TheRootClassMustBeASprite) {
    CompiledApp app;
    ASSERT_TRUE(app.program->record) << app.program->errors;
    moviec::CompileOptions options;
    options.abcPath = app.abcPath;
    MoviePlayer p;
    p.load(test::compileDescription("movie version=13 class=game.NotASprite\nframe\n", options));
    EXPECT_NE(p.trace().find("Error #2023"), std::string::npos);
    EXPECT_EQ(p.root()->rootClassName, "");
    EXPECT_TRUE(p.player->contentError().isRaised());
}

TEST(AbcTags, AReferenceToNoBlockBindsNothing) {
    CompiledApp app;
    ASSERT_TRUE(app.program->record) << app.program->errors;
    // A block the table does not hold: its digest is that of other bytes.
    char name[] = "/tmp/tuvo_other_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(write(fd, "other", 5), 5);
    close(fd);
    moviec::CompileOptions options;
    options.abcPath = name;
    std::vector<uint8_t> swf = test::compileDescription("movie version=13 class=Main\nframe\n", options);
    std::remove(name);
    MoviePlayer p;
    p.load(swf);
    // Error 1107 was reported; the class it would define is not found.
    EXPECT_NE(p.trace().find("Error #1107"), std::string::npos);
    EXPECT_EQ(p.root()->rootClassName, "");
    EXPECT_EQ(p.root()->currentFrame, 0);
}

}  // namespace
}  // namespace tuvo
