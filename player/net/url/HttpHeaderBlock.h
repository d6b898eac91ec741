// HttpHeaderBlock: HTTP header text, one "Name: value" line per header, the
// lines joined by CR LF. Requests carry their custom headers in one (the
// content type first), responses hand theirs to the loaders in one, and the
// cross-domain checks read names and values out of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tuvo {

class HttpHeaderBlock {
public:
    enum class Mode {
        Copy,            // the text as it stands
        ContentType,     // "Content-Type: " + the text
        AfterFirstLine,  // the text after its first line (custom headers without the content type)
    };

    HttpHeaderBlock() = default;
    // A null or empty text gives an empty block. Copy and ContentType end
    // the text with CR LF unless it already ends with CR or LF.
    HttpHeaderBlock(const char* text, Mode mode);

    bool hasHeaders() const { return !text_.empty(); }
    const std::string& text() const { return text_; }
    // The text, or null for an empty block.
    const char* textOrNull() const { return text_.empty() ? nullptr : text_.c_str(); }

    // Calls line(begin, end) for every line of the text (lines are
    // separated by runs of CR and LF); stops when it answers false.
    template <class Line>
    void forEachLine(Line&& line) const {
        size_t at = 0;
        while (at < text_.size()) {
            at = text_.find_first_not_of("\r\n", at);
            if (at == std::string::npos)
                return;
            size_t end = text_.find_first_of("\r\n", at);
            if (end == std::string::npos)
                end = text_.size();
            if (!line(at, end))
                return;
            at = end;
        }
    }

    // The name of every line (the text before its first ':'); nothing when a
    // line has no ':' or the block is empty.
    std::optional<std::vector<std::string>> headerNames() const;
    // The values of every line named name (ASCII case ignored), joined with
    // ", "; false when there is none. A value ends at CR or LF, so a last
    // line without a line break gives nothing.
    bool getValues(const char* name, std::string& out) const;
    // Whether a cross-domain request with these headers needs no preflight:
    // only Accept, Accept-Language, Content-Language, the request-id header
    // and the three simple content types. isMultipart tells whether the
    // content type was multipart/form-data.
    bool isSimpleRequest(bool* isMultipart) const;

private:
    std::string text_;
};

// Whether a Referer from refererURL may go with a request to requestURL: an
// https referer only to https, file referers never.
bool refererAllowed(const char* requestURL, const char* refererURL);

}  // namespace tuvo
