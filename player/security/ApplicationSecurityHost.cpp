/*
 * Decides whether a security realm may use a named permission, supplies the application's identity
 * as VM strings, and resolves relative URLs against app:/ and app-storage:/ bases. Permission
 * decisions rest on the realm's sandbox type and on the trust flag and application realm stored in
 * the host. A refusal becomes a thrown SecurityError in checkPermission, while permits only
 * answers. The URL resolver is a free function that uses none of this state. The host is created
 * for a core through the hook at the end and handed to it with its release function.
 */
#include "player/security/ApplicationSecurityHost.h"

#include <cstdlib>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "player/base/CStringHelpers.h"
#include "player/base/PathCanonical.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The app URL pattern "^(app|app-storage):/", case ignored: the length of
// the scheme part (through ":/"), or 0.
size_t appSchemeLength(const char* url) {
    if (skipPrefixNoCase(url, "app:/"))
        return 5;
    if (skipPrefixNoCase(url, "app-storage:/"))
        return 13;
    return 0;
}

}  // namespace

bool resolveAppUrlText(const char* url, const char* base, bool hasApplicationRoot, ZarvelString& out) {
    // A colon anywhere in url, even in its query, refuses it. The scheme test on base also
    // guarantees the ":" and "/" that the searches below rely on.
    if (!url || !base || !appSchemeLength(base) || std::strchr(url, ':'))
        return false;
    // The number of bytes kept from base. With base app:/dir/main.swf, "/x.png" keeps 4 and gives
    // app:/x.png; "x.png" keeps 5 with an application root, also giving app:/x.png, and otherwise
    // 9, giving app:/dir/x.png.
    size_t cut;
    if (url[0] == '/')
        cut = size_t(std::strchr(base, ':') - base) + 1;
    else if (hasApplicationRoot && skipPrefixNoCase(base, "app:"))
        cut = size_t(std::strchr(base, '/') - base) + 1;
    else
        cut = size_t(std::strrchr(base, '/') - base) + 1;
    // The query is set aside so that dots and slashes in it are not treated as path steps; it is
    // appended unchanged at the end.
    const char* query = std::strchr(url, '?');
    ZarvelString joined(base, int32_t(cut));
    joined.appendBytes(url, int32_t(query ? query - url : int32_t(std::strlen(url))));
    // The path after the scheme, with "." and ".." applied; a path that
    // climbs out of its root resolves to nothing.
    size_t scheme = appSchemeLength(joined.c_str());
    const char* path = joined.c_str() + scheme;
    ZarvelString decodedCheck, normal;
    // The decoded pass only checks: it catches a climb written as %2e%2e, and its text is dropped.
    // The second pass gives the result, with escapes left as written.
    if (!canonicalRelativePath(path, PathDecode::Percent, decodedCheck) ||
        !canonicalRelativePath(path, PathDecode::None, normal))
        return false;
    // out is first written here, so a failure leaves it untouched. The query is read afterwards,
    // so url must not point into out.
    out.assign(joined.c_str(), int32_t(scheme));
    out.append(normal);
    if (query)
        out.append(query);
    return true;
}

String* ApplicationSecurityHost::text(const char* utf8) {
    return utf8 ? core_->newStringFromUTF8CString(utf8) : nullptr;
}

bool ApplicationSecurityHost::permits(const char* permission, SecurityRealm* realm) {
    static const char* const kApplicationPermissions[] = {"file",     "fileRead", "fileWrite", "fileAppstore",
                                                          "filePathAccess", "fileTemp", "httpAll", "html",
                                                          "window",   "screen"};
    const char* type = realm ? realm->sandboxTypeName() : nullptr;
    // Runtime code passes before the name is looked at, so even a null permission is allowed.
    if (type && std::strcmp(type, "runtime") == 0)
        return true;
    if (type && std::strcmp(type, "application") == 0)
        for (const char* p : kApplicationPermissions)
            if (permission && std::strcmp(permission, p) == 0)
                return true;
    // Realms are compared by identity. The null test keeps a missing realm from matching an
    // application realm that was not set, and a match allows every permission name.
    if (trusts_ && realm && realm == applicationRealm_)
        return true;
    return false;
}

void ApplicationSecurityHost::checkPermission(const char* permission, SecurityRealm* realm) {
    if (permits(permission, realm))
        return;
    // A SecurityError whose message is the permission's name.
    Toplevel* top = realm && realm->toplevel() ? realm->toplevel() : nullptr;
    if (!top && applicationRealm_)
        top = applicationRealm_->toplevel();
    ClassClosure* c = top ? top->builtinClasses()->lookupIfPresent(kClassSecurityError) : nullptr;
    core_->throwValue(core_->constructError(c, text(permission ? permission : ""), 0));
}

String* ApplicationSecurityHost::applicationId() {
    const std::string& id = core_->applicationId();
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(id.data()), int32_t(id.size()));
}

String* ApplicationSecurityHost::publisherId() {
    const std::string& id = core_->publisherId();
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(id.data()), int32_t(id.size()));
}

String* ApplicationSecurityHost::applicationHash() { return text(""); }

namespace {

void releaseHost(ApplicationSecurityHost* host) { delete host; }

// The core gets releaseHost together with the host, so the delete there pairs with this new.
void installHost(PlayerVMCore* core) { core->setHostObject(new ApplicationSecurityHost(core), &releaseHost); }

// Nothing refers to this object by name; constructing it during static initialisation is what ties
// installHost to the hook.
const FloorHookProvider provideApplicationSecurityHost(installApplicationSecurityHost, &installHost);

}  // namespace

}  // namespace tuvo
