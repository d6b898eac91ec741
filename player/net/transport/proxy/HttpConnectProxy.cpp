#include "player/net/transport/proxy/HttpConnectProxy.h"

#include "player/net/socket/PlatformSocketCore.h"

namespace tuvo {

std::string HttpConnectProxy::requestText(const std::string& host, int32_t port, int32_t swfVersion) {
    std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "CONNECT " + authority + ":" + std::to_string(port) + (swfVersion > 16 ? " HTTP/1.1\r\n\r\n" : " HTTP/1.1 \r\n\r\n");
}

bool HttpConnectProxy::negotiate(PlatformSocketCore& socket, const std::string& host, int32_t port, bool tls,
                                 int32_t swfVersion) {
    if (!PlatformProxySettings::proxyFor(host, port, tls, &proxy_))
        return false;
    request_ = requestText(host, port, swfVersion);
    head_.clear();
    // Without the Nagle delay, as for a direct RTMP socket.
    return socket.connectByName(proxy_.host.c_str(), proxy_.port, false);
}

HttpConnectProxy::Reply HttpConnectProxy::feed(const uint8_t* bytes, size_t count, size_t* used) {
    size_t taken = 0;
    bool whole = false;
    while (taken < count && !whole) {
        head_.push_back(char(bytes[taken++]));
        size_t n = head_.size();
        whole = (n >= 4 && head_.compare(n - 4, 4, "\r\n\r\n") == 0) || (n >= 2 && head_.compare(n - 2, 2, "\n\n") == 0);
        if (!whole && n >= kMaxReplyHead) {
            *used = taken;
            return Reply::Refused;
        }
    }
    *used = taken;
    if (!whole)
        return Reply::More;
    // "HTTP/1.x NNN ...": the status is the three characters at offset 9.
    if (head_.size() < 12 || head_.compare(0, 5, "HTTP/") != 0)
        return Reply::Refused;
    std::string status = head_.substr(9, 3);
    if (status == "200")
        return Reply::Established;
    return status == "401" ? Reply::AuthFailed : Reply::Refused;
}

}  // namespace tuvo
