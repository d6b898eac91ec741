#include "player/base/PathCanonical.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

ZarvelString decoded(const char* text, PathDecode decode) {
    ZarvelString out;
    out.assign(nullptr, 0);
    for (const char* p = text; *p; ++p) {
        uint8_t byte;
        if (decode == PathDecode::Percent && *p == '%' && decodeHexPair(p + 1, &byte) == 2) {
            out.appendChar(char(byte));
            p += 2;
        } else {
            out.appendChar(*p);
        }
    }
    return out;
}

// Resolves "." and ".." over '/'-separated segments; false when ".." pops
// past the start. An absolute result begins with "/".
enum class SegmentsRoot : uint8_t { Relative, Absolute };

bool resolveSegments(const char* text, SegmentsRoot root, ZarvelString& out) {
    bool absolute = root == SegmentsRoot::Absolute;
    // Segment boundaries as offsets into a copy, kept on a small stack.
    ZarvelString result;
    result.assign(nullptr, 0);
    const char* p = text;
    while (*p) {
        while (*p == '/')
            ++p;
        const char* q = p;
        while (*q && *q != '/')
            ++q;
        size_t n = size_t(q - p);
        if (n == 0) {
            break;
        } else if (n == 1 && p[0] == '.') {
            // nothing
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            if (result.length() == 0)
                return false;
            const char* last = findLastChar(result.c_str(), '/');
            result.truncate(last ? int32_t(last - result.c_str()) : 0);
        } else {
            result.appendChar('/');
            result.appendBytes(p, int32_t(n));
        }
        p = q;
    }
    if (absolute) {
        if (result.length() == 0)
            result.assign("/", -1);
        out = std::move(result);
    } else {
        out.assign(result.length() ? result.c_str() + 1 : "", -1);
    }
    return true;
}

}  // namespace

bool canonicalPath(const char* path, PathDecode decode, ZarvelString& out) {
    if (!path || path[0] == 0)
        return false;
    ZarvelString text = decoded(path, decode);
    if (text[0] != '/' || std::memchr(text.c_str(), 0, size_t(text.length())))
        return false;
    ZarvelString resolved;
    if (!resolveSegments(text.c_str(), SegmentsRoot::Absolute, resolved))
        return false;
    // An existing file: its links resolved too, so that a link inside the
    // root that points outside it does not count as inside.
    char real[PATH_MAX];
    if (::realpath(resolved.c_str(), real))
        resolved.assign(real, -1);
    out = std::move(resolved);
    return true;
}

bool canonicalRelativePath(const char* relative, PathDecode decode, ZarvelString& out) {
    if (!relative)
        return false;
    ZarvelString text = decoded(relative, decode);
    // An escaped NUL would end the path early ("secret.txt%00.swf" naming
    // secret.txt): such a path names nothing.
    if (std::memchr(text.c_str(), 0, size_t(text.length())))
        return false;
    return resolveSegments(text.c_str(), SegmentsRoot::Relative, out);
}

bool pathBelowRoot(const char* path, const char* root, PathDecode decode, ZarvelString& relative) {
    ZarvelString p, r;
    if (!canonicalPath(path, decode, p) || !canonicalPath(root, PathDecode::None, r))
        return false;
    int32_t n = r.length();
    if (n == 1) {  // the root "/"
        relative.assign(p.c_str() + 1, -1);
        return true;
    }
    if (std::strncmp(p.c_str(), r.c_str(), size_t(n)) != 0)
        return false;
    if (p[n] == 0) {
        relative.assign(nullptr, 0);
        return true;
    }
    if (p[n] != '/')
        return false;  // "/app-evil" is not below "/app"
    relative.assign(p.c_str() + n + 1, -1);
    return true;
}

bool pathIsWithinRoot(const char* path, const char* root, PathDecode decode) {
    ZarvelString relative;
    return pathBelowRoot(path, root, decode, relative);
}

}  // namespace tuvo
