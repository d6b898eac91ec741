// The legacy LocalConnection object (native class 2200): methods 6 the
// constructor, 0 connect(name), 1 send(name, method, args...), 2 close(),
// 3 domain(), 4 and 5 the getter and setter of isPerUser. It is an
// endpoint of the player's LocalConnection manager, as the script class's
// objects are, so the two kinds of content call each other: the message is
// the same head and AMF0 arguments (the last first) either way, written
// and read here with the coder of legacy values.
//
// A call that arrives is put to the object's "allowDomain" (or
// "allowInsecureDomain") first, then made as a call of the named method on
// the object with the arguments; the sender's object hears "onStatus" with
// an object whose "level" is "status" (posted) or "error" (refused).
//
// The object holds its endpoint as its native data; the endpoint's link to
// the object goes when the object is destroyed, and with it the listener
// and the reports of its queued messages. Nothing is thrown: every failure
// is a false result.
#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/localconnection/LocalConnectionManager.h"
#include "player/net/localconnection/LocalConnectionParties.h"
#include "player/net/localconnection/LocalMailboxBlock.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

enum LocalConnectionMethod : uintptr_t {
    kConnect = 0,
    kSend = 1,
    kClose = 2,
    kDomain = 3,
    kGetPerUser = 4,
    kSetPerUser = 5,
    kConstructor = 6,
};

// The networking mode under which LocalConnection is off.
constexpr int32_t kSandboxEnforcementOff = 2;
// The debugger's warning of an isPerUser change after use.
constexpr int32_t kWarningCategory = 3;
constexpr int32_t kWarningPerUserAfterUse = 102;

class LegacyLocalConnection final : public LocalConnectionEndpoint {
public:
    LegacyLocalConnection(CorePlayer* player, Raz1Object* object) : player_(player), object_(object) {}

    CorePlayer* player() const { return player_; }
    Raz1Object* object() const { return object_; }
    SecurityContext* context() const {
        return object_ && object_->securityContext() ? object_->securityContext()
                                                     : player_->contentContexts().currentContext();
    }
    bool perUser = false;
    bool used = false;
    bool connected = false;

    // The object is being destroyed.
    void forgetObject() {
        object_ = nullptr;
        connected = false;
        if (LocalConnectionManager* m = LocalConnectionManager::existing(player_, perUser))
            m->forget(this);
    }

    void deliverLocalMessage(const std::vector<uint8_t>& message) override;
    void reportLocalPost(bool posted) override;

private:
    CorePlayer* player_;
    Raz1Object* object_;
};

LegacyLocalConnection* endpointOf(Raz1Value v) {
    Raz1Object* o = v.object();
    if (!o || o->kind() != kRaz1KindLocalConnection)
        return nullptr;
    return reinterpret_cast<LegacyLocalConnection*>(o->nativeData());
}

void releaseLocalConnection(Raz1Object*, uintptr_t nativeData) {
    auto* endpoint = reinterpret_cast<LegacyLocalConnection*>(nativeData);
    endpoint->forgetObject();
    delete endpoint;
}

std::string textOf(CorePlayer* player, Raz1Value v) {
    OwnedCString text(player->raz1()->toCString(v));
    return text.get();
}

void LegacyLocalConnection::deliverLocalMessage(const std::vector<uint8_t>& message) {
    Raz1Object* o = object_;
    if (!o || !connected)
        return;
    SecurityContext* listener = o->securityContext();
    AMF0OutputBuffer in(message.data(), message.size());
    LocalConnectionHeader header;
    if (!readLocalConnectionHeader(in, &header))
        return;
    SecurityContextScope contextScope(player_, listener);
    TargetScope version(player_, nullptr, listener ? listener->swfVersion() : player_->runningSwfVersion());
    // The object is held for the calls below (content may drop it).
    Raz1Object* arguments = player_->raz1()->newArray();
    arguments->setMemberByName("target", Raz1Value::fromObject(o), kRaz1DontEnum);

    auto ask = [&](const char* method, const std::string& domain) {
        Raz1Value argument = player_->raz1()->newString(domain.c_str());
        Raz1Value answer;
        if (!player_->raz1()->callMethodByName(o, player_->raz1()->newString(method), 1, &argument, &answer))
            return AllowAnswer::NoMethod;
        return player_->raz1()->toBoolean(answer) ? AllowAnswer::Yes : AllowAnswer::No;
    };
    auto legacyDomainOf = [](const std::string& url) {
        return std::string(securityDomainOfUrl(url.c_str(), DomainMatching::Legacy).c_str());
    };
    DomainDecision decision = checkLocalConnectionDomain(header, localConnectionListenerOf(listener), ask,
                                                         legacyDomainOf);
    if (decision.report)
        reportLocalConnectionDenial(listener, header);
    if (!decision.allowed || !connected || object_ != o)
        return;

    // The arguments came last first; the array holds them while they are
    // read and called with.
    AMF0Serializer reader(player_, message.data() + in.position(), message.size() - in.position(),
                          Amf0Arrays::Ecma);
    while (reader.buffer().remaining() && !reader.buffer().error())
        arguments->push(reader.readValue(), 0);
    int32_t count = arguments->getLength();
    std::vector<Raz1Value> argv;
    for (int32_t i = count; i > 0; --i) {
        Raz1Value v;
        arguments->getElement(i - 1, &v);
        argv.push_back(v);
    }
    Raz1Value result;
    player_->raz1()->callMethodByName(o, player_->raz1()->newString(header.methodName.c_str()), int32_t(argv.size()),
                                      argv.data(), &result);
}

void LegacyLocalConnection::reportLocalPost(bool posted) {
    Raz1Object* o = object_;
    if (!o || player_->isClosing())
        return;
    SecurityContextScope contextScope(player_, o->securityContext());
    Raz1Object* info = player_->raz1()->newObject();
    info->setMemberString("level", posted ? "status" : "error");
    Raz1Value argument = Raz1Value::fromObject(info);
    Raz1Value result;
    player_->raz1()->callMethodByName(o, player_->raz1()->newString("onStatus"), 1, &argument, &result);
}

// Registers the endpoint under its full name. A name another object held
// may be free once the collector has finished a dead one: a reap of the
// zero-count table, then a full collection, each followed by a new try.
bool listen(LegacyLocalConnection* endpoint, LocalConnectionManager* manager, const std::string& fullName,
            int32_t sandboxType) {
    if (manager->listen(endpoint, fullName, sandboxType))
        return true;
    GC* gc = endpoint->player()->collector();
    gc->zct().reap(StackScan::Conservative);
    if (manager->listen(endpoint, fullName, sandboxType))
        return true;
    gc->collect();
    return manager->listen(endpoint, fullName, sandboxType);
}

bool connect(Raz1NativeCall& call, LegacyLocalConnection* endpoint) {
    CorePlayer* player = call.player;
    if (call.argc < 1 || player->contentContexts().networkingMode() == kSandboxEnforcementOff || endpoint->connected)
        return false;
    std::string name = textOf(player, call.args[0]);
    if (name.empty() || name.find(':') != std::string::npos)
        return false;
    SecurityContext* context = endpoint->context();
    std::string full = localConnectionFullName(name, context);
    if (full.empty() || !context)
        return false;
    LocalConnectionManager* manager = LocalConnectionManager::of(player, endpoint->perUser);
    endpoint->used = true;
    if (!manager || !listen(endpoint, manager, full, context->sandboxType()))
        return false;
    endpoint->connected = true;
    return true;
}

bool send(Raz1NativeCall& call, LegacyLocalConnection* endpoint) {
    CorePlayer* player = call.player;
    if (call.argc < 2 || player->contentContexts().networkingMode() == kSandboxEnforcementOff)
        return false;
    std::string name = textOf(player, call.args[0]);
    std::string method = textOf(player, call.args[1]);
    SecurityContext* context = endpoint->context();
    LocalConnectionSender sender = localConnectionSenderOf(context);
    if (name.empty() || method.empty() || isReservedLocalConnectionMethod(method) || sender.legacyDomain.empty())
        return false;
    std::string full = localConnectionFullName(name, context);
    LocalConnectionManager* manager = LocalConnectionManager::of(player, endpoint->perUser);
    if (full.empty() || !manager)
        return false;
    endpoint->used = true;
    int32_t protocol = manager->listenerVersion(full, sender.sandboxType);

    AMF0Serializer writer(player, Amf0Arrays::Ecma);
    writer.setWriteLimit(kMailboxMaxMessage);
    writeLocalConnectionHeader(writer.buffer(), full, sender, protocol, method);
    for (int32_t i = call.argc - 1; i >= 2 && !writer.failed(); --i)
        writer.writeValue(call.args[i]);
    const AMF0OutputBuffer& out = writer.buffer();
    if (writer.failed() || out.position() > kMailboxMaxMessage)
        return false;
    std::vector<uint8_t> bytes(out.bytes(), out.bytes() + out.position());
    return manager->send(endpoint, std::move(bytes), protocol, sender.swfVersion, sender.sandboxType);
}

}  // namespace

void raz1DispatchLocalConnection(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.methodNumber == kConstructor) {
        Raz1Object* self = call.thisValue.object();
        if (!call.isConstruct || !self || !isPlainNativeReceiver(self))
            return;
        self->setKind(kRaz1KindLocalConnection);
        self->setNativeData(uintptr_t(new LegacyLocalConnection(player, self)));
        self->setNativeHandler(releaseLocalConnection);
        return;
    }
    LegacyLocalConnection* endpoint = endpointOf(call.thisValue);
    if (!endpoint)
        return;
    switch (call.methodNumber) {
    case kConnect: call.result = Raz1Value::fromBool(connect(call, endpoint)); return;
    case kSend: call.result = Raz1Value::fromBool(send(call, endpoint)); return;
    case kClose: {
        endpoint->used = true;
        endpoint->connected = false;
        LocalConnectionManager* m = LocalConnectionManager::existing(player, endpoint->perUser);
        call.result = Raz1Value::fromBool(m && m->stopListening(endpoint));
        return;
    }
    case kDomain:
        call.result = player->raz1()->newString(localConnectionOwnDomain(endpoint->context()).c_str());
        return;
    case kGetPerUser: call.result = Raz1Value::fromBool(endpoint->perUser); return;
    case kSetPerUser: {
        bool value = call.argc >= 1 && player->raz1()->toBoolean(call.args[0]);
        if (!endpoint->used) {
            endpoint->perUser = value;
        } else if (value != endpoint->perUser) {
            // The mailbox was chosen by the first connect, send or close.
            if (DebuggerAgent* agent = player->debuggerAgent(); agent && agent->isConnected())
                agent->reportFault(kWarningCategory, kWarningPerUserAfterUse, nullptr, nullptr);
        }
        return;
    }
    default: return;
    }
}

}  // namespace tuvo
