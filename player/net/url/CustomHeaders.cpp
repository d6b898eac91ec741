/*
 * Turns the name and value pairs of a script into the header text of a request, refusing whatever
 * could break a line or take over a header the runtime controls. filterCustomHeaders checks each
 * pair, merges repeated names, settles the content type and then writes the lines. A refusal
 * either raises an error through refuse or, without an error scope, drops the pair and goes on.
 */
#include "player/net/url/CustomHeaders.h"

#include <cstdint>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "player/base/CStringHelpers.h"
#include "player/core/PlayerVMCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Raised for a bad name, a bad value and a bad content type alike; the text passed along tells
// which it was.
constexpr int32_t kErrorHeaderNotAllowed = 2096;

// The names the runtime or the network stack sets itself, and names that
// are no headers but methods (a request line spelled as a header).
const char* const kForbiddenHeaderNames[] = {
    "Accept-Ranges",     "Age",              "Allow",          "Allowed",
    "Connection",        "Content-Length",   "Content-Location", "Content-Range",
    "ETag",              "Host",             "Last-Modified",  "Location",
    "Max-Forwards",      "Proxy-Authenticate", "Proxy-Authorization", "Public",
    "Range",             "Retry-After",      "Server",         "TE",
    "Trailer",           "Transfer-Encoding", "Upgrade",       "URI",
    "Vary",              "Via",              "Warning",        "WWW-Authenticate",
    "Referer",           "GET",              "POST",           "PUT",
    "DELETE",            "OPTIONS",          "TRACE",          "x-zarvel-version",
    "Accept-Charset",    "Accept-Encoding",  "Date",           "Expect",
    "Keep-Alive",        "User-Agent",       "CONNECT",        "Cookie",
    "HEAD",              "Request-Range",    "Proxy-Connection", "Origin",
    "If-Modified-Since",
};

// Printable ASCII, blank included: nothing that could end a header line.
bool isValueText(const std::string& text) {
    // CR (13) and LF (10) fall below 32, and so does a tab (9), which is refused as well. An empty
    // text passes.
    for (unsigned char c : text)
        if (c < 32 || c > 126)
            return false;
    return true;
}

bool isValueText(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 32 || *p > 126)
            return false;
    return true;
}

// Does not return, so the continue after a call to it in filterCustomHeaders is reached only
// without an error scope.
[[noreturn]] void refuse(Toplevel* scope, const std::string& text) {
    auto* core = static_cast<PlayerVMCore*>(scope->core());
    core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorHeaderNotAllowed,
                           core->newStringFromUTF8CString(text.c_str()));
}

// The name as it is checked: refused (false) with a ':' or a byte that is
// no visible ASCII; '_' read as '-', so that "Sec_Fetch" is caught as
// "Sec-Fetch".
bool checkedName(const std::string& name, std::string& out) {
    // On false the copy may be only partly rewritten, so callers use it only after true. A blank
    // (32) is refused here although values may contain it.
    out = name;
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b == ':' || b < 33 || b > 126)
            return false;
        if (c == '_')
            c = '-';
    }
    return true;
}

struct RecordedHeader {
    std::string name;
    std::string value;
};

}  // namespace

bool isFramingHeaderName(const char* name) {
    static const char* const kFramingNames[] = {
        "Host", "Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive",
        "TE",   "Trailer",        "Upgrade",           "Expect",
    };
    // Does its own '_' to '-' step, so it also holds for a name that did not go through
    // checkedName. A null name counts as empty and is not a framing name.
    std::string checked = name ? name : "";
    for (char& c : checked)
        if (c == '_')
            c = '-';
    if (skipPrefixNoCase(checked.c_str(), "Proxy-"))
        return true;
    // Whole names are compared, so "te" matches "TE" but "Test" does not.
    for (const char* framing : kFramingNames)
        if (equalsNoCaseAscii(checked.c_str(), framing))
            return true;
    return false;
}

// Makes no '_' replacement itself: "Sec_Fetch" is caught only because the caller passes the
// checked copy, "Sec-Fetch".
bool isForbiddenHeaderName(const char* name) {
    if (skipPrefixNoCase(name, "Sec-"))
        return true;
    for (const char* forbidden : kForbiddenHeaderNames)
        if (equalsNoCaseAscii(name, forbidden))
            return true;
    return false;
}

ZarvelString filterCustomHeaders(const char* contentType, const CustomHeaderList& pairs, Toplevel* errorScope,
                                 HeaderNameFilter* nameFilter, bool* contentTypeGiven) {
    // Newest first: a new name goes to the front, a repeated one keeps its
    // place and takes the new value.
    std::vector<RecordedHeader> recorded;
    // A trailing name without a value is left out: 5 entries make 2 pairs.
    size_t count = pairs.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        const std::optional<std::string>& name = pairs[2 * i];
        const std::optional<std::string>& value = pairs[2 * i + 1];
        // These pairs are skipped silently, even with an error scope.
        if (!name || !value || name->empty() || value->empty())
            continue;
        // The value is checked before the name, so when both are bad the error quotes the value.
        if (!isValueText(*value)) {
            if (errorScope)
                refuse(errorScope, *value);
            continue;
        }
        std::string checked;
        bool accepted = checkedName(*name, checked);
        // With a filter, "Cookie" is for the filter to decide, while "Host" is refused before the
        // filter is asked. Without one, the fixed list refuses both.
        if (accepted)
            accepted = nameFilter ? !isFramingHeaderName(checked.c_str()) && !nameFilter->refusesName(checked.c_str())
                                  : !isForbiddenHeaderName(checked.c_str());
        if (!accepted) {
            if (errorScope)
                refuse(errorScope, *name);
            continue;
        }
        // Example: A=1, B=2, a=3 leaves B=2, A=3. B went in front of A, and the third pair only
        // changed A's value.
        bool replaced = false;
        for (RecordedHeader& r : recorded)
            if (equalsNoCaseAscii(r.name.c_str(), name->c_str())) {
                r.value = *value;
                replaced = true;
                break;
            }
        if (!replaced)
            recorded.insert(recorded.begin(), RecordedHeader{*name, *value});
    }

    std::string type = kDefaultRequestContentType;
    if (contentType && *contentType) {
        // Without an error scope a bad content type is passed over: the default stays and
        // contentTypeGiven is not touched.
        if (isValueText(contentType)) {
            type = contentType;
            if (contentTypeGiven)
                *contentTypeGiven = true;
        } else if (errorScope) {
            refuse(errorScope, contentType);
        }
    }
    std::string lines;
    for (const RecordedHeader& r : recorded) {
        // Runs after the argument was applied, so a Content-Type pair wins over it. No line is
        // written for it, since the type already opens the text.
        if (equalsNoCaseAscii(r.name.c_str(), "Content-Type")) {
            type = r.value;
            if (contentTypeGiven)
                *contentTypeGiven = true;
            continue;
        }
        // The break comes before each header, so the text never ends in one. A=1 and B=2 give the
        // type, then "B: 2", then "A: 1".
        lines += "\r\n";
        lines += r.name;
        lines += ": ";
        lines += r.value;
    }
    ZarvelString text(type.c_str(), int32_t(type.size()));
    text.appendBytes(lines.data(), int32_t(lines.size()));
    return text;
}

}  // namespace tuvo
