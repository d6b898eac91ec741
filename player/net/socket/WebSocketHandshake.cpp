/*
 * Judges the two opening header blocks of a WebSocket connection by comparing their lines with
 * fixed texts. Both judges need a block that ends with its blank line, cut it into lines with
 * webSocketHeaderLines and note what they find in flags; accepted is set only when the required
 * ones hold. Nothing is kept between calls.
 */
#include "player/net/socket/WebSocketHandshake.h"

#include <strings.h>

#include <cstring>

namespace tuvo {

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

std::string afterBlanks(const std::string& text, size_t from) {
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    // substr throws when from is past the end, so callers pass the length of a prefix they have
    // just matched; a line with nothing after it gives an empty string.
    return text.substr(from);
}

}  // namespace

bool isWebSocketHeaderComplete(const std::string& block) {
    // The size test comes first because size() - 4 would wrap for a shorter block.
    return block.size() > 3 && block.compare(block.size() - 4, 4, "\r\n\r\n") == 0;
}

std::vector<std::string> webSocketHeaderLines(const std::string& block) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        size_t end = block.find("\r\n", at);
        // end == at is the blank line: whatever follows it is not taken, and neither is a last
        // line without its CR LF.
        if (end == std::string::npos || end == at)
            break;
        lines.push_back(block.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

WebSocketServerAnswer judgeWebSocketAnswer(const std::string& block, const std::string& expectedAccept,
                                           const std::string& offeredProtocols) {
    WebSocketServerAnswer answer;
    if (!isWebSocketHeaderComplete(block) || !startsWithNoCase(block, "HTTP/1.1 101 Switching Protocols\r\n"))
        return answer;
    bool upgrade = false, connection = false, acceptMatches = false, protocolOk = true;
    std::vector<std::string> lines = webSocketHeaderLines(block);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (strcasecmp(line.c_str(), "Upgrade: websocket") == 0) {
            upgrade = true;
        } else if (strcasecmp(line.c_str(), "Connection: Upgrade") == 0) {
            connection = true;
        } else if (startsWithNoCase(line, "Sec-WebSocket-Accept:")) {
            // The header name ignores case but the value does not. The size test makes an expected
            // value of another length fail instead of matching on a part.
            acceptMatches =
                expectedAccept.size() == 28 && afterBlanks(line, 21).compare(0, 28, expectedAccept) == 0;
        } else if (startsWithNoCase(line, "Sec-WebSocket-Protocol:")) {
            std::string value = afterBlanks(line, 23);
            if (offeredProtocols.empty()) {
                answer.protocol = value;
                answer.hasProtocol = true;
                continue;
            }
            protocolOk = false;
            // The added separator closes the last item too: "a, b" becomes "a, b, " and yields
            // "a", then "b". Whole items are compared, so "b" does not match an offered "bc".
            std::string offered = offeredProtocols + ", ";
            for (size_t at = 0, next; (next = offered.find(", ", at)) != std::string::npos; at = next + 2)
                if (offered.compare(at, next - at, value) == 0) {
                    answer.protocol = value;
                    answer.hasProtocol = protocolOk = true;
                }
        }
    }
    // protocolOk starts true, so an answer that names no protocol can still be accepted.
    answer.accepted = upgrade && connection && acceptMatches && protocolOk;
    return answer;
}

WebSocketClientRequest judgeWebSocketRequest(const std::string& block) {
    WebSocketClientRequest request;
    std::vector<std::string> lines = webSocketHeaderLines(block);
    bool http = isWebSocketHeaderComplete(block) && block.find("HTTP") != std::string::npos;
    bool upgrade = false, connection = false, hasKey = false;
    for (const std::string& line : lines) {
        if (strcasecmp(line.c_str(), "Connection: Upgrade") == 0) {
            connection = true;
        } else if (strcasecmp(line.c_str(), "Upgrade: websocket") == 0) {
            upgrade = true;
        } else if (startsWithNoCase(line, "sec-websocket-key:")) {
            request.key = afterBlanks(line, 18);
            hasKey = true;
        }
    }
    if (!(http && upgrade && connection && hasKey) || lines.empty())
        return request;
    request.accepted = true;
    // The version token alone, so that nothing else of the request line
    // reaches the answer.
    const std::string& requestLine = lines[0];
    size_t version = requestLine.find("HTTP");
    // The "HTTP" found above may stand in another line; a request line without it falls back to
    // HTTP/1.1.
    request.version = version == std::string::npos ? "HTTP/1.1" : requestLine.substr(version);
    size_t end = request.version.find_first_not_of("HTTP/0123456789.");
    // Cuts at the first character no version token has: "HTTP/1.1 x" becomes "HTTP/1.1".
    if (end != std::string::npos)
        request.version.resize(end);
    return request;
}

}  // namespace tuvo
