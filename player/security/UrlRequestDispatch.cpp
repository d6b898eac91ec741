// What the frame's request pass does with a request for a window of the
// system, whoever queued it (navigateToURL checks at its call, the legacy
// getURL and text links do not): the URL's kind, the requester's sandbox
// and the networking mode decide, then the system's opener takes the URL.
// Every refusal is silent towards the requester; an attached debugger
// hears of the sandbox refusals.
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

namespace {

bool beginsWithNoCase(const char* url, const char* prefix) { return skipSpaceAndPrefixNoCase(url, prefix) != nullptr; }

}  // namespace

bool PlayerSecurityState::dispatchUrlRequest(PlayerUrlRequest* r) {
    SecurityContext* context = r->securityContext;
    if (!context || r->url.isEmpty())
        return false;
    const char* url = r->url.c_str();
    // Content that may not read local files may not open them either.
    CoreGlobals* globals = player_->globals();
    if (globals && configurationRefuses(*globals, &CoreSettings::localFileReadDisable, context) &&
        !player_->isPrivilegedContent(context)) {
        ParsedURL resolved(resolveUrlForContext(url, context).c_str(), nullptr, ParsedURL::Resolve::No);
        if (resolved.kind() == ParsedURL::kFile)
            return false;
    }
    // Printing is not offered, and no fscommand runs through a URL.
    if (beginsWithNoCase(url, "Print:") || beginsWithNoCase(url, "PrintAsBitmap:") ||
        beginsWithNoCase(url, "FSCommand:"))
        return false;
    std::string window = r->hasWindowName() ? r->windowName.c_str() : "";
    if (isScriptingUrl(url)) {
        SecurityContext* judged = r->callerContext ? r->callerContext : context;
        if (!canScriptHost(judged, HostWindow::Page)) {
            notifyDebuggerOfViolation(url, judged->effectiveUrl().text(), 0);
            return false;
        }
    } else if (isSameWindowTarget(window.c_str()) && !canScriptHost(context, HostWindow::Same)) {
        notifyDebuggerOfViolation(url, context->effectiveUrl().text(), 0);
        return false;
    }
    // A local file's content names windows by the player's private alias,
    // so that it cannot reach a window another page named.
    if (!window.empty() && context->sandboxType() == kSandboxLocalWithFile && !isSameWindowTarget(window.c_str()) &&
        !equalsNoCaseAscii(window.c_str(), "_blank"))
        window = windowAlias(window.c_str());
    ZarvelString resolved = resolveUrlForContext(url, context);
    if (!isNavigationSchemeAllowed(resolved.c_str(), context,
                                   r->navigationPermitted || player_->contentContexts().isElevated())) {
        notifyDebuggerOfViolation(resolved.c_str(), context->effectiveUrl().text(), 0);
        return false;
    }
    if (resolved.isEmpty())
        return false;
    if (player_->contentContexts().networkingMode() != kNetworkingAll && !context->hasPrivilegedRealm()) {
        notifyDebuggerOfViolation(resolved.c_str(), context->effectiveUrl().text(), 0);
        return false;
    }
    // The opener takes a URL only (it opens with a GET; GET data is in
    // the URL already): body and headers stay behind.
    return openUrlInSystem(resolved.c_str(), window.empty() ? "_blank" : window.c_str());
}

}  // namespace tuvo
