// The transports a connection to an RTMP server tries in turn, until one
// reaches the server: by the URI's scheme, whether it named a port, and
// the NetConnection's proxy type. Every attempt is one RtmpConnection.
//
// The order: a proxy the local network names comes first, when one was
// asked for. Then with a CONNECT proxy allowed ("CONNECT", "best"), an rtmpt:
// connection first tries plain RTMP through the proxy, and an rtmp: one
// tries the proxy after its direct socket; "CONNECTOnly" makes exactly
// one attempt, through the proxy. An rtmp: URI without a port then tries
// the direct socket on 443 and on 80, and last the tunnel on 80. An
// rtmps: URI is a TLS socket when a CONNECT proxy is allowed, else (and
// after it, for "best") the tunnel over HTTPS.
//
// A TLS socket cannot go through the CONNECT tunnel (its handshake runs
// as the socket connects, which would be with the proxy): the attempt
// the order would make there fails at once and is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/net/transport/rtmp/RtmpConnection.h"

namespace tuvo {

// The NetConnection's "proxyType" (compared ignoring ASCII case; anything
// else is None).
enum class RtmpProxyType : uint8_t { None = 0, Http = 1, Connect = 2, Best = 3, ConnectOnly = 4 };
RtmpProxyType rtmpProxyTypeOf(const std::string& text);

struct RtmpAttempt {
    int32_t port;
    RtmpCarrier carrier;
    SocketTransport transport;
    // Through the CONNECT proxy the platform's settings name.
    bool viaProxy = false;
    // To the proxy the local network's discovery names (none: the
    // attempt fails).
    bool viaDiscovery = false;
};

// scheme: "rtmp", "rtmpt", "rtmps" or "rtmfp"; port: -1 when the URI named
// none. discover: the first attempt, of the scheme's own kind, goes to the
// proxy a discovery finds (not for rtmfp:, whose flows have their own
// way).
std::vector<RtmpAttempt> rtmpTransportAttempts(const std::string& scheme, int32_t port, RtmpProxyType proxy,
                                               bool discover = false);

// The default port of a scheme ("rtmp" and "rtmfp" 1935, "rtmpt" 80,
// "rtmps" 443).
int32_t rtmpDefaultPort(const std::string& scheme);

}  // namespace tuvo
