// The multipart body of an upload: its rows in order, the escapes inside
// quoted parameters, random boundaries, and the search for a delimiter in
// data read in pieces.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "player/net/file/UploadBody.h"

namespace tuvo {
namespace {

UploadBodyBuilder multipartBody(const std::string& boundary, const std::string& fileName, const std::string& fieldName,
                                const std::vector<UrlVariable>& variables) {
    UploadBodyBuilder b;
    b.boundaryText = boundary;
    b.setMultipartContentType();
    b.buildHead(fileName, fieldName, variables);
    b.buildTail();
    return b;
}

TEST(UploadBody, RowsInOrder) {
    UploadBodyBuilder b = multipartBody("B", "a.txt", "Filedata", {{"x", "1"}, {"empty", ""}, {"", "2"}, {"y", "z"}});
    EXPECT_EQ(b.contentTypeText, "multipart/form-data; boundary=B");
    EXPECT_EQ(b.headText,
              "--B\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\na.txt\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"y\"\r\n\r\nz\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\"a.txt\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n");
    EXPECT_EQ(b.tailText, "\r\n--B\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--B--");
}

TEST(UploadBody, QuotedParametersAreEscaped) {
    EXPECT_EQ(escapeFormParameter("a\"b\r\nc%d"), "a%22b%0D%0Ac%d");
    UploadBodyBuilder b = multipartBody("B", "x\".txt", "f\"\r\n", {});
    EXPECT_NE(b.headText.find("name=\"f%22%0D%0A\"; filename=\"x%22.txt\"\r\n"), std::string::npos);
}

TEST(UploadBody, BoundariesAreRandom) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string b = makeBoundary();
        ASSERT_EQ(b.size(), 40u);
        EXPECT_EQ(b.substr(0, 10), std::string(10, '-'));
        EXPECT_EQ(b.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 10),
                  std::string::npos);
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), 50u);
}

// A delimiter split across two pieces is found; one that never occurs whole
// is not.
TEST(UploadBody, DelimitersAreFoundAcrossPieces) {
    const std::string boundary = "xyz";
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        bool found;
    } kCases[] = {
        {"whole in one piece", {"ab--xyzcd"}, true},
        {"split after the dashes", {"ab--", "xyzcd"}, true},
        {"split in three", {"-", "-x", "yz"}, true},
        {"the boundary without dashes", {"xyz", "xyz"}, false},
        {"one dash", {"a-", "xyz"}, false},
        {"nothing", {"", ""}, false},
    };
    for (const auto& c : kCases) {
        std::string carry;
        bool found = false;
        for (const std::string& p : c.pieces)
            found = boundaryOccursIn(boundary, reinterpret_cast<const uint8_t*>(p.data()), p.size(), carry) || found;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

}  // namespace
}  // namespace tuvo
