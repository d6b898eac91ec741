// The loading half of the legacy LoadVars and XML objects (native class
// 301): load (0), send (1), sendAndLoad (2) and decoding URL-encoded
// variables into an object (3).
//
// A load or a sendAndLoad queues a player request that carries its target
// object; the frame's request pass hands it to the server here, which
// opens a URL load whose bytes a data movie collects for the object. At the
// end the object hears "onHTTPStatus" (content of version 8 and later, not
// for files) and then gets the text, or undefined when the load failed or
// was refused: its "onData", or for LoadVars and XML objects without one
// the decoding or parsing and "onLoad" (Raz1LoadedData.h). A send without a window is a request whose
// answer nobody reads; a send to a window is the system's to open.
#include <cstring>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/xml/Raz1LoadedData.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/url/CustomHeaders.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/LegacyRequestServer.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/StreamAccessCheck.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/MultipartBodyGuard.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlClassification.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

enum LoadVarsMethod : uintptr_t { kLoad = 0, kSend = 1, kSendAndLoad = 2, kDecode = 3 };

// The attributes of the load's own members on the target (hidden from
// enumeration, not deletable).
constexpr uint32_t kLoadMemberAttributes = 3;

// A load whose bytes become text for a legacy object: the base loader fills
// a data movie (made here, with the object as its load target), which
// counts "_bytesLoaded" and "_bytesTotal" on it and ends with "onData".
class LegacyDataLoader final : public URLLoaderCore {
public:
    LegacyDataLoader(CorePlayer* player, Raz1Object* target, int32_t requesterVersion)
        : URLLoaderCore(player), target_(target), requesterVersion_(requesterVersion) {
        if (target_) {
            target_->incrementRef();
            setTargetMovie(newLoaderMovie(player, target_));
        }
    }
    ~LegacyDataLoader() override {
        if (target_)
            target_->decrementRef();
    }

    void onData(const uint8_t* bytes, int64_t length) override {
        if (target_)
            URLLoaderCore::onData(bytes, length);
    }
    void onComplete() override {
        if (released() || accessPending())
            return URLLoaderCore::onComplete();
        fireHTTPStatus();
        URLLoaderCore::onComplete();
    }
    void onError() override {
        if (inErrorHandler_ || released())
            return;
        fireHTTPStatus();
        URLLoaderCore::onError();
    }

private:
    // The status of the answer, for content of version 8 and later that
    // loaded over the network into a LoadVars or XML object.
    void fireHTTPStatus() {
        if (!target_ || requesterVersion_ < 8 || player_->isClosing())
            return;
        if (target_->kind() != kRaz1KindLoadVars && target_->kind() != kRaz1KindXML)
            return;
        if (stream_->requestURL().kind() == ParsedURL::kFile)
            return;
        callWithOneArgument(player_, target_, "onHTTPStatus", player_->raz1()->newNumber(stream_->status()));
    }

    Raz1Object* target_;
    int32_t requesterVersion_;
};

// The header pairs of a "_customHeaders" array: names and values
// alternating, a non-string entry empty.
CustomHeaderList customHeadersOf(CorePlayer* player, Raz1Object* self) {
    CustomHeaderList pairs;
    Raz1Value list;
    if (!player->raz1()->getMemberByName(self, "_customHeaders", &list, 0, nullptr) || !list.isObject())
        return pairs;
    Raz1Object* array = list.object();
    int32_t length = array->getLength();
    for (int32_t i = 0; i < length; ++i) {
        Raz1Value v;
        if (array->getElement(i, &v) && v.isString()) {
            OwnedCString text(player->raz1()->toCString(v));
            pairs.emplace_back(std::string(text.get()));
        } else {
            pairs.emplace_back(std::nullopt);
        }
    }
    return pairs;
}

// Loads, sends and sends-and-loads: the player request (queued), or false.
Raz1Value startLoad(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    uintptr_t method = call.methodNumber;
    Raz1Value refused = Raz1Value::fromBool(false);
    if (call.argc < 1)
        return refused;
    Raz1Object* target = nullptr;
    if (method == kSendAndLoad) {
        if (call.argc < 2 || !call.args[1].isObject())
            return refused;
        target = call.args[1].object();
    }
    OwnedCString url(player->raz1()->toCString(call.args[0]));
    if (isAsfunctionUrl(url.get()))
        return refused;
    bool post = method != kLoad;
    if (method != kLoad && call.argc >= 3) {
        OwnedCString how(player->raz1()->toCString(call.args[2]));
        if (equalsNoCaseAscii(how.get(), "GET"))
            post = false;
    }
    // What is sent: the object's variables as its string (its toString gives
    // the URL-encoded form). The system's code page is UTF-8 here, so the
    // text goes as it is.
    std::string data;
    if (method != kLoad) {
        OwnedCString text(player->raz1()->toCString(call.thisValue));
        data = text.get();
    }
    std::string requestUrl = url.get();
    ZarvelString headerText;
    bool guarded = false;
    if (post) {
        Raz1Object* self = player->raz1()->toObject(call.thisValue);
        if (!self)
            return refused;
        std::string contentType;
        Raz1Value type;
        if (player->raz1()->getMemberByName(self, "contentType", &type, 0, nullptr) && type.isString()) {
            OwnedCString text(player->raz1()->toCString(type));
            contentType = text.get();
            guarded = isBlockedMultipartBody(contentType.c_str(), reinterpret_cast<const uint8_t*>(data.data()),
                                             uint32_t(data.size()));
        }
        headerText = filterCustomHeaders(contentType.c_str(), customHeadersOf(player, self), nullptr, nullptr,
                                         nullptr);
    } else if (!data.empty()) {
        requestUrl += "?" + data;
    }
    const char* window = nullptr;
    OwnedCString windowName(nullptr);
    uint32_t flags = kUrlRequestLoadVariables;
    if (method == kLoad) {
        target = player->raz1()->toObject(call.thisValue);
    } else if (method == kSend && call.argc >= 2 && !call.args[1].isNullOrUndefined()) {
        windowName = OwnedCString(player->raz1()->toCString(call.args[1]));
        window = windowName.get();
        flags = kUrlRequestToWindow;
    }
    if (post)
        flags |= kUrlRequestPost;
    if (target) {
        target->setMemberByName("loaded", Raz1Value::fromBool(false), kLoadMemberAttributes);
        target->setMemberByName("_bytesLoaded", player->raz1()->newNumber(0), kLoadMemberAttributes);
        target->setMemberByName("_bytesTotal", Raz1Value::undefined(), kLoadMemberAttributes);
    }
    auto* request = new PlayerUrlRequest(player->collector(), requestUrl.c_str(), window, flags,
                                         player->contentContexts().currentContext());
    if (post)
        request->body.assign(data.begin(), data.end());
    request->headers = headerText;
    request->requesterSwfVersion = player->runningSwfVersion();
    request->setLoadTarget(target);
    request->needsAccessCheck = guarded;
    installLegacyRequestServer(player);
    player->security().admitUrlRequest(request);
    return Raz1Value::fromBool(true);
}

}  // namespace

bool serveLegacyDataRequest(CorePlayer* player, PlayerUrlRequest* r) {
    if (!(r->flags & kUrlRequestLoadVariables) || (r->flags & kUrlRequestToWindow))
        return false;
    auto* target = static_cast<Raz1Object*>(r->loadTarget);
    auto* loader = new LegacyDataLoader(player, target, r->requesterSwfVersion);
    SecurityContext* context = r->securityContext;
    ZarvelString resolved = player->security().resolveUrlForContext(r->url.c_str(), context);
    HttpHeaderBlock headers(r->headers.c_str(), HttpHeaderBlock::Mode::ContentType);
    bool post = (r->flags & kUrlRequestPost) != 0;
    loadFile(loader, resolved.c_str(), post ? &r->body : nullptr, &headers, context, kStreamRequestPlayerData,
             r->requesterSwfVersion);
    bool ask = context && (r->needsAccessCheck || (post && hasScriptHeaders(headers)));
    delete r;
    if (ask) {
        UrlStream::Options options;
        options.realmKind = kStreamRealmExact;
        StreamAccessCheck::ask(loader->stream(), context, context->effectiveUrl().text(), resolved.c_str(), options,
                               startQueuedRequest, &headers);
    } else {
        loader->startTransfer();
    }
    return true;
}

namespace Raz1LoadVarsNatives {

void dispatch(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    switch (call.methodNumber) {
    case kDecode: {
        Raz1Object* self = player->raz1()->toObject(call.thisValue);
        if (!self || call.argc < 1 || !(self->isPlainObject() || self->kind() == kRaz1KindLoadVars))
            return;
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        player->raz1()->decodeVariables(self, text.get(), std::strlen(text.get()), player->runningSwfVersion());
        return;
    }
    case kLoad:
    case kSend:
    case kSendAndLoad: call.result = startLoad(call); return;
    default: return;
    }
}

}  // namespace Raz1LoadVarsNatives

}  // namespace tuvo
