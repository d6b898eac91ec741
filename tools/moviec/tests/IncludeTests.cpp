// A description split over files: `include` reads another file's directives
// in its place, named relative to the file that includes it, and the files
// read are listed for the build's dependencies.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/moviec/Description.h"
#include "tools/moviec/MovieCompiler.h"

namespace tuvo::moviec {
namespace {

// Gives each test a fresh folder of real files, since includes are read from disk, and removes it
// afterwards.
class IncludeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("moviec-include-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "parts");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path dir_;
};

// The includes are nested: main.movie names "parts/screens.movie", which names "shapes.movie"
// without the folder. That is found only if names are resolved from the including file, not from
// the main one.
TEST_F(IncludeFiles, TakeThePlaceOfTheLineAndAreListed) {
    std::string main = write("main.movie",
                             "movie version=10\n"
                             "include \"parts/screens.movie\"\n"
                             "sprite Home class=Home base=zarvel.display.MovieClip\n"
                             "  frame\n    place Button depth=1 name=go\n"
                             "end\n");
    std::string screens = write("parts/screens.movie", "include \"shapes.movie\"\n"
                                                       "sprite Button class=Button base=zarvel.display.MovieClip\n"
                                                       "  frame\n    place Square depth=1\n"
                                                       "end\n");
    std::string shapes = write("parts/shapes.movie",
                               "shape Square\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\nend\n");
    std::ifstream in(main);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CompiledMovie movie = compileMovie(text, main, CompileOptions());
    // Three characters are defined but Square has no class=, so only Button and Home are listed,
    // the included one first.
    ASSERT_EQ(movie.symbols.size(), 2u);
    EXPECT_EQ(movie.symbols[0].className, "Button");
    EXPECT_EQ(movie.symbols[1].className, "Home");
    ASSERT_EQ(movie.symbols[1].children.size(), 1u);
    // The child's type is the class of the placed character.
    EXPECT_EQ(movie.symbols[1].children[0].type, "Button");
    // Files appear in the order they are read, and the main description is not among them.
    EXPECT_EQ(movie.includedFiles, (std::vector<std::string>{screens, shapes}));
}

TEST_F(IncludeFiles, FaultsNameTheIncludingLine) {
    // Includes itself on its fourth line, after a complete shape, so the fault is expected in this
    // file and not in main.movie.
    std::string loop = write("loop.movie", "shape A\n  path \"M 0 0 L 1 1\"\nend\ninclude \"loop.movie\"\n");
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"movie\ninclude \"missing.movie\"\n", "main.movie:2:9: error: cannot read the included file"},
        {"movie\ninclude\n", "main.movie:2:1: error: expected the file to include, one name after 'include'"},
        {"movie\ninclude \"loop.movie\"\n", loop + ":4:9: error: 'loop.movie' includes itself"},
    };
    for (const auto& c : cases) {
        std::string error = "(no error)";
        try {
            // main.movie is never written here: its text is passed directly, and the path serves
            // for messages and for finding the includes.
            compileMovie(c.text, (dir_ / "main.movie").string(), CompileOptions());
        } catch (const DescriptionError& e) {
            error = e.what();
        }
        // Searches within the message because it starts with the temporary folder, which differs
        // from run to run.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace tuvo::moviec
