// Local shared objects as scripts use them: the file's bytes (the worked
// example in both encodings, its header read back field by field), values
// of every kind across a restart of the player, the errors of the script
// interface, clearing and empty objects, the size limit, and a failed
// write that keeps the file before it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "player/core/PlayerEntry.h"
#include "player/net/amf0/AMF0OutputBuffer.h"
#include "player/storage/files/tests/FileSizeLimit.h"
#include "player/storage/sharedobjects/SharedObjectList.h"
#include "player/storage/sharedobjects/tests/SharedObjectTestSupport.h"
#include "vm/gc/GC.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Runs scripts in a player through SharedObjectHost and compares what they trace with the files
// and bytes on the disk. A round trip stores objects in one runApp, calls restart, and reads them
// in a second runApp, so that the values must come from the files; without the restart the next
// script meets the same player and the objects it still holds. Native steps between scripts set
// the storage limit, run a collection or plant a file. A planted file has to be in place before
// the getLocal that is to load it.
class SharedObjectStoreTest : public testing::SharedObjectHost {};

TEST_F(SharedObjectStoreTest, TheWorkedExampleIsFortyFourBytesInAmf0AndThirtySixInAmf3) {
    // Only the first object sets an encoding; the second keeps the default, which its bytes below
    // show to be AMF3.
    Lines out = runApp(
        "var a:SharedObject = SharedObject.getLocal('prefs');\n"
        "a.objectEncoding = 0;\n"
        "a.data.count = 3;\n"
        "trace(a.flush());\n"
        "var b:SharedObject = SharedObject.getLocal('votes');\n"
        "b.data.count = 3;\n"
        "trace(b.flush(), b.size);\n");
    // The size a script sees is that of the whole file, the 6 bytes of the record header included.
    EXPECT_EQ(out, (Lines{"flushed", "flushed 36"}));
    // 00 bf is record 2 (0x00bf >> 6) with its low six bits set, which announces a 4-byte length:
    // 0x26 = 38 = 44 - 6. Signature, version, header word, name and data word bring the file to 27
    // bytes; the member adds 7 for its name, 1 for the number marker and 8 for the double 3.0, and
    // the state byte closes it at 44.
    EXPECT_EQ(hexOf(readBytes(fileOf("prefs.sol"))),
              "00 bf 00 00 00 26 54 43 53 4f 00 04 00 00 00 00 00 05 70 72 65 66 73 00 00 00 00 "
              "00 05 63 6f 75 6e 74 00 40 08 00 00 00 00 00 00 00");
    // Encoding 3: the data word 3, the AMF3 name and integer.
    EXPECT_EQ(hexOf(readBytes(fileOf("votes.sol"))),
              "00 bf 00 00 00 1e 54 43 53 4f 00 04 00 00 00 00 00 05 76 6f 74 65 73 00 00 00 03 "
              "0b 63 6f 75 6e 74 04 03 00");
    // No temporary file is left beside them.
    EXPECT_FALSE(exists(fileOf("prefs.sxx")));
}

TEST_F(SharedObjectStoreTest, TheHeaderReadsBackFieldByField) {
    runApp("var so:SharedObject = SharedObject.getLocal('fields'); so.data.x = 'y'; so.flush();");
    std::vector<uint8_t> file = readBytes(fileOf("fields.sol"));
    // The header of this object alone is 28 bytes, so a file below 20 is no stored object and
    // walking it would only give a row of misleading failures.
    ASSERT_GE(file.size(), 20u);
    AMF0OutputBuffer in(file.data(), file.size());
    uint32_t length = 0;
    EXPECT_EQ(in.readRecordHeader(&length), 2);
    EXPECT_EQ(length, file.size() - 6);  // one record, long form
    // The signature "TCSO" read as one big-endian number.
    EXPECT_EQ(in.readU32(), 0x5443534Fu);
    EXPECT_EQ(in.readU16(), 4);
    EXPECT_EQ(in.readU32(), 0u);  // the header word of a local object
    EXPECT_EQ(in.readString(Amf0Length::U16), "fields");
    EXPECT_EQ(in.readU32(), 3u);  // the data word: AMF3
    // An inline AMF3 string has its length shifted left by one with the low bit set: 1 gives 0x03,
    // as the 5 of "count" gives 0x0b. Member names carry no marker, values do, hence the 0x06
    // before "y" and none before "x".
    EXPECT_EQ(in.readByte(), 0x03);  // AMF3 string "x" (inline, length 1)
    EXPECT_EQ(in.readByte(), 'x');
    EXPECT_EQ(in.readByte(), 0x06);  // AMF3 string marker
    EXPECT_EQ(in.readByte(), 0x03);
    EXPECT_EQ(in.readByte(), 'y');
    EXPECT_EQ(in.readByte(), 0);  // the state byte
    // The position shows that no byte follows the state byte, and the error flag that none of the
    // reads above failed.
    EXPECT_EQ(in.position(), file.size());
    EXPECT_FALSE(in.error());
}

// Members of every kind, written by one player and read by the next.
const char kEveryKind[] =
    "function fill(so:SharedObject):void {\n"
    "  so.data.i = -7; so.data.n = 0.25; so.data.big = 4294967296; so.data.s = 'h\\u00e9llo';\n"
    "  so.data.t = true; so.data.f = false; so.data.nul = null; so.data.u = undefined;\n"
    "  so.data.arr = [1, 'two', [3]]; so.data.o = {a: {b: 'c'}};\n"
    "  so.data.d = new Date(Date.UTC(2024, 1, 29, 12, 30));\n"
    "  var self:Object = {name: 'loop'}; self.me = self; so.data.loop = self;\n"
    "  so.data.shared = [self, self];\n"
    "  so.data.long = new Array(70001).join('x');\n"
    "}\n"
    "function show(so:SharedObject):void {\n"
    "  var d:Object = so.data;\n"
    "  trace(d.i, d.n, d.big, d.s, d.t, d.f, d.nul, d.u, 'u' in d);\n"
    "  trace(d.arr.length, d.arr[1], d.arr[2][0], d.o.a.b, d.d.time, d.d is Date);\n"
    "  trace(d.loop.me === d.loop, d.shared[0] === d.shared[1], d.shared[0].name, d.long.length);\n"
    "}\n";

TEST_F(SharedObjectStoreTest, ValuesOfEveryKindSurviveARestartInBothEncodings) {
    // The byte array and the XML go into the AMF3 object only. The shared members are picked for
    // their edges: 4294967296 does not fit AMF3's 29-bit integer and must travel as a double,
    // 70000 characters exceed the 16-bit length of a short AMF0 string, and the object that holds
    // itself can only be written as a reference.
    Lines first = runApp(std::string(kEveryKind) +
                         "var a:SharedObject = SharedObject.getLocal('amf3'); fill(a); a.data.bytes = new ByteArray();\n"
                         "a.data.bytes.writeUTFBytes('raw'); a.data.x = <root><k v='1'/></root>;\n"
                         "var b:SharedObject = SharedObject.getLocal('amf0'); b.objectEncoding = 0; fill(b);\n"
                         "trace(a.flush(), b.flush());\n");
    EXPECT_EQ(first, (Lines{"flushed flushed"}));
    // The second player knows nothing of the first one's objects, so identity such as d.loop.me
    // === d.loop has to be rebuilt from references in the file.
    restart();
    Lines second = runApp(std::string(kEveryKind) +
                          "var a:SharedObject = SharedObject.getLocal('amf3'); show(a);\n"
                          "trace(a.data.bytes is ByteArray, a.data.bytes.toString(), a.data.x.k.@v);\n"
                          "var b:SharedObject = SharedObject.getLocal('amf0'); show(b);\n");
    // 29 February 2024, 12:30 UTC, in milliseconds; the script's month 1 is February, as months
    // count from 0.
    std::string dateMs = "1709209800000";
    // Four lines for the AMF3 object, whose bytes and XML have a line of their own, then three for
    // the AMF0 one. The last "true" of the first line says that a member set to undefined is still
    // present after the restart, not dropped.
    Lines expected{"-7 0.25 4294967296 h\xc3\xa9llo true false null undefined true",
                   "3 two 3 c " + dateMs + " true",
                   "true true loop 70000",
                   "true raw 1",
                   "-7 0.25 4294967296 h\xc3\xa9llo true false null undefined true",
                   "3 two 3 c " + dateMs + " true",
                   "true true loop 70000"};
    EXPECT_EQ(second, expected);
}

// A value whose reading makes enough objects for collections to run in the
// middle of it: every table the readers keep stays alive through them.
TEST_F(SharedObjectStoreTest, AValueLargeEnoughToCollectWhileItIsReadComesBackWhole) {
    // 300000 small arrays supply the allocations, and i % 1000 leaves only 1000 different strings.
    // AMF3 writes a repeated string as a reference to an earlier one, so a string lost from the
    // reader's table would show up in later entries.
    Lines first = runApp(
        "var so:SharedObject = SharedObject.getLocal('large');\n"
        "var list:Array = []; for (var i:int = 0; i < 300000; ++i) list.push([i, 'n' + (i % 1000)]);\n"
        "so.data.list = list; so.data.after = 'end'; trace(so.flush());\n");
    EXPECT_EQ(first, (Lines{"flushed"}));
    restart();
    Lines second = runApp(
        "var d:Object = SharedObject.getLocal('large').data;\n"
        "var sum:Number = 0; for each (var a:Array in d.list) sum += a[0];\n"
        "trace(d.list.length, sum, d.list[299999][1], d.after);\n");
    // The sum of 0 to 299999 is 299999 * 300000 / 2 = 44999850000, so one missing or damaged entry
    // changes it; 299999 % 1000 gives the "n999".
    EXPECT_EQ(second, (Lines{"300000 44999850000 n999 end"}));
}

// A NUL would cut the name (or the local path) short of what is checked:
// such names are refused as other bad names are, and nothing is stored
// under the part before it.
TEST_F(SharedObjectStoreTest, ANameOrPathWithANulIsRefused) {
    // The doubled backslash leaves the escape to the script compiler, so the NUL arises in the
    // script's string. The last attempt uses "nul" alone and succeeds, which shows that the NUL
    // and not the rest of the name causes the refusal.
    Lines out = runApp(
        "function attempt(what:String, f:Function):void {\n"
        "  try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.errorID); }\n"
        "}\n"
        "attempt('name', function():void { var so:SharedObject = SharedObject.getLocal('nul\\u0000name');\n"
        "  so.data.x = 1; so.flush(); });\n"
        "attempt('path', function():void { SharedObject.getLocal('kept', '/\\u0000/other.swf'); });\n"
        "attempt('remote', function():void { SharedObject.getRemote('r\\u0000x', 'rtmp://localhost/app'); });\n"
        "attempt('plain', function():void { SharedObject.getLocal('nul'); });\n");
    EXPECT_EQ(out, (Lines{"name 2134", "path 2134", "remote 2134", "plain ok"}));
    // The plain "nul" object was opened but got no data, and an empty object has no file; a file
    // here could only come from the refused name cut at its NUL.
    EXPECT_FALSE(exists(fileOf("nul.sol")));
}

TEST_F(SharedObjectStoreTest, TheScriptInterfaceRefusesWhatItMust) {
    // The first trace pins down the registry's key: the same name gives the same instance, but
    // with "/" as local path it is another object. The attempts then run one by one, each
    // reporting its error number or "ok", so a refusal does not stop those after it.
    Lines out = runApp(
        "function attempt(what:String, f:Function):void {\n"
        "  try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.errorID); }\n"
        "}\n"
        "var so:SharedObject = SharedObject.getLocal('checks');\n"
        "trace(SharedObject.getLocal('checks') === so, SharedObject.getLocal('checks', '/') === so);\n"
        "attempt('space', function():void { SharedObject.getLocal('a b'); });\n"
        "attempt('colon', function():void { SharedObject.getLocal('a:b'); });\n"
        "attempt('hash', function():void { SharedObject.getLocal('a#b'); });\n"
        "attempt('double slash', function():void { SharedObject.getLocal('a//b'); });\n"
        "attempt('parent', function():void { SharedObject.getLocal('../x'); });\n"
        "attempt('inner parent', function():void { SharedObject.getLocal('a/../../x'); });\n"
        "attempt('escaped parent', function():void { SharedObject.getLocal('a', '/%2e%2e'); });\n"
        "attempt('null name', function():void { SharedObject.getLocal(null); });\n"
        "attempt('foreign local path', function():void { SharedObject.getLocal('a', '/other.swf'); });\n"
        "attempt('secure', function():void { SharedObject.getLocal('sec', null, true); });\n"
        "attempt('encoding 1', function():void { so.objectEncoding = 1; });\n"
        "attempt('new', function():void { new SharedObject(); });\n"
        "attempt('null client', function():void { so.client = null; });\n"
        "attempt('deleteAll', function():void { SharedObject.deleteAll('http://example.test/'); });\n"
        "attempt('getRemote', function():void { SharedObject.getRemote('r', 'rtmp://localhost/app'); });\n"
        "attempt('dots inside', function():void { SharedObject.getLocal('a..b'); });\n"
        "attempt('dots at the end', function():void { SharedObject.getLocal('ab..'); });\n"
        "so.data.v = 1; trace(so.flush(-5), so.flush(0));\n");
    // A bad name, a bad path and a secure object this content may not have share the error 2134,
    // while a null name is 2007, since it is an argument error. "/other.swf" is refused because
    // the movie is main.swf and does not lie below it. getRemote succeeds without a connection,
    // and a negative size given to flush is no error.
    EXPECT_EQ(out, (Lines{"true false", "space 2134", "colon 2134", "hash 2134", "double slash 2134",
                          "parent 2134", "inner parent 2134", "escaped parent 2134", "null name 2007",
                          "foreign local path 2134", "secure 2134", "encoding 1 2008", "new 2012",
                          "null client 2004", "deleteAll 2014", "getRemote ok", "dots inside ok",
                          "dots at the end ok", "flushed flushed"}));
    // Nothing escaped the store.
    EXPECT_FALSE(exists(dataDirectory() + "/x.sol"));
    EXPECT_FALSE(exists(storeFolder() + "/x.sol"));
}

TEST_F(SharedObjectStoreTest, ANameWithASlashLivesInAFolderMarkedWithANumberSign) {
    runApp("var so:SharedObject = SharedObject.getLocal('a/b'); so.data.k = 1; so.flush();");
    // The name is stored as "#a/b". A script cannot ask for that folder by name, since "#" is
    // refused in names.
    EXPECT_TRUE(exists(fileOf("#a/b.sol")));
}

TEST_F(SharedObjectStoreTest, ClearingAndEmptyingAnObjectDeleteItsFile) {
    runApp("var so:SharedObject = SharedObject.getLocal('gone'); so.data.k = 1; so.flush();\n"
           "var keep:SharedObject = SharedObject.getLocal('emptied'); keep.data.k = 1; keep.flush();");
    // Without these two checks the absence tested at the end would also hold if nothing had ever
    // been stored.
    ASSERT_TRUE(exists(fileOf("gone.sol")));
    ASSERT_TRUE(exists(fileOf("emptied.sol")));
    // The two ways differ: clear is followed by no flush in the script, while the object whose
    // last member is deleted has its flush, which reports "flushed" although it leaves no file.
    // Either way the size is 0, not that of a bare header.
    Lines out = runApp("var so:SharedObject = SharedObject.getLocal('gone'); so.clear();\n"
                       "trace(so.size, so.data.k);\n"
                       "var keep:SharedObject = SharedObject.getLocal('emptied'); delete keep.data.k;\n"
                       "trace(keep.size, keep.flush());\n");
    EXPECT_EQ(out, (Lines{"0 undefined", "0 flushed"}));
    EXPECT_FALSE(exists(fileOf("gone.sol")));
    EXPECT_FALSE(exists(fileOf("emptied.sol")));
}

TEST_F(SharedObjectStoreTest, AFlushBeyondTheStorageLimitFailsAndKeepsTheStoredFile) {
    runApp("var so:SharedObject = SharedObject.getLocal('limited'); so.data.k = 'small'; so.flush();");
    std::vector<uint8_t> before = readBytes(fileOf("limited.sol"));
    ASSERT_FALSE(before.empty());
    // The limit belongs to the player's SharedObjectList and is set natively, inside enterPlayer,
    // between two scripts; the object already stored stays open.
    ASSERT_TRUE(enterPlayer(host->player(), [&] { SharedObjectList::of(host->player())->setStorageLimit(2000); }));
    // The 4999 letters exceed the limit of 2000 and the flush throws. The object remains usable: a
    // short value is stored afterwards. The last flush fails on its argument alone, as it asks for
    // room for 5000 bytes though the data is small.
    Lines out = runApp(
        "var so:SharedObject = SharedObject.getLocal('limited');\n"
        "so.data.k = new Array(5000).join('y');\n"
        "try { so.flush(); trace('stored'); } catch (e:Error) { trace(e.errorID); }\n"
        "so.data.k = 'fits';\n"
        "trace(so.flush());\n"
        "try { so.flush(5000); trace('stored'); } catch (e:Error) { trace(e.errorID); }\n");
    EXPECT_EQ(out, (Lines{"2130", "flushed", "2130"}));
    // With -1 even a tiny value is refused, but clear still works, as it needs no room.
    ASSERT_TRUE(enterPlayer(host->player(), [&] { SharedObjectList::of(host->player())->setStorageLimit(-1); }));
    EXPECT_EQ(runApp("var so:SharedObject = SharedObject.getLocal('limited'); so.data.k = 'none';\n"
                     "try { so.flush(); } catch (e:Error) { trace(e.errorID); }\n"
                     "so.clear(); trace(so.size);\n"),
              (Lines{"2130", "0"}));
}

TEST_F(SharedObjectStoreTest, AWriteThatFailsLeavesThePreviousFileWhole) {
    runApp("var so:SharedObject = SharedObject.getLocal('full'); so.data.k = 'first'; so.flush();");
    std::vector<uint8_t> before = readBytes(fileOf("full.sol"));
    ASSERT_FALSE(before.empty());
    Lines out;
    {
        testing::FileSizeLimit limit(200);
        // If the limit did not take hold, the flush would succeed and the failure below would
        // wrongly point at the store.
        ASSERT_TRUE(limit.active());
        out = runApp(
            "var so:SharedObject = SharedObject.getLocal('full');\n"
            "so.data.k = new Array(1000).join('z');\n"
            "try { so.flush(); trace('stored'); } catch (e:Error) { trace(e.errorID); }\n");
    }
    EXPECT_EQ(out, (Lines{"2130"}));
    // The comparison covers every byte: the new content goes to a temporary file first, and the
    // stored one is replaced only after a complete write. The ".sxx" checked next is that
    // temporary file.
    EXPECT_EQ(readBytes(fileOf("full.sol")), before);
    EXPECT_FALSE(exists(fileOf("full.sxx")));
    // Still dirty: the next flush, with room, stores the new value.
    EXPECT_EQ(runApp("trace(SharedObject.getLocal('full').flush());"), (Lines{"flushed"}));
    // The 999 letters plus header and member name pass 1000 bytes, whereas the file with "first"
    // has only a few dozen.
    EXPECT_GT(readBytes(fileOf("full.sol")).size(), 1000u);
}

TEST_F(SharedObjectStoreTest, TheUnloadOfThePlayerStoresWhatWasNeverFlushed) {
    // The increment after the assignment makes 42 the value at unload; a 41 after the restart
    // would mean that an earlier state had been stored.
    runApp("var so:SharedObject = SharedObject.getLocal('unflushed'); so.data.count = 41; so.data.count++;");
    EXPECT_FALSE(exists(fileOf("unflushed.sol")));
    restart();
    EXPECT_EQ(runApp("trace(SharedObject.getLocal('unflushed').data.count);"), (Lines{"42"}));
}

TEST_F(SharedObjectStoreTest, AnObjectScriptsDroppedIsStoredAfterTheNextCollection) {
    // The function keeps the variable local. Declared at the top level it would stay reachable,
    // and the collection could not drop the object.
    runApp("(function():void { var so:SharedObject = SharedObject.getLocal('dropped'); so.data.k = 'kept'; })();");
    EXPECT_FALSE(exists(fileOf("dropped.sol")));
    ASSERT_TRUE(enterPlayer(host->player(), [&] {
        // The order counts: the collection has to find the object unreachable before the frame
        // pass can store it, and no script runs in between to open it again.
        host->player()->collector()->collect();
        SharedObjectList::of(host->player())->runPass(SharedObjectPass::Frame);
    }));
    EXPECT_TRUE(exists(fileOf("dropped.sol")));
    // Opened again: a new instance that reads the file.
    EXPECT_EQ(runApp("trace(SharedObject.getLocal('dropped').data.k);"), (Lines{"kept"}));
}

TEST_F(SharedObjectStoreTest, AFileOfTheOldestLayoutIsMovedToTheStore) {
    // What an older player wrote straight below the base directory.
    std::string dir = dataDirectory() + "/main.swf";
    // mkdir creates one level per call, so the base comes before the movie's folder. The results
    // are not checked, as a folder may already be there.
    mkdir(dataDirectory().c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    // The 44 bytes of the AMF0 worked example, but with the name in upper case: the load has to
    // match "PREFS" to "prefs".
    std::vector<uint8_t> old = {0x00, 0xbf, 0, 0, 0, 0x26, 'T', 'C', 'S', 'O', 0, 4, 0, 0, 0, 0, 0, 5, 'P', 'R',
                                'E', 'F', 'S', 0, 0, 0, 0, 0, 5, 'c', 'o', 'u', 'n', 't', 0, 0x40, 0x08, 0, 0, 0,
                                0, 0, 0, 0};
    std::ofstream(dir + "/prefs.sol", std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 44);
    EXPECT_EQ(runApp("trace(SharedObject.getLocal('prefs').data.count);"), (Lines{"3"}));
    // The load moves the file and does not copy it; were the old one left, two files would stand
    // for one object.
    EXPECT_FALSE(exists(dir + "/prefs.sol"));
    EXPECT_TRUE(exists(fileOf("prefs.sol")));
}

// An application's object that the store's own layout holds (from a player
// before the application kept its objects in its local store) reads back,
// moves to the local store, and its old file goes once the new is written.
TEST_F(SharedObjectStoreTest, AnObjectOfTheStoresOwnLayoutMovesToTheApplicationsStore) {
    // The player itself writes the file first, which gives the test real bytes to put in the old
    // place and to compare with after the move.
    runApp("var so:SharedObject = SharedObject.getLocal('prefs'); so.data.count = 3; so.flush();");
    restart();
    std::vector<uint8_t> written = readBytes(fileOf("prefs.sol"));
    ASSERT_FALSE(written.empty());
    // The file where the store's own layout kept it, the new one gone.
    std::string old = storeFolder();
    // An empty store folder would turn the paths below into "/localhost" at the root of the file
    // system, so the test has to stop here.
    ASSERT_FALSE(old.empty());
    for (const char* dir : {"/localhost", "/localhost/main.swf"})
        mkdir((old + dir).c_str(), 0700);
    std::ofstream(storeLayoutFileOf("prefs.sol"), std::ios::binary)
        .write(reinterpret_cast<const char*>(written.data()), std::streamsize(written.size()));
    // With the file in the new place gone, the copy in the store's own layout is the only source
    // left for the 3.
    ASSERT_EQ(std::remove(fileOf("prefs.sol").c_str()), 0);
    EXPECT_EQ(runApp("trace(SharedObject.getLocal('prefs').data.count);"), (Lines{"3"}));
    EXPECT_FALSE(exists(storeLayoutFileOf("prefs.sol")));
    EXPECT_EQ(readBytes(fileOf("prefs.sol")), written);
    // A later player reads it from its new place.
    restart();
    EXPECT_EQ(runApp("var so:SharedObject = SharedObject.getLocal('prefs'); trace(so.data.count, so.size > 0);"),
              (Lines{"3 true"}));
}

// One bad file image; the name becomes the suffix of the test and also tells a failure apart,
// since the expectation is the same for each.
struct DamagedFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

// SharedObjectHost is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SharedObjectDamagedFileTest : public testing::SharedObjectHost,
                                    public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(SharedObjectDamagedFileTest, LeavesTheObjectEmpty) {
    // The valid object creates the folders and the file to overwrite. Its flush also leaves
    // nothing unsaved, so the unload in restart has no reason to write over the planted bytes.
    runApp("var so:SharedObject = SharedObject.getLocal('prefs'); so.data.count = 1; so.flush();");
    const std::vector<uint8_t>& bytes = GetParam().bytes;
    std::ofstream(fileOf("prefs.sol"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    restart();
    // Counting the members as well as reading one shows that a file which breaks off midway leaves
    // no partly read members behind.
    EXPECT_EQ(runApp("var so:SharedObject = SharedObject.getLocal('prefs'); var n:int = 0;\n"
                     "for (var k:String in so.data) n++; trace(n, so.data.count);"),
              (Lines{"0 undefined"}));
}

// Builds a file holding one AMF0 member, count = 3, around the version, name and record given.
// Version 4 has an extra header word of 4 bytes that the others lack, so prefs takes 44 bytes in
// version 4 and 40 in version 2. A record byte of 0xff makes it record 3 (0x00ff >> 6) in place of
// 2.
std::vector<uint8_t> prefsFile(uint16_t version, const char* name = "prefs", uint8_t record = 0xbf) {
    std::vector<uint8_t> b = {0x00, record, 0, 0, 0, 0, 'T', 'C', 'S', 'O', uint8_t(version >> 8), uint8_t(version)};
    if (version == 4)
        b.insert(b.end(), {0, 0, 0, 0});
    size_t n = std::strlen(name);
    b.push_back(0);
    b.push_back(uint8_t(n));
    b.insert(b.end(), name, name + n);
    b.insert(b.end(), {0, 0, 0, 0, 0, 5, 'c', 'o', 'u', 'n', 't', 0, 0x40, 0x08, 0, 0, 0, 0, 0, 0, 0});
    // The length is known only now, so it is filled in last. It goes into the lowest of its four
    // bytes alone, which holds while the name is short enough to keep it below 256.
    uint32_t length = uint32_t(b.size() - 6);
    b[5] = uint8_t(length);
    return b;
}

// Drops the end but leaves the length in the header as it was. n must not exceed the size, or
// resize would append zeros.
std::vector<uint8_t> cutShort(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

// Each image breaks one thing. Versions 1 and 5 lie next to versions 2 and 4, which do load. The
// first entry has a correct record length but only three letters of the signature. The last keeps
// 30 of 44 bytes: the header promises 38 after it, only 24 are there, and the file ends after the
// "c" of "count".
const DamagedFile kDamagedFiles[] = {
    {"NineBytes", {0x00, 0xbf, 0, 0, 0, 3, 'T', 'C', 'S'}},
    {"VersionOne", prefsFile(1)},
    {"VersionFive", prefsFile(5)},
    {"AnotherName", prefsFile(4, "prefs2")},
    {"FirstRecordNotTwo", prefsFile(4, "prefs", 0xff)},
    {"CutShort", cutShort(prefsFile(4), 30)},
};

INSTANTIATE_TEST_SUITE_P(Files, SharedObjectDamagedFileTest, ::testing::ValuesIn(kDamagedFiles),
                         [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

TEST_F(SharedObjectStoreTest, OlderFormatsAndOtherCasesOfTheNameLoad) {
    runApp("var so:SharedObject = SharedObject.getLocal('prefs'); so.data.count = 1; so.flush();");
    // Version 2 and an upper-case name at once. The file says 3 where the script stored 1, so a 3
    // after the restart proves that this image was read.
    std::vector<uint8_t> v2 = prefsFile(2, "PREFS");
    std::ofstream(fileOf("prefs.sol"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(v2.data()), std::streamsize(v2.size()));
    restart();
    EXPECT_EQ(runApp("trace(SharedObject.getLocal('prefs').data.count);"), (Lines{"3"}));
}

}  // namespace
}  // namespace tuvo
