// The application security host of a VM core: the runtime's native classes
// ask it whether a calling security domain may use a feature (file access,
// windows, ...), for the application's identity and directories, and to
// resolve app:/ and app-storage:/ URLs. The launch installs it in the
// player's core.
#pragma once

#include <cstdint>

#include "player/base/ZarvelString.h"

namespace tuvo {

class ClassClosure;
class PlayerVMCore;
class SecurityRealm;
class String;

class ApplicationSecurityHost {
public:
    explicit ApplicationSecurityHost(PlayerVMCore* core) : core_(core) {}
    ~ApplicationSecurityHost() = default;

    // Returns when the realm may use the permission; otherwise throws a
    // SecurityError whose message is the permission name. Runtime code
    // passes everything, application code the file, network, HTML and
    // window permissions; with the trust flag, the application object's own
    // realm passes too.
    void checkPermission(const char* permission, SecurityRealm* realm);
    // The same as an answer (no throw): true when allowed.
    bool permits(const char* permission, SecurityRealm* realm);

    String* applicationId();
    String* publisherId();
    String* applicationHash();

    void setTrustsApplicationDomain(bool on) { trusts_ = on; }
    bool trustsApplicationDomain() const { return trusts_; }
    // The realm of the application object's security context (the trusted
    // one), set by the launch.
    void setApplicationRealm(SecurityRealm* realm) { applicationRealm_ = realm; }

private:
    String* text(const char* utf8);
    PlayerVMCore* core_;
    bool trusts_ = false;
    SecurityRealm* applicationRealm_ = nullptr;
};

// url (without a scheme) resolved against an app:/ or app-storage:/ base,
// for the URL code: false when there is no result (another base, or a
// result that leaves the root).
bool resolveAppUrlText(const char* url, const char* base, bool hasApplicationRoot, ZarvelString& out);

}  // namespace tuvo
