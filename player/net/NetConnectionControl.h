// The operations of one NetConnection's connection: connect, close, call,
// addHeader and the queries of its transport. The connection is the
// legacy NetConnection object's native peer (LegacyNetConnection.cpp);
// the legacy class's natives call these with legacy values, the script
// class's natives (player/api/net/NetConnectionObject) call the same ones
// on the legacy object behind a script NetConnection with script values.
// What a call carries is written and kept by its caller in its own value
// model (NetConnectionCall): nothing crosses from one model to the other.
//
// Main thread, inside the player's entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/legacy/Raz1Value.h"
#include "player/net/PendingCall.h"

namespace tuvo {

class CorePlayer;
class MediaMessage;
class Raz1Object;
class Raz1ScriptCaller;

// One call of the connection, as its caller speaks it.
class NetConnectionCall {
public:
    // The command's name as text (a gateway's target).
    virtual std::string name() = 0;
    // The record that keeps the call's responder until its answer comes
    // (transaction id: the call's), the responder held as the caller's own
    // value; null when the call has no responder.
    virtual PendingCall* keepResponder(uint32_t id) = 0;
    // The command message: name, id, null, the arguments, in the
    // connection's object encoding; null when a value could not be written.
    virtual std::unique_ptr<MediaMessage> command(double id) = 0;
    // The arguments as one array for a gateway's body; false when they
    // could not be written.
    virtual bool remotingBody(std::vector<uint8_t>* out) = 0;

protected:
    ~NetConnectionCall() = default;
};

class NetConnectionControl {
public:
    enum class ConnectAnswer : uint8_t {
        // The connection is made, or being made (its statuses follow).
        Made,
        // Refused: "NetConnection.Connect.Failed" was heard (a server's
        // connect), or nothing (an empty URI).
        Refused,
        // Called from a status handler of the same connection: nothing done.
        InStatus,
    };
    // connect(null) (isNull; uri is how the caller writes null) or connect
    // to uri. scriptCaller: the script NetConnection the connection is made
    // for (its statuses go there, its values are spoken), null for legacy
    // content, whose further arguments of a server's connect command are
    // argc/args.
    virtual ConnectAnswer connect(bool isNull, const std::string& uri, std::shared_ptr<Raz1ScriptCaller> scriptCaller,
                                  int32_t argc, const Raz1Value* args) = 0;
    // Ends the connection ("uri" cleared, heard as its close when it was
    // connected or connecting); nothing from a status handler of it.
    virtual void close() = 0;
    virtual void call(NetConnectionCall& call) = 0;
    // A header of every later request to the gateway; value: its bytes in
    // the connection's encoding, null to drop the header of that name.
    virtual void addHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>* value) = 0;

    // ---- what it is ----
    // The object's "isConnected".
    virtual bool isConnected() = 0;
    // A status of the connection is being dispatched.
    virtual bool inStatus() const = 0;
    // Of a connected connection: the proxy that carries it ("none" without
    // a transport), whether it runs over TLS, its protocol ("rtmp" without
    // a transport), and 3 nearID, 4 farID, 5 nearNonce, 6 farNonce (empty
    // but on a peer-to-peer transport).
    virtual std::string proxyTypeName() = 0;
    virtual bool usingTls() = 0;
    virtual std::string protocolName() = 0;
    virtual std::string peerInfo(uint32_t what) = 0;

protected:
    ~NetConnectionControl() = default;
};

// The connection of a NetConnection object, made when it has none yet;
// null for any other object.
NetConnectionControl* netConnectionControl(CorePlayer* player, Raz1Object* connection);

}  // namespace tuvo
