#include "player/security/MultipartPostCheck.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

std::string lowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// The boundary parameter of a content type (quoted or not); empty when
// there is none.
std::string boundaryOf(const char* contentType) {
    std::string lower = lowerCopy(contentType);
    size_t at = lower.find("boundary=");
    if (at == std::string::npos)
        return {};
    std::string_view rest(contentType + at + 9);
    if (!rest.empty() && rest[0] == '"') {
        size_t end = rest.find('"', 1);
        return std::string(rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    size_t end = rest.find_first_of("; \t");
    return std::string(rest.substr(0, end));
}

// Whether a part's header block (up to its blank line) names a filename in
// its Content-Disposition.
bool headersUploadFile(std::string_view headers) {
    std::string lower = lowerCopy(headers);
    size_t line = 0;
    while (line < lower.size()) {
        size_t end = lower.find('\n', line);
        if (end == std::string::npos)
            end = lower.size();
        std::string_view text(lower.data() + line, end - line);
        if (text.substr(0, 20) == "content-disposition:" && text.find("filename") != std::string_view::npos)
            return true;
        line = end + 1;
    }
    return false;
}

}  // namespace

int32_t checkMultipartPost(const char* contentType, const uint8_t* body, size_t length) {
    if (!contentType || !body || length == 0)
        return kMultipartAllowed;
    if (!skipSpaceAndPrefixNoCase(contentType, "multipart/form-data"))
        return kMultipartAllowed;
    std::string_view text(reinterpret_cast<const char*>(body), length);
    std::string boundary = boundaryOf(contentType);
    if (boundary.empty()) {
        // Without a boundary the parts cannot be told apart: any header
        // line of the body that names a file counts.
        return headersUploadFile(text) ? kMultipartUploadsFile : kMultipartAllowed;
    }
    std::string delimiter = "--" + boundary;
    for (size_t at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter, at)) {
        at += delimiter.size();
        if (text.substr(at, 2) == "--")
            break;
        size_t headersEnd = text.find("\r\n\r\n", at);
        size_t bareEnd = text.find("\n\n", at);
        size_t end = std::min(headersEnd, bareEnd);
        if (headersUploadFile(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)))
            return kMultipartUploadsFile;
    }
    return kMultipartAllowed;
}

}  // namespace tuvo
