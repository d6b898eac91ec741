/*
 * Builds script sockets whose connections run over TLS, and answers the script's questions about
 * them. A connect clears the result flag and goes through SocketObject, with makeCore supplying
 * the TLS core. When the core reports, connectResultReported copies its TLS result into the
 * object, where the natives read it. A self-signed certificate is put to the script as an event,
 * and the listeners' reaction becomes the answer.
 */
#include "player/api/net/SecureSocketObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/net/ScriptSocketCore.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorFeatureNotAvailable = 2014;
// TLS sockets came with API version 51.
constexpr int32_t kSecureSocketApiLevel = 50;

SecureSocketObject* secureOf(ScriptValue* argv) { return static_cast<SecureSocketObject*>(valuePointer(argv[0])); }

}  // namespace

// The storage comes from the collector, laid out by the instance table's traits, so the object is
// constructed in place there instead of with an ordinary new.
void* SecureSocketObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SecureSocketObject(it, c->prototype());
}

// The plain new has no matching delete here because the network registry owns the core and sweeps
// it once it is released.
ScriptSocketCore* SecureSocketObject::makeCore() {
    return new ScriptSocketCore(playerCore()->player(), this, SocketTransport::Tls);
}

void SecureSocketObject::connect(MethodEnv* env, String* host, int32_t port) {
    // Cleared before the base connect, so that nobody takes the previous attempt's result for this
    // one's. connectionResult keeps its old number until the next report, so it counts for
    // something only while the flag is true.
    connectionResultSet = false;
    SocketObject::connect(env, host, port);
}

void SecureSocketObject::connectResultReported(ScriptSocketCore* core) {
    // Copied out of the core, because the natives read these fields and must work after the core
    // has gone.
    connectionResult = core->tlsResult();
    connectionResultSet = true;
}

int32_t SecureSocketObject::askSelfSignedTrust() {
    PlayerVMCore* core = playerCore();
    String* type = core->internStringLatin1("certificateError");
    // With no listener no event is built, and the caller can tell "not asked" from a refusal.
    if (!hasListenerFor(type, OwnerCheck::Off))
        return kSelfSignedNotAsked;
    // The event must be cancelable (the kTrueValue), since preventing the default is how a
    // listener accepts; otherwise the answer could not be yes.
    bool prevented = deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[6] = {kNullObject,
                               stringToValue(t),
                               kFalseValue,
                               kTrueValue,
                               stringToValue(core->newStringLatin1("Certificate for socket server is self-signed")),
                               intToValue(0)};
        // The count 5 leaves out args[0], the receiver's slot, which is why the array holds 6.
        return constructPlayerEvent(this, kPlayerSecurityErrorEvent, args, 5);
    });
    return prevented ? kSelfSignedAccepted : kSelfSignedRejected;
}

// ---- class ----

void* SecureSocketClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SecureSocketClass(t);
}

SecureSocketClass::SecureSocketClass(DispatchTable* vt) : ClassClosure(vt, &SecureSocketObject::create) {
    createPrototype();
}

void nativeClass_SecureSocketClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SecureSocketClass::createClass);
    // Both sizes are narrowed to 16 bits, so the C++ classes must stay below 65536 bytes. Slots
    // begin where the C++ object ends.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SecureSocketClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SecureSocketObject));
}

// ---- natives ----

ScriptValue native_SecureSocket_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(static_cast<PlayerVMCore*>(env->core())->player()->apiLevel() > kSecureSocketApiLevel);
}

ScriptValue native_SecureSocket_checkSupported(MethodEnv* env, int32_t, ScriptValue*) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    // The exact complement of isSupported: level 50 raises, level 51 passes.
    if (core->player()->apiLevel() <= kSecureSocketApiLevel)
        core->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), kErrorFeatureNotAvailable);
    return kUndefinedValue;
}

ScriptValue native_SecureSocket_getConnectionResultSet(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(secureOf(argv)->connectionResultSet);
}

ScriptValue native_SecureSocket_getConnectionResult(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(secureOf(argv)->connectionResult);
}

// The TLS layer reports no peer certificate on this platform.
ScriptValue native_SecureSocket_get_serverCertificate(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }

// The platform's certificate parser takes no certificate: every one given
// is refused as an invalid parameter.
ScriptValue native_SecureSocket_addBinaryChainBuildingCertificate(MethodEnv* env, int32_t, ScriptValue*) {
    env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return kUndefinedValue;
}

}  // namespace tuvo
