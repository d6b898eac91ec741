// ParsedURL: the player's value type for a URL: the whole text and the
// pieces that security checks, loaders and the platform need (host, path,
// port, kind of scheme). Parsing never rejects a text; it classifies it.
#pragma once

#include <cstdint>

#include "player/base/ZarvelString.h"

namespace tuvo {

// How a local path becomes URL text: whether its bytes are UTF-8 (kept
// whole) or a double-byte code page, and whether '%', '=' and '?' stay as
// they are or are escaped.
enum class PathBytes : uint8_t { SingleByte, MultiByte };
enum class QueryChars : uint8_t { Escape, Keep };
// How a file URL becomes a path: its case kept or lowered, its percent
// escapes kept or decoded.
enum class PathCase : uint8_t { Keep, Lower };
enum class PercentEscapes : uint8_t { Keep, Decode };
// How strictly a path is checked for ".." segments above its root.
enum class ClimbCheck : uint8_t { Lenient, Strict };

class PlatformFileSystem;

// What splitHostPort found: the host [hostBegin, hostEnd), an explicit port
// (-1 when there is no ':', 0 when no digits follow it) and the rest (null
// for an unclosed '[').
struct HostPort {
    const char* hostBegin = nullptr;
    const char* hostEnd = nullptr;
    int32_t port = -1;
    const char* rest = nullptr;
};
HostPort splitHostPort(const char* text);

class ParsedURL {
public:
    enum Kind : int32_t {
        kHttp = 0,        // http: and https:
        kFtp = 1,
        kFile = 2,        // file://, and every text no rule classifies
        kRtmp = 3,        // rtmp, rtmpt, rtmps, rtmfp
        kNetworkPath = 4, // //server/... or \\server\...
        kApp = 5,         // app:/ (the application bundle)
        kAppStorage = 6,  // app-storage:/ (the application's storage)
        kAd = 7,
        kWebSocket = 8,   // ws:// and wss://
    };
    // Whether setResolved resolves the text against the base or only takes
    // the base's kind.
    enum class Resolve { No, Yes };

    ParsedURL() { reset(); }
    ParsedURL(const char* text, const ParsedURL* base = nullptr, Resolve resolve = Resolve::Yes) {
        setResolved(text, base, resolve);
    }

    void reset();
    void assign(const ParsedURL& other) { *this = other; }
    void setResolved(const char* text, const ParsedURL* base, Resolve resolve);
    // The main movie's URL and URLs handed in by the host: a local path
    // becomes a file URL (multi-byte text: UTF-8 sequences stay whole).
    void setFromPathOrURL(const char* text, PathBytes bytes, QueryChars query);
    void parse();

    const ZarvelString& fullURL() const { return fullURL_; }
    const char* text() const { return fullURL_.c_str(); }
    const ZarvelString& host() const { return host_; }
    const ZarvelString& hostNoUserInfo() const { return hostNoUserInfo_; }
    const ZarvelString& path() const { return path_; }
    int32_t port() const { return port_; }
    int32_t portNoUserInfo() const { return portNoUserInfo_; }
    Kind kind() const { return kind_; }

    bool isHierarchical() const;
    const ZarvelString& hostKey() const { return kind_ <= kFtp ? hostNoUserInfo_ : host_; }
    int32_t effectivePort() const { return (kind_ <= kFtp || kind_ == kWebSocket) ? portNoUserInfo_ : port_; }
    // fullURL trimmed, inner blanks as "%20".
    ZarvelString requestText() const;
    // The origin of an http or https URL with a slash ("http://h:8080/" of
    // "http://h:8080/a?b"): a scheme of letters and digits, "://", the
    // authority up to the first '/', '?' or '#'. False for other URLs.
    bool originWithSlash(ParsedURL& out) const;

private:
    ZarvelString fullURL_;
    ZarvelString host_;
    ZarvelString hostNoUserInfo_;
    ZarvelString path_;
    int32_t port_ = 80;
    int32_t portNoUserInfo_ = 80;
    Kind kind_ = kFile;
    bool converted_ = false;
};

// ref resolved against base (hierarchical: "../" and the last segment
// handled; otherwise the two are joined).
ZarvelString resolveRelativeURL(const char* base, const char* ref, bool hierarchical);
// A local path or a URL as URL text.
ZarvelString pathToURLText(const char* text, PathBytes bytes, QueryChars query);
// The local file path of a file URL (or, through the file system's mapping,
// of an app: or app-storage: URL); false when there is none.
bool urlToFilePath(PlatformFileSystem* fileSystem, const char* text, ZarvelString& out, PathCase pathCase,
                   PercentEscapes escapes);
// An http URL with port 80 spelled ":80" (https, 443) without the port.
ZarvelString stripDefaultPort(const ParsedURL& url);
// Whether a path climbs above its root through ".." segments (also
// percent-encoded); the strict check stops at '?' and refuses every "..".
bool climbsAboveRoot(const char* path, ClimbCheck check);
// The text with ".." segments after "://" applied; false when one would
// remove the authority.
bool collapseDotDotSegments(const char* text, ZarvelString& out);
// "%2E" to '.', "%2F" to '/'.
ZarvelString decodeDotAndSlash(const char* text);
bool hasNonAsciiBeforeQuery(const char* text);

}  // namespace tuvo
