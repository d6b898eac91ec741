// Whether content may request a URL at all (sandbox, scheme, networking
// mode, restricted ports), which URLs it may open in a window of the
// system, whether it may script the page that embeds the player, and the
// player's private window aliases.
#include <cctype>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/NumericHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/SystemUrlOpener.h"
#include "player/security/ApplicationSecurityHost.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

namespace {

// The notice codes of navigation refusals.
constexpr int32_t kNoticeLocalContent = 50;
constexpr int32_t kNoticeRemoteToLocal = 51;
constexpr int32_t kNoticeScriptingUrl = 95;

const char* const kLocalBlockedSchemes[] = {"telnet:", "news:",   "gopher:", "imap:", "nntp:", "snews:",
                                            "wais:",   "pop3:",   "rtsp:",   "rlogin:", "mms:", "view-source:"};

// The scheme of a URL is well formed: letters, digits, "+", "." and "-"
// (and "[") before its ':', beginning with a letter. A text without a scheme
// passes.
bool schemeSyntaxValid(const char* url) {
    bool bad = false;
    for (const char* p = url; *p; ++p) {
        char c = *p;
        if (c == ' ' || c == '#' || c == '/' || c == ';' || c == '=' || c == '?')
            return true;
        if (c == ':') {
            // A scheme with other characters passes only as the name of a
            // mounted volume, and this system names none that way.
            if (bad)
                return false;
            return std::isalpha(uint8_t(url[0])) != 0;
        }
        if (!std::isalnum(uint8_t(c)) && c != '+' && c != '.' && c != '-' && c != '[')
            bad = true;
    }
    return true;
}

bool isDriveLetterPath(const char* text) {
    return std::isalpha(uint8_t(text[0])) && (text[1] == ':' || text[1] == '|');
}

// The navigation scheme table: per sandbox, the URL prefixes content may
// open in a window without ("not permitted") and with a user's gesture.
const char* const kAnyUrl[] = {"*", nullptr};
const char* const kRemotePermitted[] = {"http:/", "https:/", "mailto:", nullptr};
const char* const kLocalFilePermitted[] = {"file:/", "mailto:", nullptr};
const char* const kLocalNetworkPermitted[] = {"http:/", "https:/", "file:", "mailto:", nullptr};
const char* const kLocalTrustedPermitted[] = {"http:/", "https:/", "file:/", "mailto:", nullptr};
const char* const* const kNavigationSchemes[6][2] = {
    {nullptr, kRemotePermitted},       {nullptr, kLocalFilePermitted}, {nullptr, kLocalNetworkPermitted},
    {nullptr, kLocalTrustedPermitted}, {kAnyUrl, kAnyUrl},             {kAnyUrl, kAnyUrl},
};

}  // namespace

const char* PlayerSecurityState::allowScriptAccessName() const {
    switch (allowScriptAccess()) {
    case kScriptAccessAlways:
        return "\"always\"";
    case kScriptAccessNever:
        return "\"never\"";
    case kScriptAccessSameDomain:
        return "\"sameDomain\"";
    default:
        return "";
    }
}

const char* PlayerSecurityState::allowNetworkingName() const {
    switch (player_->contentContexts().networkingMode()) {
    case kNetworkingInternal:
        return "\"internal\"";
    case kNetworkingNone:
        return "\"none\"";
    default:
        return "\"all\"";
    }
}

ZarvelString PlayerSecurityState::resolveUrlForContext(const char* url, SecurityContext* context) {
    return resolveUrlFromBase(url, context ? &context->contentUrl() : nullptr);
}

ZarvelString PlayerSecurityState::resolveStreamUrl(const char* name, SecurityContext* context) {
    if (context)
        return resolveUrlForContext(name, context);
    std::string main = player_->mainMovieUrl();
    ParsedURL root(main.c_str(), nullptr, ParsedURL::Resolve::No);
    return resolveUrlFromBase(name, main.empty() ? nullptr : &root);
}

ZarvelString PlayerSecurityState::resolveUrlFromBase(const char* url, const ParsedURL* base) {
    if (!url)
        return ZarvelString("");
    // Below an app: or app-storage: root paths resolve within it (never
    // above it); the URL record would take such a URL as one flat name.
    ZarvelString app;
    if (base && resolveAppUrlText(url, base->text(), player_->applicationRootPath().length() > 0, app))
        return app;
    ParsedURL resolved(url, base, ParsedURL::Resolve::Yes);
    return resolved.fullURL();
}

int32_t PlayerSecurityState::checkUrlNavigation(const char* url, SecurityContext* context, int32_t requestKind,
                                                UserGesture gesture) {
    if (!url || !context || !context->effectiveRealm())
        return kNavigationUndecided;
    const char* contentUrl = context->effectiveUrl().text();
    auto refuse = [&](int32_t result, int32_t notice) {
        notifyDebuggerOfViolation(url, contentUrl, notice);
        return result;
    };
    if (gesture == UserGesture::Needed && !player_->isPrivilegedContent(context))
        return refuse(kNavigationNeedsGesture, 0);
    if (!context->hasPrivilegedRealm() && player_->contentContexts().networkingMode() == kNetworkingNone)
        return refuse(kNavigationNetworkingOff, 0);
    if (!schemeSyntaxValid(url))
        return refuse(kNavigationBadScheme, 0);
    int32_t sandbox = context->sandboxType();
    if (sandbox == kSandboxLocalWithFile)
        for (const char* scheme : kLocalBlockedSchemes)
            if (skipSpaceAndPrefixNoCase(url, scheme))
                return refuse(kNavigationLocalRefused, 0);
    if (requestKind != kNavigateWindow && isScriptingUrl(url))
        return refuse(kNavigationScriptingUrl, kNoticeScriptingUrl);

    ZarvelString resolvedText = resolveUrlForContext(url, context);
    ParsedURL resolved(resolvedText.c_str(), nullptr, ParsedURL::Resolve::No);
    const char* r = resolved.text();
    bool fileLike = skipPrefixNoCase(r, "file://") || isDriveLetterPath(r) ||
                    resolved.kind() == ParsedURL::kNetworkPath;
    if (resolved.host().isEmpty() && !fileLike)
        return kNavigationAllowed;
    if (sandbox != kSandboxLocalTrusted && sandbox != kSandboxApplication &&
        !isPortAllowed(resolved.effectivePort(), resolved.kind()))
        return kNavigationRestrictedPort;  // no notice for ports

    if (RealmPolicy* policy = context->realmPolicy()) {
        int32_t answer = policy->mayNavigate(resolved, context, player_, requestKind);
        if (answer == kNavigationAllowed)
            return kNavigationAllowed;
        if (answer == kNavigationBlocked)
            return refuse(kNavigationBlocked, kNoticeRemoteToLocal);
        if (answer == kNavigationLocalRefused) {
            contexts_.showLocalSecurityNotice(contentUrl, resolved.host().c_str(), false, context->swfVersion(),
                                              context->swfVersion());
            return refuse(kNavigationLocalRefused, kNoticeLocalContent);
        }
        if (answer != 0)
            return refuse(answer, 0);
    }

    bool isFile = resolved.kind() == ParsedURL::kFile;
    switch (sandbox) {
    case kSandboxLocalTrusted:
        return kNavigationAllowed;
    case kSandboxLocalWithFile:
        if (isFile) {
            if (endsWithDotUrl(resolved.path().c_str()))
                return refuse(kNavigationLocalRefused, kNoticeLocalContent);
            return kNavigationAllowed;
        }
        contexts_.showLocalSecurityNotice(contentUrl, resolved.host().c_str(), false, context->swfVersion(),
                                          context->swfVersion());
        return refuse(kNavigationLocalRefused, kNoticeLocalContent);
    case kSandboxLocalWithNetwork:
        if (!isFile)
            return kNavigationAllowed;
        if (requestKind == kNavigateLoad || requestKind == kNavigateWindow)
            return refuse(kNavigationBlocked, 0);
        if (requestKind == kNavigateData || requestKind == kNavigateConnection)
            return kNavigationAllowed;
        return kNavigationUndecided;
    default:
        if (!isFile)
            return kNavigationAllowed;
        return refuse(kNavigationBlocked, kNoticeRemoteToLocal);
    }
}

const void* PlayerSecurityState::findAccessibleTargetClip(const char* path, SecurityContext* context) {
    (void)path;
    (void)context;
    // Target paths name clips of the display list, which answers this once
    // it is built; until then no clip is reachable.
    return nullptr;
}

bool PlayerSecurityState::isNavigationSchemeAllowed(const char* url, SecurityContext* context, bool permitted) {
    if (!url || !context)
        return false;
    int32_t sandbox = context->sandboxType();
    if (sandbox < 0 || sandbox > 5)
        return false;
    const char* const* prefixes = kNavigationSchemes[sandbox][permitted ? 1 : 0];
    if (!prefixes)
        return false;
    SecurityContext* root =
        player_->contentContexts().rootContext() ? player_->contentContexts().rootContext() : context;
    ParsedURL resolved(url, &root->contentUrl(), ParsedURL::Resolve::Yes);
    for (const char* const* p = prefixes; *p; ++p) {
        if (std::strcmp(*p, "*") == 0 || skipSpaceAndPrefixNoCase(resolved.text(), *p))
            return true;
    }
    return false;
}

int32_t PlayerSecurityState::hostPageContext(int32_t kind, SecurityContext** context) {
    if (context)
        *context = nullptr;
    std::string url;
    if (!hostPageQuery_ || !hostPageQuery_(player_, kind, &url) || url.empty())
        return 1;
    ParsedURL parsed(url.c_str(), nullptr, ParsedURL::Resolve::No);
    SecurityContext* page = contexts_.lookupForUrl(parsed);
    if (!page)
        return 1;
    if (context)
        *context = page;
    return 0;
}

bool PlayerSecurityState::canScriptHost(SecurityContext* context, HostWindow window) {
    if (!context)
        return false;
    if (context->hasPrivilegedRealm())
        return true;
    if (player_->contentContexts().networkingMode() != kNetworkingAll || allowScriptAccess() == kScriptAccessNever)
        return false;
    int32_t sandbox = context->sandboxType();
    if (sandbox == kSandboxLocalTrusted)
        return true;
    SecurityContext* page = nullptr;
    if (hostPageContext(0, &page) == 1) {
        if (window == HostWindow::Same || sandbox != kSandboxLocalWithFile)
            return true;
        contexts_.showLocalSecurityNotice(context->effectiveUrl().text(), "<unknown>", false, context->swfVersion(),
                                          context->swfVersion());
        return false;
    }
    return false;
}

const char* PlayerSecurityState::windowAlias(const char* name) {
    if (!name)
        name = "";
    for (WindowAlias* a = windowAliases_; a; a = a->next)
        if (equalsNoCaseAscii(a->name.c_str(), name))
            return a->alias.c_str();
    // "_zarvel" and the four bytes of a 31-bit noise value, lowest first,
    // each as two upper-case hexadecimal digits.
    uint32_t noise = uint32_t(windowAliasNoise_.next()) & 0x7fffffffu;
    ZarvelString alias("_zarvel");
    for (int i = 0; i < 4; ++i) {
        uint32_t byte = (noise >> (8 * i)) & 0xff;
        alias.appendChar(hexDigit(int32_t(byte >> 4)));
        alias.appendChar(hexDigit(int32_t(byte & 15)));
    }
    windowAliases_ = new WindowAlias{ZarvelString(name), alias, windowAliases_};
    return windowAliases_->alias.c_str();
}

bool PlayerSecurityState::openUrlInSystem(const char* url, const char* window) {
    (void)window;  // every URL opens in a window of the system
    if (!isOpenableSystemUrl(url)) {
        if (CoreGlobals* globals = player_->globals())
            globals->reportError("Refused to open a URL in the system (only http, https and mailto): %s\n",
                                 url ? url : "(none)");
        return false;
    }
    SystemUrlOpener* opener = urlOpener_ ? urlOpener_ : defaultSystemUrlOpener();
    return opener && opener->open(url);
}

bool isOpenableSystemUrl(const char* url) {
    if (!url)
        return false;
    if (!skipPrefixNoCase(url, "http:") && !skipPrefixNoCase(url, "https:") && !skipPrefixNoCase(url, "mailto:"))
        return false;
    for (const char* p = url; *p; ++p)
        if (uint8_t(*p) < 0x20 || uint8_t(*p) == 0x7f)
            return false;
    return true;
}

}  // namespace tuvo
