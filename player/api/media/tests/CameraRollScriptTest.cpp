// The camera roll over the user's pictures folder: with the photo-library
// permission a saved bitmap is a new PNG file in the folder the XDG user
// directories name (decoded here by a PNG reader of python's), and a browse
// answers with the image the chooser gave or a cancel, one at a time (a
// chosen picture as an InputMediaStream over its bytes, re-encoded by the
// stream's own thread and read in steps);
// without the permission both are refused. The browse options check and
// round what they are given.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/net/file/FileDialogs.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A home of the test's own whose user directories put the pictures in
// "Bilder".
class CameraRollScript : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/tuvo-camera-roll-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        home = dir;
        // The values are copied before anything is set, since the pointers getenv returns may not
        // outlast a setenv.
        savedHome = getenv("HOME") ? getenv("HOME") : "";
        savedConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        setenv("HOME", home.c_str(), 1);
        // Without this variable the XDG default applies, which is .config under HOME, so the file
        // written below is the one that counts.
        unsetenv("XDG_CONFIG_HOME");
        // An ofstream makes no directories, so .config must exist before the file is opened.
        mkdir((home + "/.config").c_str(), 0700);
        // The documents entry stands first so that the pictures folder has to be found by its key
        // and not by its place. The temporary stream closes at the end of the statement, so the
        // file is complete before a movie starts.
        std::ofstream(home + "/.config/user-dirs.dirs") << "# written by the test\n"
                                                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
        // Only the path is noted and no folder made. The saving test therefore starts without one,
        // and tests that put a picture there create it themselves.
        pictures = home + "/Bilder";
    }
    void TearDown() override {
        setenv("HOME", savedHome.c_str(), 1);
        // An empty saved value means there was nothing to restore, and the variable stays unset as
        // SetUp left it.
        if (!savedConfig.empty())
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        // Removes everything the test made, including saved pictures and copies, since it all lies
        // below the temporary home.
        std::string command = "rm -rf '" + home + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // The trace of a movie whose constructor runs body, with the answers
    // given to the chooser beforehand.
    // Plays playMs of the movie's time; with `until`, as long as it takes
    // that line to be traced (the chosen files are read on a thread of
    // their own, in real time), 30 s of real time at the most.
    Lines run(const std::string& body, const std::string& permissions,
              const std::vector<std::string>& chosen = {}, int32_t playMs = 1000, const char* until = nullptr) {
        // The body becomes the constructor of Main. attempt turns the outcome of a call into one
        // trace line: the label with 'done', or the label, the error number and whether it is a
        // PermissionError, so "add 3800 true" is a PermissionError numbered 3800. roll and ui are
        // fields, which keeps the objects referenced after the constructor returns.
        std::string source = "package {\n"
                             "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
                             "  import zarvel.errors.*;\n  import zarvel.geom.*;\n"
                             "  import zarvel.utils.*;\n  import zarvel.filesystem.*;\n"
                             "  public class Main extends MovieClip {\n"
                             "    public var roll:CameraRoll;\n    public var ui:CameraUI;\n"
                             "    public function attempt(what:String, f:Function):void {\n"
                             "      try { f(); trace(what, 'done'); }\n"
                             "      catch (e:Error) { trace(what, e.errorID, e is PermissionError); }\n"
                             "    }\n"
                             "    public function Main() {\n" +
                             body + "\n    }\n  }\n}\n";
        // At 10 frames a second the default 1000 ms covers ten frame times, more than the four
        // frames the movie has.
        testing::MovieFile file(source, "movie width=40 height=40 rate=10 version=40 class=Main\nframe count=4\n");
        // A mistake in the script shows up here with the compiler's messages, before it can pass
        // for a wrong trace.
        EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
        DriverOptions options;
        options.target = file.moviePath;
        options.permissions = permissions;
        PlayerDriver driver(options);
        EXPECT_TRUE(driver.launch()) << driver.error();
        // Answers are queued before the movie runs and used in the order its choosers open. An
        // empty string stands for a cancel.
        for (const std::string& path : chosen) {
            if (path.empty())
                driver.fileDialogs().answerCancel();
            else
                driver.fileDialogs().answerOpen({path});
        }
        EXPECT_TRUE(driver.runUntilMovieReady());
        if (!until) {
            driver.advance(playMs);
            return driver.takeTrace();
        }
        Lines trace;
        // The limit runs on the steady clock, so a line that never comes ends in a failed
        // comparison and not in a hanging test.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::find(trace.begin(), trace.end(), until) == trace.end() &&
               std::chrono::steady_clock::now() < giveUp) {
            // One step is 100 ms, a single frame at the movie's rate. Lines are collected across
            // steps, and those traced in the same step after the awaited one are returned too.
            driver.advance(100);
            for (std::string& line : driver.takeTrace())
                trace.push_back(std::move(line));
            // Movie time passes as fast as the loop can turn, so this pause gives the reading
            // thread real time to get on.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return trace;
    }

    // Lists the folder's entries in the order readdir gives, which is unspecified, so callers must
    // not rely on it. A folder that does not exist gives an empty list, the same as an empty one.
    std::vector<std::string> picturesSaved() {
        std::vector<std::string> names;
        if (DIR* d = opendir(pictures.c_str())) {
            // Skipping names with a leading dot drops "." and ".." and any hidden file.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string home, pictures, savedHome, savedConfig;
};

// Python's zlib and the PNG filters: "WIDTHxHEIGHT" and each pixel as hex.
std::string decodeWithPython(const std::string& path) {
    // The script walks the chunks by 12 + n bytes: length, type and checksum take 4 each around a
    // body of n. It joins the IDAT bodies, inflates them and undoes the row filters 1 to 4 (left,
    // up, average, Paeth). Colour type 6 is read as 4 bytes a pixel and any other as 3, at 8 bits
    // a channel, so RGBA pixels print as 8 hex digits and RGB ones as 6.
    std::string script =
        "import sys, struct, zlib\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "assert d[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "p, idat = 8, b''\n"
        "while p < len(d):\n"
        "    n, t = struct.unpack('>I4s', d[p:p + 8]); body = d[p + 8:p + 8 + n]; p += 12 + n\n"
        "    if t == b'IHDR': w, h, depth, ct = struct.unpack('>IIBB', body[:10])\n"
        "    if t == b'IDAT': idat += body\n"
        "bpp = 4 if ct == 6 else 3\n"
        "raw = zlib.decompress(idat); stride = w * bpp; rows = []; prev = bytearray(stride); q = 0\n"
        "for y in range(h):\n"
        "    f = raw[q]; row = bytearray(raw[q + 1:q + 1 + stride]); q += 1 + stride\n"
        "    for i in range(stride):\n"
        "        a = row[i - bpp] if i >= bpp else 0; b = prev[i]; c = prev[i - bpp] if i >= bpp else 0\n"
        "        if f == 1: row[i] = (row[i] + a) & 255\n"
        "        elif f == 2: row[i] = (row[i] + b) & 255\n"
        "        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255\n"
        "        elif f == 4:\n"
        "            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)\n"
        "            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255\n"
        "    rows.append(row); prev = row\n"
        "print('%dx%d' % (w, h), ' '.join(r[i:i + bpp].hex() for r in rows for i in range(0, stride, bpp)))\n";
    // The script lies beside the picture for a moment, so a listing of the folder should be taken
    // before decoding, as the saving test does.
    std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    std::string command = "python3 '" + scriptPath + "' '" + path + "'";
    std::string out;
    // Only standard output is captured. When the script fails, on a bad signature for instance,
    // the result is empty and the caller's comparison with real pixels fails.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    std::remove(scriptPath.c_str());
    // Drops the newline print adds, so the result can be compared with a plain string.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Writes a PNG with python's zlib: width x height pixels of a fixed
// pseudo-random pattern (little of it compresses), colour type 6 (RGBA,
// every alpha 255) or 2 (RGB).
void writePngWithPython(const std::string& path, int32_t width, int32_t height, bool rgba) {
    // The generator starts from a fixed seed, so each run writes the same pixels. Every row begins
    // with filter byte 0, which means unfiltered, and the checksums are real ones, so any PNG
    // reader can take the file.
    std::string script =
        "import sys, struct, zlib\n"
        "w, h, rgba = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == '1'\n"
        "seed, raw = 12345, bytearray()\n"
        "for y in range(h):\n"
        "    raw.append(0)\n"
        "    for x in range(w):\n"
        "        seed = (seed * 1103515245 + 12345) & 0x7fffffff\n"
        "        raw += bytes([(seed >> 8) & 255, (seed >> 16) & 255, (x * 5 + y * 3) & 255])\n"
        "        if rgba: raw.append(255)\n"
        "def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b))\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6 if rgba else 2, 0, 0, 0))\n"
        "png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')\n"
        "open(sys.argv[1], 'wb').write(png)\n";
    std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    std::string command = "python3 '" + scriptPath + "' '" + path + "' " + std::to_string(width) + " " +
                          std::to_string(height) + (rgba ? " 1" : " 0");
    // A missing python3 or an error in the script is reported here and not only later as a picture
    // that cannot be read.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::remove(scriptPath.c_str());
}

// Gives -1 for a file that is not there, which expectStepsUpTo rejects as a total.
off_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(CameraRollScript, WithoutThePhotoLibraryPermissionNothingIsStarted) {
    // The two supports flags are true even though the permission will be denied, and the status is
    // unknown until it is requested. Adding null fails with 3800 and not with the 2007 of a null
    // argument, which shows that the permission is checked before the argument.
    EXPECT_EQ(run("      trace(CameraRoll.supportsAddBitmapData, CameraRoll.supportsBrowseForImage,"
                  " CameraRoll.permissionStatus);\n"
                  "      roll = new CameraRoll();\n"
                  "      roll.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
                  "        trace(e.status, CameraRoll.permissionStatus);\n"
                  "        attempt('add', function():void { roll.addBitmapData(new BitmapData(2, 2)); });\n"
                  "        attempt('add null', function():void { roll.addBitmapData(null); });\n"
                  "        attempt('browse', function():void { roll.browseForImage(); });\n"
                  "      });\n"
                  "      roll.requestPermission();\n",
                  "photos=denied"),
              (Lines{"true true unknown", "denied denied", "add 3800 true", "add null 3800 true",
                     "browse 3800 true"}));
    // The refused calls must not have left a file behind either.
    EXPECT_TRUE(picturesSaved().empty());
}

TEST_F(CameraRollScript, ASavedBitmapIsANewPngInThePicturesFolder) {
    // With the permission granted the argument errors come through: 2007 for null and 2015 for a
    // disposed bitmap, neither a PermissionError. 'asked' is traced before both 'complete' lines,
    // so saving answers after the call has returned. The same bitmap is added twice to show that
    // the second save does not replace the first.
    EXPECT_EQ(run("      roll = new CameraRoll();\n"
                  "      roll.addEventListener('complete', function(e:Event):void { trace('complete'); });\n"
                  "      roll.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); });\n"
                  "      roll.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
                  "        trace(e.status);\n"
                  "        attempt('null', function():void { roll.addBitmapData(null); });\n"
                  "        var gone:BitmapData = new BitmapData(2, 2); gone.dispose();\n"
                  "        attempt('disposed', function():void { roll.addBitmapData(gone); });\n"
                  "        var b:BitmapData = new BitmapData(3, 2, false, 0x102030);\n"
                  "        b.setPixel(1, 0, 0xff8000); b.setPixel(2, 1, 0x00ff7f);\n"
                  "        roll.addBitmapData(b); roll.addBitmapData(b); trace('asked');\n"
                  "      });\n"
                  "      roll.requestPermission();\n",
                  "photos=granted"),
              (Lines{"granted", "null 2007 false", "disposed 2015 false", "asked", "complete", "complete"}));
    std::vector<std::string> saved = picturesSaved();
    // Stops the test here if the count is wrong, since checking the names and pixels of other
    // files would say little.
    ASSERT_EQ(saved.size(), 2u);
    for (const std::string& name : saved) {
        // Only the fixed beginning and the extension are checked; what lies between them is left
        // open.
        EXPECT_EQ(name.compare(0, 8, "Picture "), 0) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png") << name;
        // Pixels come row by row: ff8000 at (1, 0) is the second and 00ff7f at (2, 1) the last.
        // Six digits each also mean that the opaque bitmap was saved without an alpha channel.
        EXPECT_EQ(decodeWithPython(pictures + "/" + name), "3x2 102030 ff8000 102030 102030 102030 00ff7f");
    }
}

TEST_F(CameraRollScript, ABrowseAnswersWithTheChosenImageOrACancelOneAtATime) {
    std::string picked = pictures + "/beach.png";
    // The folder must exist before python can write the picture into it.
    mkdir(pictures.c_str(), 0700);
    writePngWithPython(picked, 4, 3, true);
    // The first answer goes to roll, whose select handler browses again and receives the empty
    // answer, a cancel. second asks while the first chooser is still open and is refused with an
    // error event, traced after the select. That refusal uses up no answer, or the cancel would
    // not reach roll.
    EXPECT_EQ(run("      roll = new CameraRoll();\n"
                  "      var second:CameraRoll = new CameraRoll();\n"
                  "      var browses:int = 0;\n"
                  "      second.addEventListener('error', function(e:ErrorEvent):void {\n"
                  "        trace('second', e.errorID, e.text);\n"
                  "      });\n"
                  "      roll.addEventListener('cancel', function(e:Event):void { trace('cancel'); });\n"
                  "      roll.addEventListener('select', function(e:MediaEvent):void {\n"
                  "        var p:MediaPromise = MediaPromise(e.data);\n"
                  "        trace('select', p.mediaType, p.relativePath, p.file.name, p.file.exists);\n"
                  "        if (++browses < 3) roll.browseForImage();\n"
                  "      });\n"
                  "      roll.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
                  "        var o:CameraRollBrowseOptions = new CameraRollBrowseOptions();\n"
                  "        roll.browseForImage(o); second.browseForImage();\n"
                  "      });\n"
                  "      roll.requestPermission();\n",
                  "photos=granted", {picked, ""}),
              (Lines{"select image null beach.png true",
                     "second 2041 Error #2041: Only one file browsing session may be performed at a time.",
                     "cancel"}));
}

// The camera interface here is the chooser over the pictures and videos
// folders: a chosen picture completes as a stream over it, a chosen video as
// its file's URL and name, a second launch before the first has answered is
// refused during the call, and a cancelled chooser or a file that is no
// picture end as the camera view's cancel and file error.
TEST_F(CameraRollScript, TheCameraInterfaceTakesAPictureOrAVideoFromTheChooser) {
    mkdir(pictures.c_str(), 0700);
    std::string picked = pictures + "/shot.png", notPicture = pictures + "/shot2.png";
    writePngWithPython(picked, 5, 4, true);
    // The name says PNG but the content does not, so it is the bytes that must decide the outcome.
    std::ofstream(notPicture) << "no picture";
    std::string videos = home + "/Videos";
    mkdir(videos.c_str(), 0700);
    std::string clip = videos + "/clip one.mp4";
    // Ten bytes, which the script reads back as the file's size.
    std::ofstream(clip) << "0123456789";
    // next launches the following type. After the first launch two types are left, and only then
    // does it launch a second time at once, to provoke error 2041. The error handler does not call
    // next for 2041, since the first launch is still to answer; any other outcome moves on. The
    // three answers are thus used by the video, the good picture and the bad one, in that order.
    Lines trace = run(
        "      ui = new CameraUI();\n"
        "      var launches:Array = [MediaType.VIDEO, MediaType.IMAGE, MediaType.IMAGE];\n"
        "      trace(CameraUI.isSupported);\n"
        "      var next:Function = function():void {\n"
        "        if (launches.length == 0) return;\n"
        "        ui.launch(launches.shift());\n"
        "        if (launches.length == 2) ui.launch(MediaType.IMAGE);\n"
        "      };\n"
        "      ui.addEventListener('error', function(e:ErrorEvent):void {\n"
        "        trace('error', e.errorID, e.text); if (e.errorID != 2041) next();\n"
        "      });\n"
        "      ui.addEventListener('cancel', function(e:Event):void { trace('cancel'); next(); });\n"
        "      ui.addEventListener('complete', function(e:MediaEvent):void {\n"
        "        var p:MediaPromise = MediaPromise(e.data);\n"
        "        trace('complete', p.mediaType, p.relativePath, p.file ? p.file.url : null);\n"
        "        if (p.mediaType == MediaType.VIDEO) {\n"
        "          trace('file', p.file.exists, p.file.size, p.file.nativePath == '" + clip + "');\n"
        "          next(); return;\n"
        "        }\n"
        "        var s:IDataInput = p.open();\n"
        "        p.addEventListener('complete', function(c:Event):void {\n"
        "          trace('read', s.readUnsignedByte().toString(16), s.bytesAvailable > 0);\n"
        "          p.close(); next();\n"
        "        });\n"
        "      });\n"
        "      ui.addEventListener('permissionStatus', function(e:PermissionEvent):void { next(); });\n"
        "      ui.requestPermission();\n",
        "camera=granted", {clip, picked, notPicture}, 4000);
    // The URL has the space of the file name escaped, while relativePath shows it as it is.
    std::string url = "file://" + home + "/Videos/clip%20one.mp4";
    // The refusal stands before the first result because it is delivered during the call. A video
    // brings a file, while a picture has null for both path and file and is read through open().
    // Its first byte, 89, is the start of a PNG signature, as expected for a picture with an alpha
    // channel. The text file ends in 2038.
    EXPECT_EQ(trace, (Lines{"true", "error 2041 Error #2041: Only one file browsing session may be performed at a time.",
                            "complete video clip one.mp4 " + url, "file true 10 true", "complete image null null",
                            "read 89 true", "error 2038 Error #2038: File I/O Error."}));
}

// Width and height keep their fractions, as 200.5 shows, while origin is turned into whole
// numbers. A refused value raises 2004 and leaves the one before in place, which the traces after
// the failed assignments confirm.
TEST_F(CameraRollScript, BrowseOptionsCheckAndRoundWhatTheyAreGiven) {
    // The edges of origin are rounded, halves to the even number, and the size is taken from them.
    // For (0.5, 1.5, 10.5, 2) the edges 0.5, 11, 1.5 and 3.5 become 0, 11, 2 and 4, so w is 11 and
    // h is 2. For width 10.5 at x 0 the right edge 10.5 becomes 10. Edges are also limited to
    // 1073741823 either way: at x 2000000000 both sides land on the limit and w is 0.
    EXPECT_EQ(run("      var o:CameraRollBrowseOptions = new CameraRollBrowseOptions();\n"
                  "      trace(o.width, o.height, o.origin);\n"
                  "      o.width = 300; o.height = 200.5;\n"
                  "      attempt('negative', function():void { o.width = -1; });\n"
                  "      attempt('nan', function():void { o.height = NaN; });\n"
                  "      trace(o.width, o.height);\n"
                  "      o.origin = new Rectangle(0.5, 1.5, 10.5, 2);\n"
                  "      trace(o.origin);\n"
                  "      o.origin = new Rectangle(0, 0, 10.5, 1);\n"
                  "      trace(o.origin);\n"
                  "      o.origin = new Rectangle(2000000000, -2000000000, 10, 1);\n"
                  "      trace(o.origin);\n"
                  "      attempt('narrow', function():void { o.origin = new Rectangle(0, 0, -1, 5); });\n"
                  "      attempt('nan x', function():void { o.origin = new Rectangle(NaN, 0, 1, 1); });\n"
                  "      trace(o.origin);\n",
                  ""),
              (Lines{"0 0 (x=0, y=0, w=0, h=0)", "negative 2004 false", "nan 2004 false", "300 200.5",
                     "(x=0, y=2, w=11, h=2)", "(x=0, y=0, w=10, h=1)", "(x=1073741823, y=-1073741823, w=0, h=0)", "narrow 2004 false",
                     "nan x 2004 false", "(x=1073741823, y=-1073741823, w=0, h=0)"}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// The progress lines of one stream ("progress LOADED TOTAL"):
// one per step of 8192 bytes, the last at the total, each with the total.
void expectStepsUpTo(const Lines& progress, long total) {
    // Catches the -1 fileSize gives for a missing file. A fatal failure leaves only this helper,
    // and the calling test goes on.
    ASSERT_GT(total, 0);
    Lines expected;
    // A total of 20000 expects 8192, 16384 and 20000. A total of exactly 16384 expects just 8192
    // and 16384, with no further line for an empty step.
    for (long loaded = 8192;; loaded += 8192) {
        long shown = loaded < total ? loaded : total;
        expected.push_back("progress " + std::to_string(shown) + " " + std::to_string(total));
        if (shown == total)
            break;
    }
    EXPECT_EQ(progress, expected);
}

TEST_F(CameraRollScript, AChosenPictureIsReadThroughItsStreamInSteps) {
    mkdir(pictures.c_str(), 0700);
    std::string noise = pictures + "/noise.png", flat = pictures + "/flat.png", text = pictures + "/notes.png";
    // With alpha and hardly compressible, 96 x 96 pixels of 4 bytes, so that the re-encoded PNG
    // spans several steps.
    writePngWithPython(noise, 96, 96, true);
    // Without alpha, so that this picture comes back from the stream as a JPEG.
    writePngWithPython(flat, 40, 30, false);
    std::ofstream(text) << "not really a picture";
    std::string copy = home + "/copy.png";
    // A stream made by script cannot be read (2029), but its endian and objectEncoding can be set
    // and are checked. readPng takes the signature's second pair, 4E 47, as little-endian 474e. It
    // then leaves three bytes, so that readInt fails with 2030, and 'left 3' again shows that a
    // failed read takes nothing. The bytes are saved to copy for the comparison below. readJpeg
    // checks the markers at both ends, ffd8 and ffd9. The third file is no picture and ends the
    // browsing with a cancel, the line run waits for.
    Lines trace = run(
        "      var made:InputMediaStream = new InputMediaStream();\n"
        "      made.open(); made.close();\n"
        "      attempt('made read', function():void { made.readByte(); });\n"
        "      attempt('made available', function():void { trace(made.bytesAvailable); });\n"
        "      trace(made.endian, made.objectEncoding);\n"
        "      attempt('endian case', function():void { made.endian = 'BigEndian'; });\n"
        "      attempt('endian null', function():void { made.endian = null; });\n"
        "      attempt('encoding 1', function():void { made.objectEncoding = 1; });\n"
        "      made.endian = 'littleEndian'; made.objectEncoding = 0;\n"
        "      trace(made.endian, made.objectEncoding);\n"
        "      var readPng:Function = function(s:InputMediaStream):void {\n"
        "        trace(s.endian, s.readUnsignedShort().toString(16));\n"
        "        s.endian = 'littleEndian';\n"
        "        trace(s.readUnsignedShort().toString(16));\n"
        "        s.endian = 'bigEndian';\n"
        "        attempt('bytes null', function():void { s.readBytes(null); });\n"
        "        attempt('charSet null', function():void { s.readMultiByte(1, null); });\n"
        "        var whole:ByteArray = new ByteArray();\n"
        "        whole.writeUnsignedInt(0x89504e47);\n"
        "        s.readBytes(whole, 4, s.bytesAvailable - 3);\n"
        "        trace('left', s.bytesAvailable);\n"
        "        attempt('int past the end', function():void { s.readInt(); });\n"
        "        trace('left', s.bytesAvailable);\n"
        "        s.readBytes(whole, whole.length);\n"
        "        trace('left', s.bytesAvailable, whole.length);\n"
        "        var f:File = new File(); f.nativePath = '" + copy + "';\n"
        "        var fs:FileStream = new FileStream(); fs.open(f, FileMode.WRITE); fs.writeBytes(whole); fs.close();\n"
        "      };\n"
        "      var readJpeg:Function = function(s:InputMediaStream):void {\n"
        "        trace(s.readUnsignedShort().toString(16));\n"
        "        var rest:ByteArray = new ByteArray();\n"
        "        s.readBytes(rest);\n"
        "        trace('jpeg end', rest[rest.length - 2].toString(16), rest[rest.length - 1].toString(16),\n"
        "              s.bytesAvailable, rest.length + 2);\n"
        "      };\n"
        "      roll = new CameraRoll();\n"
        "      var done:int = 0;\n"
        "      roll.addEventListener('cancel', function(e:Event):void { trace('cancel'); });\n"
        "      roll.addEventListener('select', function(e:MediaEvent):void {\n"
        "        var p:MediaPromise = MediaPromise(e.data);\n"
        "        var s:InputMediaStream = InputMediaStream(p.open());\n"
        "        trace('select', p.mediaType, p.relativePath, p.file.name);\n"
        "        p.addEventListener('progress', function(e:ProgressEvent):void {\n"
        "          trace('progress', e.bytesLoaded, e.bytesTotal);\n"
        "        });\n"
        "        p.addEventListener('complete', function(e:Event):void {\n"
        "          trace('complete', s.bytesAvailable);\n"
        "          if (++done == 1) readPng(s); else readJpeg(s);\n"
        "          roll.browseForImage();\n"
        "        });\n"
        "      });\n"
        "      roll.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
        "        roll.browseForImage();\n"
        "      });\n"
        "      roll.requestPermission();\n",
        "photos=granted", {noise, flat, text}, 0, "cancel");
    // The steps of each stream, then the rest of the trace.
    Lines rest, noiseSteps, flatSteps;
    // Progress lines do not say which stream they belong to, so the number of select lines seen so
    // far decides: after the first they are the noise picture's, after that the flat one's.
    int selects = 0;
    for (const std::string& line : trace) {
        if (line.rfind("select ", 0) == 0)
            ++selects;
        // Taking the progress lines out keeps the other comparison independent of how many steps
        // an encoder's output needs.
        if (line.rfind("progress ", 0) == 0)
            (selects == 1 ? noiseSteps : flatSteps).push_back(line);
        else
            rest.push_back(line);
    }
    // The stream carries a new encoding and not the chosen file's bytes, so its true length is
    // known only from the copy the script wrote.
    long pngTotal = long(fileSize(copy));
    expectStepsUpTo(noiseSteps, pngTotal);
    // back() on an empty vector is undefined, so the test must stop here when no step was traced.
    ASSERT_FALSE(flatSteps.empty());
    std::string flatLast = flatSteps.back();
    // No copy of the JPEG is written, so its total is the last number of the last progress line.
    // That alone would prove little, but the 'jpeg end' line below must show the same number,
    // counted from the bytes read.
    long jpegTotal = std::stol(flatLast.substr(flatLast.rfind(' ') + 1));
    expectStepsUpTo(flatSteps, jpegTotal);
    std::string png = std::to_string(pngTotal), jpeg = std::to_string(jpegTotal);
    // Each total must agree with what bytesAvailable gives at 'complete' and with the number of
    // bytes the script read in the end.
    EXPECT_EQ(rest, (Lines{"made read 2029 false", "made available 2029 false", "bigEndian 3",
                           "endian case 2008 false", "endian null 2007 false", "encoding 1 2008 false",
                           "littleEndian 0", "select image null noise.png", "complete " + png, "bigEndian 8950",
                           "474e", "bytes null 2007 false", "charSet null 2007 false", "left 3",
                           "int past the end 2030 false", "left 3", "left 0 " + png, "select image null flat.png",
                           "complete " + jpeg, "ffd8", "jpeg end ff d9 0 " + jpeg, "cancel"}));
    // The opaque picture's stream is a JPEG; the one with alpha a PNG of
    // the same pixels, as a reader of python's sees them.
    EXPECT_GT(pngTotal, 2 * 8192);
    // (Every alpha is 255: the encoder may leave the channel out.)
    std::string source = decodeWithPython(noise), copied = decodeWithPython(copy);
    // Cuts the alpha from a pixel only when it is ff: "102030ff" becomes "102030". A pixel with
    // any other alpha keeps its 8 digits and so shows up as a difference, and the leading "96x96"
    // passes through unchanged.
    auto opaque = [](std::string pixels) {
        std::string out;
        std::istringstream words(pixels);
        for (std::string word; words >> word;)
            out += (out.empty() ? "" : " ") + (word.size() == 8 && word.substr(6) == "ff" ? word.substr(0, 6) : word);
        return out;
    };
    // PNG loses nothing, so the pixels must match exactly after the re-encoding.
    EXPECT_EQ(opaque(copied), opaque(source));
    // Two failed decodings would both give an empty string and compare equal above; the size at
    // the start proves there was a picture.
    EXPECT_EQ(source.compare(0, 6, "96x96 "), 0);
}

}  // namespace
}  // namespace tuvo
