/*
 * Drives one UDP core for a script socket: binding, connecting, sending, receiving and closing,
 * with incoming datagrams turned into events. connect, receive and send bind the socket themselves
 * if it is not bound yet, using the family of the destination or IPv4 when there is none. bound_
 * and connected_ are set after the core has succeeded and cleared together when it goes; a closed
 * socket cannot be bound again. Most failures throw at the caller, but a datagram that is too long
 * is posted through the core and reaches the script as an event.
 */
#include "player/api/net/DatagramSocketObject.h"

#include <sys/socket.h>

#include <algorithm>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/net/SocketObject.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorMessageTooLong = 3224;
constexpr int32_t kErrorSendWhenConnected = 3225;
// Datagram sockets came with API version 31.
constexpr int32_t kDatagramSocketApiLevel = 30;

DatagramSocketObject* datagramOf(ScriptValue* argv) {
    return static_cast<DatagramSocketObject*>(valuePointer(argv[0]));
}

// The numeric addresses of a host text (no name lookups); ArgumentError
// 2004 when there are none.
std::vector<SocketAddress> numericAddresses(MethodEnv* env, const std::string& text, int32_t port) {
    std::vector<SocketAddress> resolved = SocketAddress::resolveNumeric(text.c_str(), port, SOCK_DGRAM, AF_UNSPEC);
    // Callers take resolved.front() without a test, so an empty result must not get past this
    // point.
    if (resolved.empty())
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return resolved;
}

// Destinations that take the broadcast path: an IPv4 text ending in ".255",
// an IPv6 one beginning with "ff".
bool isBroadcastText(const std::string& text) {
    // The text must be longer than the suffix, so a bare ".255" does not count.
    if (text.size() > 4 && text.compare(text.size() - 4, 4, ".255") == 0)
        return true;
    // The prefix "ff" is the multicast range of IPv6. At least one more character has to follow
    // it.
    return text.size() >= 3 && (text[0] == 'f' || text[0] == 'F') && (text[1] == 'f' || text[1] == 'F');
}

// The slice of a ByteArray a send takes: offset clamped to the length,
// length 0 for the rest; RangeError 2006 when fewer bytes follow.
uint32_t sliceLength(MethodEnv* env, ByteArrayCore& bytes, uint32_t& offset, uint32_t length) {
    // With 10 bytes, offset 4 and length 0 give 6; offset 12 is clamped to 10 and gives 0; offset
    // 4 with length 8 raises, since 6 bytes are left. The offset is a reference, so the caller
    // goes on with the clamped value.
    uint32_t size = bytes.length();
    offset = std::min(offset, size);
    if (length == 0)
        length = size - offset;
    // Compared by subtraction: offset is at most size here, so this cannot wrap, whereas offset +
    // length could.
    if (size - offset < length)
        env->toplevel()->throwErrorOf(kClassRangeError, kErrorIndexOutOfBounds);
    return length;
}

}  // namespace

void* DatagramSocketObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) DatagramSocketObject(it, c->prototype());
}

// Sends "close" if it is still owed; a close() by the script has cleared that debt.
void DatagramSocketObject::onDatagramCoreGone() { coreGone(); }

void DatagramSocketObject::bind(MethodEnv* env, int32_t port, String* address) {
    // The checks run before a core is made, so a refused bind leaves the socket as it was.
    std::vector<SocketAddress> resolved = bindAddresses(env, port, address, SOCK_DGRAM);
    core_ = new DatagramSocketCore(playerCore()->player(), this);
    closeEventPending_ = true;
    if (!core_->bind(resolved))
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    // Set last, so a core that failed to bind does not make the socket count as bound.
    bound_ = true;
}

// Port 0 leaves the choice of a port to the system. A socket closed for good is unbound as well,
// so it goes on into bind() and gets its IOError from the check there.
void DatagramSocketObject::bindImplicitly(MethodEnv* env, int family) {
    if (!bound_)
        bind(env, 0, env->core()->newStringLatin1(family == AF_INET6 ? "::" : "0.0.0.0"));
}

void DatagramSocketObject::connect(MethodEnv* env, String* address, int32_t port) {
    // Cleared before the checks, so a connect that fails leaves the socket unconnected even if it
    // had a peer before.
    connected_ = false;
    // Port 0 is refused here though bind accepts it: a peer needs a real port.
    if (port == 0 || uint32_t(port) > 65535u)
        raiseSocketError(env, kClassRangeError, kErrorInvalidSocketPort);
    std::string text = utf8TextOf(address);
    // No peer at all: an empty address or one of zeros only; none either
    // in an address that a NUL would cut short.
    if (text.find_first_not_of(".0:") == std::string::npos || (address && address->indexOfChar(0) >= 0))
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    std::vector<SocketAddress> resolved = numericAddresses(env, text, port);
    // A bound socket keeps the family of its local address, so an IPv6 peer on an IPv4 socket is
    // refused. An unbound one takes the peer's family in the implicit bind that follows.
    if (bound_ && core_ && core_->localAddress().family() != resolved.front().family())
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    bindImplicitly(env, resolved.front().family());
    if (!core_ || !core_->connect(resolved))
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    connected_ = true;
}

void DatagramSocketObject::receive(MethodEnv* env) {
    // There is no destination to take a family from, so an unbound socket listens on IPv4.
    bindImplicitly(env, AF_INET);
    if (!bound_ || !core_ || !core_->startReceiving())
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
}

void DatagramSocketObject::close(MethodEnv* env) {
    // A socket that was never bound, or is closed already, has no core and raises here.
    if (!core_)
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    // Must come before closeCore(), which reads this flag to decide whether a "close" event is
    // owed. A close by the script itself sends none.
    closeEventPending_ = false;
    closeCore();
}

// The slice is checked first, then the destination, and the implicit bind comes last, so bad
// arguments do not leave a newly bound socket behind.
void DatagramSocketObject::send(MethodEnv* env, ScriptValue bytesValue, uint32_t offset, uint32_t length,
                                String* address, int32_t port) {
    if (isNullOrUndefined(bytesValue))
        env->toplevel()->raiseNullArgumentError("bytes");
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(bytesValue))->bytes();
    uint32_t count = sliceLength(env, bytes, offset, length);
    // An empty slice sends nothing and returns quietly, before the address and port are looked at
    // and without binding.
    if (count == 0)
        return;
    std::string text = utf8TextOf(address);
    DatagramSendResult result;
    // connected_ implies a core: it is set after core_->connect succeeds, and markClosed clears
    // both.
    if (connected_) {
        // With a peer set, the call must name no destination: an empty address and port 0. The
        // core then gets an empty address list.
        if (!text.empty() || port != 0)
            raiseSocketError(env, kClassIllegalOperationError, kErrorSendWhenConnected);
        result = core_->send(bytes.data() + offset, count, {});
    } else {
        if (text.empty() || (address && address->indexOfChar(0) >= 0))
            env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
        if (port < 1 || port > 65535)
            raiseSocketError(env, kClassRangeError, kErrorInvalidSocketPort);
        std::vector<SocketAddress> resolved = numericAddresses(env, text, port);
        // Comes after the address is resolved, because the local address has to be of the same
        // family as the destination.
        bindImplicitly(env, resolved.front().family());
        // The broadcast path is a static call that is not given this socket's core, and it uses
        // the first address alone. Anything but the full count is a failure.
        if (isBroadcastText(text))
            result = DatagramSocketCore::sendBroadcast(bytes.data() + offset, count, resolved.front()) == count
                         ? kDatagramSent
                         : kDatagramFailed;
        else
            result = core_->send(bytes.data() + offset, count, resolved);
    }
    // The core is there in this case: the broadcast path yields sent or failed, so "too long" can
    // come from core_->send alone. It becomes an event, while a plain failure throws.
    if (result == kDatagramTooLong)
        core_->postError(kErrorMessageTooLong);
    else if (result == kDatagramFailed)
        raiseSocketError(env, kClassIOError, connected_ ? kErrorSocketError : kErrorInvalidSocket);
}

void DatagramSocketObject::onDatagram(const uint8_t* bytes, uint32_t count, const SocketAddress& from,
                                      const SocketAddress& to) {
    PlayerVMCore* core = playerCore();
    String* type = core->internStringLatin1("data");
    deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        ByteArrayObject* data = newByteArray(toplevel());
        // The bytes are copied into a ByteArray of the script's own, so the event does not depend
        // on the caller's buffer.
        data->bytes().write(bytes, count);
        // Writing moved the position to the end; without this a handler would start reading there
        // and find nothing.
        data->bytes().setPosition(0);
        // Nine slots with a count of 8, as the receiver in slot 0 is not counted. The sender's
        // address and port come before the local ones.
        ScriptValue args[9] = {kNullObject,
                               stringToValue(t),
                               kFalseValue,
                               kFalseValue,
                               stringToValue(core->newStringFromUTF8CString(from.text().c_str())),
                               intToValue(from.port()),
                               stringToValue(core->newStringFromUTF8CString(to.text().c_str())),
                               intToValue(to.port()),
                               objectToValue(data)};
        return constructPlayerEvent(this, kPlayerDatagramSocketDataEvent, args, 8);
    });
}

void DatagramSocketObject::onDatagramError(int32_t errorId) {
    EventKind kind;
    kind.type = playerCore()->constantString(kPlayerStrIoError);
    dispatchIOErrorEvent(this, kind, errorId, nullptr);
}

// ---- class ----

void* DatagramSocketClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) DatagramSocketClass(t);
}

DatagramSocketClass::DatagramSocketClass(DispatchTable* vt) : ClassClosure(vt, &DatagramSocketObject::create) {
    createPrototype();
}

void nativeClass_DatagramSocketClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&DatagramSocketClass::createClass);
    // Size and slot offset are equal because the slots follow directly behind the C++ object.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(DatagramSocketClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(DatagramSocketObject));
}

// ---- natives ----

ScriptValue native_DatagramSocket_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    // Level 30 gives false, 31 gives true.
    return boolToValue(static_cast<PlayerVMCore*>(env->core())->player()->apiLevel() > kDatagramSocketApiLevel);
}

ScriptValue native_DatagramSocket_checkSandbox(MethodEnv* env, int32_t, ScriptValue*) {
    requireApplicationSandbox(env);
    return kUndefinedValue;
}

// Works without a socket object: argv[0] is not used, and neither a bind nor a core is needed.
ScriptValue native_DatagramSocket_broadcast(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]))->bytes();
    uint32_t offset = uint32_t(integerPayload(argv[2]));
    uint32_t length = uint32_t(integerPayload(argv[3]));
    int32_t port = int32_t(integerPayload(argv[5]));
    uint32_t size = bytes.length();
    // Stricter than send: an offset past the end raises instead of being clamped, so offset 12 in
    // 10 bytes is an error even with length 0. A bad port gives this same RangeError, not the
    // socket port error. The offset test has to come first, or size - offset would wrap.
    if (offset > size || size - offset < length || port == 0 || uint32_t(port) > 65535u)
        env->toplevel()->throwErrorOf(kClassRangeError, kErrorIndexOutOfBounds);
    if (length == 0)
        length = size - offset;
    // Nothing to send: returns before the address is looked at.
    if (length == 0)
        return kUndefinedValue;
    std::string text = isStringValue(argv[4]) ? utf8TextOf(stringOf(argv[4])) : "";
    std::vector<SocketAddress> resolved = numericAddresses(env, text, port);
    if (DatagramSocketCore::sendBroadcast(bytes.data() + offset, length, resolved.front()) != int64_t(length))
        raiseSocketError(env, kClassIOError, kErrorSocketError);
    return kUndefinedValue;
}

ScriptValue native_DatagramSocket_bind(MethodEnv* env, int32_t, ScriptValue* argv) {
    datagramOf(argv)->bind(env, int32_t(integerPayload(argv[1])), isStringValue(argv[2]) ? stringOf(argv[2]) : nullptr);
    return kUndefinedValue;
}

ScriptValue native_DatagramSocket_connect(MethodEnv* env, int32_t, ScriptValue* argv) {
    datagramOf(argv)->connect(env, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr,
                              int32_t(integerPayload(argv[2])));
    return kUndefinedValue;
}

ScriptValue native_DatagramSocket_receive(MethodEnv* env, int32_t, ScriptValue* argv) {
    datagramOf(argv)->receive(env);
    return kUndefinedValue;
}

ScriptValue native_DatagramSocket_close(MethodEnv* env, int32_t, ScriptValue* argv) {
    datagramOf(argv)->close(env);
    return kUndefinedValue;
}

ScriptValue native_DatagramSocket_send(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The casts turn a negative payload into a huge unsigned one: an offset of -1 becomes
    // 4294967295 and is clamped to the length in sliceLength.
    datagramOf(argv)->send(env, argv[1], uint32_t(integerPayload(argv[2])), uint32_t(integerPayload(argv[3])),
                           isStringValue(argv[4]) ? stringOf(argv[4]) : nullptr, int32_t(integerPayload(argv[5])));
    return kUndefinedValue;
}

ScriptValue native_DatagramSocket_get_connected(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(datagramOf(argv)->connected());
}

ScriptValue native_DatagramSocket_get_bound(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(datagramOf(argv)->bound());
}

ScriptValue native_DatagramSocket_get_localAddress(MethodEnv* env, int32_t, ScriptValue* argv) {
    DatagramSocketCore* c = datagramOf(argv)->core();
    // No core exists before the first bind or after the close, and the script then gets null.
    return c ? stringToValue(env->core()->newStringFromUTF8CString(c->localAddress().text().c_str())) : kNullObject;
}

ScriptValue native_DatagramSocket_get_remoteAddress(MethodEnv* env, int32_t, ScriptValue* argv) {
    DatagramSocketCore* c = datagramOf(argv)->core();
    // Tests for a core and not connected_, so a bound socket without a peer reports whatever the
    // core holds as its remote address.
    return c ? stringToValue(env->core()->newStringFromUTF8CString(c->remoteAddress().text().c_str())) : kNullObject;
}

ScriptValue native_DatagramSocket_get_localPort(MethodEnv*, int32_t, ScriptValue* argv) {
    DatagramSocketCore* c = datagramOf(argv)->core();
    // Without a core the port is 0, where the address getters give null.
    return intToValue(c ? c->localAddress().port() : 0);
}

ScriptValue native_DatagramSocket_get_remotePort(MethodEnv*, int32_t, ScriptValue* argv) {
    DatagramSocketCore* c = datagramOf(argv)->core();
    return intToValue(c ? c->remoteAddress().port() : 0);
}

}  // namespace tuvo
