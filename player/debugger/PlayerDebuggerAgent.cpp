/*
 * Runs the player's end of a debugger connection. The session's socket puts incoming messages in
 * queue_, pump takes them out on the player's thread, and dispatchMessage answers them or passes
 * them to script_ or legacy_. Outgoing messages gather in out_ and leave only through flush, so
 * code that writes there must reach a flush. Two waits run the same pump: suspend lasts until a
 * continue or step sets resume_, holdUntilAcknowledged until halted_ is cleared. A lost connection
 * ends both, because isActive turns false.
 */
#include "player/debugger/PlayerDebuggerAgent.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/debugger/DebugSession.h"
#include "player/debugger/PlayerDebugger.h"
#include "player/display/DisplayList.h"
#include "player/display/StageQuality.h"
#include "player/movie/FrameNavigation.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

// Folds only the bytes A to Z, so the result does not depend on the locale and multibyte
// characters pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// Three spellings mean on, in any letter case: "TRUE" and "On" pass, while "yes" and an empty
// string are off.
bool optionBool(const std::string& value) {
    std::string v = lower(value);
    return v == "on" || v == "1" || v == "true";
}

const char* boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

// The session must outlive the agent, because the destructor still goes through session_ for the
// socket and to unregister the id received here.
PlayerDebuggerAgent::PlayerDebuggerAgent(CorePlayer* player, DebugSession* session, bool root)
    : player_(player), session_(session), root_(root), legacy_(player) {
    id_ = session_->registerAgent(this, root);
}

// The session's agents share one socket, so only the root agent closes it; another agent that goes
// away must not cut off the rest.
PlayerDebuggerAgent::~PlayerDebuggerAgent() {
    if (root_)
        session_->socket().close();
    session_->unregisterAgent(id_);
}

// Both tests are needed: connected_ is this agent's own flag and is set before a connect result is
// known, while the socket knows whether the link stands.
bool PlayerDebuggerAgent::isActive() const { return connected_ && session_->socket().isConnected(); }

void PlayerDebuggerAgent::setMovie(const std::string& url, uint32_t swfVersion) {
    movieUrl_ = url;
    swfVersion_ = swfVersion;
}

bool PlayerDebuggerAgent::connectToHost(const std::string& host, uint16_t port) {
    if (connected_ || !session_->socket().connectTo(host, port, &queue_))
        return false;
    // The result comes back through the queue; the connect gives up on
    // its own after its limit.
    return awaitConnectResult(DebuggerSocket::kConnectTimeoutMs + 5000);
}

// Takes messages itself instead of calling pump, so that it can tell the connect result from other
// messages and return right after it. By then handle has run announce or disconnect, so connected_
// is the answer. Messages queued behind the result wait for the next pump.
bool PlayerDebuggerAgent::awaitConnectResult(int timeoutMs) {
    // Set before the outcome is known, because announce runs inside handle and flush discards out_
    // while connected_ is false. A failed result or a timeout takes it back through disconnect.
    connected_ = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        queue_.blockingWait(std::chrono::milliseconds(2));
        while (std::unique_ptr<DebugInMessage> e = queue_.take()) {
            bool result = e->kind == DebugInMessage::kConnectResult;
            handle(*e);
            if (result)
                return connected_;
        }
    }
    // Time ran out without a result: this takes back the early connected_ and, for the root agent,
    // also closes the socket.
    disconnect();
    return false;
}

// Does not wait for a debugger; waitForDebugger does that. Without an address it binds to
// loopback, so only debuggers on the same machine can reach the port. A return of 0 is also the
// refusal while a connection stands.
uint16_t PlayerDebuggerAgent::listen(const std::string& address, uint16_t port) {
    if (connected_)
        return 0;
    return session_->socket().listenOn(address.empty() ? "127.0.0.1" : address, port, &queue_);
}

bool PlayerDebuggerAgent::waitForDebugger(int timeoutMs) { return awaitConnectResult(timeoutMs); }

// Each message is handled before the next is taken, which keeps them in order of arrival. The
// result tells whether at least one was handled.
bool PlayerDebuggerAgent::pump() {
    bool any = false;
    while (std::unique_ptr<DebugInMessage> e = queue_.take()) {
        any = true;
        handle(*e);
    }
    return any;
}

void PlayerDebuggerAgent::handle(DebugInMessage& entry) {
    switch (entry.kind) {
    case DebugInMessage::kData:
        dispatchMessage(entry.bytes.data(), entry.bytes.size());
        break;
    case DebugInMessage::kClosed:
        // disconnect resets only the agent's own state, so the session's flag has to be cleared
        // here.
        session_->connected = false;
        disconnect();
        break;
    case DebugInMessage::kConnectResult:
        // A result of 0 is success; any other value undoes the connected_ that awaitConnectResult
        // set in advance.
        if (entry.result == 0) {
            session_->connected = true;
            announce();
        } else {
            disconnect();
        }
        break;
    }
}

// The flag and the reason are cleared together, so that a request already answered by a stop does
// not stay pending once the script goes on.
void PlayerDebuggerAgent::clearBreakState() {
    breakRequested_ = false;
    suspendReason_ = kReasonNone;
}

void PlayerDebuggerAgent::announce() {
    // A new debugger starts without a stop requested before it came.
    clearBreakState();
    // Everything from here on gathers in out_ and goes out in the one flush at the end, so the
    // version comes first and the two end markers follow the last script.
    if (isActive()) {
        DebugMessageBuffer version;
        version.putU32(swfVersion_);
        version.putU8(kProtocolByte);
        send(kOutVersion, version);
    }
    if (session_->concurrent) {
        DebugMessageBuffer id;
        id.putU32(id_);
        send(58, id);
    }
    if (isActive()) {
        DebugMessageBuffer movie;
        movie.putCString("movie");
        movie.putCString(movieUrl_.c_str());
        send(kOutParameter, movie);
        // The movie's password is no secret to hand to whoever listens on
        // the debugger's port: it is never sent.
    }
    // Legacy content: its clips, their members and the global object's.
    if (connected_ && LegacyObjectReports::servesPlayer(player_)) {
        // disconnect resets legacy_ but leaves squelch_ alone, so the setting is handed over again
        // before the tree is reported.
        legacy_.setSquelched(squelch_);
        legacy_.reportDisplayTree(out_);
    }
    // Starts from script 1, so a new debugger also gets the scripts that an earlier connection was
    // already told about.
    if (script_)
        script_->reportScripts(out_, 1);
    reportEndOfList();
    reportAllInfoPresent();
    flush();
}

void PlayerDebuggerAgent::send(uint32_t type, const DebugMessageBuffer& payload) { out_.putMessage(type, payload); }

void PlayerDebuggerAgent::reportEndOfList() { send(kOutScriptListEnd); }

void PlayerDebuggerAgent::reportAllInfoPresent() { send(kOutDebugInfoComplete); }

void PlayerDebuggerAgent::getConstantPool(uint16_t index, DebugMessageBuffer& reply) {
    reply.putU16(index);
    reply.putU32(0);
}

void PlayerDebuggerAgent::breakReason(DebugMessageBuffer& reply) {
    // An ActionScript 3 movie has no legacy code positions: -1 for all
    // three; the break movie is the root movie while stopped.
    reply.putU16(suspendReason_);
    reply.putU16(stopped_ ? 0 : 0xFFFF);
    reply.putU32(0xFFFFFFFFu);
    reply.putU32(0xFFFFFFFFu);
    reply.putU32(0xFFFFFFFFu);
}

void PlayerDebuggerAgent::getSwf(uint16_t index, DebugMessageBuffer& reply) {
    // The movie's bytes as the player holds them (decompressed).
    SwfMovie* root = player_ && index == 0 ? player_->mainMovie() : nullptr;
    // For an index other than 0, or without a movie or its data, the reply stays empty;
    // dispatchMessage still sends it, so the request gets an answer.
    if (root && root->reader.data())
        reply.putBytes(root->reader.data(), size_t(root->reader.length()));
}

void PlayerDebuggerAgent::getDebugFile(uint16_t index, DebugMessageBuffer& reply) {
    // Debug information comes inside the movie's code, never as a
    // companion file: there are no such bytes.
    (void)index;
    (void)reply;
}

// Outside concurrent mode only the root agent sends, under id 0; in concurrent mode each agent
// sends under its own id. out_ is cleared even when nothing was sent, so stale messages never
// reach a later connection.
void PlayerDebuggerAgent::flush() {
    if (connected_ && out_.length() > 0 && (root_ || session_->concurrent)) {
        session_->socket().send(session_->concurrent ? id_ : 0, out_.data(), out_.length());
        // Tells endOfFrame that the debugger has received something. The flush that carries a halt
        // report sets it too, which is why the code that halts clears it afterwards.
        sentSinceHalt_ = true;
    }
    out_.clear();
}

// Returns true while a halt has been reported and the debugger has not acknowledged it yet.
bool PlayerDebuggerAgent::tick() {
    pump();
    reportFocusProperties();
    return isActive() && halted_;
}

// A focus id of 0 means no object is watched. Each change goes out as a message of its own under
// the focused id, and without changes nothing is flushed.
void PlayerDebuggerAgent::reportFocusProperties() {
    if (!isActive() || !focus_.focus())
        return;
    std::vector<DebugFocusObject::Report> changes = focus_.changes(player_);
    for (const DebugFocusObject::Report& r : changes) {
        DebugMessageBuffer payload;
        payload.putU64(focus_.focus());
        payload.putU16(r.index);
        payload.putCString(r.text.c_str());
        send(kOutFocusProperty, payload);
    }
    if (!changes.empty())
        flush();
}

// Halts only when something was sent since the last halt. A trace during a frame sets
// sentSinceHalt_, so that frame ends with a halt and tick returns true until the acknowledgement;
// a following frame that sends nothing leaves at the test below and the player runs on.
void PlayerDebuggerAgent::endOfFrame() {
    if (!isActive() || halted_)
        return;
    // The legacy clips the frame placed or took away.
    legacy_.reportChanges(out_);
    // Has to come before the test below, so that legacy changes count as sent and lead to a halt
    // as well.
    if (out_.length() > 0)
        flush();
    if (!sentSinceHalt_)
        return;
    halted_ = true;
    send(kOutHalted);
    flush();
    // Must follow the flush, which sets this flag. Otherwise the halt report would count as output
    // and the next frame would halt again.
    sentSinceHalt_ = false;
}

// Requests a stop when the two values share a bit: flags 2 with mask 2 does, flags 1 with mask 2
// does not. Nothing stops inside this call.
void PlayerDebuggerAgent::checkWatchOnWrite(uint16_t flags, uint16_t mask) {
    if (!(flags & mask))
        return;
    suspendReason_ = kReasonWatch;
    breakRequested_ = true;
}

// Returns the agent to its unconnected state. Clearing connected_ is also what lets suspend and
// holdUntilAcknowledged leave their loops when the debugger goes away in the middle of a wait.
void PlayerDebuggerAgent::disconnect() {
    if (root_)
        session_->socket().close();
    connected_ = false;
    halted_ = false;
    breakRequested_ = false;
    // Unsent messages belong to the connection that ended; the next debugger gets a full
    // announcement instead.
    out_.clear();
    legacy_.reset();
    // A watch belongs to the debugger that set it.
    clearWatches();
}

// Only adds to out_. If no other flush comes first, endOfFrame sends it, since it flushes whenever
// something is waiting there.
void PlayerDebuggerAgent::legacyMemberSet(Raz1Object* object, const Raz1Property* property) {
    if (isActive())
        legacy_.memberSet(object, property, out_);
}

void PlayerDebuggerAgent::legacyMemberDeleted(Raz1Object* object, const char* name) {
    if (isActive())
        legacy_.memberDeleted(object, name, out_);
}

void PlayerDebuggerAgent::clearWatches() {
    if (script_)
        script_->clearWatches();
}

void PlayerDebuggerAgent::close() {
    if (isActive()) {
        // The root agent reports that the player is closing, any other agent only that its own id
        // is going away.
        if (root_) {
            send(kOutPlayerClosing);
        } else {
            DebugMessageBuffer id;
            id.putU32(id_);
            send(59, id);
        }
    }
    // Must come before the socket closes and connected_ is cleared, or the farewell above would be
    // discarded.
    flush();
    if (root_)
        session_->socket().close();
    halted_ = false;
    connected_ = false;
}

// The first 32 bits are the message type, and each case reads its own payload. A case that put
// something in out_ must leave with break to reach the flush at the end; return skips it.
void PlayerDebuggerAgent::dispatchMessage(const uint8_t* bytes, size_t length) {
    DebugMessageReader in(bytes, length);
    uint32_t type = in.u32();
    messagesHandled_ += 1;
    DebugMessageBuffer reply;
    switch (type) {
    case kInDisconnect:
        // Ending the application is the user's to decide, not the peer's:
        // the debugger only lets the player go.
        (void)in.u8();
        session_->connected = false;
        disconnect();
        return;
    case kInSetFocus:
        focus_.setFocus(in.u64());
        // Reports right away, so the debugger sees the new object's properties without waiting for
        // the next tick.
        reportFocusProperties();
        return;
    case kInSetFocusProperty: {
        (void)in.u64();
        uint16_t index = in.u16();
        // Hides the outer type: here it is the text naming the value's type, not the message
        // number.
        std::string type = in.cString();
        std::string value = in.cString();
        // Applied only when the whole message could be read; a truncated one changes nothing. The
        // report that follows shows the debugger the new value.
        if (!in.error() && focus_.setFocusProperty(player_, index, lower(type), value))
            reportFocusProperties();
        return;
    }
    case kInContinue:
        clearBreakState();
        // Has effect only during a stop. suspend clears resume_ before it waits, so a continue
        // received while the script runs cannot cut the next stop short.
        resume_ = true;
        return;
    case kInStepOver:
    case kInStepInto:
    case kInStepOut:
    case kInStepContinue:
        // A step is ignored unless the script is stopped. The step state is set before resume_, so
        // it is in place when the wait in suspend ends.
        if (script_ && script_->suspended()) {
            if (type == kInStepOver)
                script_->stepOver();
            else if (type == kInStepInto)
                script_->stepInto();
            else if (type == kInStepOut)
                script_->stepOut();
            else
                script_->restoreStepState();
            clearBreakState();
            resume_ = true;
        }
        return;
    case kInBreakRequest:
        // Only records the request; the script does not stop inside this call.
        breakRequested_ = true;
        suspendReason_ = kReasonRequest;
        return;
    case kInZoomIn:
    case kInZoomOut:
    case kInZoom100:
    case kInShowAll:
    case kInQuality:
    case kInTogglePlay:
    case kInToggleLoop:
    case kInRewind:
    case kInForward:
    case kInBack:
        handlePlayerCommand(type, in);
        return;
    case kInBreakReason:
        breakReason(reply);
        send(kOutBreakReason, reply);
        break;
    case kInMovieInfo:
        movieInfo(in.u16(), reply);
        send(kOutMovieInfo, reply);
        break;
    case kInGetSwf:
        getSwf(in.u16(), reply);
        send(kOutSwfBytes, reply);
        break;
    case kInGetDebugFile:
        getDebugFile(in.u16(), reply);
        send(kOutDebugFileBytes, reply);
        break;
    case kInGetConstantPool:
        getConstantPool(in.u16(), reply);
        send(kOutConstantPool, reply);
        break;
    case kInAcknowledge:
        // Ends the wait in holdUntilAcknowledged and makes tick return false again.
        halted_ = false;
        return;
    case kInSquelch:
        squelch_ = in.u32() != 0;
        legacy_.setSquelched(squelch_);
        // Echoes the setting as 0 or 1, whatever nonzero value was sent: a request with 5 is
        // answered with 1.
        reply.putU32(squelch_ ? 1 : 0);
        send(kOutSquelch, reply);
        break;
    case kInGetOption: {
        std::string name = in.cString();
        getOption(name);
        break;
    }
    case kInSetOption: {
        std::string name = in.cString();
        std::string value = in.cString();
        setOption(name, value);
        break;
    }
    case kInListAgents:
        for (uint32_t id : session_->agentIds())
            reply.putU32(id);
        send(kOutAgents, reply);
        break;
    case kInSelectAgent:
        // The session switched on receipt, before this message was queued.
        (void)in.u32();
        reply.putU32(id_);
        reply.putU8(session_->currentAgent() == this ? 1 : 0);
        send(kOutSelected, reply);
        break;
    case 11: {
        // A legacy object's member set by the debugger; other ids are the
        // script debugger's.
        DebugMessageReader ask = in;
        // Reads from a copy, so that when legacy_ does not know the id, script_ still finds the
        // reader at the start of the payload.
        uint64_t id = ask.u64();
        std::string name = ask.cString();
        std::string valueType = ask.cString();
        std::string value = ask.cString();
        if (!ask.error() && legacy_.setVariable(id, name, valueType, value, out_))
            break;
        // handle returns false for a type it does not serve; then there is nothing to flush.
        if (!script_ || !script_->handle(type, in, out_))
            return;
        break;
    }
    case 25:
    case 34: {
        // A legacy object's members, asked for by the id it was reported
        // with (any time: no legacy code runs, so none waits at a stop);
        // other ids are the script debugger's.
        DebugMessageReader ask = in;
        uint64_t id = ask.u64();
        std::string name = ask.cString();
        // The flags may be left out: with fewer than 4 bytes remaining 2 is used, which asks for
        // the value's members too.
        uint32_t flags = ask.remaining() >= 4 ? ask.u32() : 2;
        if (legacy_.getVariable(id, name, flags, reply)) {
            send(LegacyObjectReports::kReplyVariable, reply);
            break;
        }
        if (!script_ || !script_->handle(type, in, out_))
            return;
        break;
    }
    default:
        // The script debugger's requests; other types this player does not
        // serve change nothing.
        if (!script_ || !script_->handle(type, in, out_))
            return;
        break;
    }
    flush();
}

// Works in two steps, because the view commands need only the display list while the timeline
// commands need the main movie. None of them sends a reply.
void PlayerDebuggerAgent::handlePlayerCommand(uint32_t type, DebugMessageReader& in) {
    DisplayList* list = player_ ? player_->displayList() : nullptr;
    SwfMovie* root = player_ ? player_->mainMovie() : nullptr;
    switch (type) {
    // 0x8000 is 0.5 and 0x20000 is 2.0 in 16.16, so the factors of one zoom in and one zoom out
    // multiply to 1.
    case kInZoomIn:
    case kInZoomOut:
        // 16.16 factors of the shown rectangle: a half is a zoom in.
        if (list)
            list->zoomBy(type == kInZoomIn ? 0x8000 : 0x20000, nullptr);
        return;
    case kInZoom100:
        if (list)
            list->zoomToFullView();
        return;
    case kInShowAll:
        if (list)
            list->resetZoom();
        return;
    case kInQuality: {
        std::string name = in.cString();
        setStageQualityByName(list, name.c_str());
        return;
    }
    default:
        break;
    }
    if (!root)
        return;
    switch (type) {
    case kInTogglePlay:
        if (root->isPlaying())
            stop(*root);
        else
            play(*root, Timeline::PlayFromEnd::Stay);
        break;
    case kInToggleLoop:
        root->setFlag(Timeline::kLoop, !root->hasFlag(Timeline::kLoop));
        break;
    case kInRewind: gotoRootFrame(player_, 0); break;
    case kInForward: gotoRootFrame(player_, root->currentFrame + 1); break;
    case kInBack: gotoRootFrame(player_, root->currentFrame - 1); break;
    default:
        break;
    }
}

void PlayerDebuggerAgent::movieInfo(uint16_t index, DebugMessageBuffer& reply) {
    SwfMovie* root = player_ ? player_->mainMovie() : nullptr;
    // One movie in the list, at index 0: 0xFFFF (every movie) and 0 name it.
    bool listed = root && (index == 0 || index == 0xFFFF);
    // The count comes first and tells the debugger whether a record follows: index 3, for example,
    // gets a 0 and nothing more.
    reply.putU16(listed ? 1 : 0);
    if (!listed)
        return;
    ParsedURL url(movieUrl_.c_str());
    // Read once, because the number goes into the reply twice and also bounds the loop below; all
    // three must agree.
    uint32_t scripts = script_ ? script_->scriptCount() : 0;
    reply.putU32(0);                                          // swf index
    // The movie's address serves as its id, so it identifies the movie only as long as that object
    // lives.
    reply.putU64(uint64_t(reinterpret_cast<uintptr_t>(root)));  // movie id
    reply.putU8(1);  // no debug-information file
    reply.putU8(root->isActionScript3 ? 1 : 0);
    reply.putU16(0);
    reply.putU32(uint32_t(root->reader.length()));
    reply.putU32(0);  // debug-file size
    reply.putU32(scripts);
    reply.putU32(0);  // offset tables
    reply.putU32(0);  // breakpoint tables
    // A URL without a positive port is reported as 0, so a negative value never turns into a huge
    // unsigned one.
    reply.putU32(uint32_t(url.port() > 0 ? url.port() : 0));
    reply.putCString(url.path().c_str());
    reply.putCString(movieUrl_.c_str());
    reply.putCString(url.host().c_str());
    // Each script is a module of its own, numbered as the scripts are.
    reply.putU32(scripts);
    // Two scripts give the count 2 followed by the pairs (1, 1) and (2, 2).
    for (uint32_t number = 1; number <= scripts; ++number) {
        reply.putU64(number);
        reply.putU32(number);
    }
}

void PlayerDebuggerAgent::announceScripts(uint32_t from) {
    if (!isActive() || !script_)
        return;
    // Reports only the scripts from the given number on, then repeats the end markers that
    // announce sends, so the debugger knows this later batch is complete too.
    script_->reportScripts(out_, from);
    reportEndOfList();
    reportAllInfoPresent();
    flush();
    // The new code has not run yet: the player holds until the debugger
    // acknowledges, so that breakpoints it sets now take effect from the
    // code's first line.
    holdUntilAcknowledged();
}

// Returns at once if an earlier halt is still unacknowledged, so the debugger never gets two halts
// for one acknowledgement.
void PlayerDebuggerAgent::holdUntilAcknowledged() {
    if (!isActive() || halted_)
        return;
    halted_ = true;
    send(kOutHalted);
    flush();
    sentSinceHalt_ = false;
    // The limit keeps a debugger that never answers from holding the player forever. Each wait is
    // short, so the deadline is checked about every 20 ms even when no message comes.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldLimitMs);
    while (halted_ && isActive() && std::chrono::steady_clock::now() < end) {
        queue_.blockingWait(std::chrono::milliseconds(20));
        pump();
    }
    // Needed after a timeout, when no acknowledgement has cleared it; otherwise tick would go on
    // reporting a halt.
    halted_ = false;
}

// Only informs the debugger; it neither requests a stop nor waits for an answer.
void PlayerDebuggerAgent::reportException(const char* text, bool caught) {
    if (!isActive())
        return;
    DebugMessageBuffer m;
    m.putU32(0);
    m.putCString(text);
    m.putU8(0);
    (void)caught;
    send(kOutException, m);
    flush();
}

void PlayerDebuggerAgent::reportBreak(DebugMessageBuffer& out, const std::vector<BreakFrame>& frames) {
    // Without a frame the break stands nowhere (location 0).
    BreakFrame here = frames.empty() ? BreakFrame() : frames.front();
    DebugMessageBuffer breakReport;
    breakReport.putU32(here.location);
    breakReport.putU64(0);
    breakReport.putCString(here.function.c_str());
    out.putMessage(kOutBreak, breakReport);
    DebugMessageBuffer stack;
    stack.putU32(here.location);
    stack.putU32(uint32_t(frames.size()));
    for (const BreakFrame& f : frames) {
        stack.putU32(f.location);
        stack.putU64(0);
        stack.putCString(f.function.c_str());
    }
    out.putMessage(kOutCallStack, stack);
}

void PlayerDebuggerAgent::suspend(const DebugMessageBuffer& whereStopped) {
    if (!isActive())
        return;
    // The buffer already holds complete messages, so it is appended as it is, without another
    // header.
    out_.putBytes(whereStopped.data(), whereStopped.length());
    flush();
    // The stop holds the player's thread; the socket thread keeps
    // queueing what the debugger sends.
    resume_ = false;
    stopped_ = true;
    // There is no time limit here: only a continue, a step or a lost connection ends the stop. The
    // debugger's requests for variables or the stack are served by this pump, on the thread the
    // script is stopped on.
    while (!resume_ && isActive()) {
        queue_.blockingWait(std::chrono::milliseconds(20));
        pump();
    }
    resume_ = false;
    stopped_ = false;
    // The wait may also have ended because the connection went away, and then there is no one to
    // tell.
    if (isActive()) {
        send(kOutResumed);
        flush();
    }
}

void PlayerDebuggerAgent::getOption(const std::string& name) {
    DebugMessageBuffer reply;
    reply.putCString(name.c_str());
    reply.putCString(optionText(name).c_str());
    send(kOutOption, reply);
}

// The reply is read back after the change, so it shows the state in effect and not the text
// received: break_on_fault set to "1" is answered with "true", an unknown name with "undefined".
// The session remembers the pair in either case.
void PlayerDebuggerAgent::setOption(const std::string& name, const std::string& value) {
    session_->rememberOption(name, value);
    applyOption(name, value);
    getOption(name);
}

std::string PlayerDebuggerAgent::optionText(const std::string& raw) {
    std::string name = lower(raw);
    PlayerVMCore* vm = player_ ? player_->vmCore() : nullptr;
    // Numeric options give "0" when the object that holds them is absent, so the debugger still
    // gets a number to parse.
    if (name == "script_timeout")
        return std::to_string(player_ ? player_->scriptTimeout().limitMs() : 0);
    if (name == "disable_script_stuck")
        return boolText(player_ && player_->scriptTimeout().stuckDisabled());
    if (name == "disable_script_stuck_dialog")
        return boolText(player_ && player_->scriptTimeout().stuckDialogDisabled());
    if (name == "break_on_fault")
        return boolText(breakOnFault_);
    if (name == "enumerate_override")
        return boolText(enumerateOverride_);
    if (name == "swf_load_messages")
        return boolText(swfLoadMessages_);
    if (name == "notify_on_failure")
        return boolText(notifyOnFailure_);
    if (name == "invoke_setters")
        return boolText(invokeSetters_);
    if (name == "console_errors")
        return boolText(consoleErrors_);
    if (name == "wide_line_debugger")
        return boolText(wideLines_);
    if (name == "concurrent_debugger")
        return boolText(session_->concurrent);
    // Without a script VM these are names like any unknown one.
    if (name == "verbose" && vm)
        return boolText(vm->verboseSwitches() != 0);
    if (name == "trace" && script_)
        return std::to_string(script_->traceLevel());
    if (name == "getter_timeout")
        return std::to_string(script_ ? script_->getterTimeout() : 0);
    if (name == "setter_timeout")
        return std::to_string(script_ ? script_->setterTimeout() : 0);
    // Fixed abilities of this player: applyOption has no branch for them, so setting one leaves
    // the answer at "true".
    if (name == "wide_line_player" || name == "concurrent_player" || name == "can_call_functions" ||
        name == "can_set_watchpoints" || name == "can_break_on_all_exceptions")
        return "true";
    if (name == "can_terminate")
        return boolText(vm && vm->nativeApplication());
    return "undefined";
}

// Both readings of the value are prepared up front and the matching branch picks one. strtol takes
// leading digits and gives 0 for other text: "1500ms" becomes 1500, "on" becomes 0. A name without
// a branch, or one whose player, vm or script_ is absent, changes nothing.
void PlayerDebuggerAgent::applyOption(const std::string& raw, const std::string& value) {
    std::string name = lower(raw);
    bool on = optionBool(value);
    int32_t number = int32_t(std::strtol(value.c_str(), nullptr, 10));
    PlayerVMCore* vm = player_ ? player_->vmCore() : nullptr;
    if (name == "script_timeout" && player_)
        player_->scriptTimeout().setLimit(number);
    else if (name == "disable_script_stuck_dialog" && player_)
        player_->scriptTimeout().setStuckDialogDisabled(on);
    else if (name == "break_on_fault")
        breakOnFault_ = on;
    else if (name == "enumerate_override")
        enumerateOverride_ = on;
    else if (name == "swf_load_messages")
        swfLoadMessages_ = on;
    else if (name == "notify_on_failure")
        notifyOnFailure_ = on;
    else if (name == "invoke_setters")
        invokeSetters_ = on;
    else if (name == "console_errors")
        consoleErrors_ = on;
    else if (name == "wide_line_debugger")
        wideLines_ = on;
    else if (name == "concurrent_debugger")
        session_->concurrent = on;
    else if (name == "verbose" && vm)
        vm->setVerboseSwitches(on ? 0xFFFFFFFFu : 0u);
    else if (name == "astrace" && script_)
        script_->setTraceLevel(uint32_t(number < 0 ? 0 : number));
    else if (name == "getter_timeout" && script_)
        script_->setGetterTimeout(number);
    else if (name == "setter_timeout" && script_)
        script_->setSetterTimeout(number);
}

// Flushed at once, so the text reaches the debugger even if the script stops or runs on for long
// right after it.
void PlayerDebuggerAgent::sendTrace(const char* text) {
    if (!isActive())
        return;
    DebugMessageBuffer m;
    m.putCString(text);
    send(kOutTrace, m);
    flush();
}

// Goes out as an ordinary trace line; the id is not transmitted.
void PlayerDebuggerAgent::sendNotice(int32_t id, const char* text) {
    (void)id;
    sendTrace(text);
}

// Reports first and stops second, so the debugger knows of the fault before the break arrives. A
// kind without a case sends no message of its own but can still stop the script under
// break_on_fault.
void PlayerDebuggerAgent::reportFault(int32_t kind, int32_t code, const char* first, const char* second) {
    (void)code;
    if (!isActive())
        return;
    DebugMessageBuffer m;
    switch (kind) {
    case kFaultTargetNotFound: {
        // A null name becomes empty text: "clip" with a null base gives Target="clip" Base="".
        std::string text = std::string("Target not found: Target=\"") + (first ? first : "") + "\" Base=\"" +
                           (second ? second : "") + "\"";
        m.putCString(text.c_str());
        send(kOutTargetNotFound, m);
        break;
    }
    case kFaultCallDepth:
        send(kOutRecursionLimit);
        break;
    case kFaultSecurity:
        send(kOutPrototypeLimit);
        break;
    case kFaultException:
        m.putU32(0);
        m.putCString(first);
        m.putU8(0);
        send(kOutException, m);
        break;
    default:
        break;
    }
    flush();
    // Under break_on_fault the script stops where the fault happened,
    // except while the debugger itself runs script (a getter it reads).
    if (!breakOnFault_ || inEvaluation_)
        return;
    // Set before breakNow, because the script waits inside that call and a break reason asked for
    // meanwhile is read from suspendReason_.
    suspendReason_ = kReasonFault;
    breakRequested_ = true;
    breakNow();
}

// Does nothing without a script frame to stop in. The suspended test prevents a stop within a
// stop, since suspend handles messages on this same thread while it waits.
void PlayerDebuggerAgent::breakNow() {
    // Only script code can stop here (no legacy code runs in this player).
    if (script_ && script_->frameCount() > 0 && !script_->suspended())
        script_->enterDebugger();
}

}  // namespace tuvo
