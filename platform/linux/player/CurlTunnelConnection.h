// The RTMP tunnel's HTTP connection over libcurl: each POST runs as one
// CurlHttpTransfer on a thread of the connection, whose response the
// tunnel's thread reads as it arrives.
#pragma once

#include <memory>

#include "player/net/transport/tunnel/TunnelHttpConnection.h"

namespace tuvo {

std::unique_ptr<TunnelHttpConnection> makeCurlTunnelConnection(int64_t readTimeoutMs);

}  // namespace tuvo
