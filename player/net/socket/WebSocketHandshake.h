// The texts of the WebSocket opening handshake (RFC 6455, version 13) as
// each end judges the other's: a client the server's answer, a server
// endpoint the client's request. Both take the header block whole, up to
// and with its blank line; the lines are compared as the protocol's
// fixed texts (ASCII case ignored where it says so).
#pragma once

#include <string>
#include <vector>

namespace tuvo {

// Whether a header block ends with its blank line.
bool isWebSocketHeaderComplete(const std::string& block);

// The lines of a header block, each without its CR LF, up to the blank
// line.
std::vector<std::string> webSocketHeaderLines(const std::string& block);

// The client's judgement of the server's answer: the 101 status line, the
// Upgrade and Connection lines, the Sec-WebSocket-Accept value the key
// asked for (`expectedAccept`, 28 characters), and the protocol it names,
// which must be one of those offered (joined by ", ") when any were.
struct WebSocketServerAnswer {
    bool accepted = false;
    bool hasProtocol = false;
    std::string protocol;
};
WebSocketServerAnswer judgeWebSocketAnswer(const std::string& block, const std::string& expectedAccept,
                                           const std::string& offeredProtocols);

// A server endpoint's judgement of the client's request: "HTTP" in it, the
// Connection and Upgrade lines and a Sec-WebSocket-Key line; the key, and
// the request line's HTTP version token that the answer repeats.
struct WebSocketClientRequest {
    bool accepted = false;
    std::string key;
    std::string version;
};
WebSocketClientRequest judgeWebSocketRequest(const std::string& block);

}  // namespace tuvo
