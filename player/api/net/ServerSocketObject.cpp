/*
 * Runs a listening socket for script, from bind through listen to close. A bind makes a
 * ServerSocketCore and keeps it once the address is taken; listen needs that core, and close gives
 * it up. Accepted descriptors come back from the core through onAccepted, which wraps them in a
 * script Socket and delivers it in a "connect" event. The natives at the end unpack their
 * arguments and pass them to these methods.
 */
#include "player/api/net/ServerSocketObject.h"

#include <sys/socket.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/net/SocketObject.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Server sockets came with API version 31.
constexpr int32_t kServerSocketApiLevel = 30;

ServerSocketObject* serverOf(ScriptValue* argv) { return static_cast<ServerSocketObject*>(valuePointer(argv[0])); }

}  // namespace

void* ServerSocketObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ServerSocketObject(it, c->prototype());
}

// Passes the core's report to the shared base class, which keeps the core pointer and the bound
// state.
void ServerSocketObject::onServerCoreGone() { coreGone(); }

void ServerSocketObject::bind(MethodEnv* env, int32_t port, String* address) {
    // The first resolved address is the one used; the others are not tried. front() relies on the
    // list having at least one entry.
    std::vector<SocketAddress> resolved = bindAddresses(env, port, address, SOCK_STREAM);
    // Held in a local until the bind succeeds, so a failed bind leaves core_ and bound_ as they
    // were.
    auto* c = new ServerSocketCore(playerCore()->player(), this);
    if (!c->bind(resolved.front())) {
        // The core is released before the error is raised, as nothing else here would still point
        // to it. The raise has to leave the method: the lines below would store the closed core.
        c->closeForOwner();
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    }
    core_ = c;
    bound_ = true;
}

void ServerSocketObject::listen(MethodEnv* env, int32_t backlog) {
    // Both are needed: the flag says that a bind succeeded, the pointer that its core is still
    // there.
    if (!bound_ || !core_)
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    // Zero is accepted and handed on; -1 is a RangeError and does not reach the core.
    if (backlog < 0)
        env->toplevel()->throwErrorOf(kClassRangeError, kErrorIndexOutOfBounds);
    if (!core_->listen(backlog))
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    // Set after the core has agreed, so a refused listen does not show as listening.
    listening_ = true;
}

void ServerSocketObject::close(MethodEnv* env) {
    if (!core_)
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    // A close the script asked for gives no "close" event, so one still waiting is dropped before
    // the core goes.
    closeEventPending_ = false;
    closeCore();
}

// Owns the descriptor until a Socket has taken it. Script errors raised while the Socket is made
// or the event is handled are reported inside the wrapper, so the code after it still runs and can
// settle who closes the descriptor.
void ServerSocketObject::onAccepted(int descriptor) {
    PlayerVMCore* core = playerCore();
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    bool taken = false;
    runReportingScriptErrors(core, [&] {
        // Slot 0 is the receiver, so a call with no arguments still needs an array of one.
        ScriptValue none[1] = {kUndefinedValue};
        ScriptValue made = scope->playerClass(kPlayerSocket)->construct(0, none);
        auto* socket = static_cast<SocketObject*>(valuePointer(made));
        // The new Socket gets the server socket's security context, as no script connect call is
        // there to supply one.
        socket->attachAccepted(securityContext(), descriptor);
        // Set right after the hand-over and before the event: an error in a listener must not make
        // the code below close a descriptor that the Socket now owns.
        taken = true;
        ScriptValue args[5] = {kNullObject, stringToValue(core->constantString(kPlayerStrConnect)), kFalseValue,
                               kFalseValue, made};
        deliverGuarded(this, core->constantString(kPlayerStrConnect), DeliveryForm::WithPath, nullptr,
                       [&](String* t) {
                           // The type is put in again from what the delivery passes, and the count
                           // 4 covers type, two false flags and the Socket, without slot 0.
                           args[1] = stringToValue(t);
                           return constructPlayerEvent(this, kPlayerServerSocketConnectEvent, args, 4);
                       });
    });
    // Reached with taken still false when making or attaching the Socket failed; without this the
    // descriptor would leak.
    if (!taken)
        ::close(descriptor);
}

// ---- class ----

void* ServerSocketClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ServerSocketClass(t);
}

ServerSocketClass::ServerSocketClass(DispatchTable* vt) : ClassClosure(vt, &ServerSocketObject::create) {
    createPrototype();
}

void nativeClass_ServerSocketClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ServerSocketClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ServerSocketClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ServerSocketObject));
}

// ---- natives ----

ScriptValue native_ServerSocket_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(static_cast<PlayerVMCore*>(env->core())->player()->apiLevel() > kServerSocketApiLevel);
}

ScriptValue native_ServerSocket_checkSandbox(MethodEnv* env, int32_t, ScriptValue*) {
    // Raises a SecurityError unless the caller is in the application or runtime sandbox.
    requireApplicationSandbox(env);
    return kUndefinedValue;
}

ScriptValue native_ServerSocket_internalBind(MethodEnv* env, int32_t, ScriptValue* argv) {
    // An address that is not a string, null included, goes on as nullptr.
    serverOf(argv)->bind(env, int32_t(integerPayload(argv[1])), isStringValue(argv[2]) ? stringOf(argv[2]) : nullptr);
    return kUndefinedValue;
}

ScriptValue native_ServerSocket_internalListen(MethodEnv* env, int32_t, ScriptValue* argv) {
    serverOf(argv)->listen(env, int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}

ScriptValue native_ServerSocket_internalClose(MethodEnv* env, int32_t, ScriptValue* argv) {
    serverOf(argv)->close(env);
    return kUndefinedValue;
}

ScriptValue native_ServerSocket_internalBound(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(serverOf(argv)->bound());
}

ScriptValue native_ServerSocket_internalListening(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(serverOf(argv)->listening());
}

ScriptValue native_ServerSocket_get_localAddress(MethodEnv* env, int32_t, ScriptValue* argv) {
    ServerSocketCore* c = serverOf(argv)->core();
    // Without a core the address is null and, below, the port is 0; neither getter raises.
    return c ? stringToValue(env->core()->newStringFromUTF8CString(c->localAddress().text().c_str())) : kNullObject;
}

ScriptValue native_ServerSocket_get_localPort(MethodEnv*, int32_t, ScriptValue* argv) {
    ServerSocketCore* c = serverOf(argv)->core();
    return intToValue(c ? c->localAddress().port() : 0);
}

}  // namespace tuvo
