/*
 * Runs one connection from its first transport attempt to its end. open() keeps the connect
 * command and an ordered list of attempts, and rtmpClosed() moves on to the next attempt when a
 * transport ended without reaching the server. Incoming messages and status reports either go
 * straight to client_ or wait in queues, which servicePass() drains on the player's step. Calls
 * into client_ can run handlers that close or destroy this core, so a copy of the shared alive_
 * flag taken before such a call tells whether members may still be touched afterwards. The static
 * functions at the end parse server URIs and build or read messages without a core.
 */
#include "player/net/NetConnectionCore.h"
#include "player/core/PlatformFactory.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/PlayerNetState.h"
#include "player/net/amf0/AMF0OutputBuffer.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/transport/rtmfp/RtmfpConnection.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"

namespace tuvo {

namespace {

// What the connect command tells the server about this client.
constexpr const char* kClientVersion = "DAD 51,1,3,1";
constexpr double kCapabilities = 232;
constexpr double kAudioCodecs = 2551;
constexpr double kVideoCodecs = 124;
constexpr double kVideoFunction = 1;

// Writes a value: the type marker, then the text behind a 16-bit length. Property names go through
// pushName instead.
void pushString(AMF0OutputBuffer& b, const std::string& s) {
    b.pushByte(kAmf0String);
    b.pushString(s, Amf0Length::U16);
}

void pushNumber(AMF0OutputBuffer& b, double v) {
    b.pushByte(kAmf0Number);
    b.pushDouble(v);
}

// A property name inside an AMF0 object has no type marker, just length and text; a marker here
// would be read as part of the length.
void pushName(AMF0OutputBuffer& b, const char* name) { b.pushString(name, Amf0Length::U16); }

}  // namespace

// The flag falls first, so a frame further up the stack that holds a copy of alive_ sees the core
// as gone whatever the rest of the teardown calls.
NetConnectionCore::~NetConnectionCore() {
    *alive_ = false;
    PendingCall::clear(&pendingCalls_);
    if (listed_)
        if (PlayerNetState* state = existingNetStateOf(player_))
            state->removeConnection(this);
    // Loops over a copy, because a group that answers by calling removeGroup() would change
    // groups_ under the iterator.
    for (NetConnectionGroup* g : std::vector<NetConnectionGroup*>(groups_))
        g->connectionCoreGone();
    groups_.clear();
    // The member is emptied before disconnect(), so a callback that re-enters the core finds no
    // transport to use.
    if (NetConnectionTransport* t = transport_) {
        transport_ = nullptr;
        t->disconnect();
    }
}

// Prepares for a new connection: old responders and waiting commands are dropped, so an answer
// cannot meet a call of the previous one. Calls::FromOne numbers calls from 1; otherwise numbering
// starts one past kConnectTransaction, leaving that id to the connect command.
void NetConnectionCore::reset(uint32_t encoding, Calls calls) {
    PendingCall::clear(&pendingCalls_);
    dropCommands();
    serverCapabilities_ = 0;
    encoding_ = encoding;
    firstCallId_ = nextTransactionId_ = calls == Calls::FromOne ? 1 : kConnectTransaction + 1;
}

// True means that an attempt is under way, not that the server accepted; the outcome arrives later
// through the callbacks. The connect messages are kept as originals, since an attempt sends a
// clone and a later one needs its own.
bool NetConnectionCore::open(const Target& target, std::unique_ptr<MediaMessage> connect,
                             std::unique_ptr<MediaMessage> proxied, const RtmpDiscoverySettings& discovery) {
    connectMessage_ = std::move(connect);
    proxiedConnectMessage_ = std::move(proxied);
    discovery_ = discovery;
    host_ = target.host;
    scheme_ = target.scheme;
    uri_ = target.uri;
    contentType_ = target.contentType;
    // Whether a proxied message exists goes into the choice of attempts, because tryTransport()
    // clones that message for an attempt made through discovery.
    attempts_ = rtmpTransportAttempts(target.scheme, target.port, rtmpProxyTypeOf(target.proxyType),
                                      proxiedConnectMessage_ != nullptr);
    nextAttempt_ = 0;
    // Set before the first attempt: rtmpServerless() and the fallback in rtmpClosed() act only in
    // kConnecting, and either may be called while a transport opens.
    state_ = kConnecting;
    closeNotified_ = closeRequested_ = false;
    rtmfpFailed_ = peerInfoPending_ = false;
    joinList();
    if (tryTransports())
        return true;
    state_ = kNone;
    return false;
}

// Puts the core on the player's list once; serviceAll() and closeAll() reach cores through that
// list. A core without a player stays off it.
void NetConnectionCore::joinList() {
    if (listed_ || !player_)
        return;
    netStateOf(player_).addConnection(this);
    listed_ = true;
}

// Null and repeated groups are ignored. New ones go to the front: adding A, then B gives B, A, so
// servicePass() asks B first.
void NetConnectionCore::addGroup(NetConnectionGroup* group) {
    if (!group || std::find(groups_.begin(), groups_.end(), group) != groups_.end())
        return;
    groups_.insert(groups_.begin(), group);
    // The deferred close runs in the service pass.
    joinList();
}

void NetConnectionCore::removeGroup(NetConnectionGroup* group) {
    groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
}

std::vector<NetConnectionCore*> NetConnectionCore::listOf(CorePlayer* player) {
    PlayerNetState* state = player ? existingNetStateOf(player) : nullptr;
    return state ? state->connections() : std::vector<NetConnectionCore*>();
}

// Services the cores listed when the pass begins. One that a handler adds meanwhile is not in the
// snapshot and waits for the next pass.
void NetConnectionCore::serviceAll(CorePlayer* player) {
    PlayerNetState* state = player ? existingNetStateOf(player) : nullptr;
    if (!state)
        return;
    // A handler may make, close or drop connections: each core runs only
    // while it is still listed.
    std::vector<NetConnectionCore*> snapshot = state->connections();
    for (NetConnectionCore* core : snapshot) {
        // Looked up again for each core, and compared by pointer before any use, because the
        // handlers of the core before it may have destroyed this one.
        const std::vector<NetConnectionCore*>& now = state->connections();
        if (std::find(now.begin(), now.end(), core) != now.end())
            core->servicePass();
    }
}

// Reports come before commands, and commands before the queued codes. The budget is refilled after
// the commands ran: if N + 3 well-formed commands arrive on a fresh share of N, N run on arrival
// and three wait, this pass finds no budget left and refills it, and the three run in the next
// pass.
void NetConnectionCore::servicePass() {
    // A handler may drop the core.
    std::shared_ptr<bool> alive = alive_;
    handleConnectResult();
    if (*alive)
        handleCommands();
    if (!*alive)
        return;
    // The next step's share.
    commandBudget_ = kCommandsPerTick;
    dispatchQueuedCodes();
    // The groups whose close waited for the end of a status delivery.
    std::vector<NetConnectionGroup*> groups = groups_;
    for (NetConnectionGroup* g : groups) {
        if (!*alive)
            return;
        // Membership is tested first, so a group that an earlier group's status removed is not
        // dereferenced.
        if (std::find(groups_.begin(), groups_.end(), g) != groups_.end() && g->closeRequested())
            g->postClosedStatus();
    }
    if (*alive)
        client_->coreServiced();
}

// Closes the player's cores, then blocks for a limited time until the workers of their transports
// have finished.
void NetConnectionCore::closeAll(CorePlayer* player) {
    PlayerNetState* state = player ? existingNetStateOf(player) : nullptr;
    if (!state || state->connections().empty())
        return;
    // The whole list at once: what a close makes belongs to what comes
    // next. A close may drop other cores (the front hears the loss).
    std::vector<std::pair<NetConnectionCore*, std::shared_ptr<bool>>> cores;
    // The cores leave the list before the first close, so a core that a handler creates joins an
    // emptied list and is not closed here. With listed_ false, a destructor that runs during the
    // loop does not try to remove itself again.
    for (NetConnectionCore* core : state->connections()) {
        core->listed_ = false;
        cores.emplace_back(core, core->alive_);
    }
    for (auto& [core, alive] : cores)
        state->removeConnection(core);
    std::vector<uint32_t> transports;
    for (auto& [core, alive] : cores) {
        if (!*alive)
            continue;
        // The registry keeps the released transport until its threads
        // finished; its id finds it without touching a deleted one.
        if (uint32_t id = core->transport_ ? core->transport_->registryId() : 0)
            transports.push_back(id);
        // Set ahead of close(), so code that runs inside it already finds the close marked as
        // notified.
        core->closeNotified_ = true;
        core->close();
        if (*alive)
            core->client_->coreClosedByPlayer();
    }
    NetworkASyncRegistry& registry = networkRegistry();
    // Searches by id under the registry's lock on each poll, so no pointer is kept between polls.
    // An id that is no longer found counts as finished.
    auto finished = [&registry](uint32_t id) {
        std::lock_guard<std::recursive_mutex> hold(registry.lock());
        NetworkASyncObject* o = registry.findReleasedById(id);
        return !o || o->workerFinished();
    };
    auto start = std::chrono::steady_clock::now();
    // The limit grows with the number of cores, including those without a transport: three cores
    // allow three times kCloseAllWaitMs in total, shared by whichever workers are slow.
    auto limit = std::chrono::milliseconds(int64_t(kCloseAllWaitMs) * int64_t(cores.size()));
    for (;;) {
        // Finished ids are removed before the exit test, so with nothing to wait for the function
        // returns without sleeping once.
        transports.erase(std::remove_if(transports.begin(), transports.end(),
                                        [&](uint32_t id) { return finished(id); }),
                         transports.end());
        if (transports.empty() || std::chrono::steady_clock::now() - start >= limit)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kCloseAllPollMs));
    }
}

// Leaves state_ alone, which is the caller's to set. The client is told of the loss even when
// there was no transport.
void NetConnectionCore::endTransport() {
    dropCommands();
    if (NetConnectionTransport* t = transport_) {
        transport_ = nullptr;
        t->disconnect();
    }
    client_->coreTransportLost();
}

// Ends the connection without coreEnded(): the client hears that the transport is lost, and
// whatever status still waited is discarded.
void NetConnectionCore::close() {
    endTransport();
    state_ = kNone;
    rtmfpFailed_ = peerInfoPending_ = false;
    PendingCall::clear(&pendingCalls_);
    // The discarded entries are swapped into locals that outlive the locks, so a thread that wants
    // to post is not held up while they are freed.
    std::deque<NetStatusRecord> records;
    std::vector<std::string> codes;
    {
        std::lock_guard<std::mutex> hold(statusQueueLock_);
        records.swap(statusQueue_);
    }
    std::lock_guard<std::mutex> hold(queuedCodesLock_);
    codes.swap(queuedCodes_);
}

// Only commands on stream 0 are metered. Other messages go to the client at once and may overtake
// commands that wait.
void NetConnectionCore::rtmpMessage(std::unique_ptr<MediaMessage> message) {
    uint8_t type = message->type();
    bool command = false;
    if (message->streamId() == 0 && (type == kRtmpCommandAmf0 || type == kRtmpCommandAmf3)) {
        // The lock covers just the decision. A handler may close the connection, which takes the
        // same non-recursive mutex in dropCommands(), so the command must run after this block.
        std::lock_guard<std::mutex> hold(commandsLock_);
        // Past the step's share, or behind others that wait: it waits.
        if (commandBudget_ <= 0 || !commands_.empty()) {
            commands_.push_back(std::move(message));
            return;
        }
        --commandBudget_;
        command = true;
    }
    if (!command) {
        client_->coreMessage(std::move(message));
        return;
    }
    std::shared_ptr<bool> alive = alive_;
    // What was posted before the command is heard before it, as in the
    // network step (the drain, then the commands): a handler the command
    // runs may end the connection, which drops what waits.
    handleConnectResult();
    // The reports just delivered may have ended the connection; the command is then dropped
    // unheard.
    if (!*alive || !transport_)
        return;
    // A refused command uses up the rest of the share, so later ones queue until servicePass()
    // refills it.
    if (!client_->coreCommand(std::move(message)) && *alive)
        commandBudget_ = 0;
}

std::unique_ptr<MediaMessage> NetConnectionCore::takeCommand() {
    std::lock_guard<std::mutex> hold(commandsLock_);
    if (commands_.empty())
        return nullptr;
    std::unique_ptr<MediaMessage> message = std::move(commands_.front());
    commands_.pop_front();
    return message;
}

void NetConnectionCore::dropCommands() {
    // Declared before the lock, so it is destroyed after it: the messages are freed with the mutex
    // already released.
    std::deque<std::unique_ptr<MediaMessage>> dropped;
    std::lock_guard<std::mutex> hold(commandsLock_);
    dropped.swap(commands_);
}

// Takes one command at a time, so a close inside a handler empties the queue and ends the loop.
// With a budget of 3 and five waiting, three run and two stay. CommandShare::All neither checks
// nor spends the budget, and a malformed command does not stop it.
void NetConnectionCore::handleCommands(CommandShare share) {
    bool all = share == CommandShare::All;
    // A handler may close the connection (the queue empties) or drop the
    // core.
    std::shared_ptr<bool> alive = alive_;
    while (*alive && (all || commandBudget_ > 0)) {
        std::unique_ptr<MediaMessage> message = takeCommand();
        if (!message)
            return;
        if (!all)
            --commandBudget_;
        // A malformed one ends the step's share.
        if (!client_->coreCommand(std::move(message)) && *alive && !all)
            commandBudget_ = 0;
    }
}

// Only stores the record under its lock; handleConnectResult() delivers it later.
void NetConnectionCore::postStatusRecord(NetStatusRecord record) {
    std::lock_guard<std::mutex> hold(statusQueueLock_);
    statusQueue_.push_back(std::move(record));
}

// Codes wait for dispatchQueuedCodes(); unlike status records they are not drained ahead of an
// incoming command.
void NetConnectionCore::queueCode(const std::string& code) {
    std::lock_guard<std::mutex> hold(queuedCodesLock_);
    queuedCodes_.push_back(code);
}

// The lock is released before a record is delivered, so the handler may post more; those are heard
// in this same loop.
void NetConnectionCore::handleConnectResult() {
    std::shared_ptr<bool> alive = alive_;
    while (*alive) {
        NetStatusRecord record;
        {
            std::lock_guard<std::mutex> hold(statusQueueLock_);
            if (statusQueue_.empty())
                break;
            record = std::move(statusQueue_.front());
            statusQueue_.pop_front();
        }
        // A request to send, not a status: the client does not hear it, and without a transport it
        // lapses.
        if (record.kind == NetStatusRecord::kPeerInfo) {
            if (transport_)
                transport_->sendPeerInfo();
            continue;
        }
        client_->coreStatusRecord(record);
    }
    if (!*alive)
        return;
    // Looked at after the records, so what was reported before the failure is still heard. The
    // exchange takes the flag in one step, so one failure is handled once.
    if (rtmfpFailed_.exchange(false)) {
        sessionFailed();
        if (!*alive)
            return;
    }
    // The request is used up even when sessionFailed() has just taken the transport away.
    if (peerInfoPending_.exchange(false) && transport_)
        transport_->sendPeerInfo();
}

void NetConnectionCore::sessionFailed() {
    // Unread commands of the session go unheard.
    dropCommands();
    // Must be worked out before endTransport(), which clears transport_. A core in kConnected
    // whose peer session is not connected is reported as a failed attempt, with kConnecting.
    bool closing = state_ == kConnected && transport_ && transport_->peerSessionConnected();
    state_ = kNone;
    PendingCall::clear(&pendingCalls_);
    // The streams let their server go with the transport.
    endTransport();
    client_->coreEnded(closing ? kConnected : kConnecting);
}

void NetConnectionCore::dispatchQueuedCodes() {
    std::vector<std::string> codes;
    {
        std::lock_guard<std::mutex> hold(queuedCodesLock_);
        if (queuedCodes_.empty())
            return;
        // Swapped out whole: a code queued by one of these handlers waits for the next dispatch.
        codes.swap(queuedCodes_);
    }
    std::shared_ptr<bool> alive = alive_;
    for (const std::string& code : codes) {
        if (!*alive)
            return;
        client_->coreQueuedCode(code);
    }
}

void NetConnectionCore::connectAccepted() {
    state_ = kConnected;
    if (transport_)
        transport_->connectAnswered();
}

// The state is cleared first, so a close reported during the disconnect cannot start the next
// attempt in rtmpClosed().
void NetConnectionCore::connectRefused() {
    state_ = kNone;
    endTransport();
}

// Without a transport the message is silently dropped. The null first argument means it belongs to
// no stream.
void NetConnectionCore::send(std::unique_ptr<MediaMessage> message) {
    if (transport_ && message)
        transport_->sendMessage(nullptr, std::move(message));
}

// Apart from rtmfp, the name follows the attempt in use and not the URI: an rtmp URI carried by a
// tunnel reads "rtmpt". TLS is tested first, so a tunnel over TLS reads "rtmps".
std::string NetConnectionCore::transportName() const {
    if (scheme_ == "rtmfp")
        return "rtmfp";
    if (current_.transport == SocketTransport::Tls)
        return "rtmps";
    return current_.carrier == RtmpCarrier::Tunnel ? "rtmpt" : "rtmp";
}

std::string NetConnectionCore::proxyTypeName() const {
    if (current_.viaProxy)
        return "CONNECT";
    if (current_.carrier != RtmpCarrier::Tunnel)
        return "none";
    return current_.transport == SocketTransport::Tls ? "HTTPS" : "HTTP";
}

// True for TLS directly on a socket. A tunnel over TLS answers false here and shows as "HTTPS" in
// proxyTypeName().
bool NetConnectionCore::usingTls() const {
    return current_.carrier == RtmpCarrier::Socket && current_.transport == SocketTransport::Tls;
}

std::string NetConnectionCore::peerInfo(uint32_t what) const {
    if (!transport_)
        return std::string();
    switch (what) {
    case 3:
        return transport_->nearId();
    case 4:
        return transport_->farId();
    case 5:
        return transport_->nearNonce();
    case 6:
        return transport_->farNonce();
    default:
        return std::string();
    }
}

// nextAttempt_ survives between calls, so a later call goes on where the last one stopped. With
// three attempts, if the first does not open and the second does, the index is 2; should the
// second close unreached, the third is tried.
bool NetConnectionCore::tryTransports() {
    while (player_ && nextAttempt_ < attempts_.size()) {
        current_ = attempts_[nextAttempt_++];
        if (tryTransport())
            return true;
    }
    return false;
}

// Starts the attempt in current_. transport_ is set before open(), so callbacks made while opening
// find it, and is cleared before disconnect() when opening fails.
bool NetConnectionCore::tryTransport() {
    // The per-frame network step polls the transport.
    netStateOf(player_);
    if (scheme_ == "rtmfp") {
        auto* t = new RtmfpConnection(player_, this);
        transport_ = t;
        t->setRequesterTag(requesterTag_);
        if (t->open(host_, current_.port, uri_, connectMessage_->clone()))
            return true;
        transport_ = nullptr;
        t->disconnect();
        return false;
    }
    auto* t = new RtmpConnection(player_, this, current_.transport, current_.carrier, contentType_);
    transport_ = t;
    t->setRequesterTag(requesterTag_);
    if (current_.viaDiscovery) {
        // The connect command that tells the server a proxy carries it.
        t->setConnectMessage(proxiedConnectMessage_->clone());
        if (t->openThroughDiscovery(discovery_))
            return true;
        transport_ = nullptr;
        t->disconnect();
        return false;
    }
    t->setConnectMessage(connectMessage_->clone());
    if (t->open(host_, current_.port, current_.viaProxy))
        return true;
    transport_ = nullptr;
    t->disconnect();
    return false;
}

void NetConnectionCore::rtmpProxyDiscovery(bool found) {
    // With only a discovered proxy allowed, nothing else is tried.
    if (!found && discovery_.only)
        nextAttempt_ = attempts_.size();
}

// Counts only while connecting, so a late or repeated report changes nothing.
void NetConnectionCore::rtmpServerless() {
    if (state_ != kConnecting)
        return;
    state_ = kConnected;
    client_->coreServerless();
}

void NetConnectionCore::rtmpClosed(const std::string&, bool reached) {
    transport_ = nullptr;
    // What the server said before it went is heard first (a reply to it
    // goes nowhere now).
    std::shared_ptr<bool> alive = alive_;
    handleCommands(CommandShare::All);
    if (!*alive)
        return;
    client_->coreTransportLost();
    // A transport that did not reach the server gives way to the next.
    if (state_ == kConnecting && !reached && tryTransports())
        return;
    // Kept for coreEnded(), which needs it to tell a lost connection from a failed attempt. The
    // handlers below already see kNone.
    State was = state_;
    state_ = kNone;
    // No answer comes any more.
    PendingCall::clear(&pendingCalls_);
    // What other threads reported comes before the end.
    handleConnectResult();
    dispatchQueuedCodes();
    if (*alive)
        client_->coreEnded(was);
}

// The transport parts from the core by itself: no disconnect() is called on it, and the client
// hears the loss but no coreEnded().
void NetConnectionCore::rtmpDetached() {
    dropCommands();
    transport_ = nullptr;
    state_ = kNone;
    client_->coreTransportLost();
}

// Splits a server URI into scheme, host, port and app. After the host, the tail
// ":1935/live/one?x=1" gives port 1935 and app "live/one". On failure out is untouched; on success
// its other fields, such as uri, keep what the caller put there.
bool NetConnectionCore::splitServerUri(const std::string& uri, Target* out) {
    size_t i = uri.find_first_not_of(" \t\r\n");
    if (i == std::string::npos)
        return false;
    size_t colon = uri.find("://", i);
    if (colon == std::string::npos)
        return false;
    std::string scheme = uri.substr(i, colon - i);
    for (char& c : scheme)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "rtmp" && scheme != "rtmpt" && scheme != "rtmps" && scheme != "rtmfp")
        return false;
    size_t at = colon + 3;
    std::string host;
    // A bracketed host may hold colons, so it is cut at the closing bracket and stored without the
    // brackets; the port search starts behind it.
    if (at < uri.size() && uri[at] == '[') {
        size_t close = uri.find(']', at);
        if (close == std::string::npos)
            return false;
        host = uri.substr(at + 1, close - at - 1);
        at = close + 1;
    } else {
        size_t end = uri.find_first_of("/:?#", at);
        host = uri.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? uri.size() : end;
        if (host.empty())
            return false;
    }
    // Stays -1 when the URI names no port, which lets the attempt list tell that from an explicit
    // one.
    int32_t port = -1;
    if (at < uri.size() && uri[at] == ':') {
        size_t digits = at + 1, end = digits;
        // Six digits at most, so std::stoi gets no more than 999999 and cannot overflow.
        while (end < uri.size() && end - digits < 6 && uri[end] >= '0' && uri[end] <= '9')
            ++end;
        // A colon without digits is not a port: the host ends there.
        if (end > digits) {
            port = std::stoi(uri.substr(digits, end - digits));
            at = end;
        }
    }
    std::string app;
    if (at < uri.size() && uri[at] == '/') {
        size_t end = uri.find_first_of("?#", at + 1);
        app = uri.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    out->scheme = scheme;
    out->host = host;
    out->port = port;
    out->app = app;
    return true;
}

// Reads a message as a handler name followed by arguments and calls that handler on the target.
// False means nothing was called: empty data, a first value that is not a string, or a blocked
// name, compared without regard to ASCII case.
bool NetConnectionCore::callFromMessage(PlayerTopScope* top, NetMessageTarget* target, const uint8_t* data,
                                        size_t length, const std::vector<std::string>& blockedNames) {
    if (!top || !target || !data || length == 0)
        return false;
    RazAMF0Reader reader(top, data, length);
    ScriptValue handler = reader.readScriptValue();
    if (reader.buffer().error() || !isStringValue(handler))
        return false;
    String* name = stringOf(handler);
    StringUtf8Copy text(name);
    for (const std::string& blocked : blockedNames)
        if (equalsNoCaseAscii(text.c_str(), blocked.c_str()))
            return false;
    ArrayObject* args = newArray(top);
    // Counting starts at 1 because the name was the first value, which leaves room for
    // kMessageValues - 1 arguments. A broken value ends the list, and the handler is still called
    // with those read before it.
    for (int read = 1; read < kMessageValues && reader.buffer().remaining() && !reader.buffer().error(); ++read) {
        ScriptValue value = reader.readScriptValue();
        if (reader.buffer().error())
            break;
        args->push(value);
    }
    target->callMethod(name, args);
    return true;
}

std::unique_ptr<MediaMessage> NetConnectionCore::makeMessage(CorePlayer* player, uint8_t type,
                                                             const AMF0OutputBuffer& b) {
    auto message = std::make_unique<MediaMessage>(type, uint32_t(b.position()));
    message->append(b.bytes(), b.position());
    // The clock passes through int64_t, so a time beyond 32 bits wraps: 4294967297 ms becomes 1.
    message->setTimestamp(player ? uint32_t(int64_t(player->platform().currentTimeMs())) : 0);
    return message;
}

// Two bytes of event type, then stream id and length as big-endian 32-bit numbers: stream 1 with
// 3000 ms gives 00 00 00 01 and 00 00 0B B8.
std::unique_ptr<MediaMessage> NetConnectionCore::bufferLengthMessage(uint32_t streamId, uint32_t ms,
                                                                    uint32_t timeBase) {
    uint8_t b[10] = {0, kRtmpSetBufferLength};
    writeBigEndian32(b + 2, streamId);
    writeBigEndian32(b + 6, ms);
    auto m = std::make_unique<MediaMessage>(kRtmpUserControl, 10);
    m->append(b, 10);
    m->setTimestamp(timeBase);
    return m;
}

// Writes the command name, its transaction id and the complete command object. Since the object is
// closed here, values appended to the buffer afterwards are further arguments of the command.
void NetConnectionCore::writeConnectHead(AMF0OutputBuffer& b, const Target& target, const std::string& contentUrl,
                                         bool zpad, const uint32_t* encoding) {
    pushString(b, "connect");
    pushNumber(b, kConnectTransaction);
    b.pushByte(kAmf0Object);
    pushName(b, "app");
    pushString(b, target.app);
    pushName(b, "zarvelVer");
    pushString(b, kClientVersion);
    pushName(b, "swfUrl");
    // rfind at position 0 is a prefix test. Content from a local file is sent as undefined, so its
    // path does not reach the server.
    if (contentUrl.empty() || contentUrl.rfind("file:", 0) == 0) {
        b.pushByte(kAmf0Undefined);
    } else {
        pushString(b, contentUrl);
    }
    pushName(b, "tcUrl");
    pushString(b, target.uri);
    pushName(b, "zpad");
    b.pushByte(kAmf0Boolean);
    b.pushByte(zpad ? 1 : 0);
    pushName(b, "capabilities");
    pushNumber(b, kCapabilities);
    pushName(b, "audioCodecs");
    pushNumber(b, kAudioCodecs);
    pushName(b, "videoCodecs");
    pushNumber(b, kVideoCodecs);
    pushName(b, "videoFunction");
    pushNumber(b, kVideoFunction);
    pushName(b, "pageUrl");
    b.pushByte(kAmf0Undefined);
    // A null encoding leaves the property out altogether, which the server can tell from an
    // encoding of 0.
    if (encoding) {
        pushName(b, "objectEncoding");
        pushNumber(b, *encoding);
    }
    // An AMF0 object ends with an empty name, here a zero length, followed by the end marker; both
    // are needed.
    b.pushU16(0);
    b.pushByte(kAmf0ObjectEnd);
}

}  // namespace tuvo
