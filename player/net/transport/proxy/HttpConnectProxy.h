// HttpConnectProxy: an RTMP socket to its server through an HTTP proxy's
// CONNECT tunnel. negotiate finds the proxy the platform's settings name
// for the server and starts the socket's connect to the proxy; once it is
// connected, request() is sent and the proxy's reply is read with feed:
// a status 200 opens the tunnel (the bytes after the reply's head are the
// server's), anything else refuses it, 401 as a refused authentication.
//
// The reply's head is read whole (up to its blank line) so that none of
// it is taken for the server's bytes; a head longer than kMaxReplyHead is
// refused. No authentication is answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/net/transport/proxy/PlatformProxySettings.h"

namespace tuvo {

class PlatformSocketCore;

class HttpConnectProxy {
public:
    static constexpr size_t kMaxReplyHead = 4096;

    enum class Reply : uint8_t { More, Established, AuthFailed, Refused };

    // Starts the socket's connect to the proxy for host:port (tls: the
    // setting of TLS connections); false when no proxy is set for the
    // server or the connect could not start. swfVersion: the running
    // content's (the request line's form depends on it).
    bool negotiate(PlatformSocketCore& socket, const std::string& host, int32_t port, bool tls, int32_t swfVersion);

    // "CONNECT host:port HTTP/1.1" and a blank line (content of version 16
    // or older puts a space before the line's end); an IPv6 address in
    // brackets.
    static std::string requestText(const std::string& host, int32_t port, int32_t swfVersion);
    const std::string& request() const { return request_; }
    const ProxyServer& proxy() const { return proxy_; }

    // Reads the proxy's reply: More until its head is whole; used: the
    // bytes taken (the rest belongs to the server).
    Reply feed(const uint8_t* bytes, size_t count, size_t* used);
    // The reply's status line (for the log).
    std::string statusLine() const { return head_.substr(0, head_.find_first_of("\r\n")); }

private:
    ProxyServer proxy_;
    std::string request_;
    std::string head_;
};

}  // namespace tuvo
