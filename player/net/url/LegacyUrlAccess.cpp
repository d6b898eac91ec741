// The legacy URL access question (native class 15, method 0 with a URL):
// may the object's content read that URL? The player's access decision
// answers, at once or once the policy files it needs have loaded, and the
// object, when it is still there, broadcasts "onResolveSuccess" or
// "onResolveFailure" with the URL. The object is not kept alive by the
// question.
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlStream.h"

namespace tuvo {

namespace {

class UrlAccessQuestion final : public UrlStream {
public:
    UrlAccessQuestion(CorePlayer* player, SecurityContext* context, const char* url, Raz1TargetRef* object,
                      const Options& options)
        : UrlStream(player, context, onAccessResolved, context->effectiveUrl().text(), url, context->effectiveUrl().text(),
                    url, options),
          object_(object) {}

private:
    static void onAccessResolved(UrlStream* s, bool allowed) {
        auto* question = static_cast<UrlAccessQuestion*>(s);
        CorePlayer* player = question->player();
        Raz1Object* object = question->object_ ? question->object_->resolve(TargetAccess::Skip) : nullptr;
        if (!object || player->isClosing())
            return;
        SecurityContextScope scope(player, question->securityContext());
        Raz1Value url = player->raz1()->stringFromBytes(question->requestedUrl().c_str(), player->runningSwfVersion());
        player->raz1()->pushValue(url);
        player->raz1()->broadcastMessageByName(object, allowed ? "onResolveSuccess" : "onResolveFailure", 1, &url);
        player->raz1()->popValue();
    }

    Raz1TargetRef* object_;
};

}  // namespace

namespace Raz1UrlAccessNatives {

void dispatch(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.methodNumber != 0 || call.argc < 1 || !call.args[0].isString())
        return;
    Raz1Object* self = player->raz1()->toObject(call.thisValue);
    SecurityContext* context = self ? self->securityContext() : nullptr;
    if (!context)
        return;
    OwnedCString url(player->raz1()->toCString(call.args[0]));
    UrlStream::Options options;
    options.realmKind = kStreamRealmExact;
    resolveStreamAccess(new UrlAccessQuestion(player, context, url.get(), self->targetRef(), options));
}

}  // namespace Raz1UrlAccessNatives

}  // namespace tuvo
