/*
 * Holds header text in one string and answers questions about it by scanning that string anew on
 * each call. The constructor normalizes the text and ends it with a line break; headerNames and
 * isSimpleRequest then walk it through forEachLine, while getValues does its own scan.
 * refererAllowed stands apart and looks only at the schemes of two URLs.
 */
#include "player/net/url/HttpHeaderBlock.h"

#include <cstring>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// RFC 7230 tchar; bytes from 0x80 up are none.
bool isTokenChar(unsigned char c) {
    if (c >= 0x80 || c <= 0x20 || c == 0x7f)
        return false;
    return !std::strchr("\"(),/:;<=>?@[\\]{}", c);
}

}  // namespace

HttpHeaderBlock::HttpHeaderBlock(const char* text, Mode mode) {
    if (!text || !*text)
        return;
    if (mode == Mode::AfterFirstLine) {
        // "text/plain\r\nA: 1" becomes "A: 1\r\n". A text of one line, with or without a break
        // after it, gives an empty block.
        const char* brk = std::strpbrk(text, "\r\n");
        if (!brk)
            return;
        while (isLineBreak(*brk))
            brk++;
        if (!*brk)
            return;
        text = brk;
    }
    if (mode == Mode::ContentType)
        text_ = "Content-Type: ";
    text_ += text;
    // back() needs a non-empty string, which the early returns above ensure.
    if (!isLineBreak(text_.back()))
        text_ += "\r\n";
}

std::optional<std::vector<std::string>> HttpHeaderBlock::headerNames() const {
    if (text_.empty())
        return std::nullopt;
    std::vector<std::string> names;
    bool complete = true;
    forEachLine([&](size_t at, size_t end) {
        // The search runs over the whole text, so a colon past end belongs to a later line. In
        // "A\r\nB: 1" the first line ends at 1 and the colon found is at 4: the line has no name,
        // and the whole answer becomes null.
        size_t colon = text_.find(':', at);
        if (colon == std::string::npos || colon > end)
            return complete = false;
        names.emplace_back(text_, at, colon - at);
        return true;
    });
    if (!complete)
        return std::nullopt;
    return names;
}

// Appends to out without clearing it, and the answer is just whether out has text. Pass an empty
// string, or true says nothing about this name. "A: 1\r\na: 2\r\n" gives "1, 2" for "A".
bool HttpHeaderBlock::getValues(const char* name, std::string& out) const {
    size_t n = std::strlen(name);
    for (size_t line = 0; line < text_.size();) {
        // The colon must follow the name directly, so "Content" does not match a "Content-Type:"
        // line.
        if (startsWithNoCase(text_, line, name) && line + n < text_.size() && text_[line + n] == ':') {
            size_t v = line + n + 1;
            while (v < text_.size() && (text_[v] == ' ' || text_[v] == '\t' || isLineBreak(text_[v])))
                v++;
            size_t end = text_.find_first_of("\r\n", v);
            if (end != std::string::npos) {
                if (!out.empty())
                    out += ", ";
                out.append(text_, v, end - v);
            }
        }
        size_t lf = text_.find('\n', line);
        if (lf == std::string::npos)
            break;
        line = lf + 1;
    }
    return !out.empty();
}

// An empty block is simple, as no line speaks against it. isMultipart is only ever set to true, so
// the caller initializes it.
bool HttpHeaderBlock::isSimpleRequest(bool* isMultipart) const {
    static const char* const kSimpleNames[] = {"Accept:", "Accept-Language:", "Content-Language:", "x-tuvo-appid:"};
    static const char* const kSimpleTypes[] = {"application/x-www-form-urlencoded", "multipart/form-data",
                                               "text/plain"};
    bool simple = true;
    forEachLine([&](size_t at, size_t end) {
        bool line = false;
        for (const char* prefix : kSimpleNames)
            line = line || startsWithNoCase(text_, at, prefix);
        if (!line && startsWithNoCase(text_, at, "Content-Type:")) {
            size_t v = at + std::strlen("Content-Type:");
            while (v < end && (text_[v] == ' ' || text_[v] == '\t'))
                v++;
            for (const char* type : kSimpleTypes) {
                size_t n = std::strlen(type);
                // The type must end with the line or at a character that cannot continue a token:
                // "text/plain; charset=utf-8" passes, "text/plainx" does not.
                if (v + n <= end && startsWithNoCase(text_, v, type) &&
                    (v + n == end || !isTokenChar(static_cast<unsigned char>(text_[v + n])))) {
                    line = true;
                    // Comparing pointers is enough, because type was taken from this same array.
                    if (isMultipart && type == kSimpleTypes[1])
                        *isMultipart = true;
                }
            }
        }
        // Stores the verdict and returns it, so the first line that is not simple ends the walk
        // and its false remains.
        return simple = line;
    });
    return simple;
}

bool refererAllowed(const char* requestURL, const char* refererURL) {
    if (!requestURL || !refererURL)
        return false;
    if (skipPrefixNoCase(requestURL, "https:") && skipPrefixNoCase(refererURL, "https:"))
        return true;
    // An https referer to an http request ends up here and is refused, since "https:" does not
    // begin with "http:". An http referer may go to either.
    return skipPrefixNoCase(refererURL, "http:") || skipPrefixNoCase(refererURL, "app:") ||
           skipPrefixNoCase(refererURL, "app-storage:");
}

}  // namespace tuvo
