// The legacy NetConnection's natives (class 2100): 0 connect, 1 close, 2
// call, 3 addHeader, 4 connectedProxyType, 5 usingTLS, 6 protocol, 7 nearID,
// 8 farID, 9 nearNonce, 10 farNonce, 200 the initialisation of a new object.
//
// What is built is the null connection (connect(null)), the one legacy
// content opens to play media files without a server: it is connected at
// once ("NetConnection.Connect.Success" before connect returns) and closed
// by close ("NetConnection.Connect.Closed"). A connection to a server is
// not reached from legacy content: its connect reports
// "NetConnection.Connect.Failed" at once and answers false.
//
// Status reports go to the object's "onStatus" with an info object ("code",
// "level"); an error nobody hears there goes to System.onStatus.
#include <cstring>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

// Named: the library is built in unity batches.
namespace legacy_net_connection {

enum : uintptr_t {
    kConnect = 0,
    kClose = 1,
    kCall = 2,
    kConnectedProxyType = 4,
    kUsingTls = 5,
    kProtocol = 6,
    kInitialise = 200,
};

// "uri" and "isConnected" are protected: hidden, permanent, read-only
// for content, written here with the force flag.
constexpr uint32_t kProtectedStore = kRaz1DontEnum | kRaz1DontDelete | kRaz1ReadOnly | kRaz1ForceWrite;

// The native data of a connected object.
struct Connection final : Raz1NativePeer {
    bool inStatusDispatch = false;
};

void releaseConnection(Raz1Object* object, uintptr_t nativeData) { releaseNativePeer(object, nativeData); }

Connection* connectionOf(Raz1Object* o) {
    if (o->nativeHandler() != releaseConnection || !o->nativeData())
        return nullptr;
    return static_cast<Connection*>(reinterpret_cast<Raz1NativePeer*>(o->nativeData()));
}

// The receiver: the first object along the prototype chain that is not a
// plain one must be a NetConnection.
bool isNetConnection(Raz1Object* o) {
    for (int32_t step = 0; o && step < Raz1Object::kMaxProtoChain; ++step) {
        if (!o->isPlainObject())
            return o->kind() == kRaz1KindConnection;
        o = o->getProto();
    }
    return false;
}

void setConnected(CorePlayer* player, Raz1Object* o, bool connected) {
    o->setMember(player->newString("isConnected"), Raz1Value::fromBool(connected), kProtectedStore);
}

bool isConnected(CorePlayer* player, Raz1Object* o) {
    Raz1Value v;
    return player->getMemberByName(o, "isConnected", &v, 0, nullptr) && v.isBoolean() && player->toBoolean(v);
}

// The legacy "System" object, or the global object without one.
Raz1Object* systemObject(CorePlayer* player) {
    Raz1Object* global = player->currentGlobalObject();
    Raz1Value system;
    if (global && player->getMemberByName(global, "System", &system, 0, nullptr) && system.isObject())
        return system.object();
    return global;
}

// Calls "onStatus" of the object with {code, level}; an error without an
// "onStatus" there goes to System.onStatus.
void dispatchStatus(CorePlayer* player, Raz1Object* o, const char* code, const char* level) {
    SecurityContextScope scope(player, o->securityContext() ? o->securityContext() : player->currentContext());
    Raz1Object* info = player->newObject();
    if (!info)
        return;
    info->setMemberString("code", code);
    info->setMemberString("level", level);
    Raz1Value arg = Raz1Value::fromObject(info);
    Connection* connection = connectionOf(o);
    if (connection)
        connection->inStatusDispatch = true;
    Raz1Value result;
    bool heard = player->callMethodByName(o, player->newString("onStatus"), 1, &arg, &result);
    // The handler may have closed the connection.
    if (connection && connectionOf(o) == connection)
        connection->inStatusDispatch = false;
    if (!heard && std::strcmp(level, "error") == 0)
        if (Raz1Object* system = systemObject(player))
            player->callMethodByName(system, player->newString("onStatus"), 1, &arg, &result);
}

void dropConnection(Raz1Object* o) {
    Connection* connection = connectionOf(o);
    if (!connection)
        return;
    o->setNativeHandler(nullptr);
    o->setNativeData(0);
    delete connection;
}

// close: "uri" cleared; a connected object hears the close.
void close(CorePlayer* player, Raz1Object* o) {
    o->setMember(player->newString("uri"), Raz1Value::undefined(), kProtectedStore);
    dropConnection(o);
    if (isConnected(player, o)) {
        setConnected(player, o, false);
        dispatchStatus(player, o, "NetConnection.Connect.Closed", "status");
    }
}

void connect(Raz1NativeCall& call, Raz1Object* o) {
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    if (Connection* old = connectionOf(o)) {
        if (old->inStatusDispatch)
            return;
        dropConnection(o);
        setConnected(player, o, false);
    }
    call.result = Raz1Value::fromBool(false);
    bool isNull = call.args[0].isNullOrUndefined();
    OwnedCString text(player->toCString(call.args[0]));
    std::string uri = text ? text.get() : "";
    o->deleteMember(player->newString("zpadInfo"));
    o->setMember(player->newString("uri"), player->newString(uri.c_str()), kProtectedStore);
    if (uri.empty() || !isNetConnection(o))
        return;
    if (!isNull) {
        // No server is reached from legacy content.
        dispatchStatus(player, o, "NetConnection.Connect.Failed", "error");
        return;
    }
    o->setNativeData(reinterpret_cast<uintptr_t>(static_cast<Raz1NativePeer*>(new Connection)));
    o->setNativeHandler(releaseConnection);
    call.result = Raz1Value::fromBool(true);
    setConnected(player, o, true);
    dispatchStatus(player, o, "NetConnection.Connect.Success", "status");
}

}  // namespace legacy_net_connection

void raz1DispatchNetConnection(Raz1NativeCall& call) {
    using namespace legacy_net_connection;
    CorePlayer* player = call.player;
    if (call.methodNumber == kInitialise) {
        Raz1Value first = call.arg(0);
        Raz1Object* o = first.isObject() ? first.object() : nullptr;
        if (o && isPlainNativeReceiver(o)) {
            o->setKind(kRaz1KindConnection);
            o->setMemberString("contentType", "application/x-vtx");
        }
        return;
    }
    Raz1Object* self = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    if (!self || !isNetConnection(self))
        return;
    if ((call.methodNumber == kConnect || call.methodNumber == kCall) && call.argc >= 1)
        player->objectToStringValue(&call.args[0]);
    Connection* connection = connectionOf(self);
    // A null connection has no transport: no proxy, no TLS, plain "rtmp",
    // and no peer ids or nonces.
    bool connected = connection && isConnected(player, self);
    switch (call.methodNumber) {
    case kConnect: connect(call, self); break;
    case kClose:
        if (connection && !connection->inStatusDispatch)
            close(player, self);
        break;
    case kConnectedProxyType: call.result = connected ? player->newString("none") : Raz1Value::null(); break;
    case kUsingTls: call.result = connected ? Raz1Value::fromBool(false) : Raz1Value::null(); break;
    case kProtocol:
        if (connected)
            call.result = player->newString("rtmp");
        break;
    default:
        // call and addHeader send nothing over a null connection; the peer
        // ids and nonces (7 to 10) need a peer-to-peer transport.
        break;
    }
}

}  // namespace tuvo
