// FileStream against python's own reads and writes: files of 0 B, 1 B and
// 10 MB written by script (in chunks of every size around the 4096-byte
// window) read back by python, and python's random files read by script and
// copied, synchronously and asynchronously; the modes, positions and the
// errors of the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/storage/files/tests/FileSizeLimit.h"
#include "player/storage/files/tests/FileTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// byte i of a patterned file: (i * 31 + 7) & 255.
const char kPatternCheck[] =
    "import sys, os\n"
    "d = sys.argv[1]\n"
    "block = bytes(((i * 31 + 7) & 255) for i in range(256))\n"
    "for name in sorted(os.listdir(d)):\n"
    "    data = open(os.path.join(d, name), 'rb').read()\n"
    "    want = (block * (len(data) // 256 + 1))[:len(data)]\n"
    "    print(name, len(data), 'pattern' if data == want else 'differs')\n";

// The block has to follow the same formula as kPatternCheck; it repeats after 256 bytes because 31
// * 256 is a multiple of 256. pattern(start, n) returns the n bytes that belong at file offset
// start, copied in runs that stop at the end of the block. For start 8 and n 4095 the first run is
// 248 bytes, which brings the block index back to 0, and full runs of 256 follow until the
// remainder is smaller.
const char kPatternWriter[] =
    "var block:ByteArray = new ByteArray();\n"
    "for (var i:int = 0; i < 256; ++i) block.writeByte((i * 31 + 7) & 255);\n"
    "var sizes:Array = [1, 7, 4095, 4096, 4097, 10000, 65536];\n"
    "function pattern(start:Number, n:uint):ByteArray {\n"
    "  var b:ByteArray = new ByteArray();\n"
    "  while (b.length < n) b.writeBytes(block, (start + b.length) % 256, Math.min(256 - (start + b.length) % 256, n - b.length));\n"
    "  return b;\n"
    "}\n";

// No directory is made here: a script's open for writing has to create 'out' itself, and
// kRandomFiles makes 'in' before a script reads from it.
class FileStreamTest : public testing::FileHost {};

TEST_F(FileStreamTest, FilesWrittenInChunksOfEverySizeReadBackInPython) {
    // Each file starts again at the first chunk size, and Math.min cuts its last chunk to what is
    // left. One round of the seven sizes is 87832 bytes, so the 10 MB file takes 119 rounds and
    // ends with a chunk of 11456 bytes. For 'w0' the loop does not run at all, so the open alone
    // must create the file.
    Lines out = runFiles(std::string(kPatternWriter) +
                         "function writeFile(name:String, total:Number):void {\n"
                         "  var s:FileStream = new FileStream();\n"
                         "  s.open(File.applicationStorageDirectory.resolvePath('out/' + name), FileMode.WRITE);\n"
                         "  var done:Number = 0, k:int = 0;\n"
                         "  while (done < total) {\n"
                         "    var n:uint = Math.min(sizes[k++ % sizes.length], total - done);\n"
                         "    s.writeBytes(pattern(done, n)); done += n;\n"
                         "  }\n"
                         "  trace(name, s.position); s.close();\n"
                         "}\n"
                         "writeFile('w0', 0); writeFile('w1', 1); writeFile('w10m', 10 * 1024 * 1024);\n");
    EXPECT_EQ(out, (Lines{"w0 0", "w1 1", "w10m 10485760"}));
    // python lists the whole directory in sorted order, so a stray file in 'out' fails the
    // comparison as well as a wrong byte.
    EXPECT_EQ(python(kPatternCheck, storageDirectory() + "/out"),
              (Lines{"w0 0 pattern", "w1 1 pattern", "w10m 10485760 pattern"}));
}

// python writes random files and prints their digests; script copies them.
const char kRandomFiles[] =
    "import sys, os, hashlib\n"
    "d = sys.argv[1]\n"
    "os.makedirs(d, exist_ok=True)\n"
    "for name, n in (('r0', 0), ('r1', 1), ('r10m', 10 * 1024 * 1024)):\n"
    "    data = os.urandom(n)\n"
    "    open(os.path.join(d, name), 'wb').write(data)\n";

// The length printed is the copy's, while the verdict compares both files whole. A missing copy
// raises in python, and the traceback, which the helper merges into the output, then breaks the
// expected lines.
const char kSameFiles[] =
    "import sys, os, hashlib\n"
    "d = sys.argv[1]\n"
    "for name in ('r0', 'r1', 'r10m'):\n"
    "    a = open(os.path.join(d, name), 'rb').read()\n"
    "    b = open(os.path.join(d, 'copy-' + name), 'rb').read()\n"
    "    print(name, len(b), 'same' if a == b else 'differs')\n";

TEST_F(FileStreamTest, PythonsFilesReadInChunksAndCopiedAreTheSameBytes) {
    // The program prints nothing when it succeeds, so any line here is an error message. Without
    // its files the script has nothing to read, hence the fatal assertion.
    ASSERT_EQ(python(kRandomFiles, storageDirectory() + "/in"), Lines{});
    // Passing all.length as the offset appends each chunk to what was read before. The request is
    // capped at bytesAvailable because a read past the end throws instead of returning less.
    Lines out = runFiles(
        "var sizes:Array = [1, 7, 4095, 4096, 4097, 10000, 65536];\n"
        "function copy(name:String):void {\n"
        "  var dir:File = File.applicationStorageDirectory.resolvePath('in');\n"
        "  var s:FileStream = new FileStream(); s.open(dir.resolvePath(name), FileMode.READ);\n"
        "  var all:ByteArray = new ByteArray(), k:int = 0;\n"
        "  while (s.bytesAvailable > 0) s.readBytes(all, all.length, Math.min(sizes[k++ % sizes.length], s.bytesAvailable));\n"
        "  s.close();\n"
        "  var o:FileStream = new FileStream(); o.open(dir.resolvePath('copy-' + name), FileMode.WRITE);\n"
        "  o.writeBytes(all); o.close();\n"
        "  trace(name, all.length);\n"
        "}\n"
        "copy('r0'); copy('r1'); copy('r10m');\n");
    EXPECT_EQ(out, (Lines{"r0 0", "r1 1", "r10m 10485760"}));
    EXPECT_EQ(python(kSameFiles, storageDirectory() + "/in"),
              (Lines{"r0 0 same", "r1 1 same", "r10m 10485760 same"}));
}

TEST_F(FileStreamTest, TheStreamThreadsAsynchronousReadsAndWritesCopyPythonsFiles) {
    ASSERT_EQ(python(kRandomFiles, storageDirectory() + "/in"), Lines{});
    // Files are copied one at a time: next() runs again only from the CLOSE event of the copy, so
    // 'done' is traced after the last copy is closed. Listeners are added before openAsync so that
    // no event can be missed. The PROGRESS handler checks the amount buffered against readAhead
    // plus 8192 bytes of slack (108192) before it drains the buffer, and COMPLETE picks up
    // whatever is left.
    Lines out = runUntilDone(
        "var dir:File = File.applicationStorageDirectory.resolvePath('in');\n"
        "var names:Array = ['r0', 'r1', 'r10m'];\n"
        "function next():void {\n"
        "  if (names.length == 0) { trace('done'); return; }\n"
        "  var name:String = names.shift();\n"
        "  var s:FileStream = new FileStream(), all:ByteArray = new ByteArray(), progress:int = 0;\n"
        "  var last:Number = -1, total:Number = -1, ahead:Boolean = true;\n"
        "  s.readAhead = 100000;\n"
        "  s.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {\n"
        "    progress++; last = e.bytesLoaded; total = e.bytesTotal;\n"
        "    if (s.bytesAvailable > 100000 + 8192) ahead = false;\n"
        "    s.readBytes(all, all.length, s.bytesAvailable);\n"
        "  });\n"
        "  s.addEventListener(Event.COMPLETE, function(e:Event):void {\n"
        "    s.readBytes(all, all.length, s.bytesAvailable);\n"
        "    s.close();\n"
        "    trace(name, all.length, progress > 0 || all.length == 0, last == all.length || all.length == 0,\n"
        "          total == all.length || total < 0, ahead);\n"
        "    var o:FileStream = new FileStream(), pending:Number = -1;\n"
        "    o.addEventListener(OutputProgressEvent.OUTPUT_PROGRESS, function(e:OutputProgressEvent):void {\n"
        "      pending = e.bytesPending;\n"
        "    });\n"
        "    o.addEventListener(Event.CLOSE, function(e:Event):void {\n"
        "      trace('closed copy-' + name, pending <= 0);\n"
        "      next();\n"
        "    });\n"
        "    o.openAsync(dir.resolvePath('copy-' + name), FileMode.WRITE);\n"
        "    o.writeBytes(all); o.close();\n"
        "  });\n"
        "  s.openAsync(dir.resolvePath(name), FileMode.READ);\n"
        "}\n"
        "next();\n");
    // The four flags say that progress was reported, that its last count was the full length, that
    // the total was right or unknown (negative), and that the buffer stayed within its bound. The
    // empty file is excused from the first two, since it may complete without any progress event.
    EXPECT_EQ(out, (Lines{"r0 0 true true true true", "closed copy-r0 true", "r1 1 true true true true",
                          "closed copy-r1 true", "r10m 10485760 true true true true", "closed copy-r10m true",
                          "done"}));
    EXPECT_EQ(python(kSameFiles, storageDirectory() + "/in"),
              (Lines{"r0 0 same", "r1 1 same", "r10m 10485760 same"}));
}

TEST_F(FileStreamTest, TheModesPositionsAndErrorsOfAStream) {
    // The attempts share one stream and one file, so their order matters: each step relies on the
    // mode, position and contents left by the one before. The file holds ten digits, and writing
    // 'abc' at 10 makes it 13 bytes long. Reading three bytes at 4 gives 456, and readBytes
    // without a length at 7 takes the remaining six. readInt at 10 needs four bytes but finds
    // three, so it must fail without moving the position. Truncating there drops 'abc' again.
    Lines out = runFiles(
        "function attempt(what:String, f:Function):void {\n"
        "  try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.errorID); }\n"
        "}\n"
        "var f:File = File.applicationStorageDirectory.resolvePath('modes.bin');\n"
        "var s:FileStream = new FileStream();\n"
        "attempt('read missing', function():void { s.open(f, FileMode.READ); });\n"
        "attempt('read a directory', function():void { s.open(File.applicationStorageDirectory, FileMode.READ); });\n"
        "attempt('bad mode', function():void { s.open(f, 'sideways'); });\n"
        "attempt('null file', function():void { s.open(null, FileMode.READ); });\n"
        "s.open(f, FileMode.WRITE); s.writeUTFBytes('0123456789'); s.close();\n"
        "attempt('write after close', function():void { s.writeByte(1); });\n"
        "s.open(f, FileMode.UPDATE); trace('update starts at', s.position, s.bytesAvailable);\n"
        "s.position = 10; s.writeUTFBytes('abc'); s.position = 4; trace(s.readUTFBytes(3));\n"
        "s.position = 7; var b:ByteArray = new ByteArray(); s.readBytes(b); trace(b.toString());\n"
        "attempt('readInt with three bytes left', function():void { s.position = 10; s.readInt(); });\n"
        "trace('position kept', s.position);\n"
        "s.position = 10; s.truncate(); s.close();\n"
        "s.open(f, FileMode.READ); trace('truncated', s.bytesAvailable);\n"
        "attempt('write in read mode', function():void { s.writeByte(1); });\n"
        "s.close();\n"
        "s.open(f, FileMode.APPEND); s.writeUTFBytes('!'); trace('append at', s.position);\n"
        "attempt('position in append mode', function():void { s.position = 0; });\n"
        "attempt('read in append mode', function():void { s.readByte(); });\n"
        "s.close();\n"
        "s.open(f, FileMode.WRITE); trace('write empties', f.size, s.position); s.close();\n"
        "attempt('negative position', function():void { s.open(f, FileMode.UPDATE); s.position = -1; });\n"
        "attempt('endian', function():void { s.endian = 'middle'; });\n"
        "attempt('encoding', function():void { s.objectEncoding = 1; });\n"
        "s.close();\n"
        "s.open(f, FileMode.WRITE); s.writeObject({a: [1, 'two']}); s.close();\n"
        "s.open(f, FileMode.READ); var o:Object = s.readObject(); trace(o.a[1]); s.close();\n");
    // The number after 'append at' is 11 because the file was cut back to ten bytes and one was
    // added. The 2029 lines cover both a closed stream and an operation that the open mode does
    // not permit.
    EXPECT_EQ(out, (Lines{"read missing 3003",
                          "read a directory 3006",
                          "bad mode 2004",
                          "null file 2007",
                          "write after close 2029",
                          "update starts at 0 10",
                          "456",
                          "789abc",
                          "readInt with three bytes left 2030",
                          "position kept 10",
                          "truncated 10",
                          "write in read mode 2029",
                          "append at 11",
                          "position in append mode 2037",
                          "read in append mode 2029",
                          "write empties 0 0",
                          "negative position 2006",
                          "endian 2008",
                          "encoding 2008",
                          "two"}));
}

TEST_F(FileStreamTest, AFullFileSystemFailsTheWriteAndTheStreamReportsIt) {
    std::vector<std::string> out;
    {
        // The limit lies between one write and two: 60000 bytes fit, 120000 do not. It holds for
        // the whole process, so the inner scope ends it before the results are checked, and out is
        // declared outside to outlive it.
        testing::FileSizeLimit limit(100000);
        // Had the limit not been set, the second write would succeed and the failure would seem to
        // be the stream's.
        ASSERT_TRUE(limit.active());
        out = runFiles(
            "var f:File = File.applicationStorageDirectory.resolvePath('full.bin');\n"
            "var s:FileStream = new FileStream(); s.open(f, FileMode.WRITE);\n"
            "var b:ByteArray = new ByteArray(); b.length = 60000;\n"
            "s.writeBytes(b); trace('first', s.position);\n"
            "try { s.writeBytes(b); trace('second stored'); } catch (e:Error) { trace('second', e.errorID); }\n"
            "s.close(); trace(f.size);\n");
    }
    // Fatal, because the lines below index all three entries. The final size is only bounded, not
    // fixed: the failing write may have stored up to 40000 bytes before it met the limit.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "first 60000");
    EXPECT_EQ(out[1], "second 3004");
    // What fitted stays; nothing beyond the limit.
    EXPECT_LE(std::stoi(out[2]), 100000);
}

}  // namespace
}  // namespace tuvo
