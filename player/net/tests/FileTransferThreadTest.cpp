// FileReference uploads and downloads against a real HTTP server on
// loopback (http_test_server.py): what python's email parser read of each
// multipart body (fields, the file's length and SHA-256, which python
// computes of the file too), the events in their order, a failed status,
// names that try to break out of their quotes, and downloads with progress
// and cancel. The transfers run on threads of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "player/net/tests/FileReferenceTestHost.h"
#include "player/net/tests/HttpTestServer.h"

namespace tuvo {
namespace {

using testing::HttpTestServer;
using testing::Lines;

// The bytes of the server's /bytes/N and of the files uploaded here.
std::string pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

std::string sha256Of(const std::string& path) {
    // The path goes as hex: it may hold line breaks.
    std::string hex;
    for (unsigned char c : path) {
        const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    Lines lines = testing::runPython("import hashlib,sys; print(hashlib.sha256(open(bytes.fromhex("
                                     "sys.stdin.readline().strip()),\"rb\").read()).hexdigest())",
                                     hex + "\n");
    return lines.empty() ? std::string() : lines[0];
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileTransferThread : public testing::FileReferenceHost {
protected:
    // Chooses the file in a dialog and, at "select", uploads it to url
    // with the variables; traces the events and the server's lines.
    Lines upload(const std::string& path, const std::string& url, const std::string& variables) {
        dialogs.answerOpen({path});
        Lines started = app(
            "var f:FileReference = new FileReference(), last:String = 'none';\n"
            "f.addEventListener('select', function(e:Event):void {\n"
            "  var r:URLRequest = new URLRequest('" + url + "'); r.method = 'POST';\n"
            "  r.data = new URLVariables('" + variables + "');\n"
            "  f.upload(r);\n"
            "});\n"
            "f.addEventListener('open', function(e:Event):void { trace('open'); });\n"
            "f.addEventListener('progress', function(e:ProgressEvent):void { last = e.bytesLoaded + '/' + e.bytesTotal; });\n"
            "f.addEventListener('httpResponseStatus', function(e:HTTPStatusEvent):void { trace(e.type + ' ' + e.status); });\n"
            "var failed:Boolean = false;\n"
            "f.addEventListener('httpStatus', function(e:HTTPStatusEvent):void { failed = true; trace(e.type + ' ' + e.status); });\n"
            "f.addEventListener('complete', function(e:Event):void { trace('complete ' + last); });\n"
            "f.addEventListener('ioError', function(e:IOErrorEvent):void { trace('ioError ' + e.errorID); trace('end'); });\n"
            "f.addEventListener('uploadCompleteData', function(e:DataEvent):void { trace(e.data); if (!failed) trace('end'); });\n"
            "f.browse();\n"
            "FileReference.prototype.kept = f;\n");
        EXPECT_EQ(started, Lines{});
        return framesUntil("end");
    }
    HttpTestServer server;
};

struct UploadSize {
    const char* name;
    size_t bytes;
};

class FileUploadThread : public FileTransferThread, public ::testing::WithParamInterface<UploadSize> {};

// The body python parsed holds the Filename field, the variables with a
// name and a value, the whole file and the Upload field; progress ends at
// the file's size.
TEST_P(FileUploadThread, TheServerReadsTheWholeForm) {
    size_t n = GetParam().bytes;
    std::string path = writeFile("upload.bin", pattern(n));
    std::string sha = sha256Of(path);
    ASSERT_EQ(sha.size(), 64u);
    std::string size = std::to_string(n);
    EXPECT_EQ(upload(path, server.url("/form"), "a=1&b=&=2&c=three%20words"),
              (Lines{"open", "httpResponseStatus 200", "complete " + size + "/" + size, "boundary: 40",
                     "field Filename=upload.bin", "field a=1", "field c=three words",
                     "file Filedata upload.bin " + size + " " + sha, "field Upload=Submit Query", "", "end"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileUploadThread,
                         ::testing::Values(UploadSize{"Empty", 0}, UploadSize{"OneByte", 1},
                                           UploadSize{"TwentyMegabytes", 20u << 20}),
                         [](const ::testing::TestParamInfo<UploadSize>& info) { return std::string(info.param.name); });

// A file name with a quote and a line break stays inside its parameter: no
// header or part is added to the form.
TEST_F(FileTransferThread, NamesCannotBreakOutOfTheirQuotes) {
    std::string path = writeFile("q\"; name=\"evil\r\nContent-Type= text\r\n\r\n.txt", "abc");
    std::string sha = sha256Of(path);
    EXPECT_EQ(upload(path, server.url("/form"), "x%22y%0D%0A=1"),
              (Lines{"open", "httpResponseStatus 200", "complete 3/3", "boundary: 40",
                     "field Filename=q\"; name=\"evil\\x0d\\x0aContent-Type= text\\x0d\\x0a\\x0d\\x0a.txt",
                     "field x%22y%0D%0A=1",
                     "file Filedata q%22; name=%22evil%0D%0AContent-Type= text%0D%0A%0D%0A.txt 3 " + sha,
                     "field Upload=Submit Query", "", "end"}));
}

// A server that answers 500: both status events, then ioError 2038.
TEST_F(FileTransferThread, AFailedStatusEndsInAnIOError) {
    std::string path = writeFile("f.txt", "hello");
    EXPECT_EQ(upload(path, server.url("/form/500"), "a=1"),
              (Lines{"open", "httpResponseStatus 500", "httpStatus 500", "boundary: 40", "field Filename=f.txt",
                     "field a=1", "file Filedata f.txt 5 " + sha256Of(path), "field Upload=Submit Query", "",
                     "ioError 2038", "end"}));
}

// A File the application names uploads without a dialog; uploadUnencoded
// sends its bytes as the body with the request's content type.
TEST_F(FileTransferThread, AFileTheApplicationNamesUploadsUnencoded) {
    std::string path = writeFile("raw.bin", pattern(5000));
    std::string sha = sha256Of(path);
    EXPECT_EQ(app("import zarvel.filesystem.File;\n"
                  "var f:File = new File('" + path + "');\n"
                  "var r:URLRequest = new URLRequest('" + server.url("/form") + "'); r.method = 'POST';\n"
                  "r.contentType = 'application/x-test';\n"
                  "f.addEventListener('complete', function(e:Event):void { trace('complete'); });\n"
                  "f.addEventListener('uploadCompleteData', function(e:DataEvent):void { trace(e.data); trace('end'); });\n"
                  "f.uploadUnencoded(r);\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("end"), (Lines{"complete", "raw application/x-test 5000 " + sha, "", "end"}));
}

// A download writes the response into the chosen file: select, open,
// progress up to the length, complete; the file holds the server's bytes.
TEST_F(FileTransferThread, ADownloadFillsTheChosenFile) {
    std::string target = folder + "/saved.bin";
    dialogs.answerSave(target);
    EXPECT_EQ(app("var f:FileReference = new FileReference(), last:String = 'none';\n"
                  "f.addEventListener('select', function(e:Event):void { trace('select ' + f.name); });\n"
                  "f.addEventListener('open', function(e:Event):void { trace('open'); });\n"
                  "f.addEventListener('progress', function(e:ProgressEvent):void { last = e.bytesLoaded + '/' + e.bytesTotal; });\n"
                  "f.addEventListener('complete', function(e:Event):void { trace('complete ' + last); });\n"
                  "f.download(new URLRequest('" + server.url("/bytes/300000") + "'), 'proposed.bin');\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("complete"), (Lines{"select saved.bin", "open", "complete 300000/300000"}));
    EXPECT_EQ(dialogs.asked().at(0).initialPathOrName, "proposed.bin");
    EXPECT_TRUE(readFile(target) == pattern(300000));
}

// A download cancelled after its first bytes reports nothing more.
TEST_F(FileTransferThread, ACancelledDownloadEndsSilently) {
    dialogs.answerSave(folder + "/stalled.bin");
    EXPECT_EQ(app("var f:FileReference = new FileReference(), cancelled:Boolean = false;\n"
                  "f.addEventListener('progress', function(e:ProgressEvent):void {\n"
                  "  if (!cancelled) { cancelled = true; f.cancel(); trace('cancelled'); }\n"
                  "});\n"
                  "f.addEventListener('complete', function(e:Event):void { trace('complete'); });\n"
                  "f.addEventListener('ioError', function(e:Event):void { trace('ioError'); });\n"
                  "f.download(new URLRequest('" + server.url("/stall") + "'), 'stalled.bin');\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("cancelled"), Lines{"cancelled"});
    EXPECT_EQ(framesUntil("never", 50), Lines{});
    // The reference is free for another operation.
    EXPECT_EQ(app("FileReference.prototype.kept.browse(); trace('browsing');"), Lines{"browsing"});
}

// A download that gets no data for its request's idle time-out fails: the
// server sends its first bytes and then nothing for 10 s, the request
// allows 300 ms (the default would wait far longer than the test does).
TEST_F(FileTransferThread, ADownloadIdleLongerThanItsRequestAllowsFails) {
    dialogs.answerSave(folder + "/idle.bin");
    EXPECT_EQ(app("var f:FileReference = new FileReference(), seen:Boolean = false;\n"
                  "f.addEventListener('progress', function(e:ProgressEvent):void {\n"
                  "  if (!seen) { seen = true; trace('progress'); }\n"
                  "});\n"
                  "f.addEventListener('complete', function(e:Event):void { trace('complete'); });\n"
                  "f.addEventListener('ioError', function(e:Event):void { trace('ioError'); });\n"
                  "var r:URLRequest = new URLRequest('" + server.url("/stall") + "');\n"
                  "r.idleTimeout = 300;\n"
                  "f.download(r, 'idle.bin');\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    Lines seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < deadline && (seen.empty() || seen.back() != "ioError"))
        for (std::string& line : framesUntil("ioError", 20))
            seen.push_back(std::move(line));
    EXPECT_EQ(seen, (Lines{"progress", "ioError"}));
}

// load reads the chosen file into a ByteArray: open, progress to its size,
// complete, and data then holds the file (its length, and zlib's Adler-32
// of the bytes written here against the one that ends the script's own
// compression of data: a checksum loop in script would take most of the
// script time limit on a slow, sanitized build).
TEST_F(FileTransferThread, ALoadDeliversTheWholeFile) {
    const size_t n = 1100000;
    std::string bytes = pattern(n);
    uLong sum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(n));
    dialogs.answerOpen({writeFile("big.bin", bytes)});
    EXPECT_EQ(app("var f:FileReference = new FileReference(), last:String = 'none', opened:int = 0;\n"
                  "f.addEventListener('select', function(e:Event):void { f.load(); trace('data ' + f.data); });\n"
                  "f.addEventListener('open', function(e:Event):void { opened++; });\n"
                  "f.addEventListener('progress', function(e:ProgressEvent):void { last = e.bytesLoaded + '/' + e.bytesTotal; });\n"
                  "f.addEventListener('complete', function(e:Event):void {\n"
                  "  var d:ByteArray = f.data, seen:String = opened + ' ' + last + ' ' + d.length + ' ' + d.position;\n"
                  "  d.compress(); d.position = d.length - 4;\n"
                  "  trace('complete ' + seen + ' ' + d.readUnsignedInt());\n"
                  "});\n"
                  "f.browse();\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("complete"),
              (Lines{"data null", "complete 1 " + std::to_string(n) + "/" + std::to_string(n) + " " +
                                      std::to_string(n) + " 0 " + std::to_string(sum)}));
}

TEST_F(FileTransferThread, AnEmptyFileLoadsWithoutProgress) {
    dialogs.answerOpen({writeFile("empty.txt", "")});
    EXPECT_EQ(app("var f:FileReference = new FileReference();\n"
                  "f.addEventListener('select', function(e:Event):void { f.load(); });\n"
                  "f.addEventListener('open', function(e:Event):void { trace('open'); });\n"
                  "f.addEventListener('progress', function(e:Event):void { trace('progress'); });\n"
                  "f.addEventListener('complete', function(e:Event):void { trace('complete ' + f.data.length); });\n"
                  "f.browse();\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("complete"), (Lines{"open", "complete 0"}));
}

struct Saved {
    const char* name;
    const char* value;     // a script expression
    const char* contents;  // what the file holds
    const char* events;    // the events in order
};

class FileSaveThread : public FileTransferThread, public ::testing::WithParamInterface<Saved> {};

TEST_P(FileSaveThread, TheChosenFileHoldsTheData) {
    const Saved& c = GetParam();
    std::string target = folder + "/saved.txt";
    dialogs.answerSave(target);
    EXPECT_EQ(app(std::string("var f:FileReference = new FileReference(), events:Array = [];\n"
                              "for each (var t:String in ['select', 'open', 'progress', 'complete', 'cancel'])\n"
                              "  f.addEventListener(t, function(e:Event):void {\n"
                              "    events.push(e.type); if (e.type == 'complete') trace(events.join(' '));\n"
                              "  });\n"
                              "f.save(") + c.value + ", 'proposed.txt');\n"
                              "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("select"), Lines{c.events});
    EXPECT_EQ(readFile(target), std::string(c.contents));
    EXPECT_EQ(dialogs.asked().at(0).initialPathOrName, "proposed.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Values, FileSaveThread,
    ::testing::Values(Saved{"Text", "'h\\u00e9llo'", "h\xc3\xa9llo", "select open progress complete"},
                      Saved{"Xml", "<a b='1'><c/></a>", "<a b=\"1\">\n  <c/>\n</a>", "select open progress complete"},
                      Saved{"Number", "42", "42", "select open progress complete"},
                      Saved{"Empty", "''", "", "select complete"}),
    [](const ::testing::TestParamInfo<Saved>& info) { return std::string(info.param.name); });

// A save hands the data to its thread a chunk of 524288 bytes a frame:
// open with the first chunk, progress after each, complete once the file
// holds every byte.
TEST_F(FileTransferThread, ASaveWritesItsDataAChunkAtATime) {
    std::string target = folder + "/chunks.bin";
    dialogs.answerSave(target);
    const size_t n = 1200000;
    EXPECT_EQ(app("var f:FileReference = new FileReference(), events:Array = [];\n"
                  "var d:ByteArray = new ByteArray();\n"
                  // the pattern's period of 251 bytes written whole: the same
                  // bytes as a loop of n single writes, in far fewer calls
                  "var period:ByteArray = new ByteArray();\n"
                  "for (var i:int = 0; i < 251; i++) period.writeByte(i * 7 % 251);\n"
                  "while (d.length < " + std::to_string(n) + ")\n"
                  "  d.writeBytes(period, 0, Math.min(251, " + std::to_string(n) + " - d.length));\n"
                  "f.addEventListener('open', function(e:Event):void { events.push('open'); });\n"
                  "f.addEventListener('progress', function(e:ProgressEvent):void {\n"
                  "  events.push(e.bytesLoaded + '/' + e.bytesTotal);\n"
                  "});\n"
                  "f.addEventListener('complete', function(e:Event):void { trace(events.join(' ')); });\n"
                  "f.save(d, 'chunks.bin');\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("open 524288/1200000 1048576/1200000 1200000/1200000"),
              (Lines{"open 524288/1200000 1048576/1200000 1200000/1200000"}));
    std::string written = readFile(target);
    EXPECT_EQ(written.size(), n);
    EXPECT_TRUE(written == pattern(n));
}

// A save cancelled after its first chunk ends there: no more progress, no
// completion, and its thread is gone (the test would hang otherwise).
TEST_F(FileTransferThread, ACancelledSaveStopsAfterItsChunk) {
    dialogs.answerSave(folder + "/cancelled.bin");
    EXPECT_EQ(app("var f:FileReference = new FileReference(), events:Array = [];\n"
                  "var d:ByteArray = new ByteArray(); d.length = 2000000;\n"
                  "f.addEventListener('progress', function(e:ProgressEvent):void {\n"
                  "  trace('progress ' + e.bytesLoaded); f.cancel();\n"
                  "});\n"
                  "f.addEventListener('complete', function(e:Event):void { trace('complete'); });\n"
                  "f.save(d, 'cancelled.bin');\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{});
    EXPECT_EQ(framesUntil("progress 524288"), Lines{"progress 524288"});
    EXPECT_EQ(frames(10), Lines{});
}

// Without dialogs save reports "cancel" and writes nothing; null data is
// refused at once.
TEST_F(FileTransferThread, ASaveWithoutADialogCancels) {
    setFileDialogs(host->player(), nullptr);
    EXPECT_EQ(app("var f:FileReference = new FileReference();\n"
                  "try { f.save(null); } catch (e:ArgumentError) { trace(e.message); }\n"
                  "f.addEventListener('cancel', function(e:Event):void { trace('cancel'); });\n"
                  "f.save('text');\n"
                  "FileReference.prototype.kept = f;\n"),
              Lines{"data"});
    EXPECT_EQ(frames(2), Lines{"cancel"});
    setFileDialogs(host->player(), &dialogs);
}

// An HTTP proxy the environment names carries an upload (the server on
// loopback plays the proxy); a host no_proxy lists goes direct.
TEST_F(FileTransferThread, UploadsGoThroughTheEnvironmentsProxy) {
    std::string path = writeFile("p.txt", "proxied");
    std::string sha = sha256Of(path);
    setenv("http_proxy", server.url("").c_str(), 1);
    setenv("no_proxy", "direct.example.invalid", 1);
    Lines through = upload(path, "http://uploads.example.invalid/form", "a=1");
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    EXPECT_EQ(through, (Lines{"open", "httpResponseStatus 200", "complete 7/7", "proxied uploads.example.invalid",
                              "boundary: 40", "field Filename=p.txt", "field a=1", "file Filedata p.txt 7 " + sha,
                              "field Upload=Submit Query", "", "end"}));
}

TEST_F(FileTransferThread, HostsTheEnvironmentExemptsGoDirect) {
    std::string path = writeFile("p.txt", "direct");
    // A proxy that is not there: only a direct request reaches the server.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("no_proxy", "127.0.0.1", 1);
    Lines lines = upload(path, server.url("/form"), "b=2");
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    ASSERT_GE(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "httpResponseStatus 200");
    EXPECT_EQ(lines[3], "boundary: 40");
}

}  // namespace
}  // namespace tuvo
