/*
 * Runs a WebSocket connection over a script socket, from the opening handshake to the closing one.
 * Handshake bytes collect in header_ until the block can be judged. After that the socket's bytes
 * go through reader_, and each finished message is either sent to the script as an event or
 * answered here. A client goes through prepareConnect, setSocket, clientConnected and then
 * clientData; a server endpoint goes through setSocket and then serverData. Listeners run in the
 * middle of this work and may close the socket, so the socket and its core are looked up again
 * after events. The natives at the end unpack script arguments for these methods.
 */
#include "player/api/net/WebSocketObject.h"

#include <openssl/sha.h>
#include <strings.h>

#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "platform/linux/port/VMPlatform.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/net/ScriptSocketCore.h"
#include "player/api/net/SocketObject.h"
#include "player/base/ZarvelString.h"
#include "player/net/socket/WebSocketHandshake.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ByteTextCodecs.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorAlreadyConnected = 2082;
constexpr int32_t kErrorForbiddenProtocolInUrl = 2147;
constexpr int32_t kErrorProtocolAfterHandshake = 2014;
// The status a close frame without a code stands for.
constexpr int32_t kCloseNoStatus = 1005;

// The fixed GUID of the WebSocket protocol (RFC 6455). Both ends append it to the key, so it must
// stay exactly as written or no handshake matches.
const char* const kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

WebSocketObject* webSocketOf(ScriptValue* argv) { return static_cast<WebSocketObject*>(valuePointer(argv[0])); }

std::string base64Of(const uint8_t* bytes, size_t n) {
    // The string gets its full length first, because base64Encode writes straight into its buffer.
    // A 16-byte key gives 24 characters, a 20-byte SHA-1 digest 28.
    std::string out(base64EncodedLength(n, Base64Padding::Padded), '\0');
    base64Encode(bytes, n, Base64Padding::Padded, out.data());
    return out;
}

// The Sec-WebSocket-Accept value of a key.
std::string acceptOf(const std::string& key) {
    std::string text = key + kAcceptGuid;
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
    return base64Of(digest, sizeof digest);
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

void* WebSocketObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) WebSocketObject(it, c->prototype());
}

// The socket is marked here so that it lives as long as this object holds it; the base class then
// traces its own members with the same cursor.
bool WebSocketObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(socket_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Splits the URL into host, port and path, and keeps them for clientConnected. The checks that
// raise come before any member is written, so a refused URL leaves the object as it was and
// another can be tried. Once one is accepted, connecting_ stays set and a second call raises.
bool WebSocketObject::prepareConnect(MethodEnv* env, String* urlText, String* protocols) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    if (!urlText)
        env->toplevel()->raiseNullArgumentError("url");
    if (socket_.get() || connecting_)
        core->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), kErrorAlreadyConnected);
    std::string text = utf8TextOf(urlText);
    // The scheme is the URL's own prefix (after blanks), never a "ws://"
    // somewhere in its query.
    size_t start = text.find_first_not_of(" \t\r\n");
    std::string url = start == std::string::npos ? "" : text.substr(start);
    bool secure = startsWithNoCase(url, "wss://");
    if (!secure && !startsWithNoCase(url, "ws://"))
        core->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kErrorForbiddenProtocolInUrl,
                               urlText);
    std::string rest = url.substr(secure ? 6 : 5);
    size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    path_ = end == std::string::npos ? "/" : rest.substr(end);
    if (path_[0] != '/')
        path_ = "/" + path_;
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    uint32_t defaultPort = secure ? 443 : 80;
    port = defaultPort;
    host = authority;
    // A colon starts a port only when it stands after the closing bracket of an IPv6 address. In
    // "[::1]:8443" the last colon is at 5 and the bracket at 4, so the port is 8443; in "[::1]"
    // the last colon is at 2, so the default port stays.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = uint32_t(std::strtoul(authority.c_str() + colon + 1, nullptr, 10));
    }
    defaultPort_ = port == defaultPort;
    url_ = url;
    requestedProtocols_ = protocols ? utf8TextOf(protocols) : "";
    connecting_ = true;
    return secure;
}

void WebSocketObject::setSocket(MethodEnv* env, SocketObject* socket, bool server) {
    if (!socket)
        env->toplevel()->raiseNullArgumentError("socket");
    socket_.set(this, socket);
    isServer_ = server;
    // A server endpoint reads a client's frames, a client a server's.
    reader_ = WebSocketMessageReader(server ? WebSocketSender::Client : WebSocketSender::Server);
}

// Sends the upgrade request once the socket is connected. The accept value is worked out from the
// fresh random key before the request goes, so that clientData can compare the server's answer
// with it. Without a socket nothing is sent.
void WebSocketObject::clientConnected(MethodEnv* env) {
    SocketObject* socket = socket_.get();
    if (!socket)
        return;
    uint8_t key[16];
    vmReadRandomBytes(key, sizeof key);
    std::string keyText = base64Of(key, sizeof key);
    expectedAccept_ = acceptOf(keyText);
    std::string request = "GET " + path_ + " HTTP/1.1\r\nHost: " + host +
                          (defaultPort_ ? "" : ":" + std::to_string(port)) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + keyText +
                          "\r\nSec-WebSocket-Version: 13\r\n" +
                          (requestedProtocols_.empty() ? "" : "Sec-WebSocket-Protocol: " + requestedProtocols_ + "\r\n") +
                          "\r\n";
    ScriptSocketCore* c = socket->requireCore(env);
    c->write(request.data(), uint32_t(request.size()));
    c->flushSend();
}

WebSocketObject::HeaderState WebSocketObject::readHeaderBlock() {
    SocketObject* socket = socket_.get();
    ScriptSocketCore* c = socket ? socket->core() : nullptr;
    // Bytes are taken one at a time because frames may follow the blank line in the same delivery,
    // and processFrames must still find them in the socket. header_ lasts between calls, so a
    // block split over several deliveries carries on where it stopped. Completeness is tested
    // before the size, so a block that ends at exactly kMaxHeaderBytes still counts as complete.
    while (c && c->available() > 0 && !isWebSocketHeaderComplete(header_)) {
        if (header_.size() >= kMaxHeaderBytes)
            return HeaderState::TooLong;
        char byte;
        c->read(&byte, 1);
        header_.push_back(byte);
    }
    return isWebSocketHeaderComplete(header_) ? HeaderState::Complete : HeaderState::Incomplete;
}

void WebSocketObject::handshakeFailed() {
    // Reported once: the connection ends with it, and what the server sends
    // after is never read.
    handshakeFailed_ = true;
    closeSocket();
    PlayerVMCore* core = playerCore();
    EventKind kind;
    kind.type = core->constantString(kPlayerStrIoError);
    dispatchIOErrorEvent(this, kind, kErrorSocketError,
                         core->newStringFromUTF8CString((url_ + " - websocket handshake failure").c_str()));
}

void WebSocketObject::clientData(MethodEnv* env) {
    if (handshakeFailed_)
        return;
    if (!handshakeDone) {
        HeaderState state = readHeaderBlock();
        // Only an incomplete block waits for more data; one that is too long goes on to be judged
        // now.
        if (state == HeaderState::Incomplete)
            return;
        WebSocketServerAnswer answer = judgeWebSocketAnswer(header_, expectedAccept_, requestedProtocols_);
        header_.clear();
        if (answer.hasProtocol) {
            protocol = answer.protocol;
            hasProtocol = true;
        }
        if (!answer.accepted) {
            handshakeFailed();
            return;
        }
        // The flag and the protocol are set before "connect" is dispatched, so a listener already
        // sees the finished handshake. Frames that came with the answer are read only afterwards,
        // so "connect" comes before the first message.
        handshakeDone = true;
        dispatchSimpleEvent(playerCore()->constantString(kPlayerStrConnect), EventBubbles::No, EventCancelable::No);
    }
    processFrames(env);
}

// The server's side of the handshake. A refused request gets no HTTP answer: the socket closes and
// the script hears "close". An accepted one is answered with the protocol the script has set by
// then, if any. No "connect" is dispatched here.
void WebSocketObject::serverData(MethodEnv* env) {
    if (!handshakeDone) {
        HeaderState state = readHeaderBlock();
        if (state == HeaderState::Incomplete)
            return;
        WebSocketClientRequest request = judgeWebSocketRequest(header_);
        header_.clear();
        if (!request.accepted) {
            closeSocket();
            dispatchClose();
            return;
        }
        handshakeDone = true;
        // The client's HTTP version answers it.
        std::string response = request.version +
                               " 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " +
                               acceptOf(request.key) +
                               (hasProtocol ? "\r\nSec-WebSocket-Protocol: " + protocol : "") + "\r\n\r\n";
        ScriptSocketCore* c = socket_.get()->requireCore(env);
        c->write(response.data(), uint32_t(response.size()));
        c->flushSend();
    }
    processFrames(env);
}

void WebSocketObject::processFrames(MethodEnv* env) {
    SocketObject* socket = socket_.get();
    ScriptSocketCore* c = socket ? socket->core() : nullptr;
    if (!c || reader_.failed())
        return;
    // Everything waiting moves into the reader, which keeps a partial frame until the next call.
    // One delivery may hold several messages, so the loop runs until the reader needs more.
    if (uint32_t n = c->available()) {
        std::vector<uint8_t> bytes(n);
        c->read(bytes.data(), n);
        reader_.append(bytes.data(), n);
    }
    uint8_t opcode = 0;
    std::vector<uint8_t> payload;
    uint16_t code = 0;
    for (;;) {
        WebSocketMessageReader::Step step = reader_.next(opcode, payload, &code);
        if (step == WebSocketMessageReader::Step::NeedMore)
            return;
        if (step == WebSocketMessageReader::Step::Fail) {
            failConnection(code);
            return;
        }
        actOnMessage(env, opcode, payload);
        // Acting on a message may have closed the connection, through a close frame or a listener.
        // What the reader still holds is then left alone.
        if (!socket_.get() || !socket_.get()->core())
            return;
    }
}

void WebSocketObject::failConnection(uint16_t code) {
    // The peer hears the code in a close frame, the socket closes, and the
    // script hears one "close" with the code as the reason; the reader
    // reads nothing more.
    closeReason = code;
    // The code travels high byte first: 1002 is 0x03EA, sent as 0x03 and 0xEA. The frame must go
    // before closeSocket, since sendFrame needs a live core.
    uint8_t payload[2] = {uint8_t(code >> 8), uint8_t(code & 0xff)};
    sendFrame(kWebSocketClose, payload, 2);
    closeSocket();
    dispatchClose();
}

// Handles one whole message. Text and binary both reach the script as a ByteArray, with the opcode
// in the event telling them apart. A ping is answered with its own payload, and opcodes without a
// case are ignored.
void WebSocketObject::actOnMessage(MethodEnv* env, uint8_t opcode, std::vector<uint8_t>& payload) {
    PlayerVMCore* core = playerCore();
    switch (opcode) {
    case kWebSocketText:
    case kWebSocketBinary: {
        String* type = core->internStringLatin1("websocketData");
        deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
            ByteArrayObject* data = newByteArray(env->toplevel());
            data->bytes().write(payload.data(), uint32_t(payload.size()));
            // Writing leaves the position at the end; it goes back to 0 so that the listener reads
            // from the first byte.
            data->bytes().setPosition(0);
            ScriptValue args[4] = {kNullObject, stringToValue(t), uintToValue(opcode), objectToValue(data)};
            return constructPlayerEvent(this, kPlayerWebSocketEvent, args, 3);
        });
        break;
    }
    case kWebSocketClose: {
        closeReason = payload.size() >= 2 ? int32_t(payload[0]) << 8 | payload[1] : kCloseNoStatus;
        // A close with the code this side sent completes its own closing handshake: after
        // close(1000), a payload of 0x03 0xE8 reads as 1000, so no frame goes back and no "close"
        // is dispatched. Any other code is answered with the same payload and announced.
        // sentCloseCode_ starts at -1, which no received code equals, so a close the peer begins
        // is answered.
        bool answer = closeReason != sentCloseCode_;
        if (answer)
            sendFrame(kWebSocketClose, payload.data(), payload.size());
        closeSocket();
        if (answer)
            dispatchClose();
        break;
    }
    case kWebSocketPing:
        sendFrame(kWebSocketPong, payload.data(), payload.size());
        break;
    default:
        break;
    }
}

// A client masks each frame with a fresh random key, as the protocol demands, and a server sends
// its frames unmasked, hence the null key. Without a core the frame is dropped silently, so the
// script's own operations call requireCore first.
void WebSocketObject::sendFrame(uint8_t opcode, const uint8_t* payload, size_t count) {
    SocketObject* socket = socket_.get();
    ScriptSocketCore* c = socket ? socket->core() : nullptr;
    if (!c)
        return;
    uint8_t key[4];
    if (!isServer_)
        vmReadRandomBytes(key, sizeof key);
    std::vector<uint8_t> frame = encodeWebSocketFrame(opcode, payload, count, isServer_ ? nullptr : key);
    c->write(frame.data(), uint32_t(frame.size()));
    c->flushSend();
}

void WebSocketObject::sendMessage(MethodEnv* env, uint32_t format, ScriptValue data) {
    SocketObject* socket = socket_.get();
    if (!socket)
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    socket->requireCore(env);
    if (isStringValue(data)) {
        ZarvelString text = ZarvelString::fromRazString(stringOf(data));
        sendFrame(uint8_t(format), reinterpret_cast<const uint8_t*>(text.c_str()), std::strlen(text.c_str()));
        return;
    }
    ScriptObject* object = isObjectValue(data) ? static_cast<ScriptObject*>(valuePointer(data)) : nullptr;
    if (!object || !env->toplevel()->builtinClass(kClassByteArray)->isInstance(data))
        env->toplevel()->raiseArgumentError(kErrorInvalidArgument, env->core()->newStringLatin1("data"));
    // The whole array is sent, whatever its position, and the position does not move.
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(object)->bytes();
    sendFrame(uint8_t(format), bytes.data(), bytes.length());
}

// Only starts the closing handshake: the socket stays open until the peer's close frame reaches
// actOnMessage, which compares its code with the one kept here.
void WebSocketObject::close(MethodEnv* env, uint32_t code) {
    SocketObject* socket = socket_.get();
    if (!socket)
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    socket->requireCore(env);
    sentCloseCode_ = int32_t(code);
    uint8_t payload[2] = {uint8_t(code >> 8), uint8_t(code)};
    sendFrame(kWebSocketClose, payload, 2);
}

// socket_ stays set after the close, so the object cannot be prepared for another connection.
void WebSocketObject::closeSocket() {
    if (SocketObject* socket = socket_.get())
        socket->closeQuietly();
}

void WebSocketObject::dispatchClose() {
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrClose), EventBubbles::No, EventCancelable::No);
}

// ---- class ----

void* WebSocketClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) WebSocketClass(t);
}

WebSocketClass::WebSocketClass(DispatchTable* vt) : ClassClosure(vt, &WebSocketObject::create) { createPrototype(); }

void nativeClass_WebSocketClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&WebSocketClass::createClass);
    // The sizes cover the C++ objects with all their fields, and the slot offsets equal them,
    // which places the script slots behind those fields.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(WebSocketClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(WebSocketObject));
}

// ---- natives ----

ScriptValue native_WebSocket__prepareConnect(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A value that is no string arrives as null: for the URL that raises an error, for the
    // protocols it means none are requested.
    return boolToValue(webSocketOf(argv)->prepareConnect(env, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr,
                                                         isStringValue(argv[2]) ? stringOf(argv[2]) : nullptr));
}

ScriptValue native_WebSocket__host(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string host = webSocketOf(argv)->host;
    // The stored host keeps an IPv6 address's brackets for the Host header; the script gets it
    // without them, "[::1]" as "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return stringToValue(env->core()->newStringFromUTF8CString(host.c_str()));
}

ScriptValue native_WebSocket__port(MethodEnv*, int32_t, ScriptValue* argv) { return uintToValue(webSocketOf(argv)->port); }

ScriptValue native_WebSocket__setSocket(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* socket = isNullOrUndefined(argv[1]) ? nullptr : static_cast<SocketObject*>(valuePointer(argv[1]));
    webSocketOf(argv)->setSocket(env, socket, false);
    return kUndefinedValue;
}

ScriptValue native_WebSocket__setupServer(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* socket = isNullOrUndefined(argv[1]) ? nullptr : static_cast<SocketObject*>(valuePointer(argv[1]));
    webSocketOf(argv)->setSocket(env, socket, true);
    return kUndefinedValue;
}

ScriptValue native_WebSocket_onClientConnect(MethodEnv* env, int32_t, ScriptValue* argv) {
    webSocketOf(argv)->clientConnected(env);
    return kUndefinedValue;
}

ScriptValue native_WebSocket_onClientData(MethodEnv* env, int32_t, ScriptValue* argv) {
    webSocketOf(argv)->clientData(env);
    return kUndefinedValue;
}

ScriptValue native_WebSocket_onData(MethodEnv* env, int32_t, ScriptValue* argv) {
    webSocketOf(argv)->serverData(env);
    return kUndefinedValue;
}

ScriptValue native_WebSocket_get_protocol(MethodEnv* env, int32_t, ScriptValue* argv) {
    WebSocketObject* self = webSocketOf(argv);
    return self->hasProtocol ? stringToValue(env->core()->newStringFromUTF8CString(self->protocol.c_str()))
                             : kNullObject;
}

ScriptValue native_WebSocket_set_protocol(MethodEnv* env, int32_t, ScriptValue* argv) {
    WebSocketObject* self = webSocketOf(argv);
    // The server's response carries the protocol, so a change after the handshake could no longer
    // reach the peer. Before it, a value that is no string clears the protocol, and the getter
    // then answers null.
    if (self->handshakeDone)
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kErrorProtocolAfterHandshake);
    self->hasProtocol = isStringValue(argv[1]);
    self->protocol = self->hasProtocol ? utf8TextOf(stringOf(argv[1])) : "";
    return kUndefinedValue;
}

ScriptValue native_WebSocket_get_closeReason(MethodEnv*, int32_t, ScriptValue* argv) {
    // Reads -1 until a close frame arrives or the reader fails.
    return intToValue(webSocketOf(argv)->closeReason);
}

ScriptValue native_WebSocket_sendMessage(MethodEnv* env, int32_t, ScriptValue* argv) {
    webSocketOf(argv)->sendMessage(env, uint32_t(integerPayload(argv[1])), argv[2]);
    return kUndefinedValue;
}

ScriptValue native_WebSocket_close(MethodEnv* env, int32_t, ScriptValue* argv) {
    webSocketOf(argv)->close(env, uint32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}

}  // namespace tuvo
