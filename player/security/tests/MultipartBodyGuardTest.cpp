// The guard of multipart bodies sent by content: well-formed forms of plain
// fields pass; a file part, a nested multipart body, a malformed boundary,
// bare line ends, stray delimiters or a body without parts are refused.
#include <gtest/gtest.h>

#include <string>

#include "player/security/MultipartBodyGuard.h"

namespace tuvo {
namespace {

// The body comes as a string so that its length travels with its bytes. A std::string hands out a
// non-null pointer even when it is empty, so null bodies cannot be expressed here and NullBodies
// calls the guard directly.
bool blocked(const char* type, const std::string& body) {
    return isBlockedMultipartBody(type, reinterpret_cast<const uint8_t*>(body.data()), uint32_t(body.size()));
}

// Well-formed for the boundary xyz: the opening delimiter is two dashes and the boundary, and the
// closing one adds two dashes behind it. A line end follows the closing delimiter here, while the
// quoted-boundary row stops right at it, so both endings are covered.
const std::string kField = "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--xyz--\r\n";

TEST(MultipartBodyGuard, Cases) {
    // 70 characters is the longest boundary a multipart type may have. Each body is delimited by
    // its own boundary, so the length alone separates the row that passes from the row that is
    // blocked.
    const std::string b70(70, 'b'), b71(71, 'b');
    // These strings must outlive the table, because its rows keep the c_str() pointers and the
    // loop reads through them.
    const std::string type70 = "multipart/form-data; boundary=" + b70, type71 = "multipart/form-data; boundary=" + b71;
    // The boundary of dashes shows how delimiters are built: with ---- the opening one is 2 + 4 =
    // 6 dashes and the closing one 2 + 4 + 2 = 8, so the two differ by length alone.
    const struct {
        const char* name;
        // A raw pointer, so that a row can tell a missing content type (null) from an empty one.
        const char* type;
        std::string body;
        // True where the guard must refuse. A missing or empty type is refused even with the
        // well-formed kField, while a stated text/plain passes a body that mentions a filename.
        bool blocked;
    } kCases[] = {
        {"text/plain passes any body", "text/plain", "--xyz\r\nContent-Disposition: x; filename=a\r\n\r\n", false},
        {"an empty body passes without a boundary", "multipart/form-data", "", false},
        {"a field passes", "multipart/form-data; boundary=xyz", kField, false},
        {"the letter case of multipart does not matter", "Multipart/Form-Data; BOUNDARY=xyz", kField, false},
        {"no boundary", "multipart/form-data", kField, true},
        {"a boundary of 70", type70.c_str(),
         "--" + b70 + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b70 + "--", false},
        {"a boundary of 71", type71.c_str(),
         "--" + b71 + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b71 + "--", true},
        {"a quoted boundary", "multipart/form-data; boundary=\"x y\"",
         "--x y\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--x y--", false},
        {"a quoted boundary ending with a blank", "multipart/form-data; boundary=\"x y \"",
         "--x y \r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--x y --", true},
        {"a file part", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nhi\r\n--xyz--", true},
        {"a file part in capitals", "multipart/form-data; boundary=xyz",
         "--xyz\r\nCONTENT-DISPOSITION: form-data; name=\"f\"; FILENAME=\"a.txt\"\r\n\r\nhi\r\n--xyz--", true},
        {"a file part after a field", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
         "--xyz\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\nhi\r\n--xyz--",
         true},
        {"filename in the data is no file", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nfilename=x\r\n--xyz--", false},
        {"a folded filename is unfolded", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Disposition: form-data; name=\"f\";\r\n filename=\"a\"\r\n\r\nhi\r\n--xyz--", true},
        {"a nested multipart body", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q--\r\n--xyz--", true},
        {"a bare LF in the headers", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Type: text/plain\nX-A: b\r\n\r\nhi\r\n--xyz--", true},
        {"a bare CR in the headers", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Type: text/plain\rX-A: b\r\n\r\nhi\r\n--xyz--", true},
        {"a header line without a colon", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Type: text/plain\r\nnonsense\r\n\r\nhi\r\n--xyz--", true},
        {"a delimiter in mid-line", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1 --xyz\r\n--xyz--", true},
        {"text after the closing delimiter", "multipart/form-data; boundary=xyz",
         "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--xyz-- more", true},
        {"text after an opening delimiter", "multipart/form-data; boundary=xyz",
         "--xyz more\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--xyz--", true},
        {"no delimiter at all", "multipart/form-data; boundary=xyz", "just some bytes", true},
        {"a part without headers", "multipart/form-data; boundary=xyz", "--xyz\r\n\r\ndata\r\n--xyz--", false},
        {"a boundary of dashes", "multipart/form-data; boundary=----",
         "------\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--------", false},
        {"no content type", nullptr, kField, true},
        {"an empty content type", "", kField, true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(blocked(c.type, c.body), c.blocked) << c.name;
}

// With a null pointer the length decides: zero is an empty body, anything else claims bytes that
// are not there.
TEST(MultipartBodyGuard, NullBodies) {
    // Passes although the type names no boundary, like the empty body in the table.
    EXPECT_FALSE(isBlockedMultipartBody("multipart/form-data", nullptr, 0));
    // Refused although text/plain passes any real body, so the pointer check does not depend on
    // the type.
    EXPECT_TRUE(isBlockedMultipartBody("text/plain", nullptr, 5));
}

}  // namespace
}  // namespace tuvo
