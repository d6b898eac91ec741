// The Linux platform layer of the player: code pages against Python's codecs,
// the file service (private shared directory, O_NOFOLLOW, app:/ and
// app-storage:/ containment, free space against Python's disk_usage) and
// the application descriptor reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/player/AppDescriptor.h"
#include "platform/linux/player/LinuxFileSystem.h"
#include "player/base/PlatformText.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {
namespace {

// Runs a Python script and returns its standard output.
std::string runPython(const std::string& script) {
    char path[] = "/tmp/tuvo-py-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::FILE* f = fdopen(fd, "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    std::string out;
    std::FILE* p = popen((std::string("python3 ") + path).c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0);
    unlink(path);
    return out;
}

std::string hexOf(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::u16string utf16Of(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t b = uint8_t(utf8[i]);
        int n = utf8SequenceLength(b);
        uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(n);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// Charset names as content gives them, Python's codec of the same code page
// and a text the code page can hold.
struct CodePageCase {
    const char* charset;
    const char* pythonCodec;
    const char* text;
};

const CodePageCase kCodePageCases[] = {
    {"UTF-8", "utf-8", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"utf-16", "utf-16-le", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
    {"UnicodeFFFE", "utf-16-be", "h\xC3\xA9llo \xE2\x82\xAC"},
    {"us-ascii", "ascii", "plain text"},
    {"ISO-8859-1", "latin-1", "caf\xC3\xA9 \xC3\x9F"},
    {"iso-8859-2", "iso8859_2", "\xC5\x82\xC3\xB3" "d\xC5\xBA"},
    {"iso-8859-5", "iso8859_5", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"windows-1251", "cp1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"Windows-1252", "cp1252", "\xE2\x82\xAC caf\xC3\xA9 \xE2\x80\x9C"},
    {"koi8-r", "koi8_r", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"shift_jis", "shift_jis", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\x8B\xE3\x81\xAA"},
    {"euc-jp", "euc_jp", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"gb2312", "gbk", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"big5", "big5", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"euc-kr", "euc_kr", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
    {"gb18030", "gb18030", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
};

TEST(PlatformCodePages, EncodeAndDecodeMatchPythonCodecs) {
    std::string script = "import sys\n";
    for (const CodePageCase& c : kCodePageCases) {
        script += "print(bytes.fromhex('" + hexOf(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)) +
                  "').decode('utf-8').encode('" + c.pythonCodec + "').hex())\n";
    }
    std::string out = runPython(script);
    std::vector<std::string> expected;
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find('\n', start);
        expected.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(expected.size(), std::size(kCodePageCases));
    for (size_t i = 0; i < std::size(kCodePageCases); ++i) {
        const CodePageCase& c = kCodePageCases[i];
        SCOPED_TRACE(c.charset);
        int32_t codePage = codePageOfCharsetName(c.charset);
        ASSERT_GT(codePage, 0);
        std::u16string text = utf16Of(c.text);
        size_t length = 0;
        uint8_t* bytes = convertUtf16ToCodePage(text.data(), text.size(), codePage, &length);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(hexOf(bytes, length), expected[i]);
        size_t units = 0;
        char16_t* back = convertCodePageToUtf16(bytes, length, codePage, &units);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::u16string(back, units), text);
        EXPECT_EQ(back[units], 0);
        char* utf8 = convertToUtf8(bytes, length, codePage);
        ASSERT_NE(utf8, nullptr);
        EXPECT_STREQ(utf8, c.text);
        systemFree(utf8);
        systemFree(back);
        systemFree(bytes);
    }
}

TEST(PlatformCodePages, NamesIgnoreCaseAndUnknownNamesAreRefused) {
    EXPECT_EQ(codePageOfCharsetName("UTF-8"), 65001);
    EXPECT_EQ(codePageOfCharsetName("uTf-8"), 65001);
    EXPECT_EQ(codePageOfCharsetName("unicode"), 1200);
    EXPECT_EQ(codePageOfCharsetName("unicodeFFFE"), 1201);
    EXPECT_EQ(codePageOfCharsetName("no-such-charset"), -1);
    EXPECT_EQ(codePageOfCharsetName(""), -1);
    EXPECT_EQ(codePageOfCharsetName(nullptr), -1);
    const char16_t units[] = u"x";
    EXPECT_EQ(convertUtf16ToCodePage(units, 1, 12345, nullptr), nullptr);
    const uint8_t bytes[] = {'x'};
    EXPECT_EQ(convertCodePageToUtf16(bytes, 1, 12345, nullptr), nullptr);
    // The system code page is UTF-8 and no East Asian system encoding.
    EXPECT_EQ(systemTextEncoding(), 0);
    char* same = convertToUtf8(reinterpret_cast<const uint8_t*>("\xC3\xA9"), 2, kCodePageSystem);
    EXPECT_STREQ(same, "\xC3\xA9");
    systemFree(same);
}

TEST(PlatformCodePages, CodePointsToUtf8MatchPython) {
    const uint32_t points[] = {0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    std::string script = "for c in [";
    for (uint32_t c : points)
        script += std::to_string(c) + ",";
    script += "]: print(chr(c).encode('utf-8', 'surrogatepass').hex())\n";
    std::string out = runPython(script);
    std::string got;
    for (uint32_t c : points) {
        uint8_t buffer[4];
        int32_t n = codePointToUtf8(c, buffer);
        EXPECT_EQ(utf8SequenceLength(buffer[0]), n);
        got += hexOf(buffer, size_t(n)) + "\n";
    }
    EXPECT_EQ(got, out);
    // Beyond Unicode: the replacement character.
    uint8_t buffer[4];
    ASSERT_EQ(codePointToUtf8(0x110000, buffer), 3);
    EXPECT_EQ(hexOf(buffer, 3), "efbfbd");
    EXPECT_EQ(utf8SequenceLength(0x80), 0);
    EXPECT_EQ(utf8SequenceLength(0xFF), 0);
}

// A temporary directory tree removed at the end.
struct TempTree {
    TempTree() {
        char pattern[] = "/tmp/tuvo-fs-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~TempTree() { std::system(("rm -rf '" + root + "'").c_str()); }
    void write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(root + "/" + relative, std::ios::binary) << bytes;
    }
    std::string root;
};

// Sets an environment variable for a scope.
struct ScopedEnvironment {
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(LinuxFileSystem, SharedDataDirectoryIsPrivateAndNeverALink) {
    TempTree tree;
    ScopedEnvironment cache("XDG_CACHE_HOME", tree.root + "/cache");
    LinuxFileSystem fs(tree.root, tree.root + "/docs", "com.example.app");
    ZarvelString dir;
    ASSERT_TRUE(fs.sharedDataDirectory(dir));
    EXPECT_EQ(std::string(dir.c_str()), tree.root + "/cache/tuvo");
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A directory left open to others is closed again.
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(fs.sharedDataDirectory(dir));
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link in its place (to a directory someone else chose) is refused.
    std::system(("rm -rf '" + tree.root + "/cache/tuvo'").c_str());
    mkdir((tree.root + "/elsewhere").c_str(), 0700);
    ASSERT_EQ(symlink((tree.root + "/elsewhere").c_str(), (tree.root + "/cache/tuvo").c_str()), 0);
    EXPECT_FALSE(fs.sharedDataDirectory(dir));
    // So is a plain file.
    unlink((tree.root + "/cache/tuvo").c_str());
    tree.write("cache/tuvo", "x");
    EXPECT_FALSE(fs.sharedDataDirectory(dir));
}

TEST(LinuxFileSystem, DocumentsDirectoryFromTheOptionOrXdgDataHome) {
    TempTree tree;
    {
        ScopedEnvironment data("XDG_DATA_HOME", tree.root + "/xdg");
        EXPECT_EQ(LinuxFileSystem::defaultDocumentsDirectory("com.example.app"), tree.root + "/xdg/com.example.app");
        LinuxFileSystem fs(tree.root, "", "com.example.app");
        ZarvelString dir;
        ASSERT_TRUE(fs.documentsDirectory(dir));
        EXPECT_EQ(std::string(dir.c_str()), tree.root + "/xdg/com.example.app");
        struct stat st;
        EXPECT_EQ(stat(dir.c_str(), &st), 0);
    }
    {
        // A relative XDG_DATA_HOME is ignored, as the base-directory rules ask.
        ScopedEnvironment data("XDG_DATA_HOME", "relative/dir");
        ScopedEnvironment home("HOME", tree.root + "/home");
        EXPECT_EQ(LinuxFileSystem::defaultDocumentsDirectory("a.b"), tree.root + "/home/.local/share/a.b");
    }
    {
        // The id names one folder: separators, dot names and NULs never make
        // it a path out of the data home.
        ScopedEnvironment data("XDG_DATA_HOME", tree.root + "/xdg");
        const std::pair<std::string, std::string> cases[] = {
            {"../../etc", ".._.._etc"},      {"..", "tuvo-application"}, {".", "tuvo-application"},
            {"", "tuvo-application"},        {"a/b", "a_b"},             {std::string("a\0b", 3), "a_b"},
            {"caf\xc3\xa9", "caf__"},         {"com.example-app_1", "com.example-app_1"},
        };
        for (const auto& [id, folder] : cases)
            EXPECT_EQ(LinuxFileSystem::defaultDocumentsDirectory(id), tree.root + "/xdg/" + folder) << id;
    }
    LinuxFileSystem given(tree.root, tree.root + "/chosen", "com.example.app");
    ZarvelString dir;
    ASSERT_TRUE(given.documentsDirectory(dir));
    EXPECT_EQ(std::string(dir.c_str()), tree.root + "/chosen");
}

// What an app:/ or app-storage:/ URL opens is resolved below its root in
// every component: a link to a directory outside (app:/link_dir/shadow
// reaching a file of another directory), a NUL cutting the path short, a
// link at the end, "..": none of them reaches a file outside.
TEST(LinuxFileSystem, ApplicationUrlsOpenOnlyFilesInsideTheirRoots) {
    TempTree tree;
    for (const char* dir : {"/app", "/app/sub", "/elsewhere", "/docs", "/docs/Local Store"})
        mkdir((tree.root + dir).c_str(), 0700);
    tree.write("app/secret.txt", "inside");
    tree.write("app/sub/a.txt", "a");
    tree.write("elsewhere/shadow", "outside");
    tree.write("docs/Local Store/prefs", "prefs");
    ASSERT_EQ(symlink((tree.root + "/elsewhere").c_str(), (tree.root + "/app/link_dir").c_str()), 0);
    ASSERT_EQ(symlink("sub", (tree.root + "/app/alias").c_str()), 0);
    ASSERT_EQ(symlink("secret.txt", (tree.root + "/app/last_link").c_str()), 0);
    ASSERT_EQ(symlink("../../elsewhere", (tree.root + "/docs/Local Store/up").c_str()), 0);
    LinuxFileSystem fs(tree.root + "/app", tree.root + "/docs", "a");

    struct Case {
        const char* url;
        const char* content;  // null when nothing opens
    };
    const Case cases[] = {
        {"app:/secret.txt", "inside"},
        {"app:/sub/a.txt?x=1", "a"},
        {"app:/alias/a.txt", "a"},  // a link that stays inside
        {"app:/link_dir/shadow", nullptr},
        {"app:/secret.txt%00.swf", nullptr},
        {"app:/last_link", nullptr},
        {"app:/sub/../../elsewhere/shadow", nullptr},
        {"app:/sub", nullptr},  // a directory is no file
        {"app-storage:/prefs", "prefs"},
        {"app-storage:/up/shadow", nullptr},
        {"file:///etc/passwd", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::unique_ptr<PlatformFileStream> file = fs.openURLForReading(c.url);
        if (!c.content) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_NE(file, nullptr);
        char buffer[64] = {};
        EXPECT_EQ(readFully(file.get(), buffer, sizeof buffer - 1), int64_t(std::strlen(c.content)));
        EXPECT_STREQ(buffer, c.content);
    }
    ZarvelString out;
    EXPECT_FALSE(fs.urlToNativePath("app:/link_dir/shadow", out)) << out.c_str();
    EXPECT_FALSE(fs.urlToNativePath("app-storage:/up/shadow", out)) << out.c_str();
}

TEST(LinuxFileSystem, LinksAtTheEndOfAPathAreNotFollowed) {
    TempTree tree;
    tree.write("secret", "do not touch");
    tree.write("plain", "hello");
    ASSERT_EQ(symlink((tree.root + "/secret").c_str(), (tree.root + "/link").c_str()), 0);
    LinuxFileSystem fs(tree.root, tree.root + "/docs", "a");

    EXPECT_NE(fs.openForReading((tree.root + "/plain").c_str()), nullptr);
    EXPECT_EQ(fs.openForReading((tree.root + "/link").c_str()), nullptr);
    EXPECT_EQ(fs.openForWriting((tree.root + "/link").c_str(), kOpenWrite | kOpenTruncate), nullptr);
    EXPECT_FALSE(fs.writeWholeFile((tree.root + "/link").c_str(), "owned", 5, kOpenWrite | kOpenCreate | kOpenTruncate));
    std::ifstream in(tree.root + "/secret");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "do not touch");
    // Directories are not files to read.
    EXPECT_EQ(fs.openForReading(tree.root.c_str()), nullptr);
    // The link itself exists and resolves one step to its target.
    EXPECT_TRUE(fs.fileExists((tree.root + "/link").c_str()));
    ZarvelString target;
    ASSERT_TRUE(fs.resolveLinkStep((tree.root + "/link").c_str(), target));
    EXPECT_EQ(std::string(target.c_str()), tree.root + "/secret");
    // Written files are the user's alone.
    ASSERT_TRUE(fs.writeWholeFile((tree.root + "/new").c_str(), "abc", 3, kOpenWrite | kOpenCreate | kOpenTruncate));
    struct stat st;
    ASSERT_EQ(stat((tree.root + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(fs.fileSize((tree.root + "/new").c_str()), 3);
}

TEST(LinuxFileSystem, ApplicationUrlsStayInsideTheirRoots) {
    TempTree tree;
    mkdir((tree.root + "/app").c_str(), 0700);
    mkdir((tree.root + "/app/sub").c_str(), 0700);
    mkdir((tree.root + "/app-evil").c_str(), 0700);
    mkdir((tree.root + "/docs").c_str(), 0700);
    tree.write("app/sub/a.txt", "a");
    tree.write("app-evil/x", "x");
    ASSERT_EQ(symlink((tree.root + "/app-evil").c_str(), (tree.root + "/app/out").c_str()), 0);
    LinuxFileSystem fs(tree.root + "/app", tree.root + "/docs", "a");

    struct Case {
        const char* url;
        const char* expected;  // relative to tree.root, null when refused
    };
    const Case cases[] = {
        {"app:/sub/a.txt", "/app/sub/a.txt"},
        {"app:/sub/./a.txt?x=1#f", "/app/sub/a.txt"},
        {"app:/sub/../sub/a.txt", "/app/sub/a.txt"},
        {"app:/", "/app"},
        {"app:/../app-evil/x", nullptr},
        {"app:/sub/../../app-evil/x", nullptr},
        {"app:/sub/%2e%2e/%2E%2E/app-evil/x", nullptr},
        {"app:/sub%2f..%2f..%2fapp-evil/x", nullptr},
        {"app:/out/x", nullptr},  // a link inside the root that leads out of it
        {"app:/sub/a.txt%00.swf", nullptr},  // an escaped NUL would cut the path short
        {"app-storage:/prefs.dat", "/docs/Local Store/prefs.dat"},
        {"app-storage:/../app/sub/a.txt", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://example.com/a", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ZarvelString out;
        bool ok = fs.urlToNativePath(c.url, out);
        if (!c.expected) {
            EXPECT_FALSE(ok) << out.c_str();
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(std::string(out.c_str()), tree.root + c.expected);
        }
    }
}

TEST(LinuxFileSystem, FreeSpaceMatchesPythonDiskUsage) {
    TempTree tree;
    LinuxFileSystem fs(tree.root, tree.root + "/docs", "a");
    auto pythonFree = [&] {
        std::string out = runPython("import shutil\nprint(shutil.disk_usage('" + tree.root + "').free)\n");
        return std::strtod(out.c_str(), nullptr);
    };
    // Other processes write and delete meanwhile: our readings are taken
    // between two of python's and must lie within their range, widened by
    // 64 MiB.
    double before = pythonFree();
    double ours = fs.freeSpace(tree.root.c_str());
    // A file not made yet: the volume of its directory.
    double notYet = fs.freeSpace((tree.root + "/not-yet").c_str());
    double after = pythonFree();
    ASSERT_GT(before, 0);
    ASSERT_GT(after, 0);
    const double slack = 64.0 * 1024 * 1024;
    double low = std::min(before, after) - slack, high = std::max(before, after) + slack;
    EXPECT_GE(ours, low);
    EXPECT_LE(ours, high);
    EXPECT_GE(notYet, low);
    EXPECT_LE(notYet, high);
    EXPECT_LT(fs.freeSpace("/no/such/directory/file"), 0);
}

TEST(AppDescriptorTest, ReadsTheFieldsTheLaunchNeeds) {
    TempTree tree;
    mkdir((tree.root + "/META-INF").c_str(), 0700);
    mkdir((tree.root + "/META-INF/TUVO").c_str(), 0700);
    tree.write("META-INF/TUVO/application.xml",
               "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<!-- a comment -->\n"
               "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
               "  <id> com.example.demo </id>\n"
               "  <filename>Demo &amp; Co</filename>\n"
               "  <versionNumber><![CDATA[2.5.1]]></versionNumber>\n"
               "  <maxSWFMajorVersion>44</maxSWFMajorVersion>\n"
               "  <initialWindow>\n"
               "    <content>bin/main.swf</content>\n"
               "    <renderMode>direct</renderMode>\n"
               "    <depthAndStencil>true</depthAndStencil>\n"
               "  </initialWindow>\n"
               "</application>\n");
    AppDescriptor d;
    std::string error;
    ASSERT_TRUE(AppDescriptor::read(tree.root, d, error)) << error;
    EXPECT_EQ(d.namespaceUri, "http://ns.korvani.com/tuvo/application/51.1");
    EXPECT_EQ(d.runtimeVersion, "51.1");
    EXPECT_EQ(d.id, "com.example.demo");
    EXPECT_EQ(d.filename, "Demo & Co");
    EXPECT_EQ(d.versionNumber, "2.5.1");
    EXPECT_EQ(d.maxSwfMajorVersion, 44);
    EXPECT_TRUE(d.hasInitialWindow);
    EXPECT_EQ(d.content, "bin/main.swf");
    EXPECT_EQ(d.renderMode, "direct");
    EXPECT_TRUE(d.depthAndStencil);
    EXPECT_EQ(descriptorPath(tree.root), tree.root + "/META-INF/TUVO/application.xml");
}

TEST(AppDescriptorTest, VersionsBeyondTheIntegerRangeSaturate) {
    const struct {
        const char* text;
        int32_t version;
    } kCases[] = {{"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {" 12 ", 12}, {"x", 0}};
    for (const auto& c : kCases) {
        AppDescriptor d;
        std::string error;
        ASSERT_TRUE(AppDescriptor::parse(std::string("<application><id>x</id><maxSWFMajorVersion>") + c.text +
                                             "</maxSWFMajorVersion></application>",
                                         d, error))
            << error;
        EXPECT_EQ(d.maxSwfMajorVersion, c.version) << c.text;
    }
}

TEST(AppDescriptorTest, MalformedDescriptorsAreRefusedWithAReason) {
    const char* documents[] = {
        "",
        "<application>",
        "<application><id>x</id>",
        "<application><id>x</ID></application>",
        "<application><id>x</id></application><extra/>",
        "<application a=b><id>x</id></application>",
        "<application a=\"b><id>x</id></application>",
        "<application><id>&bogus;</id></application>",
        "<application><id>x</id><!-- open</application>",
        "<application><id><![CDATA[x</id></application>",
        "<notapplication><id>x</id></notapplication>",
        "<application><filename>no id</filename></application>",
        "<application><id></id></application>",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        AppDescriptor d;
        std::string error;
        EXPECT_FALSE(AppDescriptor::parse(text, d, error));
        EXPECT_FALSE(error.empty());
    }
    // Deep nesting is refused rather than recursed without end.
    std::string deep = "<application><id>x</id>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    AppDescriptor d;
    std::string error;
    EXPECT_FALSE(AppDescriptor::parse(deep, d, error));
    EXPECT_FALSE(error.empty());
    // A missing descriptor names its path.
    EXPECT_FALSE(AppDescriptor::read("/no/such/app", d, error));
    EXPECT_NE(error.find("META-INF/TUVO/application.xml"), std::string::npos);
}

}  // namespace
}  // namespace tuvo
