// PlayerSecurityState: what a player keeps to decide which URLs its content
// may request, open or read, the queue of the URL requests it admitted, and
// the table of its content's security contexts. The player makes one with
// itself and owns it (CorePlayer::security()); it keeps the embedding's
// switches the core does not read (allowScriptAccess, full screen, the
// notices); its context table also holds the contexts the code runs in and
// the switches the core reads (ContentContexts.h), and it reads the
// player's settings through the player.
//
// Main thread only, like the player. A root of the player's collector: the
// login table is a script object that must outlive every request that
// names it.
#pragma once

#include <cstdint>
#include <string>

#include "player/base/FloorHook.h"
#include "player/base/NumericHelpers.h"
#include "player/base/ZarvelString.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CorePlayer;
class ParsedURL;
class PlayerUrlRequest;
class PolicyFileChecker;
class ScriptObject;
class SecurityContext;
class SystemUrlOpener;
class Toplevel;

// The results of checkUrlNavigation (the violation kinds of the top level).
enum NavigationResult : int32_t {
    kNavigationUndecided = 0,
    kNavigationAllowed = 1,
    kNavigationBlocked = 5,       // a file URL from remote content, or the realm policy's refusal
    kNavigationLocalRefused = 6,  // local-with-file content and a network URL, a blocked scheme
    kNavigationBadScheme = 7,
    kNavigationNetworkingOff = 8,
    kNavigationRestrictedPort = 9,
    kNavigationScriptingUrl = 10,
    kNavigationNeedsGesture = 11,
};

// The request kinds of checkUrlNavigation: 1 a load into the player, 2 and
// 3 data and connections, 5 the navigation of a window of the system.
enum NavigationRequest : int32_t {
    kNavigateLoad = 1,
    kNavigateData = 2,
    kNavigateConnection = 3,
    kNavigateWindow = 5,
};

// Whether a navigation needs the user's gesture (or privileged content).
enum class UserGesture { NotNeeded, Needed };

// Which window of the page a navigation or a script call reaches: the
// player's own window, or the page that embeds the player.
enum class HostWindow : uint8_t { Same, Page };

class PlayerSecurityState : public RootRegion {
public:
    // Attaches the context table to the player (its contentContexts()).
    explicit PlayerSecurityState(CorePlayer* player);
    // Frees the window aliases and the requests still queued (unserved),
    // and detaches the table.
    ~PlayerSecurityState() override;

    CorePlayer* player() const { return player_; }

    // The security contexts and realms of the player's content.
    SecurityContextTable& contexts() { return contexts_; }

    // Whether the root movie comes from the runtime maker's own site: its
    // effective realm is remote and its host lies under the maker's web
    // domain ("." and the domain; the build's TUVO_MAKER_SITE_DOMAIN, none
    // by default, when no site is the maker's).
    bool isMakerSiteContent() const;
    const std::string& makerSiteDomain() const { return makerSiteDomain_; }
    void setMakerSiteDomain(std::string domain) { makerSiteDomain_ = std::move(domain); }

    // ---- the embedding's switches ----
    // allowScriptAccess (a ScriptAccessMode of CorePlayer.h; unset at
    // first).
    int32_t allowScriptAccess() const { return allowScriptAccess_; }
    void setAllowScriptAccess(int32_t mode) { allowScriptAccess_ = mode; }
    // Whether content may take the stage full screen, plainly or with
    // keyboard input (neither at first).
    void setFullScreenAllowed(bool plain, bool interactive) {
        allowFullScreen_ = plain;
        allowFullScreenInteractive_ = interactive;
    }
    bool isFullScreenAllowed() const { return allowFullScreen_ || allowFullScreenInteractive_; }
    bool isFullScreenInteractiveAllowed() const { return allowFullScreenInteractive_; }
    // The two notice switches (on at first): refused URLs reported to a
    // connected debugger, and the notice of local content reaching the
    // network.
    bool reportViolationsToDebugger() const { return reportViolations_; }
    void setReportViolationsToDebugger(bool on) { reportViolations_ = on; }
    bool showLocalNotices() const { return showLocalNotices_; }
    void setShowLocalNotices(bool on) { showLocalNotices_ = on; }
    // The quoted names of the player's allowScriptAccess ("always" ...;
    // empty when unset) and networking mode.
    const char* allowScriptAccessName() const;
    const char* allowNetworkingName() const;

    // ---- notices to a connected debugger (SecurityNotices.cpp) ----
    // A refused URL: the two fixed messages, then messageId unless it is 0.
    void notifyDebuggerOfViolation(const char* url, const char* contentUrl, int32_t messageId);
    // A security fault notice (kind 3) with its code and, when first is
    // given, its texts.
    void sendDebuggerNotice(int32_t code, const char* first = nullptr, const char* second = nullptr);

    // ---- reading across domains (StreamAccess.cpp) ----
    // The cross-domain policy files that decide streams across domains:
    // the network code's cache, made when first asked for (none without
    // the network code, and none once the player closes).
    PolicyFileChecker* policyFiles();
    PolicyFileChecker* existingPolicyFiles() const { return policyFiles_; }
    void setPolicyFiles(PolicyFileChecker* checker) { policyFiles_ = checker; }
    // Asks synchronously whether context may read url: 1 allowed, 4 refused,
    // 3 when the answer needs policy files that are not loaded (the check
    // then goes on without the caller).
    int32_t queryAccessPolicy(SecurityContext* context, const char* url);

    // ---- requests and navigation (UrlNavigation.cpp) ----
    // Whether content of context may make a request of the given kind
    // (NavigationRequest) to url; a NavigationResult.
    int32_t checkUrlNavigation(const char* url, SecurityContext* context, int32_t requestKind, UserGesture gesture);
    // Whether url (resolved against the root movie's URL) begins with a
    // prefix the context's sandbox may open (permitted: during a user
    // gesture, or elevated).
    bool isNavigationSchemeAllowed(const char* url, SecurityContext* context, bool permitted);
    // Whether content may script or navigate the page that embeds the
    // player, or navigate the player's own window.
    bool canScriptHost(SecurityContext* context, HostWindow window);
    // The embedding page's context: 0 with a context, 1 when the page is
    // unavailable. The page's URL comes from the host's page query (kind:
    // which of the host's two questions, 0 the page, 1 the top page); a
    // standalone player has none, so the page is unavailable unless a host
    // installs one.
    int32_t hostPageContext(int32_t kind, SecurityContext** context);
    // What a host that embeds the player in a page answers: true with the
    // page's URL, false when it has none to give.
    using HostPageQuery = bool (*)(CorePlayer* player, int32_t kind, std::string* url);
    void setHostPageQuery(HostPageQuery query) { hostPageQuery_ = query; }
    // The player's private alias of a window name ("_zarvel" and eight
    // hexadecimal digits), the same for a name in any letter case.
    const char* windowAlias(const char* name);
    // The clip a target path names for content of context, when that
    // content may reach it; none without a display list.
    const void* findAccessibleTargetClip(const char* path, SecurityContext* context);
    // url resolved against the content URL of context.
    ZarvelString resolveUrlForContext(const char* url, SecurityContext* context);
    // A stream's name (NetStream.play) resolved against the URL of the
    // content that plays it (an app: movie's name below its application
    // root), else against the root movie's URL.
    ZarvelString resolveStreamUrl(const char* name, SecurityContext* context);
    // url resolved against a base (none: url stands alone): an app: or
    // app-storage: base resolves paths below its root, as the VM core's
    // application host does; any other is a relative URL reference.
    ZarvelString resolveUrlFromBase(const char* url, const ParsedURL* base);
    // Opens url in the system for a window name: http, https and mailto
    // only; anything else is refused and logged. True when handed on.
    bool openUrlInSystem(const char* url, const char* window);
    // The service that opens URLs in the system (a browser, a mail
    // program); none: the system's default.
    void setUrlOpener(SystemUrlOpener* opener) { urlOpener_ = opener; }

    // ---- the request queue (UrlRequestAdmission.cpp, UrlRequestDispatch.cpp) ----
    // Queues a URL request (true), or refuses and deletes it (false).
    bool admitUrlRequest(PlayerUrlRequest* request);
    PlayerUrlRequest* queuedUrlRequests() const { return urlQueueHead_; }
    // Takes the queue (the caller owns the requests).
    PlayerUrlRequest* takeUrlRequests();
    // Serves the queued requests, in their order: "asfunction:" requests go
    // to the request server (dropped without one); those for a window of the
    // system are dispatched (dispatchUrlRequest); those into the player go
    // to the request server, and the ones it does not take stay queued.
    // While the player quits every request is dropped unserved. Requests
    // queued during the pass wait for the next one.
    void processUrlRequests();
    // A request for a window of the system: dropped when its URL prints,
    // runs an fscommand, scripts a page its requester may not script, or is
    // one its sandbox or the networking mode may not open; else the
    // system's opener takes the URL resolved for the requester. True when
    // it was handed on.
    bool dispatchUrlRequest(PlayerUrlRequest* request);
    // What loads the requests into the player (the network code installs
    // it): true when it took the request (and deleted it).
    using UrlRequestServer = bool (*)(CorePlayer* player, PlayerUrlRequest* request);
    void setUrlRequestServer(UrlRequestServer server) { urlRequestServer_ = server; }

    // ---- the login table (PlayerLoginCredentials.cpp) ----
    // The player's login table for URL requests: a plain Object keyed by
    // host or "host:port", each value holding "user" and "pw"; made on
    // first use in toplevel and shared by every realm of the player. Null
    // until made (existingLoginCredentials).
    ScriptObject* loginCredentials(Toplevel* toplevel);
    ScriptObject* existingLoginCredentials() const { return loginCredentials_; }

private:
    void discardUrlRequests();

    struct WindowAlias {
        ZarvelString name;
        ZarvelString alias;
        WindowAlias* next;
    };

    CorePlayer* player_;
    SecurityContextTable contexts_;
    std::string makerSiteDomain_;
    PolicyFileChecker* policyFiles_ = nullptr;
    SystemUrlOpener* urlOpener_ = nullptr;
    PlayerUrlRequest* urlQueueHead_ = nullptr;
    UrlRequestServer urlRequestServer_ = nullptr;
    HostPageQuery hostPageQuery_ = nullptr;
    WindowAlias* windowAliases_ = nullptr;
    NoiseRandom windowAliasNoise_;
    int32_t allowScriptAccess_ = 0;
    bool allowFullScreen_ = false;
    bool allowFullScreenInteractive_ = false;
    bool reportViolations_ = true;
    bool showLocalNotices_ = true;
    // Kept alive (and pinned) as a word of this root.
    ScriptObject* loginCredentials_ = nullptr;
};

// The player's policy-file cache, made on first use (set by player/net).
inline FloorHook<PolicyFileChecker*(CorePlayer*)> installPolicyFileCache;

}  // namespace tuvo
