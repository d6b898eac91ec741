// The natives of Socket: each reaches the SocketObject of its receiver; the
// reads and writes go through the connection's DataReader and DataWriter,
// in the socket's byte order and object encoding.
#include <cstdint>

#include "BuiltinClassNumbers.h"
#include "player/api/net/ScriptSocketCore.h"
#include "player/api/net/SocketObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {


// argv[0] is the receiver and the script's arguments start at argv[1]. The cast is unchecked, so
// these natives may be bound to Socket and its subclasses alone.
SocketObject* selfOf(ScriptValue* argv) { return static_cast<SocketObject*>(valuePointer(argv[0])); }
// For operations that need a connection. Callers use the result without a null check, so
// requireCore has to raise rather than return null. Code that can do without a connection calls
// core() and tests it.
ScriptSocketCore* connection(MethodEnv* env, ScriptValue* argv) { return selfOf(argv)->requireCore(env); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

// The socket's addresses and ports are the application's to read: null or 0
// without a connection.
ScriptSocketCore* addressSource(MethodEnv* env, ScriptValue* argv) {
    // Checked before the core is looked up, so a caller outside the permitted sandboxes gets the
    // SecurityError whether or not there is a connection.
    requireApplicationSandbox(env);
    return selfOf(argv)->core();
}

// Converts the text as it stands; the null answer is given by the callers when there is no core.
ScriptValue textOrNull(MethodEnv* env, const std::string& text) {
    return stringToValue(env->core()->newStringFromUTF8CString(text.c_str()));
}

// writeObject and readObject count their nesting: a close from inside one
// (an object's own serialization code) is refused.
struct AmfNesting {
    // Holds a reference to the socket's own counter, so nested calls add up: a writeObject whose
    // object calls readObject on the same socket brings it to 2, and it is 0 again when the outer
    // call ends.
    explicit AmfNesting(int32_t& depth) : depth(depth) { ++depth; }
    ~AmfNesting() { --depth; }
    int32_t& depth;
};

}  // namespace

// A null string becomes empty text. The characters are copied into the result before the temporary
// ZarvelString goes away.
std::string utf8TextOf(String* s) { return s ? ZarvelString::fromRazString(s).c_str() : ""; }

// errorClass is the number of a builtin class, looked up in the toplevel of the calling method's
// environment.
void raiseSocketError(MethodEnv* env, uint32_t errorClass, int32_t id) {
    coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(errorClass), id);
}

void requireApplicationSandbox(MethodEnv* env) {
    // A caller without a security context is treated as remote, and so is refused.
    SecurityContext* caller = static_cast<PlayerTopScope*>(env->toplevel())->callerSecurityContext();
    int32_t sandbox = caller ? caller->sandboxType() : kSandboxRemote;
    if (sandbox != kSandboxApplication && sandbox != kSandboxRuntime)
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError),
                                      kErrorApplicationSandboxOnly);
}

// ---- connection ----

ScriptValue native_Socket_internalConnect(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The host may carry a setting behind a '?'. "host?TCP_NODELAY" has its mark at 4: keepNagle
    // becomes false and the connect goes to "host". A host without the mark is passed on as the
    // original string, and one that is not a string as nullptr.
    SocketObject* self = selfOf(argv);
    String* host = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    if (host) {
        std::string text = ZarvelString::fromRazString(host).c_str();
        size_t mark = text.find('?');
        if (mark != std::string::npos) {
            // Compares all of the rest, so the suffix must match exactly, case included. Other
            // suffixes change no setting but are cut off all the same. The setting stays on the
            // object for later connects, until tcpNoDelay is assigned.
            if (text.compare(mark, std::string::npos, "?TCP_NODELAY") == 0)
                self->keepNagle = false;
            host = env->core()->newStringFromUTF8CString(text.substr(0, mark).c_str());
        }
    }
    // Comes after the suffix is handled, because the connect needs the final host and the Nagle
    // choice.
    self->connect(env, host, int32_t(integerPayload(argv[2])));
    return kUndefinedValue;
}

ScriptValue native_Socket_internalClose(MethodEnv* env, int32_t, ScriptValue* argv) {
    SocketObject* self = selfOf(argv);
    // Called for its check: closing a socket that has no connection is an error, and this comes
    // before the nesting test.
    ScriptSocketCore* c = self->requireCore(env);
    // A readObject or writeObject further up the stack is still using a reference to the core, so
    // closing now would pull the connection from under it.
    if (self->amfNesting != 0)
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassIOError), kErrorInvalidSocket);
    (void)c;
    self->closeQuietly();
    return kUndefinedValue;
}

ScriptValue native_Socket_internalOnError(MethodEnv*, int32_t, ScriptValue* argv) {
    selfOf(argv)->onIOError();
    return kUndefinedValue;
}

ScriptValue native_Socket_internalGetSecurityErrorMessage(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerVMCore* core = coreOf(env);
    SecurityContext* caller = static_cast<PlayerTopScope*>(env->toplevel())->callerSecurityContext();
    // Gives "host:80" for host and port 80, and ":80" when the host is not a string. The
    // std::string in the middle is what makes + join text here.
    std::string target = (isStringValue(argv[1]) ? ZarvelString::fromRazString(stringOf(argv[1])).c_str() : "") +
                         std::string(":") + std::to_string(integerPayload(argv[2]));
    // The order matters to the message: first the caller's URL (empty without a caller), then the
    // target.
    String* args[2] = {core->newStringFromUTF8CString(caller ? caller->effectiveUrl().text() : ""),
                       core->newStringFromUTF8CString(target.c_str())};
    return stringToValue(core->formatPlayerMessage(kErrorSocketSandboxViolation, args, 2));
}

ScriptValue native_Socket_wasCalledByAppContent(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Judges the context recorded for the connect, not the present caller. The runtime sandbox
    // does not count here, unlike in requireApplicationSandbox.
    SecurityContext* context = selfOf(argv)->connectContext();
    if (!context || context->sandboxType() != kSandboxApplication)
        return kFalseValue;
    String* tag = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    // Without a tag the sandbox alone decides, whatever the API version.
    if (!tag || tag->length() == 0)
        return kTrueValue;
    // This tag also asks for API version 8 or later: 7 gives false, 8 gives true. Tags not known
    // here give false.
    if (tag->equalsLatin1("tuvo2.0"))
        return boolToValue(coreOf(env)->player()->apiLevel() > 7);
    return kFalseValue;
}

ScriptValue native_Socket_didFailureOccur(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(selfOf(argv)->didFailureOccur());
}

ScriptValue native_Socket_connectAnswered(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(selfOf(argv)->connectAnswered());
}

ScriptValue native_Socket_get_connected(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = selfOf(argv)->core();
    // A core alone is not enough, as it already exists while the policy check and the connect are
    // under way. A socket without one is simply not connected, with no error.
    return boolToValue(c && c->state() == kSocketConnected);
}

ScriptValue native_Socket_get_localAddress(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = addressSource(env, argv);
    return c ? textOrNull(env, c->localAddressText()) : kNullObject;
}

ScriptValue native_Socket_get_remoteAddress(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = addressSource(env, argv);
    return c ? textOrNull(env, c->remoteAddressText()) : kNullObject;
}

ScriptValue native_Socket_get_localPort(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = addressSource(env, argv);
    // 0 stands for no connection, where the address getters give null.
    return intToValue(c ? c->localPortNumber() : 0);
}

ScriptValue native_Socket_get_remotePort(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = addressSource(env, argv);
    return intToValue(c ? c->remotePortNumber() : 0);
}

ScriptValue native_Socket_get_bytesAvailable(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Counts the receive queue and what the kernel still holds for it, so it can exceed what has
    // been queued so far.
    return uintToValue(connection(env, argv)->available());
}

ScriptValue native_Socket_get_bytesPending(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    // After the owner has released the core, its send buffer is no longer consulted and nothing
    // counts as pending.
    return uintToValue(c->ownerReleased() ? 0 : c->sendBuffer().available());
}

ScriptValue native_Socket_flush(MethodEnv* env, int32_t, ScriptValue* argv) {
    connection(env, argv)->flushSend();
    return kUndefinedValue;
}

// ---- settings ----

ScriptValue native_Socket_get_objectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(selfOf(argv)->objectEncoding);
}

ScriptValue native_Socket_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    SocketObject* self = selfOf(argv);
    uint32_t encoding = uint32_t(integerPayload(argv[1]));
    // Tested before the assignment, so a refused value leaves the encoding in use untouched.
    if (encoding != kObjectEncodingAmf0 && encoding != kObjectEncodingAmf3)
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "objectEncoding");
    self->objectEncoding = encoding;
    // The object holds the setting so that it can be made without a connection; a core that
    // already exists must be told as well, or its reads and writes would go on in the old
    // encoding.
    if (ScriptSocketCore* c = self->core())
        c->setObjectEncoding(encoding);
    return kUndefinedValue;
}

ScriptValue native_Socket_get_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Whatever is not little-endian reads as "bigEndian".
    return stringToValue(env->core()->newStringLatin1(selfOf(argv)->endian == kLittleEndian ? "littleEndian"
                                                                                           : "bigEndian"));
}

ScriptValue native_Socket_set_endian(MethodEnv* env, int32_t, ScriptValue* argv) {
    SocketObject* self = selfOf(argv);
    // Catches null and also any other value that is not a string, before stringOf unpacks it.
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("endian");
    String* name = stringOf(argv[1]);
    // The names are matched exactly; "BigEndian" is refused and the order stays as it was.
    if (name->equalsLatin1("bigEndian"))
        self->endian = kBigEndian;
    else if (name->equalsLatin1("littleEndian"))
        self->endian = kLittleEndian;
    else
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "type");
    // As with the encoding, an open connection is switched at once: bytes already queued are read
    // in the new order.
    if (ScriptSocketCore* c = self->core())
        c->setByteOrder(self->endian);
    return kUndefinedValue;
}

ScriptValue native_Socket_get_tcpNoDelay(MethodEnv*, int32_t, ScriptValue* argv) {
    // The field holds the opposite sense: keepNagle true means tcpNoDelay false.
    return boolToValue(!selfOf(argv)->keepNagle);
}

ScriptValue native_Socket_set_tcpNoDelay(MethodEnv*, int32_t, ScriptValue* argv) {
    // Changes the object's field alone; the setter does not pass it to a core that already exists.
    selfOf(argv)->keepNagle = !isTrueValue(argv[1]);
    return kUndefinedValue;
}

// ---- IDataInput ----

ScriptValue native_Socket_readBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The connection is checked before the arguments, so on a closed socket a null ByteArray gives
    // the connection's error. The other reads and writes keep this order too.
    ScriptSocketCore* c = connection(env, argv);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    auto* bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]));
    // Both numbers go on as unsigned 32-bit values, so -1 arrives as 4294967295.
    c->readBytes(bytes->bytes(), uint32_t(integerPayload(argv[2])), uint32_t(integerPayload(argv[3])));
    return kUndefinedValue;
}
ScriptValue native_Socket_readBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(connection(env, argv)->readBoolean());
}
ScriptValue native_Socket_readByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The reader has unsigned reads, and the cast brings the sign back: byte 0xFF is 255 there and
    // -1 here.
    return intToValue(int8_t(connection(env, argv)->readUnsignedByte()));
}
ScriptValue native_Socket_readUnsignedByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(connection(env, argv)->readUnsignedByte());
}
ScriptValue native_Socket_readShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The same by 16 bits: 0xFFFE is read as 65534 and becomes -2. The socket's byte order has
    // been applied by then.
    return intToValue(int16_t(connection(env, argv)->readUnsignedShort()));
}
ScriptValue native_Socket_readUnsignedShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(connection(env, argv)->readUnsignedShort());
}
ScriptValue native_Socket_readInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // By 32 bits, 4294967295 becomes -1; readUnsignedInt below keeps the large value.
    return intToValue(int32_t(connection(env, argv)->readUnsignedInt()));
}
ScriptValue native_Socket_readUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(connection(env, argv)->readUnsignedInt());
}
ScriptValue native_Socket_readFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The float is widened to a double, which holds it exactly.
    return env->core()->doubleToValue(connection(env, argv)->readFloat());
}
ScriptValue native_Socket_readDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(connection(env, argv)->readDouble());
}
ScriptValue native_Socket_readMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    // The character set must be a string; the length in argv[1] is not checked here and goes on as
    // unsigned.
    if (!isStringValue(argv[2]))
        env->toplevel()->raiseNullArgumentError("charSet");
    return stringToValue(c->readMultiByte(uint32_t(integerPayload(argv[1])), stringOf(argv[2])));
}
ScriptValue native_Socket_readUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(connection(env, argv)->readUTF());
}
ScriptValue native_Socket_readUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(connection(env, argv)->readUTFBytes(uint32_t(integerPayload(argv[1]))));
}
ScriptValue native_Socket_readObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    // Counted after the connection check, so an error there leaves the nesting as it was. The
    // count must cover the whole read, since the object's own code may run in it.
    AmfNesting nesting(selfOf(argv)->amfNesting);
    return readObjectValue(env->toplevel(), *c);
}

// ---- IDataOutput ----

ScriptValue native_Socket_writeBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    // Null and undefined are ruled out above; beyond that the cast trusts the declared parameter
    // type to be a ByteArray.
    auto* bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]));
    c->writeBytes(bytes->bytes(), uint32_t(integerPayload(argv[2])), uint32_t(integerPayload(argv[3])));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeBoolean(MethodEnv* env, int32_t, ScriptValue* argv) {
    connection(env, argv)->writeBoolean(isTrueValue(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    connection(env, argv)->writeByte(int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeShort(MethodEnv* env, int32_t, ScriptValue* argv) {
    connection(env, argv)->writeShort(int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    connection(env, argv)->writeInt(int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeUnsignedInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Signed and unsigned values have the same 32 bits, so writeInt serves both: 4294967295 goes
    // in as -1 and is sent as four 0xFF bytes.
    connection(env, argv)->writeInt(int32_t(uint32_t(integerPayload(argv[1]))));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Narrowing rounds to the nearest float, so 0.1 does not read back as exactly the same Number.
    connection(env, argv)->writeFloat(float(numberOf(argv[1])));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeDouble(MethodEnv* env, int32_t, ScriptValue* argv) {
    connection(env, argv)->writeDouble(numberOf(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    // Tested in parameter order: when both are null, the error names "value". stringOf below needs
    // real strings.
    if (isNull(argv[1]))
        env->toplevel()->raiseNullArgumentError("value");
    if (isNull(argv[2]))
        env->toplevel()->raiseNullArgumentError("charSet");
    c->writeMultiByte(stringOf(argv[1]), stringOf(argv[2]));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeUTF(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    if (isNull(argv[1]))
        env->toplevel()->raiseNullArgumentError("value");
    c->writeUTF(stringOf(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeUTFBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    if (isNull(argv[1]))
        env->toplevel()->raiseNullArgumentError("value");
    c->writeUTFBytes(stringOf(argv[1]));
    return kUndefinedValue;
}
ScriptValue native_Socket_writeObject(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptSocketCore* c = connection(env, argv);
    // Raises the count while the object's serialization code can run, so that internalClose
    // refuses a close from inside it.
    AmfNesting nesting(selfOf(argv)->amfNesting);
    // The value is not tested first: null and undefined are values to be serialized here, not
    // missing arguments.
    writeObjectValue(env->toplevel(), *c, argv[1]);
    return kUndefinedValue;
}

}  // namespace tuvo
