// What the legacy NetConnection's natives (LegacyNetConnection.cpp) offer
// the other legacy network classes: whether an object is a NetConnection
// connected to null (the streams of the legacy NetStream play local files
// and downloads on it), the peer groups of one connected over RTMFP (the
// legacy NetGroup joins them) with the news of its transport, and the
// delivery of a status report to a legacy object's "onStatus", with
// System.onStatus hearing an error nobody heard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Value.h"
#include "player/net/NetConnectionControl.h"
#include "player/net/NetConnectionCore.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;
class RtmfpGroupService;

class MediaMessage;
class NetConnectionTransport;
class NetTransportChannel;
class RemotingClient;
class RemotingResponder;

// What a script NetConnection's gateway client reads of the legacy
// connection that runs the gateway: the gateway (null once closed) and the
// responders of the calls waiting for an answer.
class LegacyRemotingHost {
public:
    virtual ~LegacyRemotingHost() = default;
    virtual RemotingResponder* remotingResponder() = 0;
    // The record of call id with its responder, forgotten by the
    // connection; null when none waits.
    virtual std::unique_ptr<PendingCall> takePendingCall(double id) = 0;
};

// One command message of the server (on the connection's own stream),
// its values read in the value model of the object the connection is
// for: the name, the transaction id, the command object (value 2) and
// the info (value 3, the first argument); the values live as long as the
// reader that hands the command over.
class NetServerCommand {
public:
    virtual ~NetServerCommand() = default;
    std::string name;
    double id = 0;
    // The command object's integer "capabilities" (0 without one).
    virtual int32_t capabilities() = 0;
    virtual bool infoIsObject() = 0;
    // The info as a number (false when it is none).
    virtual bool infoNumber(double* out) = 0;
    // The info's "objectEncoding" (0 without one).
    virtual double infoEncoding() = 0;
    // The info's "code" (empty when it is no string).
    virtual std::string infoCode() = 0;
    // The info as a status of the connection (nothing when it is no object).
    virtual void dispatchInfo() = 0;
    // The info to the responder a call's record keeps: "onResult"
    // (isResult) or "onStatus"; whether the responder took it (a record of
    // another front's takes nothing).
    virtual bool callResponder(PendingCall& call, bool isResult) = 0;
    // A call of the server: the method of that name of the client with the
    // values from the info on; whether a method took it. reply: the answer
    // the server waits for, with that method's result.
    virtual bool callClient() = 0;
    virtual std::unique_ptr<MediaMessage> reply(bool called) = 0;
};

class NetServerCommandSink {
public:
    virtual ~NetServerCommandSink() = default;
    // False when the command is malformed (an "onStatus" without an info
    // object).
    virtual bool serverCommand(NetServerCommand& command) = 0;
};

// The script NetConnection a legacy NetConnection object connects for
// (the scriptCaller of NetConnectionControl::connect): the statuses go to its "netStatus"
// listeners, and the connection speaks its values: its object encoding,
// its client's methods, its Responders. The connection's core is the
// legacy connection's; the script object's streams, groups and remote
// shared objects reach the transport through it and hear what the server
// sends them through serverEvents.
class ScriptNetConnectionPeer : public Raz1ScriptCaller {
public:
    // The NetConnection kind byte.
    static constexpr int32_t kKind = 15;
    int32_t callerKind() const override { return kKind; }
    // 0 (AMF0) or 3 (AMF3).
    virtual uint32_t objectEncoding() const = 0;
    // The legacy connection's core while it connects for this object; the
    // connection clears it when it goes or connects for another.
    NetConnectionCore* core = nullptr;

    // ---- a media server ----
    // What the transport reports beyond the connection's own commands: the
    // messages of streams and shared objects, user control events, peers'
    // channels, the loss of the transport, status records (null: nobody
    // hears them any more).
    virtual NetConnectionCoreClient* serverEvents() = 0;
    // The connect command ("connect", 1, the client's description with
    // the object encoding, then the further arguments the script gave
    // connect, as plain AMF0); null when it could not be written.
    virtual std::unique_ptr<MediaMessage> connectCommand(const NetConnectionCore::Target& target,
                                                         const std::string& contentUrl, bool zpad) = 0;
    // What the proxy discovery of the local network asks (the object's
    // zpad members).
    virtual RtmpDiscoverySettings discoverySettings() = 0;
    // The content the connection goes with (the root movie of the code
    // that connects): unloading it ends the transport.
    virtual const void* requesterTag() const = 0;
    // Reads a command of the server in script values and hands it to the
    // sink; false when it is malformed (fewer than three values, a name
    // that is no string, an AMF3 command without its zero byte) or the
    // sink found it so.
    virtual bool readServerCommand(const MediaMessage& message, NetServerCommandSink* sink) = 0;
    // A command of the connection (name, id, null, the values) in the
    // object encoding: type 17 behind a zero byte under encoding 3.
    virtual std::unique_ptr<MediaMessage> commandMessage(Raz1Value name, double id, int32_t argc,
                                                         const Raz1Value* args) = 0;
    // The answer of a createStream of one of the object's streams: true
    // when the id was such a call.
    virtual bool answerStreamCall(double id, bool isResult, NetServerCommand& command) = 0;
    // The client that reads and delivers the gateway's answers in script
    // values (null when the script object went). Shared: a handler that
    // closes or connects the connection again lets go of the client while
    // it delivers, which keeps itself until it returns.
    virtual std::shared_ptr<RemotingClient> createRemotingClient(LegacyRemotingHost* host) = 0;
};

class KeptLegacyConnection;

// What a legacy NetGroup or server NetStream hears of its connection.
class LegacyConnectionWatcher {
public:
    // A watcher that goes lets go of a connection kept for it.
    virtual ~LegacyConnectionWatcher();
    // The transport went: the groups' handles and the streams' ids and
    // channels went with it.
    virtual void connectionTransportLost() = 0;
    // The connection object went: it is not to be used any more.
    virtual void connectionGone() = 0;
    // The connection object went while the server keeps its streams
    // (bit 0x20 of its capabilities) and this stream had one there: the
    // object is not to be used any more, but the connection lives on for
    // its streams, which keep their ids and channels and reach its
    // transport through keptTransport, until the last of them goes or has
    // given its stream back to the server. connectionGone does not come.
    virtual void connectionKept() {}
    // The transport of the connection kept for this watcher (null when
    // none is, or its transport went).
    NetConnectionTransport* keptTransport() const;
    // The watcher is done with the connection kept for it (it watches
    // another one now, or goes).
    void leaveKeptConnection();
    // ---- a stream of the server ----
    // Its id on the server (0: none yet); the server's answer to its
    // createStream; the messages the server sends under its id, and the
    // user control events that name it.
    virtual uint32_t serverStreamId() const { return 0; }
    virtual void serverStreamCreated(uint32_t id) { (void)id; }
    virtual void serverStreamMessage(std::unique_ptr<MediaMessage> message) { (void)message; }
    virtual void serverStreamEvent(uint16_t event) { (void)event; }
    // ---- a stream to or from a peer, or over a peer group ----
    // Whether the messages of that peer or group channel are the stream's;
    // what comes on it; the group's stream comes from another publisher
    // now.
    virtual bool listensOn(NetTransportChannel* channel) const {
        (void)channel;
        return false;
    }
    virtual void peerChannelMessage(std::unique_ptr<MediaMessage> message) { (void)message; }
    virtual void groupStreamReset() {}
    // A peer opened a stream to this connection (a subscriber of a stream
    // published to peers): true when the watcher took the channel. Nobody
    // taking it closes it.
    virtual bool peerSubscriberArrived(NetTransportChannel* channel, uint32_t streamId, const std::string& peerId) {
        (void)channel, (void)streamId, (void)peerId;
        return false;
    }

private:
    friend class KeptLegacyConnection;
    KeptLegacyConnection* kept_ = nullptr;
};

// How many connections live on for their streams after their objects
// went (in every player).
size_t keptLegacyConnectionCount();

// A NetConnection object whose connect(null) holds.
bool isLegacyNullConnection(CorePlayer* player, Raz1Object* connection);
// Whether a status of the NetConnection object's connection is being
// dispatched (connect and close are refused meanwhile).
bool isLegacyConnectionInStatus(Raz1Object* connection);

// The connection core of a NetConnection object (null for any other
// object).
NetConnectionCore* legacyConnectionCore(Raz1Object* connection);
// The group service of a NetConnection connected over RTMFP; null for any
// other object or connection.
RtmfpGroupService* legacyConnectionGroups(CorePlayer* player, Raz1Object* connection);
// A watcher hears the connection's news until it stops watching (or the
// connection went); false when the object is no connection of a server.
bool watchLegacyConnection(Raz1Object* connection, LegacyConnectionWatcher* watcher);
void unwatchLegacyConnection(Raz1Object* connection, LegacyConnectionWatcher* watcher);
// The transport of a NetConnection connected to a media server (RTMP or
// RTMFP); null for any other object or connection.
NetConnectionTransport* legacyServerTransport(CorePlayer* player, Raz1Object* connection);
// Asks the server of a connection the stream watches for a stream id
// (the stream's serverStreamCreated answers); false when the connection
// has no server.
bool requestLegacyServerStream(CorePlayer* player, Raz1Object* connection, LegacyConnectionWatcher* stream);

// The responder of a stream's command, kept by its connection until the
// answer comes: the command's transaction id (0, and nothing kept, when
// the connection has no server).
double keepLegacyResponder(CorePlayer* player, Raz1Object* connection, Raz1Value responder);
// The responder kept for that transaction id, forgotten by the connection
// (undefined when none waits).
Raz1Value takeLegacyResponder(CorePlayer* player, Raz1Object* connection, double id);
// Calls the responder's "onResult" (isResult) or "onStatus" with value;
// whether it had that method.
bool callLegacyResponder(CorePlayer* player, Raz1Value responder, bool isResult, Raz1Value value);

// A command message of legacy values (type 20): the name, the transaction
// id, null, then the values; null when a value could not be written.
std::unique_ptr<MediaMessage> legacyCommandMessage(CorePlayer* player, Raz1Value name, double id, int32_t argc,
                                                   const Raz1Value* args);

// The reply to a call of the far end that waits for one: "_result", the
// id, null and the called method's result, or, when no method took the
// call, "_error", the id, null and the failure {code
// "NetConnection.Call.Failed", level "error"}; null when it could not be
// written.
std::unique_ptr<MediaMessage> legacyCallReply(CorePlayer* player, double id, bool called, Raz1Value result);

// A data message of legacy values (type 18): the values one after the
// other (the first the handler's name); null when a value could not be
// written.
std::unique_ptr<MediaMessage> legacyDataMessage(CorePlayer* player, int32_t argc, const Raz1Value* args);

// A new info object of a status: {code, level, description (when given)};
// null when none could be made.
Raz1Object* newLegacyStatusInfo(CorePlayer* player, const char* code, const char* level,
                                const char* description = nullptr);

// A status of the connection: {code, level, group} (no group when group
// is undefined).
void dispatchLegacyConnectionStatus(CorePlayer* player, Raz1Object* connection, const char* code, const char* level,
                                    Raz1Value group);

// Calls target's "onStatus" with info (an object); when the target has
// none and info's "level" is "error", System's (or the global object's)
// "onStatus" hears it instead. Runs in the target's security context.
void dispatchLegacyStatus(CorePlayer* player, Raz1Object* target, Raz1Value info);

}  // namespace tuvo
