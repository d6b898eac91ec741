#include "player/net/transport/rtmp/RtmpTransportPlan.h"

namespace tuvo {

RtmpProxyType rtmpProxyTypeOf(const std::string& text) {
    std::string t;
    for (char c : text)
        t.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (t == "http")
        return RtmpProxyType::Http;
    if (t == "connect")
        return RtmpProxyType::Connect;
    if (t == "best")
        return RtmpProxyType::Best;
    if (t == "connectonly")
        return RtmpProxyType::ConnectOnly;
    return RtmpProxyType::None;
}

int32_t rtmpDefaultPort(const std::string& scheme) {
    if (scheme == "rtmpt")
        return 80;
    if (scheme == "rtmps")
        return 443;
    return 1935;
}

std::vector<RtmpAttempt> rtmpTransportAttempts(const std::string& scheme, int32_t port, RtmpProxyType proxy,
                                               bool discover) {
    using A = RtmpAttempt;
    const int32_t at = port >= 0 ? port : rtmpDefaultPort(scheme);
    if (scheme == "rtmfp")
        return {A{at, RtmpCarrier::Socket, SocketTransport::Plain}};
    const bool connect = proxy == RtmpProxyType::Connect || proxy == RtmpProxyType::Best;
    const bool tls = scheme == "rtmps" && (connect || proxy == RtmpProxyType::ConnectOnly);
    std::vector<A> a;
    // One attempt of the scheme's own kind, directly or through the proxy
    // (the tunnel takes no CONNECT proxy: it goes through the HTTP proxy
    // of the platform's settings either way).
    enum class Route : uint8_t { Direct, ViaProxy };
    auto own = [&](Route route) {
        const bool viaProxy = route == Route::ViaProxy;
        if (scheme == "rtmp")
            a.push_back(A{at, RtmpCarrier::Socket, SocketTransport::Plain, viaProxy});
        else if (scheme == "rtmpt")
            a.push_back(A{at, RtmpCarrier::Tunnel, SocketTransport::Plain});
        else if (!tls)
            a.push_back(A{at, RtmpCarrier::Tunnel, SocketTransport::Tls});
        else if (!viaProxy)
            a.push_back(A{at, RtmpCarrier::Socket, SocketTransport::Tls});
    };
    if (discover) {
        own(Route::Direct);
        if (!a.empty())
            a.back().viaDiscovery = true;
    }
    if (proxy == RtmpProxyType::ConnectOnly) {
        own(Route::ViaProxy);
        return a;
    }
    if (scheme == "rtmpt" && connect)
        a.push_back(A{at, RtmpCarrier::Socket, SocketTransport::Plain, true});
    own(Route::Direct);
    if (scheme != "rtmpt" && connect)
        own(Route::ViaProxy);
    if (tls) {
        if (proxy != RtmpProxyType::Connect)
            a.push_back(A{at, RtmpCarrier::Tunnel, SocketTransport::Tls});
        return a;
    }
    if (port < 0 && scheme == "rtmp") {
        a.push_back(A{443, RtmpCarrier::Socket, SocketTransport::Plain});
        a.push_back(A{80, RtmpCarrier::Socket, SocketTransport::Plain});
        a.push_back(A{80, RtmpCarrier::Tunnel, SocketTransport::Plain});
    }
    return a;
}

}  // namespace tuvo
