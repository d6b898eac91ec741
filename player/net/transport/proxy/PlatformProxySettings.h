// The HTTP proxy the platform's settings name for a connection: on Linux
// the environment, read as libcurl reads it for the player's HTTP loads,
// so one setting covers the URL loads, the RTMPT tunnel and the CONNECT
// tunnel of an RTMP socket. A TLS connection takes "https_proxy" (or
// "HTTPS_PROXY"), a plain one "http_proxy" (lower case only: the upper
// case name is settable by a web server's CGI environment); either falls
// back to "all_proxy" ("ALL_PROXY"). "no_proxy" ("NO_PROXY") exempts
// servers: "*", or a comma-separated list of names, each matching the
// host itself and every name under it.
//
// Only an HTTP proxy can carry a CONNECT tunnel: a proxy URL of another
// scheme (https, socks) names none here. Credentials in the URL are
// dropped (no proxy authentication is answered).
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

struct ProxyServer {
    std::string host;
    int32_t port = 0;
};

class PlatformProxySettings {
public:
    // The port of a proxy URL that names none (libcurl's).
    static constexpr int32_t kDefaultProxyPort = 1080;

    // The proxy for a connection to host:port, or false when none is set
    // or the server is exempted.
    static bool proxyFor(const std::string& host, int32_t port, bool tls, ProxyServer* out);
    // A proxy setting's URL ("[http://][user[:password]@]host[:port][/]"):
    // false for another scheme, an empty host or a bad port.
    static bool parseProxyUrl(const std::string& url, ProxyServer* out);
    // Whether a no_proxy list exempts host.
    static bool exempted(const std::string& list, const std::string& host);
};

}  // namespace tuvo
