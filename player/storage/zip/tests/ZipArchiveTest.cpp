// ZipArchive and ZipEntry from script: archives of python's zipfile loaded
// and read, ours saved and read by python and unzip, extraction that stays
// in its folder, and the background jobs with their events.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player/core/PlayerVMCore.h"
#include "player/storage/files/tests/FileTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Gives the tests one folder seen from both sides: store(name) builds a path in it for C++, python
// and shell commands, while scripts reach the same folder through the variable store, which runZip
// and runZipUntilDone declare ahead of the source. An archive that python writes to store("x.zip")
// is therefore what store.resolvePath('x.zip') opens.
class ZipArchives : public testing::FileHost {
protected:
    void SetUp() override {
        testing::FileHost::SetUp();
        // mkdir makes one level at a time, so "data" has to exist before the storage directory is
        // made.
        mkdir((app.path + "/data").c_str(), 0700);
        mkdir(storageDirectory().c_str(), 0700);
    }
    Lines runZip(const std::string& source) {
        return runFiles("import tuvo.utils.*;\nvar store:File = File.applicationStorageDirectory;\n" + source);
    }
    // For scripts with asynchronous jobs, whose events come after the script body has ended. Such
    // a script traces 'done' from its last listener to mark the end.
    Lines runZipUntilDone(const std::string& source) {
        return runUntilDone("import tuvo.utils.*;\nvar store:File = File.applicationStorageDirectory;\n" + source);
    }
    std::string store(const std::string& name) const { return storageDirectory() + "/" + name; }
};

TEST_F(ZipArchives, ANewEntry) {
    // The flags are kZipEntryDefaultFlags. The data is an empty array because the entry has
    // neither kept bytes nor an archive to decode from, and clone answers null. The constants sit
    // in the upper half of the flags word, where the Unix mode lives: OTHER_EXECUTE is mode bit 1
    // shifted left by 16, which is 10000 in hex.
    EXPECT_EQ(runZip("var e:ZipEntry = new ZipEntry('a');\n"
                     "trace(e.name, e.flags.toString(16), e.compress, e.modified, e.data.length, e.clone());\n"
                     "trace(ZipEntry.FILE.toString(16), ZipEntry.DIRECTORY.toString(16), ZipEntry.LINK.toString(16),\n"
                     "      ZipEntry.OTHER_EXECUTE.toString(16));\n"
                     "var z:ZipArchive = new ZipArchive();\n"
                     "trace(z.entries.length, z.findEntry('a'), z.removeEntry('a'));\n"),
              (Lines{"a 81a40000 true null 0 null", "80000000 40000000 20000000 10000", "0 null false"}));
}

// Python's archive: names, data, methods, modes (a DOS-only entry gets a
// made-up mode) and dates, read from a file and from a ByteArray alike.
TEST_F(ZipArchives, PythonsArchiveReads) {
    // The three entries differ in method and in where their mode comes from. 's.txt' keeps
    // zipfile's default attributes, octal 600 with no file type; 'd.txt' sets a full Unix mode;
    // 'ro/' claims a DOS origin and carries just the DOS bits for folder and read-only. The
    // seconds are even because DOS times count in steps of two.
    EXPECT_EQ(python("import zipfile, sys\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                     "  z.writestr(zipfile.ZipInfo('s.txt', (2020, 1, 2, 3, 4, 6)), b'stored')\n"
                     "  i = zipfile.ZipInfo('d.txt', (1999, 12, 31, 23, 59, 58)); i.compress_type = zipfile.ZIP_DEFLATED\n"
                     "  i.external_attr = 0o100750 << 16\n"
                     "  z.writestr(i, b'deflated ' * 100)\n"
                     "  j = zipfile.ZipInfo('ro/', (2001, 1, 1, 0, 0, 0)); j.create_system = 0; j.external_attr = 0x11\n"
                     "  z.writestr(j, b'')\n"
                     "print('ok')\n",
                     store("py.zip")),
              Lines{"ok"});
    // The modes can be traced by hand. Octal 600 shifted by 16 is 1800000 and octal 100750 is
    // 81e80000. For 'ro/' the made-up mode is 416d, octal 040555, a folder nobody may write to,
    // with the DOS bits 11 kept below it. Position 7 shows that loadFromByteArray reads the array
    // from its start wherever the position is, and 'D.TXT' shows that findEntry minds case. The
    // 900 bytes are nine characters a hundred times.
    EXPECT_EQ(runZip("function show(z:ZipArchive):void {\n"
                     "  for each (var e:ZipEntry in z.entries) {\n"
                     "    var m:Date = e.modified;\n"
                     "    trace(e.name, e.compress, e.flags.toString(16), m.fullYear, m.month + 1, m.date, m.hours,\n"
                     "          m.minutes, m.seconds, e.data.length, e.data.readUTFBytes(Math.min(6, e.data.length)));\n"
                     "  }\n"
                     "}\n"
                     "var z:ZipArchive = ZipArchive.load(store.resolvePath('py.zip'));\n"
                     "show(z);\n"
                     "var s:FileStream = new FileStream(); s.open(store.resolvePath('py.zip'), FileMode.READ);\n"
                     "var b:ByteArray = new ByteArray(); s.readBytes(b); s.close(); b.position = 7;\n"
                     "var y:ZipArchive = ZipArchive.loadFromByteArray(b);\n"
                     "trace(y.entries.length, y.findEntry('d.txt').data.length, y.findEntry('D.TXT'));\n"),
              (Lines{"s.txt false 1800000 2020 1 2 3 4 6 6 stored", "d.txt true 81e80000 1999 12 31 23 59 58 900 deflat",
                     "ro/ false 416d0011 2001 1 1 0 0 0 0 ", "3 900 null"}));
}

TEST_F(ZipArchives, ArchivesWeSaveArePythonsAndUnzips) {
    // The sizes pin the exact layout. The one-entry archive has a local header of 30 bytes, the
    // name's 5 and the data's 3, then a central record of 46 + 5 and an end record of 22: 111 in
    // all, which leaves no room for extra fields. saveToByteArray returns the bytes it wrote,
    // 2158, and puts them after the 'xy' already there, hence a length of 2160.
    EXPECT_EQ(runZip("var z:ZipArchive = new ZipArchive();\n"
                     "var a:ZipEntry = new ZipEntry('a.txt', false); a.data.writeUTFBytes('abc');\n"
                     "a.modified = new Date(2021, 2, 14, 15, 9, 26);\n"
                     "var b:ZipEntry = new ZipEntry('dir/b.txt');\n"
                     "for (var i:int = 0; i < 1000; ++i) b.data.writeUTFBytes('line ' + i + '\\n');\n"
                     "z.entries.push(a); z.entries.push(b);\n"
                     "var bytes:ByteArray = new ByteArray(); bytes.writeUTFBytes('xy');\n"
                     "trace(z.saveToByteArray(bytes), bytes.length);\n"
                     "var only:ZipArchive = new ZipArchive(); only.entries.push(a);\n"
                     "trace(only.save(store.resolvePath('one.zip')), z.save(store.resolvePath('two.zip')));\n"),
              (Lines{"2158 2160", "111 2158"}));
    // testzip answers None when the checksums of all entries match. Script's month 2 is March, so
    // python reports 3. Method 0 is stored, from the false given to the constructor, and 8 is
    // deflated. The size 8890 is 1000 lines of 6 fixed characters plus 2890 digits.
    EXPECT_EQ(python("import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1] + '/two.zip')\nprint(z.testzip())\n"
                     "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size, i.date_time if i.filename == 'a.txt' else '')\n"
                     "print(z.read('dir/b.txt').splitlines()[999])\n",
                     storageDirectory()),
              (Lines{"None", "a.txt 0 3 (2021, 3, 14, 15, 9, 26)", "dir/b.txt 8 8890 ", "b'line 999'"}));
    // unzip is a second reader, independent of python's. The emptiness check has to stop the test
    // before unzip[0] is read.
    Lines unzip = testing::commandLines("unzip -tq '" + store("two.zip") + "'");
    ASSERT_FALSE(unzip.empty());
    EXPECT_NE(unzip[0].find("No errors detected"), std::string::npos);
}

// Folders and files are made; file entries without data, names that leave
// the folder and link entries are not, and no link already there is
// followed.
TEST_F(ZipArchives, ExtractionStaysInItsFolder) {
    // The link "out/escape" is in place before the extraction, so the entry 'escape/through.txt'
    // would land in the outside folder if links were followed.
    std::string outside = app.path + "/outside";
    mkdir(outside.c_str(), 0700);
    mkdir(store("out").c_str(), 0700);
    ASSERT_EQ(symlink(outside.c_str(), store("out/escape").c_str()), 0);
    EXPECT_EQ(python("import zipfile, sys\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                     "  z.writestr('d/', b'')\n"
                     "  z.writestr('d/x.txt', b'12345')\n"
                     "  z.writestr('e.txt', b'')\n"
                     "  z.writestr('../evil.txt', b'no')\n"
                     "  z.writestr('/abs.txt', b'no')\n"
                     "  z.writestr('escape/through.txt', b'no')\n"
                     "  l = zipfile.ZipInfo('link'); l.create_system = 3; l.external_attr = 0o120777 << 16\n"
                     "  z.writestr(l, '" + outside + "')\n"
                     "print('ok')\n",
                     store("hostile.zip")),
              Lines{"ok"});
    // Of the eight entries two are made and counted: the folder 'd/' and the file 'd/x.txt'.
    // 'e.txt' has no data, three names lead out of the folder, and 'link' is a link by its mode,
    // octal 120777. A target folder that does not exist raises 2014.
    EXPECT_EQ(runZip("var z:ZipArchive = ZipArchive.load(store.resolvePath('hostile.zip'));\n"
                     "trace(z.extractFiles(store.resolvePath('out')));\n"
                     "var out:File = store.resolvePath('out');\n"
                     "trace(out.resolvePath('d/x.txt').size, out.resolvePath('e.txt').exists, out.resolvePath('link').exists);\n"
                     "try { z.extractFiles(store.resolvePath('missing')); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"2", "5 false false", "2014"}));
    // The outside folder must still be empty, which covers both the link already there and the
    // link entry pointing to it.
    EXPECT_EQ(testing::commandLines("ls -A '" + outside + "' | wc -l"), Lines{"0"});
    // '../evil.txt' would have appeared beside "out", so the storage directory must hold nothing
    // but the archive and that folder.
    EXPECT_EQ(testing::commandLines("ls -A '" + storageDirectory() + "'"), (Lines{"hostile.zip", "out"}));
}

TEST_F(ZipArchives, DamagedArchivesAndEntriesAreRefused) {
    // Byte 40 lies in the deflated stream, which starts at 35 after the 30 bytes of the local
    // header and the 5 of the name. The directory at the end stays intact, so the archive loads
    // and the damage shows when the entry is decoded. 'none.zip' has no directory to find at all.
    EXPECT_EQ(python("import zipfile, sys\n"
                     "with zipfile.ZipFile(sys.argv[1] + '/bad.zip', 'w') as z:\n"
                     "  z.writestr('t.txt', b'text ' * 1000, zipfile.ZIP_DEFLATED)\n"
                     "b = bytearray(open(sys.argv[1] + '/bad.zip', 'rb').read())\n"
                     "b[40] ^= 0xff\n"
                     "open(sys.argv[1] + '/bad.zip', 'wb').write(b)\n"
                     "open(sys.argv[1] + '/none.zip', 'wb').write(b'not an archive')\n"
                     "print('ok')\n",
                     storageDirectory()),
              Lines{"ok"});
    // Two kinds of failure are told apart. What cannot be loaded as an archive raises 3000, be it
    // wrong content, a missing file or an empty array, and a null argument raises 2007. An archive
    // that loads but whose entry does not decode raises 2058 from the data getter and from saving.
    // Extraction counts 0 and leaves no file.
    EXPECT_EQ(runZip("function attempt(f:Function):void { try { f(); trace('ok'); } catch (e:Error) { trace(e.errorID); } }\n"
                     "attempt(function():void { ZipArchive.load(store.resolvePath('none.zip')); });\n"
                     "attempt(function():void { ZipArchive.load(store.resolvePath('missing.zip')); });\n"
                     "attempt(function():void { ZipArchive.loadFromByteArray(new ByteArray()); });\n"
                     "attempt(function():void { ZipArchive.load(null); });\n"
                     "var z:ZipArchive = ZipArchive.load(store.resolvePath('bad.zip'));\n"
                     "attempt(function():void { z.entries[0].data; });\n"
                     "attempt(function():void { z.saveToByteArray(new ByteArray()); });\n"
                     "trace(z.extractFiles(store), store.resolvePath('t.txt').exists);\n"),
              (Lines{"3000", "3000", "3000", "2007", "2058", "2058", "0 false"}));
}

// Python writes an archive of one entry "s.txt" ("hello world", stored or
// deflated) whose records carry the size fields given: the local header's
// 32-bit fields and ZIP64 values (uncompressed, compressed; None: no ZIP64
// field), then the central record's.
const char kZip64Maker[] =
    "import struct, sys, zlib\n"
    "def build(path, method, local32, local64, central32, central64):\n"
    "  data = b'hello world'\n"
    "  c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
    "  payload = data if method == 0 else c.compress(data) + c.flush()\n"
    "  def extra(z):\n"
    "    if z is None: return b''\n"
    "    body = b''.join(struct.pack('<Q', v) for v in z)\n"
    "    return struct.pack('<HH', 1, len(body)) + body\n"
    "  le, ce, crc = extra(local64), extra(central64), zlib.crc32(data)\n"
    "  local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, method, 0, 0, crc, local32[0], local32[1], 5, len(le))\n"
    "  central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, method, 0, 0, crc, central32[0],\n"
    "                        central32[1], 5, len(ce), 0, 0, 0, 0x81a40000, 0)\n"
    "  body = local + b's.txt' + le + payload\n"
    "  directory = central + b's.txt' + ce\n"
    "  end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(directory), len(body), 0)\n"
    "  open(path, 'wb').write(body + directory + end)\n"
    "F = 0xFFFFFFFF\n"
    "d = sys.argv[1] + '/'\n"
    "build(d + 'fine.zip', 0, (F, F), (11, 11), (11, 11), None)\n"
    "build(d + 'localhuge.zip', 0, (F, F), (11, 1 << 40), (11, 11), None)\n"
    "build(d + 'localpast.zip', 0, (F, F), (11, 1000), (11, 11), None)\n"
    "build(d + 'localmissing.zip', 0, (F, F), None, (11, 11), None)\n"
    "build(d + 'centralnone.zip', 0, (0, 0), None, (F, F), (11, 0))\n"
    "build(d + 'centralpast.zip', 0, (0, 0), None, (F, F), (11, 1000))\n"
    "build(d + 'deflatednone.zip', 8, (0, 0), None, (F, F), (11, 0))\n"
    "print('ok')\n";

// A ZIP64 size or compressed size that lies (beyond the data, past the
// input, marked but missing, no bytes for some) is refused with IOError
// 2058: the entry's data is never an empty array, and extraction makes no
// file of it, also after the data was asked for. An archive whose ZIP64
// values tell the truth reads and extracts.
TEST_F(ZipArchives, LyingZip64SizesAreRefused) {
    // A 32-bit size field of 0xFFFFFFFF says that the true value is in the ZIP64 field. The maker
    // uses that in the local header for the first four archives and in the central record for the
    // last three. The payload is the same text throughout, so the archives differ in the sizes
    // they state and, for 'deflatednone', in the method.
    ASSERT_EQ(python(kZip64Maker, storageDirectory()), Lines{"ok"});
    // Each traced line holds the name, then the data's length or the error, then two extractions
    // and whether the file exists. The first extraction uses the archive whose data was already
    // asked for, the second a freshly loaded one, so that a failed read cannot change what
    // extraction does afterwards.
    Lines out = runZip(
        "for each (var name:String in ['fine', 'localhuge', 'localpast', 'localmissing', 'centralnone',\n"
        "                              'centralpast', 'deflatednone']) {\n"
        "  var r:Array = [name];\n"
        "  var z:ZipArchive = ZipArchive.load(store.resolvePath(name + '.zip'));\n"
        "  try { r.push(z.entries[0].data.length); } catch (e:Error) { r.push(e.errorID); }\n"
        "  var target:File = store.resolvePath('out-' + name);\n"
        "  target.createDirectory();\n"
        "  for each (var archive:ZipArchive in [z, ZipArchive.load(store.resolvePath(name + '.zip'))]) {\n"
        "    try { r.push(archive.extractFiles(target)); } catch (e:Error) { r.push(e.errorID); }\n"
        "  }\n"
        "  r.push(target.resolvePath('s.txt').exists);\n"
        "  trace(r.join(' '));\n"
        "}\n");
    // In 'localpast' the local header claims 1000 compressed bytes where the central record says
    // 11, and 'localmissing' marks its sizes as ZIP64 but carries no such field. 'centralnone' and
    // 'deflatednone' promise 11 bytes out of 0. 'fine' has 11 in both places, the length of "hello
    // world", and extracts twice over the same file.
    EXPECT_EQ(out, (Lines{"fine 11 1 1 true", "localhuge 2058 2058 2058 false", "localpast 2058 2058 2058 false",
                          "localmissing 2058 2058 2058 false", "centralnone 2058 2058 2058 false",
                          "centralpast 2058 2058 2058 false", "deflatednone 2058 2058 2058 false"}));
}

// Python writes "zeros.zip": 64 MiB of zeros deflated to some 64 KiB, and
// "shared.zip": eleven entries whose central records all name the data of
// the first (Info-ZIP's unzip refuses it as overlapped).
const char kBombMaker[] =
    "import struct, sys, zipfile\n"
    "d = sys.argv[1] + '/'\n"
    "with zipfile.ZipFile(d + 'zeros.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "  z.writestr('zeros.bin', bytes(64 << 20))\n"
    "  z.writestr('after.txt', b'after')\n"
    "with zipfile.ZipFile(d + 'one.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "  z.writestr('a', b'x' * 5000)\n"
    "b = open(d + 'one.zip', 'rb').read()\n"
    "at = struct.unpack('<I', b[-6:-2])[0]\n"
    "record = b[at:-22]\n"
    "records = record + b''.join(record[:-1] + c.encode() for c in 'bcdefghijk')\n"
    "end = bytearray(b[-22:])\n"
    "struct.pack_into('<HHI', end, 8, 11, 11, len(records))\n"
    "open(d + 'shared.zip', 'wb').write(b[:at] + records + bytes(end))\n"
    "print('ok')\n";

// A bomb is refused with an error, nothing of it written or held: an
// entry that would inflate past 256 times its size (beyond 16 MiB) raises
// IOError 2058 from its data, extractFiles and save, and its asynchronous
// extraction reports "ioError" 2058 while the entry beside it is
// extracted; an archive whose entries share one stream does not load.
TEST_F(ZipArchives, BombsAreRefusedWithAnError) {
    ASSERT_EQ(python(kBombMaker, storageDirectory()), Lines{"ok"});
    // Exit status 12 is how unzip reports overlapping entries, so this confirms that the maker
    // really built such an archive before our own refusal is tested.
    EXPECT_EQ(testing::commandLines("unzip -tqq '" + store("shared.zip") + "' >/dev/null 2>&1; echo $?"), Lines{"12"});
    mkdir(store("out").c_str(), 0700);
    mkdir(store("async").c_str(), 0700);
    // The 64 MiB of zeros deflate to about 64 KiB, and 256 times that is about 16 MiB, well short
    // of what the entry would inflate to. The synchronous extraction stops at the error, so 'out'
    // stays empty and even 'after.txt' is not made. The asynchronous one reports the error, goes
    // on to 'after.txt' and still ends with complete. It runs on a newly loaded archive, apart
    // from the earlier failures.
    EXPECT_EQ(runZipUntilDone(
                  "function attempt(f:Function):void { try { trace(f()); } catch (e:Error) { trace(e.errorID); } }\n"
                  "attempt(function():* { return ZipArchive.load(store.resolvePath('shared.zip')); });\n"
                  "var s:FileStream = new FileStream(); s.open(store.resolvePath('shared.zip'), FileMode.READ);\n"
                  "var b:ByteArray = new ByteArray(); s.readBytes(b); s.close();\n"
                  "attempt(function():* { return ZipArchive.loadFromByteArray(b); });\n"
                  "var z:ZipArchive = ZipArchive.load(store.resolvePath('zeros.zip'));\n"
                  "attempt(function():* { return z.entries[0].data.length; });\n"
                  "attempt(function():* { return z.extractFiles(store.resolvePath('out')); });\n"
                  "attempt(function():* { return z.saveToByteArray(new ByteArray()); });\n"
                  "trace(store.resolvePath('out').getDirectoryListing().length);\n"
                  "var y:ZipArchive = ZipArchive.load(store.resolvePath('zeros.zip'));\n"
                  "y.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace('ioError', e.errorID); });\n"
                  "y.addEventListener(Event.COMPLETE, function(e:Event):void {\n"
                  "  var made:Array = [];\n"
                  "  for each (var f:File in store.resolvePath('async').getDirectoryListing()) made.push(f.name);\n"
                  "  trace('complete', made.join(' '));\n"
                  "  trace('done');\n"
                  "});\n"
                  "y.extractFilesAsync(store.resolvePath('async'));\n"),
              (Lines{"3000", "3000", "2058", "2058", "2058", "0", "ioError 2058", "complete after.txt", "done"}));
}

// extractFiles is the script's work: the script timeout (its interrupt,
// which the watchdog thread raises; raised here by a thread of the test as
// soon as the first entry's file is being written) stops it between two
// pieces of an entry or two entries, with ScriptTimeoutError 1502, leaving
// whole files and no part of one.
TEST_F(ZipArchives, TheScriptTimeoutStopsAnExtraction) {
    constexpr int kEntries = 20000;
    // Large enough to take several pieces to write, yet not beyond the 16 MiB up to which the
    // expansion bound does not apply, so the entry is not refused as a bomb.
    constexpr off_t kBig = 16 << 20;
    ASSERT_EQ(python("import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1] + '/many.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "  z.writestr('big.bin', bytes(" + std::to_string(kBig) + "))\n"
                     "  for i in range(" + std::to_string(kEntries) + "):\n"
                     "    z.writestr('f%05d' % i, b'x')\n"
                     "print('ok')\n",
                     storageDirectory()),
              Lines{"ok"});
    std::string out = store("out");
    mkdir(out.c_str(), 0700);
    // Waits for a first name to appear in the folder, with -A so that names starting with a dot
    // count too. The tries are limited: if nothing ever appears the interrupt is still raised and
    // the thread ends, so the join below cannot hang.
    std::thread watchdog([&] {
        for (int i = 0; i < 20000; ++i) {
            if (!testing::commandLines("ls -A '" + out + "'").empty())
                break;
            usleep(200);
        }
        host->vmCore()->requestInterrupt(kInterruptTimeout);
    });
    Lines lines = runZip("var z:ZipArchive = ZipArchive.load(store.resolvePath('many.zip'));\n"
                         "try { trace(z.extractFiles(store.resolvePath('out'))); }\n"
                         "catch (e:ScriptTimeoutError) { trace('timeout', e.errorID); }\n");
    // The thread uses out by reference and must be joined before the test returns; destroying a
    // thread that is still joinable ends the process.
    watchdog.join();
    EXPECT_EQ(lines, Lines{"timeout 1502"});
    Lines made = testing::commandLines("ls -A '" + out + "' | wc -l");
    ASSERT_EQ(made.size(), 1u);
    // The archive has one entry more than kEntries, so a count below it proves that the extraction
    // stopped early. The size is asserted first because stoi needs a line to read.
    EXPECT_LT(std::stoi(made[0]), kEntries);
    // Names starting with ".tuvo" would be files still being written; grep -c prints 0 when it
    // finds none.
    EXPECT_EQ(testing::commandLines("ls -A '" + out + "' | grep -c '^[.]tuvo'"), Lines{"0"});
    // The first entry is there whole, or not at all.
    struct stat st;
    if (::stat((out + "/big.bin").c_str(), &st) == 0) {
        EXPECT_EQ(st.st_size, kBig);
    }
}

TEST_F(ZipArchives, BackgroundJobsReportProgressThenComplete) {
    mkdir(store("src").c_str(), 0700);
    mkdir(store("src/sub").c_str(), 0700);
    // File i holds i * 100 bytes, so "f0.txt" is empty and "f3.txt" has 300. The different lengths
    // let the traces below show that each entry got its own file's data.
    for (int i = 0; i < 4; ++i)
        std::ofstream(store("src/f" + std::to_string(i) + ".txt")) << std::string(size_t(i * 100), 'a' + char(i));
    std::ofstream(store("src/sub/g.txt")) << "sub";
    mkdir(store("dst").c_str(), 0700);
    // The two errors come first because the script body runs to its end before any event is
    // delivered: while a job runs, its archive's entries cannot be read and a second archive
    // cannot start a job. Progress counts entries, not bytes. There are five, and the last is
    // announced by complete instead of a progress event. The first complete starts the extraction
    // from inside its listener, so the job must already be over by then; step tells the two
    // completes apart.
    EXPECT_EQ(runZipUntilDone(
                  "var z:ZipArchive = new ZipArchive();\n"
                  "var other:ZipArchive = new ZipArchive();\n"
                  "z.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {\n"
                  "  trace('progress', e.bytesLoaded, e.bytesTotal); });\n"
                  "var step:int = 0;\n"
                  "z.addEventListener(Event.COMPLETE, function(e:Event):void {\n"
                  "  if (step++ == 0) {\n"
                  "    var names:Array = []; for each (var n:ZipEntry in z.entries) names.push(n.name + ':' + n.data.length);\n"
                  "    trace('added', names.join(' '));\n"
                  "    z.extractFilesAsync(store.resolvePath('dst'));\n"
                  "  } else {\n"
                  "    trace('extracted', store.resolvePath('dst/sub/g.txt').size, store.resolvePath('dst/f3.txt').size);\n"
                  "    trace('done');\n"
                  "  }\n"
                  "});\n"
                  "z.addFilesAsync(store.resolvePath('src'));\n"
                  "try { z.entries; } catch (e:Error) { trace('busy', e.errorID); }\n"
                  "try { other.addFilesAsync(store.resolvePath('src')); } catch (e:Error) { trace('one job', e.errorID); }\n"),
              (Lines{"busy 2014", "one job 2014", "progress 1 5", "progress 2 5", "progress 3 5", "progress 4 5",
                     "added f0.txt:0 f1.txt:100 f2.txt:200 f3.txt:300 sub/g.txt:3", "progress 1 5", "progress 2 5",
                     "progress 3 5", "progress 4 5", "extracted 3 300", "done"}));
}

}  // namespace
}  // namespace tuvo
