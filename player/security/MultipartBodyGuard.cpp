#include "player/security/MultipartBodyGuard.h"

#include <cstring>
#include <string>
#include <vector>

#include "player/base/RegexWrapper.h"

// Every step answers a signed result: positive passes, 0 fails, negative is
// a failure of the regular-expression wrapper, which counts as failing. Each
// pattern is compiled where it is matched and freed before the step returns.

namespace tuvo {

namespace {

// The bytes of a piece as a subject: an empty piece is an empty text, not
// a missing one.
const char* textOf(const RegexPiece& piece) { return piece.bytes.empty() ? "" : piece.bytes.data(); }

// The boundary parameter of a content type, quoted or not; 1 to 70
// characters of the token set (quoted also blank ( ) , / : = ? but not
// ending with a blank), followed by ";" or the end.
int32_t extractMultipartBoundary(const char* contentType, std::string& boundary) {
    int32_t length = int32_t(std::strlen(contentType));
    RegexMatch match;
    int32_t r = regexMatch(contentType, length, match, "ix",
                           " ; \\s* boundary \\s* = \\s*  ( [\\'\\+\\-\\.0-9A-Z\\_a-z]{1,70} )  ( ; | $ ) ");
    if (r < 0)
        return r;
    RegexPiece group;
    if (r > 0) {
        if (regexGroup(contentType, match, 1, group) < 0)
            return -1;
        boundary.assign(group.bytes.begin(), group.bytes.end());
        return 1;
    }
    r = regexMatch(contentType, length, match, "ix",
                   " ; \\s* boundary \\s* = \\s*  \" ( [\\ \\'\\(\\)\\+\\,\\-\\.\\/0-9\\:\\=\\?A-Z\\_a-z]{1,70} ) \"  ( ; | $ ) ");
    if (r <= 0)
        return r;
    if (regexGroup(contentType, match, 1, group) < 0)
        return -1;
    boundary.assign(group.bytes.begin(), group.bytes.end());
    return boundary.back() == ' ' ? 0 : 1;
}

// Every delimiter begins a line, and only the closing one has more text on
// its line ("--").
int32_t checkMultipartDelimiters(const char* body, int32_t length, const char* quoted, const std::string& boundary) {
    RegexMatch match;
    int32_t r = regexMatch(body, length, match, "sx", " (?<= [^\\x0D\\x0A] ) -- %s ", quoted);
    if (r < 0)
        return r;
    if (r > 0) {
        // A boundary of dashes only is found one dash into its own line too.
        bool dashes = boundary.find_first_not_of('-') == std::string::npos;
        int64_t at = match.start(0);
        if (!dashes || at < 3 || body[at - 3] != '\r' || body[at - 2] != '\n' || body[at - 1] != '-')
            return 0;
    }
    r = regexMatch(body, length, match, "sx", " -- %s ( [\\ \\t]* [^\\x0D\\x0A\\ \\t]+ ) ", quoted);
    if (r < 0)
        return r;
    if (r > 0) {
        RegexPiece rest;
        if (regexGroup(body, match, 1, rest) < 0)
            return -1;
        if (rest.length() != 2 || rest.bytes[0] != '-' || rest.bytes[1] != '-')
            return 0;
    }
    r = regexMatch(body, length, match, "sx", " -- %s -- [\\ \\t]* [^\\x0D\\x0A\\ \\t]+ ", quoted);
    if (r < 0)
        return r;
    return r > 0 ? 0 : 1;
}

int32_t hasOnlyCrLfLineEnds(const char* text, int32_t length) {
    RegexMatch match;
    int32_t r = regexMatch(text, length, match, "sx", " \\x0D (?! \\x0A) ");
    if (r != 0)
        return r < 0 ? r : 0;
    r = regexMatch(text, length, match, "sx", " (?<! \\x0D) \\x0A ");
    if (r != 0)
        return r < 0 ? r : 0;
    return 1;
}

// A part's header lines: CR LF line ends only, every line (unfolded) a
// header, none naming a file or a nested multipart body.
int32_t checkMultipartPartHeaders(const char* part, int32_t length) {
    RegexMatch match;
    int32_t r = regexMatch(part, length, match, "sx", " ^ \\x0D\\x0A ");
    if (r != 0)
        return r < 0 ? r : 1;
    r = regexMatch(part, length, match, "sx", " ^ ( .+? \\x0D\\x0A )  ( \\x0D\\x0A | $ ) ");
    if (r <= 0)
        return r;
    RegexPiece block;
    if (regexGroup(part, match, 1, block) < 0)
        return -1;
    r = hasOnlyCrLfLineEnds(textOf(block), block.length());
    if (r <= 0)
        return r;
    RegexPiece unfolded;
    if (regexReplaceAll(textOf(block), block.length(), " ", 1, unfolded, "sx", "  \\x0D\\x0A [\\ \\t]+ ") < 0)
        return -1;
    r = regexMatch(textOf(unfolded), unfolded.length(), match, "sx", " \\x0D\\x0A [^\\:\\x0D\\x0A]+ \\x0D\\x0A ");
    if (r != 0)
        return r < 0 ? r : 0;
    std::vector<RegexPiece> lines;
    if (regexSplit(textOf(unfolded), unfolded.length(), lines, "s", "\\x0D\\x0A") < 0)
        return -1;
    for (const RegexPiece& line : lines) {
        r = regexMatch(textOf(line), line.length(), match, "i", "multipart");
        if (r != 0)
            return r < 0 ? r : 0;
        r = regexMatch(textOf(line), line.length(), match, "ix", " ^ \\s* Content-Disposition \\s* : \\s* ( .* ) ");
        if (r < 0)
            return r;
        if (r > 0) {
            RegexPiece value;
            if (regexGroup(textOf(line), match, 1, value) >= 0) {
                RegexMatch named;
                r = regexMatch(textOf(value), value.length(), named, "i", "filename");
                if (r != 0)
                    return r < 0 ? r : 0;
            }
        }
    }
    return 1;
}

}  // namespace

bool isBlockedMultipartBody(const char* contentType, const uint8_t* body, uint32_t length) {
    if (length == 0)
        return false;
    if (!contentType || !*contentType || !body)
        return true;
    // The wrapper counts lengths in 31 bits.
    if (length > 0x7fffffffu)
        return true;
    RegexMatch match;
    int32_t r = regexMatch(contentType, int32_t(std::strlen(contentType)), match, "i", "multipart");
    if (r <= 0)
        return r < 0;
    std::string boundary;
    if (extractMultipartBoundary(contentType, boundary) <= 0)
        return true;
    ZarvelString quoted;
    if (regexQuote(boundary.data(), int32_t(boundary.size()), quoted) <= 0)
        return true;
    const char* text = reinterpret_cast<const char*>(body);
    int32_t size = int32_t(length);
    if (checkMultipartDelimiters(text, size, quoted.c_str(), boundary) <= 0)
        return true;
    std::vector<RegexPiece> pieces;
    int32_t count = regexSplit(text, size, pieces, "sx",
                               " ( \\x0D\\x0A )?  -- %s  ( -- )?  [\\ \\t]*  ( \\x0D\\x0A )? ", quoted.c_str());
    if (count < 3)
        return true;
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
        if (checkMultipartPartHeaders(textOf(pieces[i]), pieces[i].length()) <= 0)
            return true;
    return false;
}

}  // namespace tuvo
