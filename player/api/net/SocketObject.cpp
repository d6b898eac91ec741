/*
 * Takes a script socket from the connect call to its events. connect checks the port and the
 * caller's context and settles the target host, then startConnect replaces any earlier connection
 * with a new ScriptSocketCore, whose progress comes back through the on... methods. core_ is the
 * hub of the state: null means no connection, and coreGone clears it. lastFailure_ and answered_
 * live outside the core, so the outcome of a connection can still be read once the core is gone.
 */
#include "player/api/net/SocketObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/net/ScriptSocketCore.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/PlayerNetState.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {


// Content newer than version 12 hears "outputProgress".
constexpr int32_t kOutputProgressSwfVersion = 12;

}  // namespace

void* SocketObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SocketObject(it, c->prototype());
}

// core_ is cleared before anything is called on the core, so a coreGone arriving during the
// teardown no longer matches and is ignored. ownerReleased is asked last, because closing may
// already have released the core and it must not be released twice.
SocketObject::~SocketObject() {
    // Collected: the connection closes without events.
    if (ScriptSocketCore* c = core_) {
        core_ = nullptr;
        c->detachOwner();
        c->closeConnection();
        if (!c->ownerReleased())
            c->releaseFromOwner();
    }
}

bool SocketObject::gcTrace(GC* gc, size_t cursor) {
    // The context is a collected object held by this class, so it is marked here; core_ is a plain
    // pointer and is not traced.
    gc->markObject(context_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Only the current core may clear core_: a late call from a replaced connection must not drop its
// successor. The failure flag is copied first, since didFailureOccur can no longer ask the core
// afterwards.
void SocketObject::coreGone(ScriptSocketCore* core) {
    if (core_ != core)
        return;
    lastFailure_ = core->failed;
    core_ = nullptr;
}

void SocketObject::disconnect() {
    if (ScriptSocketCore* c = core_)
        c->disconnect();
}

ScriptSocketCore* SocketObject::requireCore(MethodEnv* env) {
    if (!core_)
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassIOError), kErrorInvalidSocket);
    return core_;
}

// With a live core the answer is its current flag, and asking also sets timeoutChecked on it.
// Without one the answer is what coreGone saved, or false after a fresh start.
bool SocketObject::didFailureOccur() {
    if (!core_)
        return lastFailure_;
    core_->timeoutChecked = true;
    return core_->failed;
}

ScriptSocketCore* SocketObject::makeCore() {
    return new ScriptSocketCore(playerCore()->player(), this, SocketTransport::Plain);
}

// The context and requester tag are stored first, as startConnect and later error events use them.
// The previous connection is dropped before the checks, so a connect that is then refused has
// still ended it.
void SocketObject::connect(MethodEnv* env, String* hostName, int32_t port) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    auto* core = static_cast<PlayerVMCore*>(env->core());
    SecurityContext* context = scope->callerSecurityContext();
    context_.set(this, context);
    SwfMovie* root = scope->callerRootObject();
    requesterTag_ = root;
    disconnect();
    CorePlayer* player = core->player();
    const char* contentUrl = context ? context->effectiveUrl().text() : "";
    if (player->contentContexts().networkingMode() == 2)
        scope->throwSecurityViolation(8, "Socket.connect", contentUrl, nullptr);
    // The unsigned cast catches both ends with one comparison: -1 becomes 4294967295 and is
    // refused like 65536, while 0 and 65535 pass.
    if (uint32_t(port) >= 65536u)
        core->raisePlayerError(scope->builtinClass(kClassSecurityError), kErrorInvalidSocketPort);
    if (hostName)
        host = ZarvelString::fromRazString(hostName).c_str();
    std::string target = host;
    // A null or empty name falls back to the host of the caller's URL, or to an empty target
    // without a context. Only the local target takes this fallback; the host member, which
    // onIOError reports, does not.
    if (!hostName || hostName->length() == 0)
        target = context ? context->effectiveUrl().host().c_str() : "";
    if (context && context->sandboxType() == kSandboxLocalWithFile)
        core->raisePlayerError(scope->builtinClass(kClassSecurityError), kErrorLocalWithFileSockets);
    startConnect(target, port, 0);
}

void SocketObject::startConnect(const std::string& hostName, int32_t port, int32_t retry) {
    // Runs before the two flags are reset, because letting go of the old core can reach coreGone,
    // which writes lastFailure_.
    disconnect();
    lastFailure_ = false;
    answered_ = false;
    CorePlayer* player = playerCore()->player();
    // The per-frame network step (the sockets' polls) exists from the first
    // connection on.
    netStateOf(player);
    ScriptSocketCore* c = makeCore();
    // core_ is set before the connection starts, so a coreGone raised from within startConnect
    // matches it. Byte order, encoding and requester tag are likewise handed over first.
    core_ = c;
    c->setByteOrder(endian);
    c->setObjectEncoding(objectEncoding);
    c->setRequesterTag(requesterTag_);
    c->startConnect(hostName, port, retry, keepNagle);
}

// The descriptor is already connected, so answered_ starts out true and the core is built
// directly, without makeCore or startConnect.
void SocketObject::attachAccepted(SecurityContext* context, int descriptor) {
    disconnect();
    context_.set(this, context);
    lastFailure_ = false;
    answered_ = true;
    CorePlayer* player = playerCore()->player();
    netStateOf(player);
    auto* c = new ScriptSocketCore(player, this, descriptor);
    core_ = c;
    c->setByteOrder(endian);
    c->setObjectEncoding(objectEncoding);
}

void SocketObject::closeQuietly() {
    if (ScriptSocketCore* c = core_) {
        // The state becomes closed with a quiet notice before disconnect, so the closing itself
        // has no change left to announce.
        c->setState(kSocketClosed, SocketNotice::Quiet);
        disconnect();
    }
}

void SocketObject::onConnect() {
    // Set before the dispatch, so that a listener asking connectAnswered already gets true.
    answered_ = true;
    PlayerVMCore* core = playerCore();
    CallStackEntry mark(core, core->markName(PlayerMark::ConnectEvent));
    dispatchSimpleEvent(core->constantString(kPlayerStrConnect), EventBubbles::No, EventCancelable::No);
}

void SocketObject::onSocketData(uint32_t count) {
    PlayerVMCore* core = playerCore();
    CallStackEntry mark(core, core->markName(PlayerMark::Io));
    dispatchProgressEvent(this, core->constantString(kPlayerStrSocketData), count, 0);
}

void SocketObject::onOutputProgress(uint32_t pending, uint32_t total) {
    PlayerVMCore* core = playerCore();
    // Content of version 12 or lower gets no event; version 13 is the first that does.
    if (core->player()->runningSwfVersion() <= kOutputProgressSwfVersion)
        return;
    dispatchProgressEvent(this, core->constantString(kPlayerStrOutputProgress), pending, total);
}

void SocketObject::onClose() {
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrClose), EventBubbles::No, EventCancelable::No);
    disconnect();
}

void SocketObject::onIOError() {
    // A failure counts as an answer too: answered_ tells that the attempt ended, not that it
    // succeeded.
    answered_ = true;
    PlayerVMCore* core = playerCore();
    EventKind kind;
    kind.type = core->constantString(kPlayerStrIoError);
    dispatchIOErrorEvent(this, kind, kErrorSocketError, core->newStringFromUTF8CString(host.c_str()));
    disconnect();
}

void SocketObject::refusedByConfiguration(const std::string& location) {
    PlayerVMCore* core = playerCore();
    SecurityContext* context = context_.get();
    const char* contentUrl = context ? context->effectiveUrl().text() : "";
    dispatchSecurityErrorEvent(this, kErrorSocketSandboxViolation, core->newStringFromUTF8CString(contentUrl),
                               core->newStringFromUTF8CString(location.c_str()));
}

// ---- class ----

void* SocketClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SocketClass(t);
}

// Hands SocketObject::create to the base as the function that makes instances.
SocketClass::SocketClass(DispatchTable* vt) : ClassClosure(vt, &SocketObject::create) { createPrototype(); }

void nativeClass_SocketClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SocketClass::createClass);
    // Size and slot offset are the same number, so script slots begin right after the C++ object.
    // Both are 16-bit fields, so the classes must stay under 65536 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SocketClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SocketObject));
}

}  // namespace tuvo
