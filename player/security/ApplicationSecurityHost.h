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
    // The native path of the application directory.
    String* applicationResourceDirectory();
    // No login-item identifier on this platform.
    String* loginItemIdentifier() { return nullptr; }
    // The runtime's support directory ($XDG_DATA_HOME or ~/.local/share,
    // then "Korvani/Tuvo").
    String* runtimeSupportDirectory();
    // The file: URL of an app:/ or app-storage:/ URL; null for another URL
    // or one whose path leaves its root.
    String* appUrlToFileUrl(const char* url);
    // url (without a scheme) resolved against an app:/ or app-storage:/
    // base; null otherwise, or when the result leaves the root.
    String* resolveAppUrl(const char* url, const char* base);
    bool isPublisherIdDeprecated() { return false; }
    String* verifiedPublisherIdentifier(int32_t which);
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

// The text form of resolveAppUrl for the URL code: false when there is no
// result.
bool resolveAppUrlText(const char* url, const char* base, bool hasApplicationRoot, ZarvelString& out);

}  // namespace tuvo
