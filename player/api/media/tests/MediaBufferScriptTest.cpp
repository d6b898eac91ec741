// MediaBuffer's factories as script sees them: a byte array is wrapped as
// it is, a bitmap with its size among the properties, and a class bound to
// a symbol of the movie gives a buffer of its bitmap or of its raw bytes;
// a class bound to nothing gives null. The data and properties made on
// first read stay the same objects, and dispose leaves everything readable.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A 3 x 2 PNG (red, green, blue in each row), written by python's zlib.
const char kPictureHex[] =
    "89504e470d0a1a0a0000000d49484452000000030000000208020000001216f14d0000001049444154789c63f8cf"
    "c0c000c17016003bd805fbde1037650000000049454e44ae426082";

// Compiles a movie whose Main constructor runs `body`, plays it for one frame and returns the
// lines it traced. The script in `body` can name three helper classes: Blob and Pic, which the
// movie's symbols are bound to, and Unbound, which no symbol names. It can also call attempt,
// which turns a thrown error into a traced errorID so that the statements after it still run.
Lines runBufferMovie(const std::string& body) {
    std::string png = "/tmp/tuvo_media_buffer_picture.png";
    {
        // The inner scope closes the stream, so the whole picture is on disk before the movie that
        // names it by path is compiled.
        std::ofstream out(png, std::ios::binary);
        // Two hex digits make one byte: "89" becomes 0x89. sizeof also counts the string's closing
        // NUL, and `i + 1 < sizeof` keeps it out: for six digits sizeof is 7, so i takes 0, 2 and
        // 4 and stops at 6.
        for (size_t i = 0; i + 1 < sizeof kPictureHex; i += 2)
            out.put(char(std::stoi(std::string(kPictureHex + i, 2), nullptr, 16)));
    }
    // Pic passes 1 x 1 to its superclass on purpose of contrast with the 3 x 2 picture bound to
    // it: the size the test expects can come only from the symbol, not from the constructor's
    // arguments.
    std::string source = "package {\n"
                         "  import zarvel.display.*;\n  import zarvel.utils.*;\n  import tuvo.media.*;\n"
                         "  public class Blob extends ByteArray {}\n"
                         "  public class Pic extends BitmapData { public function Pic() { super(1, 1); } }\n"
                         "  public class Unbound {}\n"
                         "  public class Main extends MovieClip {\n"
                         "    public function attempt(what:String, f:Function):void {\n"
                         "      try { f(); trace(what, 'done'); } catch (e:Error) { trace(what, e.errorID); }\n"
                         "    }\n"
                         "    public function Main() {\n" +
                         body + "\n    }\n  }\n}\n";
    testing::MovieFile file(source, "movie width=20 height=20 rate=10 version=40 class=Main\n"
                                    "binary blob hex=\"0102030405\" class=Blob\n"
                                    "bitmap pic file=" + png + " class=Pic\n"
                                    "frame\n");
    // These checks are EXPECT and not ASSERT because gtest's fatal assertions need a function
    // returning void, and this one returns the trace.
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    EXPECT_TRUE(driver.launch()) << driver.error();
    EXPECT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    Lines trace = driver.takeTrace();
    std::remove(png.c_str());
    return trace;
}

TEST(MediaBufferScript, FactoriesWrapWhatTheyAreGiven) {
    // The five bytes written are left at position 1, so the wrapped array must report 4 available:
    // the buffer hands out the same object, position included. The width, format and data are read
    // again after dispose. The two bad bitmaps go through attempt because they must fail with
    // different codes, 2007 for null and 2015 for a disposed one.
    Lines trace = runBufferMovie(
        "      var b:BitmapData = new BitmapData(16, 9, false, 0xff0000);\n"
        "      var m:MediaBuffer = MediaBuffer.createFromBitmapData(b);\n"
        "      trace(m.format, m.properties['width'], m.properties['height'], m.data.bytesAvailable,\n"
        "            m.data === m.data, m.properties === m.properties, m.stringData, m.timestamp);\n"
        "      m.dispose(); trace(m.properties['width'], m.format, m.data.bytesAvailable);\n"
        "      var bytes:ByteArray = new ByteArray(); bytes.writeUTFBytes('12345'); bytes.position = 1;\n"
        "      var c:MediaBuffer = MediaBuffer.createFromByteArray(bytes);\n"
        "      trace(c.format, c.data === bytes, c.data === c.data, c.data.bytesAvailable);\n"
        "      trace(MediaBuffer.createFromByteArray(null).data.bytesAvailable);\n"
        "      attempt('null bitmap', function():void { MediaBuffer.createFromBitmapData(null); });\n"
        "      var gone:BitmapData = new BitmapData(2, 2); gone.dispose();\n"
        "      attempt('disposed', function():void { MediaBuffer.createFromBitmapData(gone); });\n"
        "      trace(MediaBuffer.createFromResource(Unbound), MediaBuffer.createFromResource(null));\n"
        "      var raw:MediaBuffer = MediaBuffer.createFromResource(Blob);\n"
        "      trace(raw.format, raw.data.bytesAvailable, raw.properties['width']);\n"
        "      var pic:MediaBuffer = MediaBuffer.createFromResource(Pic);\n"
        "      var shown:BitmapData = new BitmapData(3, 2);\n"
        "      trace(pic.format, pic.properties['width'], pic.properties['height']);\n");
    // Each trace call gives one line with its arguments joined by spaces, so the expected list
    // follows the order of the calls in the script.
    EXPECT_EQ(trace, (Lines{"as3/zarvel.display.BitmapData 16 9 0 true true null 0",
                            "16 as3/zarvel.display.BitmapData 0", "as3/zarvel.utils.ByteArray true true 4", "0",
                            "null bitmap 2007", "disposed 2015", "null null", "unknown/raw 0 undefined",
                            "as3/zarvel.display.BitmapData 3 2"}));
}

}  // namespace
}  // namespace tuvo
