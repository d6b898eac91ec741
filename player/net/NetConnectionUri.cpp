#include "player/net/NetConnectionUri.h"

#include <cctype>
#include <cstring>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

// The host of a URL of the form scheme://host[:port]/... (empty when it
// names none).
std::string hostOf(const std::string& url) {
    size_t start = url.find("://");
    if (start == std::string::npos)
        return std::string();
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        return close == std::string::npos ? authority : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

bool resolveNetURI(std::string& uri, const std::string& baseUrl) {
    static const char* const kPrefixes[] = {"http:", "https:", "rtmp:", "rtmpt:", "rtmps:", "rtmfp:"};
    size_t start = 0;
    while (start < uri.size() && std::isspace(static_cast<unsigned char>(uri[start])))
        ++start;
    std::string text = uri.substr(start);
    const char* prefix = nullptr;
    for (const char* p : kPrefixes)
        if (startsWithNoCase(text, 0, p)) {
            prefix = p;
            break;
        }
    if (!prefix) {
        prefix = "http:";
        text = prefix + text;
    }
    std::string rest = text.substr(std::strlen(prefix));
    if (rest.empty())
        return false;
    if (rest.compare(0, 2, "//") == 0)
        return true;
    std::string port;
    if (rest.size() > 1 && rest[0] == ':' && std::isdigit(static_cast<unsigned char>(rest[1]))) {
        size_t end = 1;
        while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end])))
            ++end;
        port = rest.substr(0, end);
        rest = rest.substr(end);
    }
    // Content from the disk (a file, or the application's own folder)
    // connects to this host.
    bool fromFile = startsWithNoCase(baseUrl, 0, "file:") || startsWithNoCase(baseUrl, 0, "app:");
    std::string made;
    if (!rest.empty() && rest[0] == '/') {
        std::string host = fromFile ? "localhost" : hostOf(baseUrl);
        if (host.empty())
            return false;
        made = std::string(prefix) + "//" + host + port + rest;
    } else {
        bool http = std::strcmp(prefix, "http:") == 0 || std::strcmp(prefix, "https:") == 0;
        size_t slash = baseUrl.rfind('/');
        if (!http || fromFile || slash == std::string::npos || hostOf(baseUrl).empty())
            return false;
        made = baseUrl.substr(0, slash) + port + "/" + rest;
    }
    uri = made;
    return true;
}

std::string extractRtmpUri(const std::string& path) {
    size_t best = std::string::npos;
    for (size_t at = 0; at < path.size(); ++at)
        if (startsWithNoCase(path, at, "rtmp://") || startsWithNoCase(path, at, "rtmps://") ||
            startsWithNoCase(path, at, "rtmpt://"))
            best = at;
    if (best == std::string::npos)
        return path;
    size_t query = path.find('?', best);
    return path.substr(best, query == std::string::npos ? std::string::npos : query - best);
}

}  // namespace tuvo
