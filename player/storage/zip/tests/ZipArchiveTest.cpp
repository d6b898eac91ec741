// ZipArchive and ZipEntry from script: archives of python's zipfile loaded
// and read, ours saved and read by python and unzip, extraction that stays
// in its folder, and the background jobs with their events.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "player/storage/files/tests/FileTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class ZipArchives : public testing::FileHost {
protected:
    void SetUp() override {
        testing::FileHost::SetUp();
        mkdir((app.path + "/data").c_str(), 0700);
        mkdir(storageDirectory().c_str(), 0700);
    }
    Lines runZip(const std::string& source) {
        return runFiles("import tuvo.utils.*;\nvar store:File = File.applicationStorageDirectory;\n" + source);
    }
    Lines runZipUntilDone(const std::string& source) {
        return runUntilDone("import tuvo.utils.*;\nvar store:File = File.applicationStorageDirectory;\n" + source);
    }
    std::string store(const std::string& name) const { return storageDirectory() + "/" + name; }
};

TEST_F(ZipArchives, ANewEntry) {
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
    EXPECT_EQ(python("import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1] + '/two.zip')\nprint(z.testzip())\n"
                     "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size, i.date_time if i.filename == 'a.txt' else '')\n"
                     "print(z.read('dir/b.txt').splitlines()[999])\n",
                     storageDirectory()),
              (Lines{"None", "a.txt 0 3 (2021, 3, 14, 15, 9, 26)", "dir/b.txt 8 8890 ", "b'line 999'"}));
    Lines unzip = testing::commandLines("unzip -tq '" + store("two.zip") + "'");
    ASSERT_FALSE(unzip.empty());
    EXPECT_NE(unzip[0].find("No errors detected"), std::string::npos);
}

// Folders, files and empty files are made; names that leave the folder and
// link entries are not, and no link already there is followed.
TEST_F(ZipArchives, ExtractionStaysInItsFolder) {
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
    EXPECT_EQ(runZip("var z:ZipArchive = ZipArchive.load(store.resolvePath('hostile.zip'));\n"
                     "trace(z.extractFiles(store.resolvePath('out')));\n"
                     "var out:File = store.resolvePath('out');\n"
                     "trace(out.resolvePath('d/x.txt').size, out.resolvePath('e.txt').exists, out.resolvePath('e.txt').size,\n"
                     "      out.resolvePath('link').exists);\n"
                     "try { z.extractFiles(store.resolvePath('missing')); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"3", "5 true 0 false", "2014"}));
    EXPECT_EQ(testing::commandLines("ls -A '" + outside + "' | wc -l"), Lines{"0"});
    EXPECT_EQ(testing::commandLines("ls -A '" + storageDirectory() + "'"), (Lines{"hostile.zip", "out"}));
}

TEST_F(ZipArchives, DamagedArchivesAndEntriesAreRefused) {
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

TEST_F(ZipArchives, BackgroundJobsReportProgressThenComplete) {
    mkdir(store("src").c_str(), 0700);
    mkdir(store("src/sub").c_str(), 0700);
    for (int i = 0; i < 4; ++i)
        std::ofstream(store("src/f" + std::to_string(i) + ".txt")) << std::string(size_t(i * 100), 'a' + char(i));
    std::ofstream(store("src/sub/g.txt")) << "sub";
    mkdir(store("dst").c_str(), 0700);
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
