// ContentContexts: what the core asks of the security contexts its content
// runs in. The contexts and their realms belong to the security floor's
// table (player/security/SecurityContextTable.h), which answers this
// interface; the core holds contexts only as opaque pointers and reaches
// them through the player's contentContexts(). It also holds the contexts
// the player's code runs in now and the switches of the content's run the
// core reads itself (the networking mode, the elevated run, the code page
// of outside text).
//
// Main thread only, like the player.
#pragma once

#include <cstdint>

namespace tuvo {

class ApplicationSecurityHost;
class ParsedURL;
class ScriptDomainEnv;
class SecurityContext;
class SwfMovie;
class Toplevel;

// The networking modes (allowNetworking).
enum NetworkingMode : int32_t {
    kNetworkingAll = 0,
    kNetworkingInternal = 1,
    kNetworkingNone = 2,
};

class ContentContexts {
public:
    // ---- the contexts the player's code runs in ----
    // The context of the code that runs now and of the code that called it
    // (a SecurityContextScope sets both for its life; null outside
    // content), and the root movie's (the application's once launched).
    SecurityContext* currentContext() const { return current_; }
    SecurityContext* callingContext() const { return calling_; }
    void setCurrentContext(SecurityContext* context) { current_ = context; }
    void setCallingContext(SecurityContext* context) { calling_ = context; }
    SecurityContext* rootContext() const { return root_; }
    // Who asks when code outside any script asks: the running code's
    // context, else the root movie's.
    SecurityContext* currentOrRootContext() const { return current_ ? current_ : root_; }
    void setRootContext(SecurityContext* context) { root_ = context; }
    // The player closed: no content runs any more.
    void forgetRunningContexts() { current_ = calling_ = root_ = nullptr; }

    // ---- the switches of the content's run ----
    // The embedding's allowNetworking (a NetworkingMode).
    int32_t networkingMode() const { return networkingMode_; }
    void setNetworkingMode(int32_t mode) { networkingMode_ = mode; }
    // Whether the player runs elevated: its content may do what only user
    // actions may.
    bool isElevated() const { return elevated_; }
    void setElevated(bool on) { elevated_ = on; }
    // System.useCodePage: the text the content reads from outside (loaded
    // data, request data, XML) is in the system code page, not Unicode.
    bool useCodePage() const { return useCodePage_; }
    void setUseCodePage(bool on) { useCodePage_ = on; }

    // ---- trust ----
    // Whether the content's effective realm is the application's, the
    // runtime's or that of a trusted local path (false without a context).
    virtual bool inTrustedSandbox(SecurityContext* context) = 0;
    // That, or content of the player's own privileged realm.
    virtual bool isTrustedContent(SecurityContext* context) = 0;
    // Whether content of from may reach content of to, unreported (yes when
    // either side has no context).
    virtual bool mayReach(SecurityContext* from, SecurityContext* to) = 0;

    // ---- the VM core's scripts of a realm ----
    // Each exact realm has one top level and one application domain, made
    // by the VM core on first use.
    virtual bool hasExactRealm(SecurityContext* context) = 0;
    virtual Toplevel* exactRealmToplevel(SecurityContext* context) = 0;
    virtual ScriptDomainEnv* exactRealmDomainEnv(SecurityContext* context) = 0;
    // Gives the context's exact realm (which it must have) its top level
    // and application domain.
    virtual void setExactRealmScripts(SecurityContext* context, Toplevel* toplevel, ScriptDomainEnv* domainEnv) = 0;
    // The top level of the context's effective realm (null: none yet).
    virtual Toplevel* effectiveRealmToplevel(SecurityContext* context) = 0;
    // The movie whose content the context is.
    virtual SwfMovie* contentMovie(SecurityContext* context) = 0;
    // The SWF version of the context's content (0 without a context, or
    // when none was given).
    virtual int32_t contentSwfVersion(SecurityContext* context) = 0;
    // Every realm forgets its script side: the VM core is going away.
    virtual void clearScriptState() = 0;
    // A full reset: the realms of the content (all but the player's
    // privileged one) let go of their legacy globals.
    virtual void releaseContentLegacyGlobals() = 0;

    // ---- an application's launch ----
    // The context of the runtime's own library at url: ActionScript 3 of
    // the given version, its exact realm the runtime sandbox.
    virtual SecurityContext* runtimeLibraryContext(const ParsedURL& url, int32_t swfVersion, SwfMovie* movie) = 0;
    // The context of the application's movie at url (null when the URL
    // names nothing of the application). Its effective realm shares the
    // runtime library's top level and domain unless it has its own, is the
    // main movie's realm, and is the application realm of host (when
    // given).
    virtual SecurityContext* applicationContext(const ParsedURL& url, int32_t swfVersion, SwfMovie* movie,
                                                SecurityContext* runtimeLibrary, Toplevel* toplevel,
                                                ApplicationSecurityHost* host) = 0;

protected:
    ~ContentContexts() = default;

private:
    SecurityContext* current_ = nullptr;
    SecurityContext* calling_ = nullptr;
    SecurityContext* root_ = nullptr;
    int32_t networkingMode_ = kNetworkingAll;
    bool elevated_ = false;
    bool useCodePage_ = false;
};

}  // namespace tuvo
