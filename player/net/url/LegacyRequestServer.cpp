#include "player/net/url/LegacyRequestServer.h"

#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/net/url/LegacyMovieLoad.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

namespace {

// The text after "asfunction:" (leading white space and the prefix's
// letter case ignored), or null for another URL.
const char* asfunctionCall(const char* url) {
    return isAsfunctionUrl(url) ? skipSpaceAndPrefixNoCase(url, "asfunction:") : nullptr;
}

// An "asfunction:" request (a link's): the function it names is called on
// the request's clip, with the text after the first comma as its one
// argument (none without a comma), inside the clip's security context.
// Only a request its requester was permitted to navigate, from content
// that is not ActionScript 3, calls anything; any other is dropped.
void serveAsfunction(CorePlayer* player, PlayerUrlRequest* r, const char* call) {
    SecurityContext* context = r->securityContext;
    bool allowed = r->navigationPermitted && !(context && context->isAs3());
    Raz1Object* clip = allowed && r->targetRef ? r->targetRef->resolve(TargetAccess::Skip) : nullptr;
    std::string text = call;
    delete r;
    if (!clip)
        return;
    clip->incrementRef();
    size_t comma = text.find(',');
    Raz1Value name = player->newString(text.substr(0, comma).c_str());
    Raz1Value argument;
    int32_t argc = 0;
    if (comma != std::string::npos) {
        argument = player->newString(text.c_str() + comma + 1);
        argc = 1;
        player->pushValue(argument);
    }
    {
        SecurityContextScope scope(player, clip->securityContext());
        Raz1Value result;
        if (player->callMethodByName(clip, name, argc, &argument, &result))
            player->processActionQueues(0);
    }
    if (argc)
        player->popValue();
    clip->decrementRef();
}

bool serveLegacyRequest(CorePlayer* player, PlayerUrlRequest* request) {
    if (const char* call = asfunctionCall(request->url.c_str())) {
        serveAsfunction(player, request, call);
        return true;
    }
    return loadIntoTarget(player, request);
}

}  // namespace

bool loadIntoTarget(CorePlayer* player, PlayerUrlRequest* request) {
    // No load starts for a URL this long: the request is taken and dropped
    // before anything of its target changes.
    if (request->url.length() >= kMaxLoadUrlLength) {
        delete request;
        return true;
    }
    // Variables for a clip or level before those for an object.
    return serveLegacyClipVariablesRequest(player, request) || serveLegacyDataRequest(player, request) ||
           serveLegacyMovieRequest(player, request) || serveLegacyUnloadRequest(player, request);
}

void installLegacyRequestServer(CorePlayer* player) { player->security().setUrlRequestServer(&serveLegacyRequest); }

}  // namespace tuvo
