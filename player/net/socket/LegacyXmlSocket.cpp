// The legacy XMLSocket object (native class 400): methods 0 connect(host,
// port), 1 send(values...), 2 close(); the object's "onConnect(success)",
// "onData(text)" and "onClose()" handlers report the connection (an object
// without "onData" hears "onXML(document)"). Messages are texts each ended
// by one zero byte, both ways.
//
// One core per connect: it asks the socket policy files first, then
// connects. The connect's deadline (the object's "timeout", 250 to 600000
// ms, 20 s when missing) is a record of the player's LegacyXmlSocketDeadlines.
// The object holds the core as its native data; the core points back to the
// object until either goes (the object is not kept alive by its
// connection), and the object is a plain one again once it has neither a
// core nor a deadline.
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "player/base/UrlEncodedVariables.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/core/PlatformFactory.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/legacy/xml/Raz1XmlClass.h"
#include "player/net/PlayerNetState.h"
#include "player/net/socket/LegacyXmlSocket.h"
#include "player/net/socket/PlatformSocketCore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlClassification.h"
#include "player/security/UrlStream.h"

namespace tuvo {

namespace {

constexpr int32_t kDefaultTimeoutMs = 20000;
constexpr int32_t kMinTimeoutMs = 250;
constexpr int32_t kMaxTimeoutMs = 600000;

class LegacyXmlSocketCore;

// The access request of one connect: it finds its core again by the
// registry id (the core may be gone when the policy files answer).
class LegacyXmlSocketAccess final : public UrlStream {
public:
    LegacyXmlSocketAccess(CorePlayer* player, SecurityContext* context, Completion completion,
                          const char* contentUrl, const char* location, uint32_t coreId, Options options)
        : UrlStream(player, context, completion, contentUrl, location, contentUrl, location, options),
          coreId(coreId) {}
    uint32_t coreId;
};

bool callHandler(CorePlayer* player, Raz1Object* o, const char* name, int32_t argc, const Raz1Value* argv);
// How a connect ended, as onConnect hears it.
enum class ConnectOutcome : uint8_t { Failed, Connected };
void deliverConnect(CorePlayer* player, Raz1Object* object, ConnectOutcome outcome);
void settle(Raz1Object* object);

class LegacyXmlSocketCore final : public PlatformSocketCore {
public:
    LegacyXmlSocketCore(CorePlayer* player, Raz1Object* object)
        : PlatformSocketCore(player, SocketTransport::Plain), object_(object) {}
    // A core the registry's sweep deletes may still be the object's.
    ~LegacyXmlSocketCore() override { unlinkObject(); }

    // The object is being destroyed: nothing more reaches it.
    void forgetObject() {
        object_ = nullptr;
        finish();
    }
    // Ends the connection without a close report and hands the core to the
    // registry's sweep; the object keeps no link to it.
    void finish() {
        unlinkObject();
        setState(kSocketClosed, SocketNotice::Quiet);
        closeConnection();
        if (!ownerReleased())
            releaseFromOwner();
    }

    void startAccess(const std::string& host, int32_t port, int32_t addressState);

    bool canSend() const { return state() == kSocketConnecting || state() == kSocketConnected; }

    void onConnectResult(bool failed) override {
        Raz1Object* o = object_;
        if (!o)
            return;
        if (failed && connectKind_ == kAddressFromRealm) {
            // The realm's remembered address did not answer: the policy
            // files are asked about the host again.
            startAccess(remoteHost(), remotePort(), 1);
            return;
        }
        if (failed)
            unlinkObject();
        deliverConnect(player_, o, failed ? ConnectOutcome::Failed : ConnectOutcome::Connected);
    }

    void onPeerClosed() override {
        if (Raz1Object* o = object_; o && !player_->isClosing())
            callHandler(player_, o, "onClose", 0, nullptr);
    }

    void onData(int32_t kind, const uint8_t* bytes, uint32_t count) override {
        if (kind == kSocketDataError || player_->isClosing())
            return;
        for (uint32_t i = 0; i < count && object_; ++i) {
            if (bytes[i]) {
                message_.push_back(char(bytes[i]));
                continue;
            }
            std::string message;
            message.swap(message_);
            deliverMessage(message);
        }
    }

private:
    static void accessAnswered(UrlStream* request, bool allowed) {
        auto* r = static_cast<LegacyXmlSocketAccess*>(request);
        NetworkASyncObject* found = networkRegistry().findById(r->coreId);
        if (SocketCore* socket = asyncObjectAs<SocketCore>(found))
            static_cast<LegacyXmlSocketCore*>(socket)->onAccessResult(request, allowed);
    }

    void failConnect() {
        Raz1Object* o = object_;
        finish();
        if (o)
            deliverConnect(player_, o, ConnectOutcome::Failed);
    }

    void onAccessResult(UrlStream* request, bool allowed) {
        if (!object_ || ownerReleased())
            return;
        if (!allowed) {
            failConnect();
            return;
        }
        const PolicyQuestion& q = request->policy;
        bool started;
        if (q.address.valid() && (q.addressState == kAddressFromRealm || q.addressState == kAddressFromPolicySocket)) {
            if (address_.valid() && address_.sameHostAs(q.address)) {
                failConnect();
                return;
            }
            connectKind_ = q.addressState;
            address_ = q.address;
            started = connectToAddress(address_, host_.c_str(), q.port, true);
        } else {
            connectKind_ = kAddressFromPolicySocket;
            started = connectByName(host_.c_str(), q.port, true);
        }
        if (!started)
            failConnect();
    }

    void unlinkObject() {
        Raz1Object* o = object_;
        object_ = nullptr;
        if (o && o->kind() == kRaz1KindXMLSocket && o->nativeData() == uintptr_t(this)) {
            o->setNativeData(0);
            settle(o);
        }
    }

    // A message as a string of the content's version: the bytes as they
    // are before version 6; from 6 UTF-16 after a byte-order mark, else
    // UTF-8.
    void deliverMessage(const std::string& message) {
        Raz1Object* o = object_;
        SecurityContext* context = o->securityContext();
        int32_t version = context ? context->swfVersion() : player_->runningSwfVersion();
        Raz1Value text;
        auto mark = [&](uint8_t a, uint8_t b) {
            return message.size() >= 2 && uint8_t(message[0]) == a && uint8_t(message[1]) == b;
        };
        if (version >= 6 && (mark(0xFE, 0xFF) || mark(0xFF, 0xFE))) {
            bool bigEndian = uint8_t(message[0]) == 0xFE;
            std::u16string units;
            for (size_t at = 2; at + 1 < message.size(); at += 2) {
                uint8_t first = uint8_t(message[at]), second = uint8_t(message[at + 1]);
                units.push_back(char16_t(bigEndian ? first << 8 | second : second << 8 | first));
            }
            text = player_->raz1()->internUtf16(units.data(), int32_t(units.size()));
        } else {
            text = player_->raz1()->stringFromBytes(message.c_str(), version);
        }
        if (callHandler(player_, o, "onData", 1, &text))
            return;
        // Without an "onData" of its own the object hears "onXML" with the
        // message as an XML document, as the class library's "onData" does.
        player_->raz1()->pushValue(text);
        Raz1Value document = newRaz1XmlValue(player_, player_->raz1()->toStringValue(text).string());
        player_->raz1()->pushValue(document);
        callHandler(player_, o, "onXML", 1, &document);
        player_->raz1()->popValue();
        player_->raz1()->popValue();
    }

    Raz1Object* object_;
    std::string message_;
    std::string host_;
    int32_t connectKind_ = 0;
    SocketAddress address_;
};

LegacyXmlSocketCore* coreOf(Raz1Object* object) {
    if (!object || object->kind() != kRaz1KindXMLSocket)
        return nullptr;
    return reinterpret_cast<LegacyXmlSocketCore*>(object->nativeData());
}

LegacyXmlSocketDeadlines* deadlinesOf(CorePlayer* player) {
    PlayerNetState* state = existingNetStateOf(player);
    return state ? &state->xmlSocketDeadlines() : nullptr;
}

// The object is destroyed: its core and its deadline go.
void releaseXmlSocket(Raz1Object* object, uintptr_t nativeData) {
    if (auto* core = reinterpret_cast<LegacyXmlSocketCore*>(nativeData))
        core->forgetObject();
    if (LegacyXmlSocketDeadlines* deadlines = deadlinesOf(object->player()))
        deadlines->remove(object);
}

// An object with neither a core nor a deadline is a plain object again.
void settle(Raz1Object* object) {
    LegacyXmlSocketDeadlines* deadlines = deadlinesOf(object->player());
    if (object->nativeData() || (deadlines && deadlines->find(object)))
        return;
    object->setNativeHandler(nullptr);
    object->setKind(kRaz1KindObject);
}

bool callHandler(CorePlayer* player, Raz1Object* o, const char* name, int32_t argc, const Raz1Value* argv) {
    SecurityContextScope scope(player, o->securityContext());
    Raz1Value result;
    return player->raz1()->callMethodByName(o, player->raz1()->newString(name), argc, argv, &result);
}

// The connect's outcome, while the object waits for one: a success at
// once; a failure once the deadline has passed (the sweep marks it).
void deliverConnect(CorePlayer* player, Raz1Object* object, ConnectOutcome outcome) {
    bool success = outcome == ConnectOutcome::Connected;
    LegacyXmlSocketDeadlines* deadlines = deadlinesOf(player);
    LegacyXmlSocketDeadlines::Record* record = deadlines ? deadlines->find(object) : nullptr;
    if (!record || player->isClosing())
        return;
    if (!success && !record->failed) {
        record->failed = true;
        return;
    }
    deadlines->remove(object);
    settle(object);
    Raz1Value argument = Raz1Value::fromBool(success);
    callHandler(player, object, "onConnect", 1, &argument);
}

void LegacyXmlSocketCore::startAccess(const std::string& host, int32_t port, int32_t addressState) {
    host_ = host;
    std::string location = "xmlsocket://" + socketLocationHost(host) + ":" + std::to_string(port);
    if (!socketsEnabledFor(player_, host)) {
        failConnect();
        return;
    }
    SecurityContext* context = object_ ? object_->securityContext() : nullptr;
    const char* contentUrl = context ? context->effectiveUrl().text() : "";
    UrlStream::Options options;
    options.realmKind = kStreamRealmExact;
    auto* request =
        new LegacyXmlSocketAccess(player_, context, accessAnswered, contentUrl, location.c_str(), id(), options);
    request->policy.addressState = addressState;
    request->policy.port = port;
    resolveStreamAccess(request);
}

// The object's "timeout", clamped; the default when it is missing.
int32_t connectTimeout(CorePlayer* player, Raz1Object* object) {
    Raz1Value v;
    if (!player->raz1()->getMemberByName(object, "timeout", &v, 0, nullptr) || v.isUndefined())
        return kDefaultTimeoutMs;
    double ms = player->raz1()->toNumber(v);
    if (std::isnan(ms))
        return kMinTimeoutMs;
    return int32_t(std::clamp(ms, double(kMinTimeoutMs), double(kMaxTimeoutMs)));
}

void connect(Raz1NativeCall& call, Raz1Object* object) {
    CorePlayer* player = call.player;
    call.result = Raz1Value::fromBool(false);
    if (call.argc != 2)
        return;
    if (LegacyXmlSocketCore* old = coreOf(object))
        old->finish();
    double port = player->raz1()->toNumber(call.args[1]);
    if (!(port >= 0 && port < 65536))
        return;
    if (object->kind() != kRaz1KindObject && object->kind() != kRaz1KindXMLSocket)
        return;
    SecurityContext* context = object->securityContext();
    SecurityContextScope scope(player, context);
    std::string host;
    if (call.args[0].isNullOrUndefined()) {
        ZarvelString domain = securityDomainOfUrl(context ? context->effectiveUrl().text() : "", DomainMatching::Exact);
        host.assign(domain.c_str());
    } else {
        char* text = player->raz1()->toCString(call.args[0]);
        host = text ? text : "";
        systemFree(text);
    }
    if (player->security().checkUrlNavigation(("http://" + host).c_str(), context, kNavigateConnection,
                                              UserGesture::NotNeeded) != kNavigationAllowed)
        return;
    LegacyXmlSocketDeadlines& deadlines = netStateOf(player).xmlSocketDeadlines();
    if (!deadlines.find(object))
        deadlines.add(object, player->platform().currentTimeMs() + connectTimeout(player, object));
    auto* core = new LegacyXmlSocketCore(player, object);
    object->setKind(kRaz1KindXMLSocket);
    object->setNativeData(uintptr_t(core));
    object->setNativeHandler(releaseXmlSocket);
    core->startAccess(host, int32_t(port), 0);
    call.result = Raz1Value::fromBool(true);
}

}  // namespace

LegacyXmlSocketDeadlines::Record* LegacyXmlSocketDeadlines::find(const Raz1Object* object) {
    for (Record& r : records_)
        if (r.object == object)
            return &r;
    return nullptr;
}

void LegacyXmlSocketDeadlines::add(Raz1Object* object, double deadline) { records_.push_back({object, deadline, false}); }

void LegacyXmlSocketDeadlines::remove(const Raz1Object* object) {
    std::erase_if(records_, [&](const Record& r) { return r.object == object; });
}

void LegacyXmlSocketDeadlines::sweep(CorePlayer* player) {
    double now = player->platform().currentTimeMs();
    std::vector<Raz1Object*> due;
    for (Record& r : records_)
        if (r.deadline < now) {
            r.failed = true;
            due.push_back(r.object);
        }
    // Each call may run content that connects or drops other objects.
    for (Raz1Object* object : due) {
        if (!find(object))
            continue;
        if (LegacyXmlSocketCore* core = coreOf(object))
            core->finish();
        deliverConnect(player, object, ConnectOutcome::Failed);
    }
}

void raz1DispatchXmlSocket(Raz1NativeCall& call) {
    Raz1Object* object = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    if (!object)
        return;
    switch (call.methodNumber) {
    case 0:
        connect(call, object);
        break;
    case 1:
        if (LegacyXmlSocketCore* core = coreOf(object); core && core->canSend()) {
            for (int32_t i = 0; i < call.argc; ++i) {
                char* text = call.player->raz1()->toCString(call.args[i]);
                core->appendStringToSend(text ? text : "");
                systemFree(text);
            }
            core->appendByteToSend(0);
            core->flushSend();
        }
        break;
    case 2:
        if (LegacyXmlSocketCore* core = coreOf(object))
            core->finish();
        break;
    default:
        break;
    }
}

}  // namespace tuvo
