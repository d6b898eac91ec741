// What a WebSocket peer sends, read as the player reads it: an opening
// handshake's header block judged as a server's answer and as a client's
// request, then the frames after it, fed in pieces to the message reader
// of a client (the peer a server) or of a server endpoint (the peer a
// client). Input: a flags byte (bit 0: the peer is a client; bit 1: the
// client offered protocols), the piece size, then the bytes as they come
// (make-websocket-seeds.py writes the seeds). Besides memory safety: every
// message is one the protocol defines, within the size a message may hold,
// text is UTF-8, a failure ends the reader for good with a close code, and
// a message sent back as one frame reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/net/socket/WebSocketFrames.h"
#include "player/net/socket/WebSocketHandshake.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

// The accept value of the key "dGhlIHNhbXBsZSBub25jZQ==" (RFC 6455's
// example).
const char kExpectedAccept[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    bool peerIsClient = (data[0] & 1) != 0;
    std::string offered = (data[0] & 2) ? "chat, superchat" : "";
    size_t piece = 1 + data[1];
    std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    size_t blank = bytes.find("\r\n\r\n");
    size_t framesAt = 0;
    if (blank != std::string::npos) {
        std::string block = bytes.substr(0, blank + 4);
        check(isWebSocketHeaderComplete(block));
        WebSocketServerAnswer answer = judgeWebSocketAnswer(block, kExpectedAccept, offered);
        if (answer.accepted && !offered.empty())
            check(answer.hasProtocol ? (answer.protocol == "chat" || answer.protocol == "superchat") : true);
        WebSocketClientRequest request = judgeWebSocketRequest(block);
        if (request.accepted)
            check(request.version.find_first_not_of("HTTP/0123456789.") == std::string::npos);
        framesAt = blank + 4;
    }

    WebSocketSender sender = peerIsClient ? WebSocketSender::Client : WebSocketSender::Server;
    WebSocketMessageReader reader(sender);
    bool failed = false;
    const uint8_t* frames = reinterpret_cast<const uint8_t*>(bytes.data()) + framesAt;
    size_t left = bytes.size() - framesAt;
    for (size_t at = 0; at < left || at == 0;) {
        size_t n = std::min(piece, left - at);
        reader.append(frames + at, n);
        at += n;
        uint8_t opcode = 0;
        std::vector<uint8_t> payload;
        uint16_t code = 0;
        for (;;) {
            WebSocketMessageReader::Step step = reader.next(opcode, payload, &code);
            if (step == WebSocketMessageReader::Step::NeedMore)
                break;
            check(!failed);
            if (step == WebSocketMessageReader::Step::Fail) {
                check(code == kWebSocketCloseProtocolError || code == kWebSocketCloseInvalidData ||
                      code == kWebSocketCloseMessageTooBig);
                check(reader.failed());
                failed = true;
                continue;
            }
            check(opcode == kWebSocketText || opcode == kWebSocketBinary || opcode == kWebSocketClose ||
                  opcode == kWebSocketPing || opcode == kWebSocketPong);
            check(payload.size() <= kWebSocketMaxMessageBytes);
            if (opcode == kWebSocketText)
                check(isWebSocketText(payload.data(), payload.size()));
            if (opcode >= kWebSocketClose)
                check(payload.size() <= 125);
            if (opcode == kWebSocketClose)
                check(webSocketCloseFault(payload) == 0);
            // The same message as one frame of that end reads back whole.
            const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
            std::vector<uint8_t> again =
                encodeWebSocketFrame(opcode, payload.data(), payload.size(), peerIsClient ? key : nullptr);
            WebSocketMessageReader echo(sender);
            echo.append(again.data(), again.size());
            uint8_t echoedOpcode = 0;
            std::vector<uint8_t> echoed;
            uint16_t echoedCode = 0;
            check(echo.next(echoedOpcode, echoed, &echoedCode) == WebSocketMessageReader::Step::Message);
            check(echoedOpcode == opcode && echoed == payload);
        }
        if (left == 0)
            break;
    }
    return 0;
}
