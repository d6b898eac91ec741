// File: listings against python's os.listdir, the paths and URLs of the
// storage and application directories (no path a script names leaves
// them: "..", absolute paths, NUL bytes, links), copying and moving with
// their refusals, the asynchronous operations and their events, and the
// error ids of the file operations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "player/storage/files/tests/FileTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Some tests place files and links in the storage directory with system calls before any script
// has run, so this fixture creates the directory up front.
class FileTest : public testing::FileHost {
protected:
    void SetUp() override {
        // The override replaces the base version, so the application has to be set up by this call
        // before its path is used below.
        testing::FileHost::SetUp();
        // The storage directory exists once a script reads it.
        mkdir((app.path + "/data").c_str(), 0700);
        // mkdir creates one level only, so the parent has to come first. If either directory
        // already exists, the call fails with no effect, and the result is not needed.
        mkdir(storageDirectory().c_str(), 0700);
    }
};

TEST_F(FileTest, AListingNamesWhatPythonsListdirNames) {
    std::string dir = storageDirectory() + "/list";
    mkdir(dir.c_str(), 0700);
    // The names cover a hidden file, a two-byte UTF-8 character and a space; with the subdirectory
    // made below, the listing has six entries.
    for (const char* name : {"b.txt", "a", ".hidden", "caf\xc3\xa9", "z z"})
        std::ofstream(dir + "/" + name) << name;
    mkdir((dir + "/sub").c_str(), 0700);
    Lines ours = runFiles(
        "var dir:File = File.applicationStorageDirectory.resolvePath('list');\n"
        "for each (var f:File in dir.getDirectoryListing()) trace(f.name);\n");
    Lines theirs = python("import os, sys\nfor n in os.listdir(sys.argv[1]): print(n)\n", dir);
    // Neither side is sorted, so this compares the order as well as the names: the listing has to
    // keep the order in which the directory itself yields its entries.
    EXPECT_EQ(ours, theirs);
    // Rules out two lists that agree only because both are empty or incomplete.
    EXPECT_EQ(ours.size(), 6u);
    // The entries keep the directory's standing: app-storage: URLs.
    Lines urls = runFiles(
        "var dir:File = File.applicationStorageDirectory;\n"
        "for each (var f:File in dir.resolvePath('list').getDirectoryListing())\n"
        "  if (f.name == 'a' || f.name == 'z z') trace(f.url);\n");
    // The order of entries is up to the file system, so they are sorted before being compared with
    // a fixed list.
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (Lines{"app-storage:/list/a", "app-storage:/list/z%20z"}));
}

TEST_F(FileTest, PathsAndUrlsOfTheStorageDirectoryStayInIt) {
    std::string root = storageDirectory();
    // inside() strips the root from a native path, which keeps the expected values independent of
    // where the test's directory lies. attempt() traces either the result or the error id, so one
    // refused path does not end the script.
    Lines out = runFiles(
        "function attempt(what:String, f:Function):void {\n"
        "  try { trace(what, f()); } catch (e:Error) { trace(what, 'error', e.errorID); }\n"
        "}\n"
        "var dir:File = File.applicationStorageDirectory;\n"
        "var root:String = dir.nativePath;\n"
        "function inside(f:File):String { return f.nativePath.substr(root.length); }\n"
        "attempt('url of the root', function():* { return dir.url; });\n"
        "attempt('parent of the root', function():* { return dir.parent; });\n"
        "attempt('climbing url', function():* { return inside(new File('app-storage:/a/../../b')); });\n"
        "attempt('its url', function():* { return new File('app-storage:/a/../../b').url; });\n"
        "attempt('climbing path', function():* { return inside(dir.resolvePath('../../../etc/passwd')); });\n"
        "attempt('escaped dots', function():* { return inside(new File('app-storage:/%2e%2e/%2e%2e/x')); });\n"
        "attempt('absolute outside', function():* { return dir.resolvePath('/etc/passwd').nativePath; });\n"
        "attempt('absolute inside', function():* { return inside(dir.resolvePath(root + '/k/../v')); });\n"
        "attempt('nul byte', function():* { return new File('app-storage:/a%00b').nativePath; });\n"
        "attempt('other host', function():* { return new File('file://server/x').nativePath; });\n"
        "attempt('localhost', function():* { return new File('file://localhost/tmp/x').nativePath; });\n"
        "attempt('no host', function():* { return new File('file:///tmp/y').nativePath; });\n"
        "attempt('ftp', function():* { return new File('ftp:/x').nativePath; });\n"
        "attempt('relative', function():* { return new File('relative/path').nativePath; });\n"
        "attempt('normalised', function():* { return new File('/a/./b//c/../d/').nativePath; });\n"
        "attempt('relative path', function():* { return new File('/a/b').getRelativePath(new File('/a/b/c/d')); });\n"
        "attempt('dot dot', function():* { return new File('/a/b/c').getRelativePath(new File('/a/x'), true); });\n"
        "attempt('no dot dot', function():* { return new File('/a/b/c').getRelativePath(new File('/a/x')); });\n"
        "attempt('across roots', function():* { return dir.getRelativePath(new File('/tmp/x')); });\n");
    // Two kinds of climbing end differently. In a URL, '..' stops at the root, so /a/../../b
    // becomes /b, and the escaped form shows that dots are decoded before this is applied. A
    // relative path that climbs out through resolvePath yields the root itself, so nothing follows
    // 'climbing path' but the separating space. From /a/b/c to /a/x takes two steps up, giving
    // ../../x, or null when '..' was not asked for.
    EXPECT_EQ(out, (Lines{"url of the root app-storage:/", "parent of the root null", "climbing url /b",
                          "its url app-storage:/b", "climbing path ", "escaped dots /x", "absolute outside error 2004",
                          "absolute inside /v", "nul byte error 3000", "other host error 2004",
                          "localhost /tmp/x", "no host /tmp/y", "ftp error 2004", "relative error 2004", "normalised /a/b/d",
                          "relative path c/d", "dot dot ../../x", "no dot dot null", "across roots null"}));
}

TEST_F(FileTest, ALinkOutOfTheStorageDirectoryLeadsNowhere) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char outside[] = "/tmp/tuvo-file-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outside), nullptr);
    std::ofstream(std::string(outside) + "/secret") << "secret";
    // One link stands for a folder and the next for a file, so that a link is met both in the
    // middle of a path and as its last part.
    ASSERT_EQ(symlink(outside, (storageDirectory() + "/door").c_str()), 0);
    ASSERT_EQ(symlink((std::string(outside) + "/secret").c_str(), (storageDirectory() + "/note").c_str()), 0);
    Lines out = runFiles(
        "function attempt(what:String, f:Function):void {\n"
        "  try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.errorID); }\n"
        "}\n"
        "var dir:File = File.applicationStorageDirectory;\n"
        "var s:FileStream = new FileStream();\n"
        "attempt('read through a linked folder', function():void { s.open(dir.resolvePath('door/secret'), FileMode.READ); });\n"
        "attempt('read a linked file', function():void { s.open(dir.resolvePath('note'), FileMode.READ); });\n"
        "attempt('write through it', function():void { s.open(dir.resolvePath('door/new'), FileMode.WRITE); });\n"
        "attempt('list through it', function():void { dir.resolvePath('door').getDirectoryListing(); });\n"
        "attempt('delete through it', function():void { dir.resolvePath('door/secret').deleteFile(); });\n"
        "trace(dir.resolvePath('door').isSymbolicLink);\n");
    // Every operation that would follow a link is refused with the same id, while isSymbolicLink
    // still answers for the link itself.
    EXPECT_EQ(out, (Lines{"read through a linked folder 3001", "read a linked file 3001", "write through it 3001",
                          "list through it 3001", "delete through it 3001", "true"}));
    struct stat st;
    // The error ids alone would not show that nothing happened outside. The target file must have
    // survived the delete, and the file named in the write must not have been created.
    EXPECT_EQ(stat((std::string(outside) + "/secret").c_str(), &st), 0);
    EXPECT_NE(stat((std::string(outside) + "/new").c_str(), &st), 0);
    // The directory lies outside the application's own, so the test removes it itself.
    std::system(("rm -rf '" + std::string(outside) + "'").c_str());
}

TEST_F(FileTest, CopyAndMoveRefuseWhatWouldDestroyTheirSource) {
    // SecurityError is caught before Error because the general clause would take it too; its
    // message is traced in place of the id. The first three copies ask to overwrite, the dangerous
    // case: clearing the destination would remove the source, since it is the source or contains
    // it, or the copy would land inside the tree being copied. The later steps use the files left
    // by the earlier ones, so their order matters.
    Lines out = runFiles(
        "function attempt(what:String, f:Function):void {\n"
        "  try { f(); trace(what, 'ok'); }\n"
        "  catch (e:SecurityError) { trace(what, e.message); } catch (e:Error) { trace(what, e.errorID); }\n"
        "}\n"
        "var dir:File = File.applicationStorageDirectory;\n"
        "var tree:File = dir.resolvePath('tree'); tree.resolvePath('sub').createDirectory();\n"
        "var s:FileStream = new FileStream(); s.open(tree.resolvePath('sub/f.txt'), FileMode.WRITE);\n"
        "s.writeUTFBytes('content'); s.close();\n"
        "s.open(dir.resolvePath('other.txt'), FileMode.WRITE); s.writeUTFBytes('other'); s.close();\n"
        "attempt('copy onto itself', function():void { tree.copyTo(tree, true); });\n"
        "attempt('copy into itself', function():void { tree.copyTo(tree.resolvePath('sub/again'), true); });\n"
        "attempt('copy onto its container', function():void { tree.resolvePath('sub').copyTo(tree, true); });\n"
        "attempt('copy onto a file', function():void { dir.resolvePath('other.txt').copyTo(tree.resolvePath('sub/f.txt')); });\n"
        "attempt('copy a missing file', function():void { dir.resolvePath('none').copyTo(dir.resolvePath('x')); });\n"
        "attempt('copy a tree', function():void { tree.copyTo(dir.resolvePath('copy')); });\n"
        "attempt('overwrite a file', function():void { dir.resolvePath('other.txt').copyTo(dir.resolvePath('copy/sub/f.txt'), true); });\n"
        "attempt('move', function():void { dir.resolvePath('copy').moveTo(dir.resolvePath('moved')); });\n"
        "trace(dir.resolvePath('copy').exists, dir.resolvePath('moved/sub/f.txt').size);\n"
        "attempt('null destination', function():void { tree.copyTo(null); });\n"
        "attempt('delete a full directory', function():void { tree.deleteDirectory(); });\n"
        "attempt('delete it with its contents', function():void { tree.deleteDirectory(true); });\n"
        "attempt('delete a directory as a file', function():void { dir.resolvePath('moved').deleteFile(); });\n"
        "attempt('list a file', function():void { dir.resolvePath('other.txt').getDirectoryListing(); });\n"
        "attempt('list a missing path', function():void { dir.resolvePath('none').getDirectoryListing(); });\n"
        "attempt('no path', function():void { new File().exists; });\n"
        "attempt('write the application directory', function():void { File.applicationDirectory.resolvePath('x').createDirectory(); });\n"
        "try { File.applicationDirectory.resolvePath('y').createDirectory(); } catch (e:SecurityError) {\n"
        "  trace('refused', e.errorID, e.message); }\n"
        "trace(File.applicationDirectory.resolvePath('META-INF').exists, File.getRootDirectories().length);\n");
    // The 5 in 'false 5' is the length of 'other'. It shows that the overwrite replaced the seven
    // bytes of 'content' and that the move carried the new contents along.
    EXPECT_EQ(out, (Lines{"copy onto itself 3014", "copy into itself 3014", "copy onto its container 3014",
                          "copy onto a file 3012", "copy a missing file 3003", "copy a tree ok",
                          "overwrite a file ok", "move ok", "false 5", "null destination 2007",
                          "delete a full directory 3010", "delete it with its contents ok",
                          "delete a directory as a file 3006", "list a file 3007", "list a missing path 3003",
                          "no path 2037", "write the application directory Error #3001",
                          "refused 3001 Error #3001", "true 1"}));
}

TEST_F(FileTest, OperationsOnTheWorkerThreadReportThroughEvents) {
    // Each step calls next() only from its event handler, so the steps never overlap and 'done'
    // means that the last event arrived. Opening async/a.txt for writing also creates the folder
    // that the listing step reads. In the last step a.txt's deletion is cancelled while b.txt's
    // goes ahead; the cancelled one would give itself away by tracing a line that is not expected.
    Lines out = runUntilDone(
        "var dir:File = File.applicationStorageDirectory;\n"
        "var s:FileStream = new FileStream(); s.open(dir.resolvePath('async/a.txt'), FileMode.WRITE);\n"
        "s.writeUTFBytes('a'); s.close();\n"
        "var steps:Array = [\n"
        "  function():void {\n"
        "    var f:File = dir.resolvePath('async/missing');\n"
        "    f.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace('missing', e.errorID, e.text); next(); });\n"
        "    f.deleteFileAsync();\n"
        "    try { f.deleteFileAsync(); } catch (e:Error) { trace('second call', e.errorID); }\n"
        "  },\n"
        "  function():void {\n"
        "    var f:File = dir.resolvePath('async/a.txt');\n"
        "    f.addEventListener(Event.COMPLETE, function(e:Event):void { trace('copied', dir.resolvePath('async/b.txt').exists); next(); });\n"
        "    f.copyToAsync(dir.resolvePath('async/b.txt'));\n"
        "  },\n"
        "  function():void {\n"
        "    var d:File = dir.resolvePath('async');\n"
        "    d.addEventListener(FileListEvent.DIRECTORY_LISTING, function(e:FileListEvent):void {\n"
        "      var names:Array = []; for each (var f:File in e.files) names.push(f.url); names.sort();\n"
        "      trace('listed', names.join(' ')); next();\n"
        "    });\n"
        "    d.getDirectoryListingAsync();\n"
        "  },\n"
        "  function():void {\n"
        "    var f:File = dir.resolvePath('async/a.txt');\n"
        "    f.addEventListener(Event.COMPLETE, function(e:Event):void { trace('cancelled, yet complete'); });\n"
        "    f.deleteFileAsync(); f.cancel();\n"
        "    var g:File = dir.resolvePath('async/b.txt');\n"
        "    g.addEventListener(Event.COMPLETE, function(e:Event):void { trace('deleted b', g.exists); next(); });\n"
        "    g.deleteFileAsync();\n"
        "  }\n"
        "];\n"
        "function next():void { if (steps.length) steps.shift()(); else trace('done'); }\n"
        "next();\n");
    // 'second call' comes before 'missing' although it was made later: a second operation on a
    // busy File throws at once, while the first one's failure arrives as an event after the script
    // has returned. The listed URLs are sorted in the script, so the directory's order does not
    // matter here.
    EXPECT_EQ(out, (Lines{"second call 2037", "missing 3003 Error #3003",
                          "copied true", "listed app-storage:/async/a.txt app-storage:/async/b.txt",
                          "deleted b false", "done"}));
}

}  // namespace
}  // namespace tuvo
