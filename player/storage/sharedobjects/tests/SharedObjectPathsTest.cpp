// Where shared objects live: the name check, parent references in every
// escape form, the escaping of high bytes and the split of long segments,
// directory usage, and the hashed layout of paths too long to store as
// they are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "player/net/amf0/AMF0OutputBuffer.h"
#include "player/storage/sharedobjects/SharedObjectPaths.h"
#include "player/storage/sharedobjects/tests/SharedObjectTestSupport.h"

namespace tuvo {
namespace {

// Checks the path layer at two levels. The tables and plain text tests call the text functions on
// literals and touch no file; the usage and domain tests build a SharedObjectRoots on a directory
// of their own from mkdtemp and remove it as their last step. The hashed-layout tests go through a
// running player instead: a script flushes an object, and native code then looks at what is on the
// disk. Each table's label becomes the test's name, so it must be unique and made of letters,
// digits or underscores.
struct NameCase {
    const char* label;
    const char* name;
    bool valid;
};

// "a/.." passes here, as the name check looks for "../" only, while kParents below counts the same
// text as climbing; a caller that must rule out parents needs both checks. In "[::1]/x" the colons
// inside the brackets are skipped, though "a:b" is refused for its colon.
const NameCase kNames[] = {
    {"Plain", "prefs", true},
    {"Space", "a b", false},
    {"Colon", "a:b", false},
    {"NumberSign", "a#b", false},
    {"Tilde", "a~b", false},
    {"Backslash", "a\\b", false},
    {"Apostrophe", "a'b", false},
    {"DoubleSlash", "a//b", false},
    {"LeadingParent", "../x", false},
    {"InnerParent", "a/../x", false},
    {"ControlCharacter", "a\tb", false},
    {"Empty", "", false},
    {"DotsInsideASegment", "a..b", true},
    {"DotsAtTheEnd", "a/..", true},
    {"Slash", "a/b", true},
    {"BracketedAddress", "[::1]/x", true},
};

class SharedObjectNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SharedObjectNames, AreCheckedCharacterByCharacter) {
    EXPECT_EQ(isValidSharedObjectName(GetParam().name), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedObjectNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

struct ParentCase {
    const char* label;
    const char* path;
    bool climbs;
};

// A segment climbs only if it is exactly two dots once its escapes are decoded: ".%2e" does, three
// dots and "b..c" do not. A backslash ends a segment as a slash does, and the last segment counts
// without a separator after it.
const ParentCase kParents[] = {
    {"TwoDots", "a/../b.sol", true},
    {"PercentEscaped", "a/%2e%2e/b.sol", true},
    {"PercentEscapedUpperCase", "a/%2E%2E/b.sol", true},
    {"UnicodeEscaped", "a/%u002e%u002e/b.sol", true},
    {"HalfEscaped", "a/.%2e/b.sol", true},
    {"AtTheEnd", "a/..", true},
    {"AtTheStart", "../x", true},
    {"BehindABackslash", "a\\..\\b", true},
    {"ThreeDots", "a/.../b.sol", false},
    {"DotsInAName", "a/b..c.sol", false},
    {"OneDot", "a/./b.sol", false},
};

class SharedObjectParentReferences : public ::testing::TestWithParam<ParentCase> {};

TEST_P(SharedObjectParentReferences, AreFoundInEveryEncoding) {
    EXPECT_EQ(hasParentReference(GetParam().path), GetParam().climbs);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedObjectParentReferences, ::testing::ValuesIn(kParents),
                         [](const ::testing::TestParamInfo<ParentCase>& info) { return std::string(info.param.label); });

TEST(SharedObjectPathText, HighBytesAreEscapedUnlessASegmentHoldsNothingElse) {
    // The two bytes C3 A9 become "C#3" and "A#9". A \x escape in a C++ literal runs on over
    // hexadecimal digits, so the character after each one here must not be such a digit.
    EXPECT_EQ(escapeHighBytes("caf\xc3\xa9.sol", ".sol"), "cafC#3A#9.sol");
    // The extension is passed apart so that it does not count as part of the segment: without it
    // only high bytes are left, and they stay as they are.
    EXPECT_EQ(escapeHighBytes("d/\xc3\xa9.sol", ".sol"), "d/\xc3\xa9.sol");
    EXPECT_EQ(escapeHighBytes("x\xc3\xa9/y", ""), "xC#3A#9/y");
}

TEST(SharedObjectPathText, LongSegmentsAreSplitFromTheirEnd) {
    std::string s31(31, 'a');
    EXPECT_EQ(splitLongSegments("p/" + s31 + "/q"), "p/" + s31 + "/q");
    // 32 characters are one too many: the last 31 stay whole and the single "b" in front becomes
    // the folder "b#".
    std::string s32 = "b" + std::string(31, 'c');
    EXPECT_EQ(splitLongSegments(s32), "b#/" + std::string(31, 'c'));
    std::string s40 = std::string(9, 'd') + std::string(31, 'e');
    EXPECT_EQ(splitLongSegments(s40), std::string(9, 'd') + "#/" + std::string(31, 'e'));
    // 70 = 9 + 30 + 31. The last piece takes 31 characters, a middle one only 30 so that its "#"
    // still fits into 31, and the 9 left over go in front.
    std::string s70 = std::string(9, 'f') + std::string(30, 'g') + std::string(31, 'h');
    EXPECT_EQ(splitLongSegments(s70),
              std::string(9, 'f') + "#/" + std::string(30, 'g') + "#/" + std::string(31, 'h'));
}

TEST(SharedObjectPathText, TheHashOfALongPathIgnoresLetterCase) {
    std::string h = hashLongSharedObjectPath("Main.swf/Prefs.sol");
    EXPECT_EQ(h.size(), 18u);
    EXPECT_EQ(h.substr(0, 2), "##");
    EXPECT_EQ(h, hashLongSharedObjectPath("main.swf/prefs.sol"));
    // The extension is part of the hashed text, so the plain and the secure object of this name
    // get different folders.
    EXPECT_NE(h, hashLongSharedObjectPath("main.swf/prefs.ssl"));
    // One character: h1 = h2 = its code.
    EXPECT_EQ(hashLongSharedObjectPath("a"), "##0000006100000061");
}

TEST(SharedObjectPathText, UsageCountsEachFileAtLeastAKibibyte) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tuvo-so-usage-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The unnamed stream is destroyed at the end of the statement, which closes the file; its size
    // is on the disk before the usage is measured.
    std::ofstream(std::string(dir) + "/small") << std::string(10, 's');
    std::ofstream(std::string(dir) + "/large") << std::string(5000, 'l');
    mkdir((std::string(dir) + "/sub").c_str(), 0700);
    std::ofstream(std::string(dir) + "/sub/deep") << "d";
    SharedObjectRoots roots(dir);
    // 6024 = 1024 for the 10 bytes of "small" + 5000 for "large"; the walk with subdirectories
    // adds 1024 for the single byte of "sub/deep".
    EXPECT_EQ(roots.directoryUsage("", "", SharedObjectRoots::Depth::FilesOnly), 6024u);
    EXPECT_EQ(roots.directoryUsage("", "", SharedObjectRoots::Depth::Subdirectories), 7048u);
    EXPECT_EQ(roots.directoryUsage("", "LARGE", SharedObjectRoots::Depth::Subdirectories),
              2048u);  // left out, any case
    EXPECT_TRUE(roots.deleteDirectoryTree("sub", SharedObjectRoots::Depth::Subdirectories));
    EXPECT_EQ(roots.directoryUsage("", "", SharedObjectRoots::Depth::Subdirectories), 6024u);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// Content of a server on this machine and local content with network
// access keep their objects in folders the store names itself ("#...").
TEST(SharedObjectLocations, EachSandboxHasItsDomainFolder) {
    char dir[] = "/tmp/tuvo-so-domains-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    SharedObjectRoots roots(dir);
    // The slashes around each folder make the search match a whole segment: "/localhost/" is not
    // found in "/#localhost/", so the two kinds of local host stay apart.
    struct Case {
        const char* url;
        const char* folder;
    } cases[] = {{"http://localhost/movie.swf", "/#localhost/"},
                 {"file:///localWithNet", "/#localWithNet/"},
                 {"file:///local", "/localhost/"},
                 {"http://example.com/movie.swf", "/example.com/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        SharedObjectRequest request;
        // With the context left null, the domain folder follows from this URL alone.
        request.explicitUrl = c.url;
        request.name = "count";
        request.lookup = FileLookup::No;
        SharedObjectLocation where;
        ASSERT_TRUE(roots.resolve(request, where));
        EXPECT_NE(where.filePath.find(c.folder), std::string::npos) << where.filePath;
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

class SharedObjectHashedLayout : public testing::SharedObjectHost {};

TEST_F(SharedObjectHashedLayout, AnObjectWhosePathIsTooLongLivesInAHashedFolder) {
    // "main.swf/", 200 letters and ".sol" are 213 bytes; the base and the domain folder in front
    // take the path past the 255 that are stored as they are.
    std::string name(200, 'n');
    runApp("var so:SharedObject = SharedObject.getLocal('" + name + "'); so.data.k = 'long'; trace(so.flush());");
    // domainDir/##<16 hex digits>/00000001.sol
    std::string domain = domainFolder();
    std::string hashed;
    // The folder is found by its "##" and not by a hash computed here. If there is none, the name
    // stays empty and the size check below ends the test before a path is built from it.
    if (DIR* d = opendir(domain.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("##", 0) == 0)
                hashed = e->d_name;
        closedir(d);
    }
    ASSERT_EQ(hashed.size(), 18u);
    std::vector<uint8_t> file = readBytes(domain + "/" + hashed + "/00000001.sol");
    ASSERT_FALSE(file.empty());
    // Record 3, after record 2, holds the long path.
    AMF0OutputBuffer in(file.data(), file.size());
    uint32_t length = 0;
    ASSERT_EQ(in.readRecordHeader(&length), 2);
    // Reads move the position on, so the body of record 2 has to be skipped to reach the header of
    // record 3.
    in.skip(length);
    ASSERT_EQ(in.readRecordHeader(&length), 3);
    // The recorded path starts below the domain folder and holds the name in one piece, not split
    // at 31 characters.
    EXPECT_EQ(in.readString(Amf0Length::U16), "main.swf/" + name + ".sol");
    // A new player has no object in memory, so the value must come from the file, found again
    // through its hash and its recorded path.
    restart();
    EXPECT_EQ(runApp("trace(SharedObject.getLocal('" + name + "').data.k);"), (std::vector<std::string>{"long"}));
}

TEST_F(SharedObjectHashedLayout, ALinkPlantedInTheStoreDoesNotLeadOutOfIt) {
    // The first flush creates the content folder, which gives the test something to replace with
    // the link.
    runApp("var so:SharedObject = SharedObject.getLocal('first'); so.data.k = 1; so.flush();");
    // Someone replaces the content folder with a link to a folder outside.
    char outside[] = "/tmp/tuvo-so-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outside), nullptr);
    std::string content = domainFolder() + "/main.swf";
    // symlink fails when its name is taken, so the real folder has to go first.
    std::system(("rm -rf '" + content + "'").c_str());
    ASSERT_EQ(symlink(outside, content.c_str()), 0);
    EXPECT_EQ(runApp("var so:SharedObject = SharedObject.getLocal('second'); so.data.k = 1;\n"
                     "try { so.flush(); trace('stored'); } catch (e:Error) { trace(e.errorID); }"),
              (std::vector<std::string>{"2130"}));
    // The error alone would not show that nothing was written through the link before the flush
    // gave up.
    EXPECT_FALSE(exists(std::string(outside) + "/second.sol"));
    std::system(("rm -rf '" + std::string(outside) + "'").c_str());
}

}  // namespace
}  // namespace tuvo
