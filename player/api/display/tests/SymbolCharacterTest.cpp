// Classes bound by SymbolClass to characters of the movie, as the objects
// of those classes find them: a ByteArray class bound to embedded binary
// data starts with a copy of its bytes (a subclass finds its nearest bound
// base), a ByteArray class bound to another kind of character is invalid
// content, and a plain ByteArray is bound to nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

TEST(SymbolCharacters, AByteArrayClassBoundToBinaryDataStartsWithItsBytes) {
    std::string source = "package {\n"
                         "  import zarvel.display.*;\n  import zarvel.utils.*;\n"
                         "  public class Blob extends ByteArray {}\n"
                         "  public class MoreBlob extends Blob {}\n"
                         "  public class WrongBlob extends ByteArray {}\n"
                         "  public class Main extends MovieClip {\n"
                         "    public function Main() {\n"
                         "      var b:ByteArray = new Blob();\n"
                         "      trace(b.length, b.position, b[0], b[4], b.readUnsignedShort());\n"
                         "      b[0] = 9; b.length = 2;\n"
                         "      var again:Blob = new Blob();\n"
                         "      trace(again.length, again[0], b[0]);\n"
                         "      trace(new MoreBlob().length, new ByteArray().length);\n"
                         "      try { new WrongBlob(); trace('made'); } catch (e:Error) { trace(e.errorID); }\n"
                         "    }\n  }\n}\n";
    testing::MovieFile file(source, "movie width=20 height=20 rate=10 version=40 class=Main\n"
                                    "binary blob hex=\"0102030405\" class=Blob\n"
                                    "sprite wrong class=WrongBlob\n  frame\nend\n"
                                    "frame\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    ASSERT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    EXPECT_EQ(driver.takeTrace(), (Lines{"5 0 1 5 258", "5 1 9", "5 0", "2136"}));
    EXPECT_TRUE(driver.player()->contentError().isRaised());
}

}  // namespace
}  // namespace tuvo
