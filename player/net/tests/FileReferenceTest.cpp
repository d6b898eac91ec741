// FileReference, FileReferenceList and FileFilter from script: dialogs that
// end as a cancel (no dialog offered) or with a scripted choice, the
// events a frame or two after the call, what the file getters read, and
// the refusals the calls throw.
#include <gtest/gtest.h>

#include <string>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/net/file/FileDialogs.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/net/tests/FileReferenceTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;

class FileReference : public testing::FileReferenceHost {};

// Without dialogs an open dialog closes at once, reads no choice at the
// next frame and reports "cancel" at the one after; the reference names no
// file.
TEST_F(FileReference, BrowseWithoutDialogsCancelsTwoFramesLater) {
    EXPECT_EQ(app("var f:FileReference = new FileReference();\n"
                  "f.addEventListener('cancel', function(e:Event):void { trace('cancel ' + (e.target == f)); });\n"
                  "f.addEventListener('select', function(e:Event):void { trace('select'); });\n"
                  "trace(f.browse());\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{"true"});
    EXPECT_EQ(frames(1), Lines{});
    EXPECT_EQ(frames(1), Lines{"cancel true"});
    EXPECT_EQ(frames(3), Lines{});
    EXPECT_EQ(app("try { FileReference.prototype.kept.name; } catch (e:Error) { trace(e.errorID); }\n"
                  "trace(FileReference.prototype.kept.browse());\n"),
              (Lines{"2037", "true"}));
}

// A download or save dialog that chooses nothing reports "cancel" at the
// next frame and leaves the reference free for another operation.
TEST_F(FileReference, DownloadWithoutDialogsCancelsAtTheNextFrame) {
    EXPECT_EQ(app("var f:FileReference = new FileReference();\n"
                  "f.addEventListener('cancel', function(e:Event):void { trace('cancel'); });\n"
                  "f.download(new URLRequest('http://127.0.0.1:9/file.bin'));\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(frames(1), Lines{"cancel"});
    EXPECT_EQ(app("trace(FileReference.prototype.kept.browse());\n"), Lines{"true"});
}

// A scripted choice: "select" two frames after the call, then the file's
// name, type, extension, size and dates; the dialog saw the filters.
TEST_F(FileReference, AChosenFileIsReadByTheGetters) {
    std::string path = writeFile("notes.v2.txt", std::string(1234, 'x'));
    dialogs.answerOpen({path});
    EXPECT_EQ(app("var f:FileReference = new FileReference();\n"
                  "f.addEventListener('select', function(e:Event):void {\n"
                  "  trace(f.name + ' ' + f.type + ' ' + f.extension + ' ' + f.size + ' ' + f.creator);\n"
                  "  trace(f.modificationDate.fullYear > 2000, f.creationDate is Date);\n"
                  "});\n"
                  "f.browse([new FileFilter('Text', '*.txt;*.text'), new FileFilter('All', '*.*')]);\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(frames(1), Lines{});
    EXPECT_EQ(frames(1), (Lines{"notes.v2.txt .txt txt 1234 null", "true true"}));
    ASSERT_EQ(dialogs.asked().size(), 1u);
    ASSERT_EQ(dialogs.asked()[0].filters.size(), 2u);
    EXPECT_EQ(dialogs.asked()[0].filters[0].extension, "*.txt;*.text");
    EXPECT_FALSE(dialogs.asked()[0].multiple);
}

// A list dialog makes one FileReference per chosen file.
TEST_F(FileReference, AListDialogFillsTheFileList) {
    std::string a = writeFile("a.png", "aa"), b = writeFile("b", "bbb");
    dialogs.answerOpen({a, b});
    EXPECT_EQ(app("var l:FileReferenceList = new FileReferenceList();\n"
                  "l.addEventListener('select', function(e:Event):void {\n"
                  "  for each (var f:FileReference in l.fileList) trace(f.name + ' ' + f.size + ' ' + f.extension);\n"
                  "});\n"
                  "trace(l.browse(), l.fileList.length);\n"
                  "FileReference.prototype.kept = l;\n"),
              Lines{"true 0"});
    EXPECT_EQ(frames(2), (Lines{"a.png 2 png", "b 3 null"}));
    EXPECT_TRUE(dialogs.asked().at(0).multiple);
}

TEST_F(FileReference, FileFiltersKeepWhatWasStored) {
    EXPECT_EQ(app("var f:FileFilter = new FileFilter('Images', '*.png');\n"
                  "trace(f.description, f.extension, f.macType);\n"
                  "f.macType = 'PNGf'; f.description = null; trace(f.description, f.macType);\n"),
              (Lines{"Images *.png null", "null PNGf"}));
}

struct FileRefusal {
    const char* name;
    const char* setup;  // statements before the call
    const char* call;   // a statement that throws
    const char* error;  // the class and id the catch traces
};

class FileReferenceRefusal : public FileReference, public ::testing::WithParamInterface<FileRefusal> {};

TEST_P(FileReferenceRefusal, Throws) {
    const FileRefusal& c = GetParam();
    if (std::string(c.name).find("Config") != std::string::npos) {
        CoreSettings& settings = host->player()->globals()->settings();
        settings.fileUploadDisable = settings.fileDownloadDisable = true;
    }
    std::string program = std::string("var f:FileReference = new FileReference();\n") + c.setup +
                          "\ntry { " + c.call +
                          " } catch (e:Error) { trace(getQualifiedClassName(e) + ' ' + e.errorID); }\n";
    EXPECT_EQ(remote(program), Lines{c.error});
}

const FileRefusal kFileRefusals[] = {
    {"NameWithoutFile", "", "f.name;", "zarvel.errors::IllegalOperationError 2037"},
    {"UploadWithoutFile", "", "f.upload(new URLRequest('http://example.test/u'));",
     "zarvel.errors::IllegalOperationError 2037"},
    {"UploadWithoutRequest", "", "f.upload(null);", "TypeError 2007"},
    {"UploadWithAnEmptyField", "", "f.upload(new URLRequest('http://example.test/u'), '');", "ArgumentError 2085"},
    {"UploadOfByteArrayData", "var r:URLRequest = new URLRequest('http://example.test/u'); r.method = 'POST';\n"
                              "r.data = new ByteArray();",
     "f.upload(r);", "ArgumentError 2127"},
    {"UnencodedUploadByGet", "", "f.uploadUnencoded(new URLRequest('http://example.test/u'));", "ArgumentError 2004"},
    {"BrowseWithoutAGesture", "", "f.browse();", "zarvel.errors::IllegalOperationError 2176"},
    {"DownloadWithoutAGesture", "", "f.download(new URLRequest('http://example.test/a.bin'));",
     "zarvel.errors::IllegalOperationError 2176"},
    {"ConfigRefusesBrowse", "", "f.browse();", "zarvel.errors::IllegalOperationError 2086"},
    {"ConfigRefusesUpload", "", "f.upload(new URLRequest('http://example.test/u'));",
     "zarvel.errors::IllegalOperationError 2086"},
    {"ConfigRefusesDownload", "", "f.download(new URLRequest('http://example.test/a.bin'));",
     "zarvel.errors::IllegalOperationError 2086"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileReferenceRefusal, ::testing::ValuesIn(kFileRefusals),
                         [](const ::testing::TestParamInfo<FileRefusal>& info) { return std::string(info.param.name); });

// Refusals of application content (privileged: no gesture needed).
TEST_F(FileReference, ApplicationRefusals) {
    EXPECT_EQ(app("var f:FileReference = new FileReference(), g:FileReference = new FileReference();\n"
                  "function t(call:Function):void { try { call(); } catch (e:Error) { trace(e.errorID); } }\n"
                  "t(function():void { f.browse([new FileFilter('A', '*.a'), new FileFilter('B', '*.b', 'BBBB')]); });\n"
                  "t(function():void { f.browse([new FileFilter('', '*.a')]); });\n"
                  "t(function():void { f.download(new URLRequest('http://example.test/x'), 'a/b'); });\n"
                  "t(function():void { f.download(new URLRequest('http://example.test/dir/')); });\n"
                  "t(function():void { f.download(new URLRequest('ftp://example.test/x.bin')); });\n"
                  "trace(f.browse([]));\n"
                  "t(function():void { g.browse(); });\n"
                  "t(function():void { f.upload(new URLRequest('http://example.test/u')); });\n"
                  "FileReference.prototype.kept = f;\n"),
              (Lines{"2097", "2097", "2087", "2039", "2039", "true", "2041", "2174"}));
}

}  // namespace
}  // namespace tuvo
