/*
 * Implements the script-visible stream class: an object that plays, publishes or takes appended
 * bytes through an engine (core_) and, for remote streams, a server connection. Script calls enter
 * through the native functions at the end and legacy calls through legacyCommand; named operations
 * from both meet in command and routeToHandler, where a local or server handler takes them or they
 * go to the server by name. Answers come back through serverMessage, which sends status to the
 * script and media to the engine. A server stream needs an id first: openAtServer asks for it,
 * serverStreamCreated receives it, and commands issued in between wait in waiting_. After
 * detachFromConnection, invoke still answers getters from the engine but takes no commands.
 */
#include "player/api/net/NetStreamObject.h"
#include "player/api/net/NetMonitorObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

#include <strings.h>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/media/SoundTransformObject.h"
#include "player/api/media/StageVideoObject.h"
#include "player/api/net/LocalStreamHandler.h"
#include "player/api/net/NativeVideoSurface.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/api/net/ServerStreamHandler.h"
#include "player/api/net/StreamCommands.h"
#include "player/api/net/StreamMediaSender.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/media/PlatformMoviePlayer.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/netstream/StreamHandlerNames.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The codes that only read the stream.
bool streamQuery(uint32_t command) {
    // invoke asks this once the stream is detached: a code listed here still gets its answer from
    // the closed engine, while one that is not listed returns undefined. A new getter code has to
    // be added here, or it goes silent after dispose.
    switch (command) {
    case StreamCommand::kGetCheckPolicyFile:
    case StreamCommand::kGetTime:
    case StreamCommand::kGetCurrentFps:
    case StreamCommand::kGetBufferTime:
    case StreamCommand::kGetBufferLength:
    case StreamCommand::kGetLiveDelay:
    case StreamCommand::kGetBytesLoaded:
    case StreamCommand::kGetBytesTotal:
    case StreamCommand::kGetTotalFrames:
    case StreamCommand::kGetVideoCodecID:
    case StreamCommand::kGetAudioCodecID:
    case StreamCommand::kGetFarID:
    case StreamCommand::kGetNearNonce:
    case StreamCommand::kGetFarNonce:
    case StreamCommand::kGetInfo:
    case StreamCommand::kGetMulticastInfo:
    case StreamCommand::kGetMaxPauseBufferTime:
    case StreamCommand::kGetBufferTimeMax:
    case StreamCommand::kGetBackBufferTime:
    case StreamCommand::kGetBackBufferLength:
    case StreamCommand::kGetInBufferSeek:
        return true;
    default:
        return false;
    }
}

// The codes the stream runs itself (runCommand); the legacy entry answers
// the others from the engine.
bool ownCommand(uint32_t command) {
    // A code listed here needs a case in runCommand, whose default answers undefined. kGetInfo is
    // in both lists, so it runs here and also answers on a detached stream.
    switch (command) {
    case StreamCommand::kClose:
    case StreamCommand::kSend:
    case StreamCommand::kSetBufferTime:
    case StreamCommand::kCall:
    case StreamCommand::kAttach:
    case StreamCommand::kGetInfo:
        return true;
    default:
        return false;
    }
}

// The bit of a server's capabilities that allows seeking and stepping
// inside a stream's buffer.
constexpr int32_t kServerStepsInBuffer = 0x40;

// Data messages call at most this many arguments.
constexpr int32_t kMaxDataArguments = 64;

// argv[0] is the receiver of a native call and argc does not count it, so a script's first
// argument is argv[1] and is present when argc > 0. The natives below rely on this layout.
NetStreamObject* streamOf(ScriptValue* argv) { return static_cast<NetStreamObject*>(valuePointer(argv[0])); }

// Converts values that are not strings too. Callers that want to accept real strings alone test
// isStringValue first; playFromScript relies on the conversion for its name.
std::string utf8(ExecCore* core, ScriptValue v) {
    String* s = core->valueToString(v);
    return utf8Text(s);
}

// Does not return, so callers go on to use what they have just checked without an else branch. The
// ids are the player's script error numbers; argument is the text inserted into the message, and
// null when there is none.
[[noreturn]] void raise(MethodEnv* env, int32_t builtin, int32_t id, const char* argument = nullptr) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = static_cast<PlayerVMCore*>(env->core());
    core->raisePlayerError(scope->builtinClass(builtin), id,
                           argument ? core->newStringFromUTF8CString(argument) : nullptr);
}

}  // namespace

// Instance maker that NetStreamClass hands to its base class. The memory comes from the collector,
// sized by the instance traits, and the object is constructed in place there, so it is not to be
// freed with delete.
void* NetStreamObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetStreamObject(it, c->prototype());
}

NetStreamObject::NetStreamObject(DispatchTable* vt, ScriptObject* proto) : NetBridgeObject(vt, proto), events_(this) { captureCreationStack(); }

// Removes the pointers that other objects hold to this stream before its own members go. A stream
// that was disposed earlier has no server_ any more, and that block is then skipped.
NetStreamObject::~NetStreamObject() {
    // The legacy object may outlive the stream: it answers nothing then.
    if (legacyPeer_)
        legacyPeer_->stream = nullptr;
    // The monitor and the sender were given a plain pointer to this stream, so both are dealt with
    // while the stream's members still exist.
    forgetMonitoredStream(this);
    sender_.reset();
    setLocalConnection(nullptr);
    // sendMediaMessage walks peerStreams_ and calls through its plain pointers, so an entry left
    // behind in a publisher's list would be used after this object is gone.
    if (server_) {
        // Publishers of this connection forget this subscriber.
        for (NetStreamObject* p : server_->streams)
            if (p != this)
                p->peerStreams_.erase(std::remove(p->peerStreams_.begin(), p->peerStreams_.end(), this),
                                      p->peerStreams_.end());
        // The link record is shared and can outlive its connection, so connection may be null here
        // even though server_ is set.
        if (NetConnectionObject* c = server_->connection)
            c->closeChannel(channel_);
        server_->remove(this);
        server_.reset();
    }
    // The displays' nodes may have been collected with this object: they
    // are forgotten before the engine closes (and tells the displays).
    displays_.forget();
    // The engine goes after the displays have dropped it, since adoptEngine gave them a plain
    // pointer to it.
    core_.reset();
}

// Script objects held by C++ members are invisible to the collector unless they are marked here. A
// new member that refers to a script object needs its own line, or the object can be collected
// while the stream still uses it.
bool NetStreamObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(client_.get());
    gc->markObject(transform_.get());
    gc->markObject(peerStreamsKept_.get());
    gc->markObject(makerContext_.get());
    displays_.trace(gc);
    // The base marks the legacy object.
    return NetBridgeObject::gcTrace(gc, cursor);
}

// Does the constructor's work in a fixed order: check the peer argument, make the legacy object
// and with it the engine, then join the connection. Each early return leaves a valid object that
// has got only as far as that step; without core_, invoke answers undefined.
void NetStreamObject::bind(MethodEnv* env, ScriptValue connection, bool local, ScriptValue peer) {
    // The peer argument: any peer's id, or "directConnections", only over a
    // peer-to-peer session; anywhere else only "connectToQuarn" (a stream
    // of the connection's server, or of the local connection).
    bool peerToPeer = !local && isObjectValue(connection) &&
                      !static_cast<NetConnectionObject*>(valuePointer(connection))->peerInfo(3).empty();
    // A peer that is not a string, a missing one included, appears as "null" in the text of error
    // 2129.
    std::string peerText = isStringValue(peer) ? utf8(env->core(), peer) : std::string("null");
    // Over a peer session any string passes; elsewhere the one literal alone does. The test stands
    // before the stream is linked to anything, so a throw here leaves no entry in a connection's
    // lists.
    if (peerToPeer ? !isStringValue(peer) : !isStringValue(peer) || peerText != "connectToQuarn")
        raise(env, kClassArgumentError, 2129, peerText.c_str());
    local_ = local;
    if (!playerCore()->player())
        return;
    // The legacy object's construction makes the engine (none when the
    // object could not be made: the stream then answers nothing).
    makeLegacyObject(connection, peer);
    // core_ is filled during makeLegacyObject through adoptEngine, so it can be tested only after
    // that call.
    if (!core_ || !isObjectValue(connection))
        return;
    auto* c = static_cast<NetConnectionObject*>(valuePointer(connection));
    if (local) {
        setLocalConnection(c);
        return;
    }
    // On a connection that is not connected the stream keeps its engine but gets no server_ link
    // and no channel, and no id is asked for.
    if (c->state() != NetConnectionObject::kConnected)
        return;
    server_ = c->link();
    // The list holds plain pointers. Whoever clears server_ must call remove first, as attach,
    // detachFromConnection and the destructor do.
    server_->streams.push_back(this);
    // True means the stream was bound to peers, and then the server is not asked for a stream id.
    if (bindPeer(c, isStringValue(peer) ? utf8(env->core(), peer) : std::string()))
        return;
    openAtServer(c);
}

// Makes the object that legacy code sees and runs the legacy constructor on it. When the object
// cannot be made the stream stays without an engine.
void NetStreamObject::makeLegacyObject(ScriptValue connection, ScriptValue peer) {
    CorePlayer* player = playerCore()->player();
    if (!createLegacyObject("NetStream", kLegacyClass, nullptr, 0))
        return;
    // Shared so that it may outlive the stream; the destructor then sets its stream pointer to
    // null.
    legacyPeer_ = std::make_shared<LegacyPeer>(this);
    Raz1Object* nc = isObjectValue(connection)
                         ? static_cast<NetConnectionObject*>(valuePointer(connection))->legacyObject()
                         : nullptr;
    // The legacy constructor's layout: the stream itself, the connection, the peer. An absent
    // connection or peer is passed as null, so the count stays at 3.
    Raz1Value argv[3] = {Raz1Value::fromObject(legacyObject()),
                         nc ? Raz1Value::fromObject(nc) : Raz1Value::null(),
                         isStringValue(peer) ? toLegacyValue(peer) : Raz1Value::null()};
    queryConnection(player, raz1DispatchNetStream, legacyObject(), legacyPeer_.get(),
                    StreamCommand::kConstructScript, argv, 3);
}

// Accepts the first engine only. A later one, or null, is refused, and a refused engine is
// destroyed with its unique_ptr. Since displays_ keeps the plain pointer, core_ must not be
// replaced without telling it.
void NetStreamObject::adoptEngine(std::unique_ptr<NetStreamCore> engine) {
    if (core_ || !engine)
        return;
    core_ = std::move(engine);
    displays_.setStream(core_.get());
}

// Once this returns core_ is not null, because engineGone answers true for a missing engine.
// Callers such as playFromScript and settingsCore use the engine right after it without a test of
// their own.
void NetStreamObject::needStream(MethodEnv* env) {
    if (!scriptStreamOf(legacyObject()) || engineGone())
        raise(env, kClassError, 2154);
}

// Asks the connection first and the engine second. A stream on a live connection that has not
// played anything has source None and still counts as present; the same source counts as gone once
// the connection is down.
bool NetStreamObject::engineGone() const {
    if (!core_)
        return true;
    // The connection the stream was made on (the local one for a local
    // stream) still connected keeps its engine; a closed one takes it with
    // the stream's own close or dispose.
    if (local_) {
        // The record can outlive its connection, so the connection pointer is tested before its
        // legacy object is read.
        NetConnectionObject* c = localConnection_ ? localConnection_->connection : nullptr;
        if (c && isLegacyNullConnection(playerCore()->player(), c->legacyObject()))
            return false;
    } else if (NetConnectionObject* c = serverConnection(); c && c->state() == NetConnectionObject::kConnected) {
        return false;
    }
    // Reached only when no live connection vouched for the stream.
    return detached_ || core_->source() == NetStreamCore::Source::None;
}

// Leaves the old list before joining the new one, so setting the same connection again does not
// enter the stream twice. Null just leaves.
void NetStreamObject::setLocalConnection(NetConnectionObject* c) {
    if (localConnection_)
        localConnection_->removeLocal(this);
    localConnection_ = c ? c->link() : nullptr;
    if (localConnection_)
        localConnection_->localStreams.push_back(this);
}

// Asks the server for a stream and returns before the id is known; the id arrives later in
// serverStreamCreated. Capabilities of 0x7F contain the 0x40 bit and allow stepping, 0x3F do not.
// Needs core_ and a connected c.
void NetStreamObject::openAtServer(NetConnectionObject* c) {
    // A server that says so (bit 6 of its capabilities) lets streams seek
    // and step inside their buffers.
    core_->setServerAllowsStepping((c->serverCapabilities() & kServerStepsInBuffer) != 0);
    core_->setConnectionUri(c->uri());
    channel_ = c->openChannel();
    // Set before the request goes out, so that a command sent meanwhile is queued without asking a
    // second time, and an answer that clears the flag is not overwritten afterwards.
    askedForStream_ = true;
    c->createStream(this);
}

// Moves the stream to another connection. A false result means nothing was changed: all the tests
// come before the first step that lets go of the old connection. The handler is not touched here;
// ensureHandler exchanges it at the next use if the kind changed.
bool NetStreamObject::attach(ScriptValue connection, bool local) {
    // A stream to or from peers belongs to its connection's session.
    if (!core_ || peerStream() || !isObjectValue(connection))
        return false;
    auto* c = static_cast<NetConnectionObject*>(valuePointer(connection));
    if (!local && c->state() != NetConnectionObject::kConnected)
        return false;
    // The old connection forgets the stream (its answer to a createStream
    // still on the way goes nowhere); the server's stream there is left to
    // that connection, which has usually gone.
    if (server_) {
        if (NetConnectionObject* old = server_->connection)
            old->closeChannel(channel_);
        server_->remove(this);
        server_.reset();
    }
    // Everything below belonged to the old server. An id kept here would address some other stream
    // at the new one, and queued messages were built by the old connection.
    channel_ = nullptr;
    serverStreamId_ = 0;
    askedForStream_ = false;
    waiting_.clear();
    publishing_ = false;
    smartPause_ = transmitStopped_ = false;
    local_ = local;
    setLocalConnection(local ? c : nullptr);
    if (local) {
        // Clears the permission the last server gave, since openAtServer, which sets it for remote
        // streams, does not run for a local one.
        core_->setServerAllowsStepping(false);
        return true;
    }
    reattachToConnection(c);
    return true;
}

// Expects the stream to have left its former link already, as attach does, or it would stay listed
// there too. The pause is sent after openAtServer, which provides the new channel.
void NetStreamObject::reattachToConnection(NetConnectionObject* c) {
    server_ = c->link();
    server_->streams.push_back(this);
    openAtServer(c);
    // A paused stream stays paused at its new server.
    if (core_->paused())
        sendServerPause();
}

// Counts a pause only for a server stream that is paused and has a buffer time above 0, the same
// case in which farNoticeHeard filters notices.
void NetStreamObject::notePauseSent() {
    // The engine of a buffering stream told the script of the pause; the
    // far end's answer to it is owed and goes unheard.
    if (core_ && core_->paused() && core_->source() == NetStreamCore::Source::Server && core_->bufferTime() > 0)
        ++owedPauseNotices_;
}

// Decides whether a server's status reaches the script. With a buffer of 1000 ms and two pauses
// noted, the first two NetStream.Pause.Notify are swallowed and bring the count to 0; a third is
// heard. With a buffer of 0 nothing is filtered.
bool NetStreamObject::farNoticeHeard(const std::string& code) {
    if (!core_ || core_->source() != NetStreamCore::Source::Server || core_->bufferTime() == 0)
        return true;
    auto is = [&](const char* wanted) { return strcasecmp(code.c_str(), wanted) == 0; };
    if (is("NetStream.Pause.Notify") && owedPauseNotices_ > 0) {
        --owedPauseNotices_;
        return false;
    }
    // A buffering stream tells of its resume itself.
    return !is("NetStream.Unpause.Notify");
}

// ---- a stream of a media server ----

void NetStreamObject::serverStreamCreated(uint32_t id) {
    // Id 0 stands for "no stream" throughout this class, so it is not accepted as an answer.
    // Without server_ the stream has left the connection and a late answer has no use.
    if (id == 0 || !server_)
        return;
    serverStreamId_ = id;
    askedForStream_ = false;
    // What was asked before the id came goes out now, under that id.
    std::vector<std::unique_ptr<MediaMessage>> waiting;
    // Takes the list out of the member first, so that anything queued while the messages are being
    // sent cannot disturb the loop.
    waiting.swap(waiting_);
    NetConnectionObject* c = serverConnection();
    // The buffer length is handed to the connection ahead of the waiting commands, a waiting play
    // among them. Earlier calls of sendBufferLength did nothing, as there was no id.
    if (core_ && core_->bufferTime() > 0)
        sendBufferLength();
    for (std::unique_ptr<MediaMessage>& m : waiting) {
        // The messages were built before there was an id and carry it only from here on. If the
        // connection is gone they are destroyed with the local list.
        m->setStreamId(id);
        if (c)
            c->sendOnChannel(channel_, std::move(m));
    }
}

// Does nothing while the id is missing; serverStreamCreated calls it again once the id is there,
// so an early change of the buffer time is not lost.
void NetStreamObject::sendBufferLength() {
    NetConnectionObject* c = serverConnection();
    if (!core_ || !c || serverStreamId_ == 0)
        return;
    // Time 0 of the connection (the transport sends times relative to it).
    c->sendOnChannel(nullptr,
                     NetConnectionCore::bufferLengthMessage(serverStreamId_, core_->bufferTime(), c->timestampBase()));
}

// Reads the value back from core_, so the engine must have stored the new time before this runs.
void NetStreamObject::bufferTimeChanged() {
    // A publishing stream buffers what it sends.
    if (sender_)
        sender_->setBufferTime(core_->bufferTime());
    // A publishing stream or one between peers has no playback at the server whose buffer could be
    // announced.
    if (!publishing_ && !peerStream())
        sendBufferLength();
}

// Sends a command under the stream's id or, while there is none, keeps it for serverStreamCreated.
// After a close has reset the id, the next play is queued and asks for a new stream once; a second
// command before the answer is just queued behind it.
void NetStreamObject::sendServerCommand(const char* name, int32_t argc, const ScriptValue* args) {
    NetConnectionObject* c = serverConnection();
    if (!c)
        return;
    std::unique_ptr<MediaMessage> m = c->streamCommand(name, argc, args);
    if (serverStreamId_ == 0) {
        // Queued before openAtServer asks, so the message is already in the list when the answer
        // flushes it.
        waiting_.push_back(std::move(m));
        // A stream whose server stream was closed and given back asks for
        // a new one.
        if (!askedForStream_ && !peerStream())
            openAtServer(c);
        return;
    }
    m->setStreamId(serverStreamId_);
    c->sendOnChannel(channel_, std::move(m));
}

// Unlike commands, data messages are not queued: without an id they are dropped.
void NetStreamObject::sendServerData(int32_t argc, const ScriptValue* args) {
    NetConnectionObject* c = serverConnection();
    if (!c || serverStreamId_ == 0)
        return;
    std::unique_ptr<MediaMessage> m = c->dataMessage(argc, args);
    m->setStreamId(serverStreamId_);
    c->sendOnChannel(channel_, std::move(m));
}

// Made on first use. It starts with the engine's present buffer time, because bufferTimeChanged
// reaches only a sender that already exists.
StreamMediaSender& NetStreamObject::mediaSender() {
    if (!sender_) {
        sender_ = std::make_unique<StreamMediaSender>(playerCore()->player(), this);
        if (core_)
            sender_->setBufferTime(core_->bufferTime());
    }
    return *sender_;
}

size_t NetStreamObject::unsentMessages() const {
    NetConnectionObject* c = serverConnection();
    return c ? c->unsentOnChannel(channel_) : 0;
}

bool NetStreamObject::localStatus(const char* code) {
    return events_.postStatus(code, "status", std::string(), std::string(), -1);
}

// Takes ownership. A message that arrives when the stream is not publishing is destroyed here
// without notice.
void NetStreamObject::sendMediaMessage(std::unique_ptr<MediaMessage> message) {
    NetConnectionObject* c = serverConnection();
    if (!c || !publishing_ || !message)
        return;
    // A publisher to peers lends the same message to each subscriber in turn and does not stamp it
    // itself; the stream id and time of the server path do not apply.
    if (peerPublisher()) {
        for (NetStreamObject* s : peerStreams_)
            s->sendToSubscriber(*message);
        return;
    }
    if (std::unique_ptr<MediaMessage> m = asSent(std::move(message)))
        c->sendOnChannel(channel_, std::move(m));
}

// Turns a publisher's message into one ready for the server, or returns null when it cannot be
// sent, in which case the message is destroyed. With a timestampBase of 5000, times 0 and 40
// become 5000 and 5040. The base is added in place, so a message must pass through here once only.
std::unique_ptr<MediaMessage> NetStreamObject::asSent(std::unique_ptr<MediaMessage> message) {
    NetConnectionObject* c = serverConnection();
    if (!c || !publishing_ || !message || peerPublisher() || serverStreamId_ == 0)
        return nullptr;
    message->setStreamId(serverStreamId_);
    // The publisher stamps from 0 at the first message of each kind; the
    // connection takes the player clock and sends it relative to its own
    // start, so the stream's times are put on that clock here (without it a
    // stream published later than the connection began went out with
    // times below 0, wrapped to near 2^32).
    message->setTimestamp(message->timestamp() + c->timestampBase());
    return message;
}

// Lets the transport draw sound and pictures from the given sources on this stream's channel.
// False means that this way is not available: no connected transport or channel, a peer or group
// stream, or a transport that declined.
bool NetStreamObject::feedChannelFrom(const std::shared_ptr<NetOutputSource>& sound,
                                      const std::shared_ptr<NetOutputSource>& pictures) {
    NetConnectionObject* c = serverConnection();
    NetConnectionTransport* t = c ? c->connectedTransport() : nullptr;
    // Given every step: the channel may have changed (the stream moved).
    if (!t || !channel_ || peerStream() || groupStream() || !t->setOutputSources(channel_, sound, pictures))
        return false;
    // Runs only after the transport has accepted the sources.
    t->pump();
    return true;
}

// Ends the stream's use of its server while staying linked to the connection. The sender stops
// first, while publishing_ and the id are still set, since asSent refuses a message once either is
// cleared.
void NetStreamObject::leaveServer() {
    if (sender_)
        sender_->stop();
    if (peerStream()) {
        leavePeers();
        return;
    }
    publishing_ = false;
    NetConnectionObject* c = serverConnection();
    // Commands still waiting for an id belong to what is being closed and must not go out when the
    // id comes.
    waiting_.clear();
    // With no id yet, channel_ and askedForStream_ stay as they are: an answer still on its way is
    // accepted and serves the next command.
    if (!c || serverStreamId_ == 0)
        return;
    // Both messages need the id and the first needs the channel, so they precede the resets. With
    // id 3, closeStream goes out on the stream's channel carrying stream id 3, while deleteStream
    // goes out without that channel and has 3 as its argument.
    sendServerCommand("closeStream", 0, nullptr);
    ScriptValue id = playerCore()->doubleToValue(serverStreamId_);
    c->sendOnChannel(nullptr, c->streamCommand("deleteStream", 1, &id));
    c->closeChannel(channel_);
    channel_ = nullptr;
    // With the id at 0 and nothing asked for, the next sendServerCommand opens a new stream at the
    // server.
    serverStreamId_ = 0;
    askedForStream_ = false;
}

// For a connection that is already lost: nothing is sent and the channel is not closed, only
// forgotten. server_ stays, so the stream remains in the connection's list.
void NetStreamObject::serverGone() {
    channel_ = nullptr;
    serverStreamId_ = 0;
    askedForStream_ = false;
    waiting_.clear();
}

// Final detachment, used by dispose. It runs once; a second call returns at the top.
void NetStreamObject::detachFromConnection() {
    if (detached_)
        return;
    // Set before the steps below, so that a call back into this method while they run does
    // nothing.
    detached_ = true;
    if (handler_)
        handler_->close();
    else
        leaveServer();
    // Gives up the camera and microphone; the sender itself lives on until the destructor.
    if (sender_) {
        sender_->attachCamera(nullptr);
        sender_->attachMicrophone(nullptr);
    }
    // The engine is closed but kept, which is what lets invoke answer the getters of a detached
    // stream.
    if (core_)
        core_->close();
    displays_.detachAll();
    // The same farewell as in attach: close the channel if the connection still exists, leave its
    // list, then drop the link.
    if (server_) {
        if (NetConnectionObject* c = server_->connection)
            c->closeChannel(channel_);
        server_->remove(this);
        server_.reset();
    }
    channel_ = nullptr;
    forgetMetadata();
}

// The null arguments stand for the code, level and texts that postStatus would supply; the script
// gets the server's own object with whatever other fields it has.
void NetStreamObject::dispatchInfo(ScriptObject* info) {
    dispatchNetStatus(nullptr, nullptr, nullptr, nullptr, info->toValue());
}

// Handles the status commands of a server: the sender hears first, then the engine, then this
// object's own state, and the script last, so a handler that calls back into the stream finds it
// up to date.
void NetStreamObject::handleStreamCommand(const MediaMessage& message) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    ScriptValue values[kMaxDataArguments];
    int32_t count = NetConnectionObject::readCommand(top, message, values, kMaxDataArguments);
    // An onStatus command holds its name, a transaction number, null and the info object, so the
    // object is value 3 and at least 4 values are needed. Shorter or differently shaped commands
    // are ignored.
    if (count < 4 || !isStringValue(values[0]) || !isObjectValue(values[3]))
        return;
    if (utf8(playerCore(), values[0]) != "onStatus")
        return;
    ScriptValue code = top->getPublicProperty(values[3], playerCore()->internStringLatin1("code"));
    // A missing code becomes an empty text, which matches none of the names below; the info object
    // is still dispatched.
    std::string text = isStringValue(code) ? utf8(playerCore(), code) : std::string();
    if (sender_ && isStringValue(code))
        sender_->serverStatus(text);
    if (core_)
        core_->serverPlayStatus(text.c_str());
    // The server refused the name: the publishing ends here (the stream
    // stays the server's), before the script hears of it, so that its
    // handler may publish again.
    if (strcasecmp(text.c_str(), "NetStream.Publish.BadName") == 0) {
        publishing_ = false;
        if (core_)
            core_->close();
    }
    // What plays is what the server's start (or transition) names.
    if (strcasecmp(text.c_str(), "NetStream.Play.Start") == 0 ||
        strcasecmp(text.c_str(), "NetStream.Play.Transition") == 0) {
        // Stored before the event goes out, so a handler that reads info there already sees the
        // new resource name.
        ScriptValue details = top->getPublicProperty(values[3], playerCore()->internStringLatin1("details"));
        if (isStringValue(details))
            resourceName_ = utf8(playerCore(), details);
    }
    // Only the script misses a swallowed notice; the sender and the engine were told above.
    if (!farNoticeHeard(text))
        return;
    dispatchInfo(static_cast<ScriptObject*>(valuePointer(values[3])));
}

// Sorts what arrives for this stream: commands are read here, audio, video and data go to the
// engine together with their ownership, and other types are dropped. The type is read first
// because message may be moved away.
void NetStreamObject::serverMessage(std::unique_ptr<MediaMessage> message) {
    uint8_t type = message->type();
    if (type == kRtmpCommandAmf0 || type == kRtmpCommandAmf3) {
        handleStreamCommand(*message);
        return;
    }
    if (core_ && (type == kRtmpAudio || type == kRtmpVideo || type == kRtmpDataAmf0 || type == kRtmpDataAmf3))
        core_->receiveServerMessage(std::move(message));
}

// An ended and a dry stream mean the same to the engine, while pausing and resuming of sending are
// passed on as the event itself.
void NetStreamObject::onUserControlEvent(uint16_t event) {
    if (core_ && (event == kRtmpStreamEnd || event == kRtmpStreamDry))
        core_->serverStreamEnded();
    if (core_ && (event == kRtmpSendingPaused || event == kRtmpSendingResumed))
        core_->markConnectionEvent(event);
}

// Gives the getters and setters of the sample access one shared set of checks by returning the
// flag by reference. A lost connection is reported as 2126 before the stream's kind is examined; a
// stream that is not a publisher to peers raises 2154.
bool& NetStreamObject::sentGrant(MethodEnv* env, GrantedSamples samples) {
    needConnected(env);
    needStream(env);
    if (peerKind_ != PeerKind::Publisher)
        raise(env, kClassArgumentError, 2154);
    return samples == GrantedSamples::Audio ? sendAudioSampleAccess_ : sendVideoSampleAccess_;
}

// Local streams have no server to be connected to and pass.
void NetStreamObject::needConnected(MethodEnv* env) {
    NetConnectionObject* c = serverConnection();
    if (!local_ && (!c || c->state() != NetConnectionObject::kConnected))
        raise(env, kClassArgumentError, 2126);
}

void NetStreamObject::playFromScript(MethodEnv* env, int32_t argc, ScriptValue* args) {
    // The two numbers are the count given and the count expected. The call throws, so args[0]
    // below exists.
    if (argc == 0) {
        auto* top = static_cast<PlayerTopScope*>(env->toplevel());
        PlayerVMCore* core = static_cast<PlayerVMCore*>(env->core());
        core->raisePlayerError(top->builtinClass(kClassArgumentError), 2001, core->intToString(0),
                               core->intToString(1));
    }
    needStream(env);
    if (local_) {
        // Data generation mode takes its bytes from appendBytes only; a
        // stream that plays a file or a download takes no null name.
        NetStreamCore::Source source = core_->source();
        // With null: allowed on an idle stream and in data generation mode, TypeError 2004 while a
        // file or download plays. With a name: refused only in data generation mode, so after
        // play(null) a play("a.flv") raises 2004.
        bool none = isNullOrUndefined(args[0]);
        if (source == NetStreamCore::Source::DataGeneration ? !none
                                                            : none && source != NetStreamCore::Source::None)
            raise(env, kClassTypeError, 2004);
    }
    // A copy, since the first value may be replaced by its text form. Arguments beyond 64 are
    // dropped.
    ScriptValue values[kMaxDataArguments];
    int32_t count = std::min(argc, kMaxDataArguments);
    std::copy(args, args + count, values);
    if (local_ && !isNullOrUndefined(args[0]) && !LocalStreamHandler::isDataInput(env->toplevel(), args[0])) {
        // The name as text, checked for the calling content (a
        // SecurityError for one it may not reach).
        std::string text = utf8(env->core(), args[0]);
        // Called for the errors it raises. The resolved address it returns is not used here; the
        // name goes on as the script wrote it.
        checkedPlayUrl(env, text);
        values[0] = stringToValue(env->core()->newStringFromUTF8CString(text.c_str()));
    }
    commandFromScript(Named::Play, "play", count, values);
}

// Builds the argument list that handlers and legacy code share: stream, command name, null for the
// responder, then the arguments. A seek to 2500 ms becomes [stream, "seek", null, 2500] with a
// count of 4. A stream that takes no commands ignores the call without an error.
void NetStreamObject::commandFromScript(Named which, const char* name, int32_t argc, const ScriptValue* args) {
    if (!takesCommands() || !toplevel())
        return;
    ExecCore* core = playerCore();
    ScriptValue values[3 + kMaxDataArguments];
    int32_t count = std::clamp(argc, 0, kMaxDataArguments);
    values[0] = toValue();
    values[1] = stringToValue(core->internStringLatin1(name));
    values[2] = kNullValue;
    std::copy(args, args + count, values + 3);
    StreamCall call{toplevel(), core, callingContext(), 3 + count, values};
    command(which, call);
}

// Prefers the context of the script code now running; without one, the player's current content
// context is used, and null comes back when there is no player either.
SecurityContext* NetStreamObject::callingContext() const {
    PlayerVMCore* core = playerCore();
    auto* code = core ? PlayerCodeContext::fromCodeContext(core->currentCodeContext()) : nullptr;
    CorePlayer* player = core ? core->player() : nullptr;
    return code ? code->securityContext() : player ? player->contentContexts().currentContext() : nullptr;
}

// The table is indexed by the enum's value. The static_assert proves the length only, so a new
// name must be put at the same place in both. The null entry for Other makes routeToHandler skip
// the handler and send the command to the server by name.
void NetStreamObject::command(Named which, StreamCall& call) {
    // In the order of Named.
    static constexpr bool (StreamHandler::*kOperations[])(StreamCall&) = {
        &StreamHandler::play,  &StreamHandler::play2,   &StreamHandler::loadMetadata, &StreamHandler::seek,
        &StreamHandler::pause, &StreamHandler::publish, nullptr};
    static_assert(std::size(kOperations) == size_t(Named::Other) + 1);
    routeToHandler(call, kOperations[size_t(which)]);
}

// Closes what plays or publishes but, unlike detachFromConnection, leaves detached_ alone and
// keeps the link to the connection. The handler is made if needed, so a stream that never played
// can be closed too, and it closes before the engine.
void NetStreamObject::close() {
    if (!takesCommands())
        return;
    ensureHandler()->close();
    core_->close();
}

// argc counts the handler's name as well, so at least 1 is needed. A publisher to peers hands the
// data to its subscribers itself; a group stream or a server's stream uses the connection.
void NetStreamObject::send(int32_t argc, const ScriptValue* args) {
    // A data message of the published stream: the handler's name, then
    // the arguments.
    if (!takesCommands() || !publishing_ || argc <= 0)
        return;
    if (peerKind_ == PeerKind::Publisher)
        fanOutData(argc, args);
    else if (peerKind_ == PeerKind::Group || server_)
        sendServerData(argc, args);
}

// attach can turn a local stream into a remote one and back, and the handler is exchanged here at
// its next use. A pointer returned earlier must therefore not be kept across an attach.
StreamHandler* NetStreamObject::ensureHandler() {
    // A handler of the other kind goes: the stream moved.
    if (handler_ && (local_ ? handler_->asServerHandler() != nullptr : handler_->asLocalHandler() != nullptr))
        handler_.reset();
    if (!handler_) {
        if (local_)
            handler_ = std::make_unique<LocalStreamHandler>(this);
        else
            handler_ = std::make_unique<ServerStreamHandler>(this);
    }
    return handler_.get();
}

// Offers the command to the handler. True ends the matter; false, or a command without an
// operation, sends it to the server under its own name. The list must hold at least the stream and
// the name.
void NetStreamObject::routeToHandler(StreamCall& call, bool (StreamHandler::*operation)(StreamCall&)) {
    if (!takesCommands() || call.argc < 2 || !isStringValue(call.args[1]))
        return;
    StreamHandler* handler = ensureHandler();
    if (operation && (handler->*operation)(call))
        return;
    // These streams have no media server that could take a command by name.
    if (local_ || !server_ || groupStream() || peerPublisher())
        return;
    std::string name = utf8(call.core, call.args[1]);
    // The first 3 values are stream, name and responder and are not sent as arguments. For
    // [stream, "receiveAudio", null, false] the count is 4 - 3 = 1; for a bare [stream, name] it
    // is max(-1, 0) = 0.
    if (!name.empty())
        sendServerCommand(name.c_str(), std::max(call.argc - 3, 0), call.args + 3);
}

// Throws when the calling content may not reach the name, else returns the address it stands for.
// The scripting check looks at the name as written, before it is resolved.
std::string NetStreamObject::checkedPlayUrl(MethodEnv* env, const std::string& name) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    if (LocalStreamHandler::scriptingUrl(name))
        raise(env, kClassSecurityError, 2157, name.c_str());
    SecurityContext* caller = scope->callerSecurityContext();
    CorePlayer* player = playerCore()->player();
    // Relative names are resolved against the caller; without a caller the name is taken as it is.
    std::string url = caller ? player->security().resolveStreamUrl(name.c_str(), caller).c_str() : name;
    int32_t verdict =
        player->security().checkUrlNavigation(url.c_str(), caller, kNavigateConnection, UserGesture::NotNeeded);
    if (verdict != kNavigationAllowed)
        scope->throwSecurityViolation(verdict, "NetStream.play", caller ? caller->effectiveUrl().text() : "",
                                      url.c_str());
    return url;
}

// Raises 2001 for options that are not an object. A streamName that is not a string counts as
// absent and comes back as undefined, which lets the callers decide what that means.
ScriptValue NetStreamObject::optionsStreamName(MethodEnv* env, ScriptValue options) {
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = static_cast<PlayerVMCore*>(env->core());
    if (!isObjectValue(options))
        core->raisePlayerError(top->builtinClass(kClassArgumentError), 2001, core->intToString(0),
                               core->intToString(1));
    ScriptValue name = top->getPublicProperty(options, core->internStringLatin1("streamName"));
    return isStringValue(name) ? name : kUndefinedValue;
}

// The checks run from the argument to the stream's state: bad options raise 2001 before a missing
// stream raises 2154. A connected server stream then gets 2037, as loading ahead belongs to local
// streams.
void NetStreamObject::preloadEmbeddedData(MethodEnv* env, ScriptValue options) {
    ScriptValue name = optionsStreamName(env, options);
    needStream(env);
    // A stream whose connection went loads nothing; only the local
    // connection's streams read files themselves.
    if (!local_ && !serverConnection())
        return;
    if (core_->source() == NetStreamCore::Source::DataGeneration)
        raise(env, kClassTypeError, 2004);
    if (!local_)
        raise(env, kClassError, 2037);
    if (!isStringValue(name))
        return;
    // Comes before the command, so a refused address throws before the handler has started
    // anything.
    checkedPlayUrl(env, utf8(env->core(), name));
    commandFromScript(Named::LoadMetadata, "loadMetadata", 1, &options);
}

void NetStreamObject::play2FromScript(MethodEnv* env, ScriptValue options) {
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = static_cast<PlayerVMCore*>(env->core());
    ScriptValue name = optionsStreamName(env, options);
    // A transition that stops the stream needs no name to play.
    ScriptValue transition = top->getPublicProperty(options, core->internStringLatin1("transition"));
    // Compared without regard to case, so "STOP" works too; a transition that is no string is not
    // a stop.
    bool stop = isStringValue(transition) && strcasecmp(utf8(core, transition).c_str(), "stop") == 0;
    // Returns before needStream, so options without a name do nothing even on a stream whose
    // engine is gone, where a named one would raise 2154.
    if (!stop && !isStringValue(name))
        return;
    needStream(env);
    if (!local_ && !serverConnection())
        return;
    // With a stop the name may be undefined and there is no address to check. Names for a server
    // are not checked as addresses here.
    if (local_ && !stop)
        checkedPlayUrl(env, utf8(core, name));
    commandFromScript(Named::Play2, "play2", 1, &options);
}

// Decodes AMF0 values until the data ends, max is reached, or the reader reports an error, and
// returns how many were read. Damaged data does not throw to the caller.
int32_t NetStreamObject::readDataValues(const uint8_t* payload, size_t length, ScriptValue* values, int32_t max) {
    PlayerTopScope* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return 0;
    PlayerVMCore* core = playerCore();
    int32_t count = 0;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        RazAMF0Reader reader(top, payload, length);
        // The right side of an assignment is evaluated first, so a throw from the reader leaves
        // count at the number of values read completely.
        while (count < max && reader.buffer().remaining() > 0 && !reader.buffer().error())
            values[count++] = reader.readScriptValue();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
    return count;
}

// Clears what info reports about the current media. Called on detaching and when a play fails.
void NetStreamObject::forgetMetadata() {
    resourceName_.clear();
    uri_.clear();
    metaDataCopy_.clear();
    xmpDataCopy_.clear();
}

// Decodes the kept bytes anew on each call, so every caller gets a fresh object and a script's
// changes to one do not show in the next.
ScriptValue NetStreamObject::storedData(const std::vector<uint8_t>& copy, const char* name) {
    if (copy.empty())
        return kNullValue;
    ScriptValue values[3];
    // Room for 3 values lets an extra one be noticed: the message must hold exactly the handler's
    // name and one value, or the answer is null.
    if (readDataValues(copy.data(), copy.size(), values, 3) != 2 || !isStringValue(values[0]) ||
        strcasecmp(utf8(playerCore(), values[0]).c_str(), name) != 0)
        return kNullValue;
    return values[1];
}

// Collects the statistics into a new info object. The order of the values is the order the
// constructor of the info class takes them in, so a change here must match that class.
ScriptValue NetStreamObject::info() {
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    if (!core_ || !scope)
        return kNullValue;
    PlayerVMCore* core = playerCore();
    NetStreamStatistics s = core_->statistics();
    // A stream over RTMFP flows: their round trip and losses.
    NetFlowStatistics flows;
    // The round trip is always taken from the flows when there are some; a loss rate replaces the
    // engine's figure only if that kind of flow exists.
    if (NetConnectionObject* c = serverConnection(); c && c->flowStatistics(channel_, &flows)) {
        s.srtt = flows.srtt;
        if (flows.audio)
            s.audioLossRate = flows.audioLossRate;
        if (flows.video)
            s.videoLossRate = flows.videoLossRate;
    }
    const double numbers[20] = {s.currentBytesPerSecond, s.byteCount, s.maxBytesPerSecond, s.audioBytesPerSecond,
                                s.audioByteCount, s.videoBytesPerSecond, s.videoByteCount, s.dataBytesPerSecond,
                                s.dataByteCount, s.playbackBytesPerSecond, s.droppedFrames, s.audioBufferByteLength,
                                s.videoBufferByteLength, s.dataBufferByteLength, s.audioBufferLength,
                                s.videoBufferLength, s.dataBufferLength, s.srtt, s.audioLossRate, s.videoLossRate};
    ScriptValue argv[26];
    // Slot 0 is the receiver. After it come 20 numbers in slots 1 to 20, two data objects, two
    // texts and a flag in 21 to 25, hence the 26 slots and the count of 25 in the construct call.
    argv[0] = kUndefinedValue;
    for (int i = 0; i < 20; ++i)
        argv[i + 1] = core->doubleToValue(numbers[i]);
    argv[21] = storedMetaData();
    argv[22] = storedXmpData();
    auto text = [&](const std::string& t) {
        // A script sees null instead of an empty text when nothing is known.
        return t.empty() ? kNullValue : stringToValue(core->newStringFromUTF8CString(t.c_str()));
    };
    argv[23] = text(resourceName_);
    argv[24] = text(uri_);
    argv[25] = boolToValue(core_->source() == NetStreamCore::Source::Server);
    return scope->playerClass(kPlayerNetStreamInfo)->construct(25, argv);
}

// Entry for commands given by number. Codes of ownCommand run in this class; the rest are
// questions or settings of the engine, translated to and from script values below.
ScriptValue NetStreamObject::invoke(MethodEnv* env, uint32_t command, int32_t argc, ScriptValue* args) {
    // A stream without an engine (its legacy object could not be made)
    // answers nothing.
    if (!core_)
        return kUndefinedValue;
    // A detached stream answers its getters (a closed stream's values) and
    // takes no command.
    if (detached_ && !streamQuery(command))
        return kUndefinedValue;
    // Also exchanges a handler of the wrong kind before any code runs.
    ensureHandler();
    if (ownCommand(command))
        return runCommand(command, argc, args, callingContext());
    // The engine's getters and setters, as the legacy entry answers them.
    struct Arguments final : StreamEngineArguments {
        // Converts an argument only when the engine asks for it. number and flag do not test the
        // index, so it has to stay below count().
        ExecCore* core;
        const ScriptValue* values;
        int32_t argc;
        Arguments(ExecCore* c, const ScriptValue* v, int32_t n) : core(c), values(v), argc(n) {}
        int32_t count() const override { return argc; }
        double number(int32_t i) const override { return core->valueToNumber(values[i]); }
        bool flag(int32_t i) const override { return core->valueToBoolean(values[i]); }
    } engineArgs(env->core(), args, argc);
    StreamEngineAnswer answer;
    // False means the engine does not know the code. A setter is answered too, but with neither a
    // number nor a flag, and so also ends in undefined.
    if (!answerStreamEngineCode(command, *core_, engineArgs, &answer))
        return kUndefinedValue;
    if (answer.kind == StreamEngineAnswer::Kind::Number)
        return env->core()->doubleToValue(answer.number);
    if (answer.kind == StreamEngineAnswer::Kind::Flag)
        return boolToValue(answer.flag);
    return kUndefinedValue;
}

void NetStreamObject::serverStreamResult(uint32_t id) { serverStreamCreated(id); }

// Entry for legacy code. The answer to createStream is taken before the tests for an engine and a
// script scope, which apply to commands only.
void NetStreamObject::legacyCommand(Raz1NativeCall& call) {
    // The server's answer to createStream comes from the network step, not
    // from a script's call.
    if (call.methodNumber == StreamCommand::kOnResult) {
        // The cast to uint32_t is defined only within its range, hence the clamp. A negative
        // number becomes 0, which serverStreamCreated ignores.
        if (call.argc >= 2 && call.args[1].isNumber())
            serverStreamCreated(uint32_t(std::clamp(call.player->raz1()->toNumber(call.args[1]), 0.0, 4294967295.0)));
        return;
    }
    PlayerVMCore* core = playerCore();
    if (!core_ || !core || !toplevel())
        return;
    ScriptValue values[3 + kMaxDataArguments];
    // Room for stream, name and responder plus 64 arguments, 67 in all; further ones are dropped.
    int32_t count = std::clamp<int32_t>(call.argc, 0, 3 + kMaxDataArguments);
    for (int32_t i = 0; i < count; ++i)
        values[i] = fromLegacyValue(call.args[i]);
    // In the legacy code's own context: an error the command raises ends
    // the command and goes no further (legacy code cannot catch it).
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        // Assigned only if the command returns: after a throw call.result keeps what it had. The
        // caller's context is passed along because the running code is legacy code.
        call.result = toLegacyValue(
            runCommand(uint32_t(call.methodNumber), count, values, call.player->contentContexts().currentContext()));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

// Runs the codes that ownCommand lists, for invoke and legacyCommand alike. caller is the security
// context the command runs for and reaches the handlers through the StreamCall.
ScriptValue NetStreamObject::runCommand(uint32_t command, int32_t argc, ScriptValue* args, SecurityContext* caller) {
    ExecCore* core = playerCore();
    // A time in seconds as the engine keeps it: ms, negative and NaN as 0.
    auto milliseconds = [&](ScriptValue seconds) {
        // 2.5 becomes 2500. NaN fails the comparison and gives 0, and anything above 4294967295 ms
        // is held there so that the cast stays in range.
        double s = core->valueToNumber(seconds);
        return uint32_t(std::min(s >= 0 ? s * 1000 : 0, 4294967295.0));
    };
    switch (command) {
    case StreamCommand::kClose:
        close();
        return kUndefinedValue;
    case StreamCommand::kSend:
        send(argc, args);
        return kUndefinedValue;
    case StreamCommand::kSetBufferTime:
        // The publish buffer and the server hear of a change.
        core_->setBufferTime(argc > 0 ? milliseconds(args[0]) : 0);
        return kUndefinedValue;
    case StreamCommand::kCall: {
        // [stream, command, responder, arguments...]: the command legacy
        // code names.
        if (argc < 2 || !isStringValue(args[1]))
            return kUndefinedValue;
        StreamCall call{toplevel(), core, caller, argc, args};
        // command returns nothing; a handler leaves its answer in call.result.
        this->command(commandNamed(utf8(core, args[1]).c_str()), call);
        return call.result;
    }
    case StreamCommand::kAttach:
        // [stream, connection, whether it is the local one]
        return boolToValue(argc >= 3 && attach(args[1], core->valueToBoolean(args[2])));
    case StreamCommand::kGetInfo:
        return info();
    default:
        // Commands of remote streams (publishing, peers) and setters of
        // what a local stream does not keep.
        return kUndefinedValue;
    }
}

// Sends the script a status of the stream's own making. False means there is no script scope to
// deliver it in.
bool NetStreamObject::postStatus(const char* code, const char* level, const std::string& description,
                                   const std::string& details, double seekPoint) {
    PlayerTopScope* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return false;
    // A stream that failed to play forgets what it played.
    for (const char* failed : {"NetStream.Play.NoSupportedTrackFound", "NetStream.Play.FileStructureInvalid",
                               "NetStream.Play.Failed", "NetStream.Play.StreamNotFound"})
        if (std::strcmp(code, failed) == 0) {
            // Done before the event is sent, so a handler that reads info finds the failed media's
            // name and data gone.
            forgetMetadata();
        }
    // A seek's point follows the code and level.
    static const char* const seekNames[] = {"seekPoint", nullptr};
    // A negative seekPoint means none: the names are then null and the extra value is not
    // attached. 0 is a real point and is reported.
    ScriptValue seekValues[] = {seekPoint >= 0 ? playerCore()->doubleToValue(seekPoint) : kUndefinedValue};
    dispatchNetStatus(code, level, description.empty() ? nullptr : description.c_str(),
                      details.empty() ? nullptr : details.c_str(), kUndefinedValue,
                      seekPoint >= 0 ? seekNames : nullptr, seekValues);
    return true;
}

// False means the name is reserved and nothing was called; dispatchDataMessage then withholds the
// data event too. True says only that the call was attempted, not that the client has such a
// method.
bool NetStreamObject::callUnlessBlocked(const std::string& text, String* name, int32_t argc, ScriptValue* args,
                                        std::span<const char* const> blockedNames) {
    for (const char* blocked : blockedNames)
        if (strcasecmp(text.c_str(), blocked) == 0)
            return false;
    callClient(name, argc, args);
    return true;
}

// Takes a data message from the stream: decodes it, lets the stream act on the names it knows,
// then calls the client's method of that name and sends a data event. Messages that do not begin
// with a string are ignored.
void NetStreamObject::dispatchDataMessage(const MediaMessage& message) {
    const uint8_t* payload = message.payload();
    size_t length = message.length();
    if (message.type() == kMessageDataAmf3) {
        // What an AMF3 connection sends (NetStream.send on a connection of
        // the default encoding): the AMF0 values behind a zero byte, their
        // objects switched to AMF3.
        if (length == 0 || payload[0] != 0)
            return;
        // Past the zero byte both message types look alike, so the copies kept further down start
        // at the AMF0 name either way and storedData can read them.
        ++payload;
        --length;
    } else if (message.type() != kMessageDataAmf0) {
        return;
    }
    if (length == 0)
        return;
    PlayerTopScope* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    PlayerVMCore* core = playerCore();
    // One place for the handler's name and 64 for its arguments.
    ScriptValue values[kMaxDataArguments + 1];
    int32_t count = readDataValues(payload, length, values, kMaxDataArguments + 1);
    if (count == 0 || !isStringValue(values[0]))
        return;
    // The stream's own commands and callbacks are never a file's to call,
    // whatever the client has of them; nor is the sample access message.
    std::string text = utf8(core, values[0]);
    if (strcasecmp(text.c_str(), "|RtmpSampleAccess") == 0) {
        // A media server's grants (a value missing refuses); a file's copy
        // of the message grants nothing.
        if (core_ && core_->source() == NetStreamCore::Source::Server) {
            // Only the boolean true grants; a number such as 1 does not. The displays are told at
            // once, without waiting for the next picture.
            core_->setSampleAccess(count >= 2 && values[1] == kTrueValue, count >= 3 && values[2] == kTrueValue);
            displays_.setReadable(core_->picturesReadable());
        }
        // Ends here in either case, so the client never receives this message.
        return;
    }
    // The size the file announces counts before its handler runs (the
    // name as the muxers write it).
    if (core_ && text == "onMetaData" && count >= 2 && isObjectValue(values[1])) {
        // A key that is absent stays distinct from one that is 0: it gives no value, while a
        // present one is converted, "640" to 640 for instance.
        auto side = [&](const char* key) -> std::optional<int32_t> {
            ScriptValue v = top->getPublicProperty(values[1], core->internStringLatin1(key));
            if (v == kUndefinedValue)
                return std::nullopt;
            return core->valueToInt32(v);
        };
        std::optional<int32_t> width = side("width"), height = side("height");
        core_->sniffMetaData(width, height);
    }
    // The raw bytes are kept instead of the decoded object, and before the client is called, so
    // that its handler can already read them through info. A later message replaces the copy.
    if (strcasecmp(text.c_str(), "onMetaData") == 0)
        metaDataCopy_.assign(payload, payload + length);
    else if (strcasecmp(text.c_str(), "onXMPData") == 0)
        xmpDataCopy_.assign(payload, payload + length);
    String* name = core->internString(core->valueToString(values[0]));
    // The event follows the callback and carries the time in seconds: a timestamp of 1500 gives
    // 1.5.
    if (callUnlessBlocked(text, name, count - 1, values + 1, kReservedStreamHandlers))
        dataEvent(name, count - 1, values + 1, message.timestamp() / 1000.0);
}

// Sends the event form of a data callback, to content of version 12 and later only. argc excludes
// the handler's name, which travels in the info object beside the list of arguments.
void NetStreamObject::dataEvent(String* name, int32_t argc, const ScriptValue* args, double seconds) {
    if (!core_ || core_->swfVersion() <= 11)
        return;
    PlayerTopScope* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    PlayerVMCore* core = playerCore();
    bool dispatched = false;
    deliverGuarded(this, core->constantString(kPlayerStrMediaTypeData), DeliveryForm::WithPath, &dispatched,
                   [&](String* type) {
                       ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
                       top->setPublicProperty(info->toValue(), core->constantString(kPlayerStrHandler),
                                              stringToValue(name));
                       ArrayObject* list = newArray(top, args, uint32_t(std::max(argc, 0)));
                       top->setPublicProperty(info->toValue(), core->constantString(kPlayerStrArgs),
                                              list->toValue());
                       // Slot 0 is the receiver and is not counted in the 5: type, bubbles,
                       // cancelable, time and info follow it.
                       ScriptValue argv[6] = {kUndefinedValue, stringToValue(type), kFalseValue, kFalseValue,
                                              core->doubleToValue(seconds), info->toValue()};
                       return constructPlayerEvent(this, kPlayerNetDataEvent, argv, 5);
                   });
}

// Renews the displays' permission with every picture, as a server may change its grants while the
// stream plays.
std::pair<int32_t, int32_t> NetStreamObject::streamPresentFrame(StreamDecoder* decoder, VideoFrameRecord& record) {
    // The pictures of this stream are as readable as its grants make them
    // (a stream's last picture keeps its mark after it closed).
    if (core_)
        displays_.setReadable(core_->picturesReadable());
    return displays_.streamPresentFrame(decoder, record);
}

bool NetStreamObject::streamRendered() {
    dispatchSimpleEvent(playerString(playerCore(), kPlayerStrRender), EventBubbles::No, EventCancelable::No);
    return true;
}

// Tells the client that the play is complete, then sends the same info object in a data event, so
// a change the client makes to it shows in the event as well.
void NetStreamObject::announcePlayComplete() {
    PlayerTopScope* top = static_cast<PlayerTopScope*>(toplevel());
    if (!top)
        return;
    PlayerVMCore* core = playerCore();
    ScriptObject* info = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
    top->setPublicProperty(info->toValue(), core->internStringLatin1("level"),
                           stringToValue(core->newStringFromUTF8CString("status")));
    top->setPublicProperty(info->toValue(), core->internStringLatin1("code"),
                           stringToValue(core->newStringFromUTF8CString("NetStream.Play.Complete")));
    ScriptValue arg = info->toValue();
    String* name = core->internStringLatin1("onPlayStatus");
    callClient(name, 1, &arg);
    // Tested after the client has run; without an engine there is no time to report and the event
    // is left out.
    if (core_)
        dataEvent(name, 1, &arg, core_->timeMs() / 1000);
}

void NetStreamObject::streamSeekPoint(double seconds, double position) {
    PlayerVMCore* core = playerCore();
    ScriptValue args[2] = {core->doubleToValue(seconds), core->doubleToValue(position)};
    callClient(core->internStringLatin1("onSeekPoint"), 2, args);
}

void* NetStreamClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NetStreamClass(t);
}

// Passes the instance maker to the base, so that constructing the class from script runs
// NetStreamObject::create.
NetStreamClass::NetStreamClass(DispatchTable* vt) : ClassClosure(vt, &NetStreamObject::create) { createPrototype(); }

// Tells the runtime how large the native objects are; script slots begin right behind them. The
// sizes are stored in 16 bits, so both classes must stay below 65536 bytes.
void nativeClass_NetStreamClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&NetStreamClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(NetStreamClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(NetStreamObject));
}

// ---- natives ----

ScriptValue native_NetStream_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // The script side passes connection, peer, local flag; bind takes the flag before the peer.
    // Missing arguments become undefined or false.
    streamOf(argv)->bind(env, argc > 0 ? argv[1] : kUndefinedValue, argc > 2 && env->core()->valueToBoolean(argv[3]),
                         argc > 1 ? argv[2] : kUndefinedValue);
    return kUndefinedValue;
}

// The code is argv[1] and its own arguments start at argv[2], hence the shift by one in the count
// and two in the pointer.
ScriptValue native_NetStream_invoke(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    uint32_t command = argc > 0 ? uint32_t(env->core()->valueToNumber(argv[1])) : 0;
    return streamOf(argv)->invoke(env, command, argc - 1, argv + 2);
}

// Same as invoke, with the arguments in a script array. They are copied to a plain list because
// invoke expects one; elements past the 64th are dropped, and a missing array means no arguments.
ScriptValue native_NetStream_invokeWithArgsArray(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    uint32_t command = argc > 0 ? uint32_t(env->core()->valueToNumber(argv[1])) : 0;
    ScriptValue args[kMaxDataArguments];
    int32_t n = 0;
    if (argc > 1 && isObjectValue(argv[2])) {
        auto* array = static_cast<ArrayObject*>(valuePointer(argv[2]));
        n = int32_t(std::min<uint32_t>(array->getLength(), kMaxDataArguments));
        for (int32_t i = 0; i < n; ++i)
            args[i] = array->get(uint32_t(i));
    }
    return streamOf(argv)->invoke(env, command, n, args);
}

ScriptValue native_NetStream_play(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->playFromScript(env, argc, argv + 1);
    return kUndefinedValue;
}

ScriptValue native_NetStream_play2(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->play2FromScript(env, argc > 0 ? argv[1] : kUndefinedValue);
    return kUndefinedValue;
}

// Scripts give seconds and the command takes ms, so 12.5 becomes 12500. Without an argument the
// value is NaN and is passed on as such, leaving the decision to the handler.
ScriptValue native_NetStream_seek(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // The point in ms.
    ScriptValue point = env->core()->doubleToValue((argc > 0 ? env->core()->valueToNumber(argv[1]) : NAN) * 1000);
    streamOf(argv)->commandFromScript(NetStreamControl::Named::Seek, "seek", 1, &point);
    return kUndefinedValue;
}

namespace {

// pause, resume and togglePause: the flag (true, false, undefined to
// toggle), then the stream's time in ms.
void pauseCommand(MethodEnv* env, ScriptValue* argv, ScriptValue flag) {
    // The time is read at the moment of the call and sent along, so whoever carries out the pause
    // knows the position the script paused at.
    NetStreamObject* s = streamOf(argv);
    ScriptValue values[2] = {flag, env->core()->doubleToValue(s->timeForCommand())};
    s->commandFromScript(NetStreamControl::Named::Pause, "pause", 2, values);
}

}  // namespace

ScriptValue native_NetStream_pause(MethodEnv* env, int32_t, ScriptValue* argv) {
    pauseCommand(env, argv, kTrueValue);
    return kUndefinedValue;
}

ScriptValue native_NetStream_resume(MethodEnv* env, int32_t, ScriptValue* argv) {
    pauseCommand(env, argv, kFalseValue);
    return kUndefinedValue;
}

ScriptValue native_NetStream_togglePause(MethodEnv* env, int32_t, ScriptValue* argv) {
    pauseCommand(env, argv, kUndefinedValue);
    return kUndefinedValue;
}

ScriptValue native_NetStream_publish(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // The name; the type only when there is one.
    ScriptValue values[2] = {argc > 0 ? argv[1] : kNullValue, argc > 1 ? argv[2] : kNullValue};
    // A null or empty type is left out of the command altogether: publish("a", "") sends 1
    // argument, publish("a", "record") sends 2.
    bool typed = isStringValue(values[1]) && env->core()->valueToString(values[1])->length() > 0;
    streamOf(argv)->commandFromScript(NetStreamControl::Named::Publish, "publish", typed ? 2 : 1, values);
    return kUndefinedValue;
}

ScriptValue native_NetStream_close(MethodEnv*, int32_t, ScriptValue* argv) {
    streamOf(argv)->close();
    return kUndefinedValue;
}

// The limit of 64 includes the handler's name, which is the first argument.
ScriptValue native_NetStream_send(MethodEnv*, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->send(std::min(argc, kMaxDataArguments), argv + 1);
    return kUndefinedValue;
}

// One argument at most is sent on; with none the command goes out without a value. Other has no
// handler operation, so it is for the server only.
ScriptValue native_NetStream_receiveAudio(MethodEnv*, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->commandFromScript(NetStreamControl::Named::Other, "receiveAudio", std::min(argc, 1), argv + 1);
    return kUndefinedValue;
}

ScriptValue native_NetStream_receiveVideo(MethodEnv*, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->commandFromScript(NetStreamControl::Named::Other, "receiveVideo", std::min(argc, 1), argv + 1);
    return kUndefinedValue;
}

ScriptValue native_NetStream_receiveVideoFPS(MethodEnv*, int32_t argc, ScriptValue* argv) {
    // The server's command of the pictures takes the rate as its value.
    streamOf(argv)->commandFromScript(NetStreamControl::Named::Other, "receiveVideo", std::min(argc, 1), argv + 1);
    return kUndefinedValue;
}

ScriptValue native_NetStream_preloadEmbeddedData(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->preloadEmbeddedData(env, argc > 0 ? argv[1] : kUndefinedValue);
    return kUndefinedValue;
}

// info answers null when there is no engine; the check comes first so that a script gets error
// 2154 instead.
ScriptValue native_NetStream_get_info(MethodEnv* env, int32_t, ScriptValue* argv) {
    streamOf(argv)->needStream(env);
    return streamOf(argv)->info();
}

// needStream must come first, as it guarantees the engine that the next test reads. An empty byte
// array is accepted and adds nothing.
ScriptValue native_NetStream_appendBytes(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    NetStreamObject* s = streamOf(argv);
    s->needStream(env);
    // Bytes go only to a stream in data generation mode (play(null)).
    if (argc < 1 || !isObjectValue(argv[1]) || s->core()->source() != NetStreamCore::Source::DataGeneration)
        raise(env, kClassTypeError, 2004);
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]))->bytes();
    if (bytes.length() > 0)
        s->core()->appendBytes(bytes.data(), bytes.length());
    return kUndefinedValue;
}

// The action is carried out inside the condition, after the tests that must hold for it; an action
// the engine does not accept raises the same error as a wrong mode.
ScriptValue native_NetStream_appendBytesAction(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    NetStreamObject* s = streamOf(argv);
    s->needStream(env);
    // The three actions, in their letter case, in data generation mode.
    if (argc < 1 || isNullOrUndefined(argv[1]) || s->core()->source() != NetStreamCore::Source::DataGeneration ||
        !s->core()->appendBytesAction(utf8(env->core(), argv[1])))
        raise(env, kClassTypeError, 2004);
    return kUndefinedValue;
}

ScriptValue native_NetStream_get_client(MethodEnv*, int32_t, ScriptValue* argv) {
    return streamOf(argv)->clientTarget();
}

ScriptValue native_NetStream_set_client(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (argc < 1 || !isObjectValue(argv[1]))
        raise(env, kClassTypeError, 2004);
    NetStreamObject* s = streamOf(argv);
    auto* object = static_cast<ScriptObject*>(valuePointer(argv[1]));
    // The stream as its own client is stored as null, so the member does not refer back to its own
    // object.
    s->setClient(object == s ? nullptr : object);
    return kUndefinedValue;
}

// Returns a new object on each call. Changing it has no effect on the sound until the script
// assigns it back.
ScriptValue native_NetStream_get_soundTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    NetStreamObject* s = streamOf(argv);
    s->needStream(env);
    if (ScriptObject* t = s->soundTransform())
        return newSoundTransform(env->toplevel(), static_cast<SoundTransformObject*>(t)->toCoreTransform());
    return newSoundTransform(env->toplevel(), CoreSoundTransform{});
}

// A null transform returns before needStream, so it raises nothing even on a stream that is gone.
ScriptValue native_NetStream_set_soundTransform(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // A null transform leaves the sound as it is.
    if (argc < 1 || !isObjectValue(argv[1]))
        return kUndefinedValue;
    NetStreamObject* s = streamOf(argv);
    s->needStream(env);
    auto* t = static_cast<SoundTransformObject*>(valuePointer(argv[1]));
    // A copy: later changes to the script's object do not reach the sound.
    ScriptValue copy = newSoundTransform(env->toplevel(), t->toCoreTransform());
    // The copy is kept for the getter, while the engine receives the plain values.
    s->setSoundTransform(static_cast<ScriptObject*>(valuePointer(copy)));
    if (s->core())
        s->core()->setSoundTransform(t->toCoreTransform());
    return kUndefinedValue;
}

ScriptValue native_NetStream_get_audioSampleAccess(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(streamOf(argv)->sentGrant(env, NetStreamObject::GrantedSamples::Audio));
}

// Assigns through the reference that sentGrant returns once its checks have passed. Only the
// boolean true sets the grant; other values clear it.
ScriptValue native_NetStream_set_audioSampleAccess(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->sentGrant(env, NetStreamObject::GrantedSamples::Audio) = argc > 0 && argv[1] == kTrueValue;
    return kUndefinedValue;
}

ScriptValue native_NetStream_get_videoSampleAccess(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(streamOf(argv)->sentGrant(env, NetStreamObject::GrantedSamples::Video));
}

ScriptValue native_NetStream_set_videoSampleAccess(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    streamOf(argv)->sentGrant(env, NetStreamObject::GrantedSamples::Video) = argc > 0 && argv[1] == kTrueValue;
    return kUndefinedValue;
}

namespace {

// The engine of a stream whose native settings a script reads or sets.
NetStreamCore* settingsCore(MethodEnv* env, ScriptValue* argv) {
    NetStreamObject* s = streamOf(argv);
    s->needStream(env);
    return s->core();
}

// A missing argument or one that is not the boolean true counts as false.
bool flagArgument(int32_t argc, ScriptValue* argv) { return argc > 0 && argv[1] == kTrueValue; }

ScriptValue reliable(MethodEnv* env, ScriptValue* argv, NetStreamCore::ReliableKind kind) {
    return boolToValue(settingsCore(env, argv)->reliable(kind));
}

// Stores the setting in the engine first, then has the stream pass it on. The kind serves as a bit
// number, so kind 2 gives the mask 4 and one call touches one kind.
ScriptValue setReliable(MethodEnv* env, int32_t argc, ScriptValue* argv, NetStreamCore::ReliableKind kind) {
    settingsCore(env, argv)->setReliable(kind, flagArgument(argc, argv));
    streamOf(argv)->propagateReliability(1u << kind);
    return kUndefinedValue;
}

}  // namespace

ScriptValue native_NetStream_get_audioReliable(MethodEnv* env, int32_t, ScriptValue* argv) {
    return reliable(env, argv, NetStreamCore::kReliableAudio);
}

ScriptValue native_NetStream_set_audioReliable(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setReliable(env, argc, argv, NetStreamCore::kReliableAudio);
}

ScriptValue native_NetStream_get_videoReliable(MethodEnv* env, int32_t, ScriptValue* argv) {
    return reliable(env, argv, NetStreamCore::kReliableVideo);
}

ScriptValue native_NetStream_set_videoReliable(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setReliable(env, argc, argv, NetStreamCore::kReliableVideo);
}

ScriptValue native_NetStream_get_dataReliable(MethodEnv* env, int32_t, ScriptValue* argv) {
    return reliable(env, argv, NetStreamCore::kReliableData);
}

ScriptValue native_NetStream_set_dataReliable(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setReliable(env, argc, argv, NetStreamCore::kReliableData);
}

ScriptValue native_NetStream_get_useHardwareDecoder(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(settingsCore(env, argv)->useHardwareDecoder());
}

ScriptValue native_NetStream_set_useHardwareDecoder(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    NetStreamCore* c = settingsCore(env, argv);
    // Asked before anything is changed: if the choice can no longer be made, error 2037 is raised
    // and the setting stays.
    if (!c->hardwareDecoderSettable())
        raise(env, kClassError, 2037);
    c->setUseHardwareDecoder(flagArgument(argc, argv));
    return kUndefinedValue;
}

ScriptValue native_NetStream_get_useJitterBuffer(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(settingsCore(env, argv)->useJitterBuffer());
}

ScriptValue native_NetStream_set_useJitterBuffer(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    settingsCore(env, argv)->setUseJitterBuffer(flagArgument(argc, argv));
    return kUndefinedValue;
}

ScriptValue native_NetStream_get_checkPolicyFile(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(settingsCore(env, argv)->checkPolicyFile());
}

ScriptValue native_NetStream_set_checkPolicyFile(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    settingsCore(env, argv)->setCheckPolicyFile(flagArgument(argc, argv));
    return kUndefinedValue;
}

ScriptValue native_NetStream_get_farID(MethodEnv* env, int32_t, ScriptValue* argv) {
    return streamOf(argv)->farId(env);
}

ScriptValue native_NetStream_get_nearNonce(MethodEnv* env, int32_t, ScriptValue* argv) {
    return streamOf(argv)->peerNonce(env);
}

ScriptValue native_NetStream_get_farNonce(MethodEnv* env, int32_t, ScriptValue* argv) {
    return streamOf(argv)->peerNonce(env);
}

ScriptValue native_NetStream_get_peerStreams(MethodEnv* env, int32_t, ScriptValue* argv) {
    return streamOf(argv)->peerStreams(env);
}

// Raises 2154 when the engine is already gone; otherwise detaches for good, after which commands
// given through invoke return undefined.
ScriptValue native_NetStream_dispose(MethodEnv* env, int32_t, ScriptValue* argv) {
    streamOf(argv)->needStream(env);
    streamOf(argv)->detachFromConnection();
    return kUndefinedValue;
}

}  // namespace tuvo
