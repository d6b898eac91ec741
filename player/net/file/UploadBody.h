// The multipart/form-data body of a file upload: a "Filename" field with
// the file's name, the request's variables as fields, the file part, and a
// closing "Upload" field. The file's bytes go between head and tail; the
// content length is the file's size plus both texts.
//
// Every text that stands between the quotes of a parameter (field names,
// the file name) is escaped as forms escape them (a double quote, CR and
// LF as %22, %0D, %0A), so that no text of the caller's can end a quoted
// parameter or start a header or a part. The
// boundary is random (a system source), and the caller checks it against
// the data that goes between the delimiters (boundaryOccursIn) and makes
// another when it occurs there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/base/UrlEncodedVariables.h"

namespace tuvo {

// The texts of one upload's body, made by its transfer: the boundary, the
// content type, and the head and tail that stand around the file's bytes
// (both empty in the unencoded mode, where the body is the file alone).
struct UploadBodyBuilder {
    std::string boundaryText;
    std::string contentTypeText;
    std::string headText;
    std::string tailText;
    bool unencodedMode = false;

    // "multipart/form-data; boundary=" and the boundary.
    void setMultipartContentType() { contentTypeText = "multipart/form-data; boundary=" + boundaryText; }
    // The unencoded mode's content type, as the request gave it.
    void setContentType(const std::string& text) { contentTypeText = text; }
    // The fields in row order: Filename, then each variable whose name and
    // value are both non-empty, then the file part's head.
    void buildHead(const std::string& fileName, const std::string& fieldName, const std::vector<UrlVariable>& variables);
    // The "Upload" field and the closing delimiter (no CR LF after it).
    void buildTail();
};

// Ten '-' and thirty random letters and digits.
std::string makeBoundary();

// A text as it may stand between the quotes of a form parameter.
std::string escapeFormParameter(const std::string& text);

// Whether "--" followed by the boundary occurs in bytes (a delimiter the
// receiver would split at). Scanning a file in pieces: carry keeps the
// last bytes of the previous piece; start it empty.
bool boundaryOccursIn(const std::string& boundary, const uint8_t* bytes, size_t length, std::string& carry);

}  // namespace tuvo
