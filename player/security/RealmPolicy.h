// Sandbox realm policies. Each realm of a local, runtime or application
// sandbox carries a RealmPolicy that lets its sandbox type override the
// general rules at fixed decision points; remote realms carry none. Callers
// take SecurityContext::realmPolicy and apply their own rules when there is
// no policy or its answer means "no opinion" (0, or null for texts).
#pragma once

#include <cstdint>
#include <string>

#include "vm/gc/GC.h"

namespace tuvo {

class CorePlayer;
class ParsedURL;
class PlayerVMCore;
class SecurityContext;
class SecurityRealm;
class String;
class UrlStream;
class DisplayNode;

// The answer of a privacy-setting read: handled or not, and the value.
struct PrivacySettingAnswer {
    enum Kind { Null, Boolean, Number } kind = Null;
    bool boolean = false;
    double number = 0;
};

class RealmPolicy : public GCObject {
public:
    // 1 allows, 0 leaves it to the caller, any other value refuses with
    // that violation kind (5 "blocked", 6 a local-file refusal).
    virtual int32_t mayNavigate(const ParsedURL& url, SecurityContext* context, CorePlayer* player,
                                int32_t requestKind) = 0;
    virtual int32_t mayReadStream(UrlStream* stream) = 0;
    // A non-zero answer is the error id the load fails with.
    virtual int32_t loaderRefusal(SecurityContext* loader, SecurityContext* loaded) = 0;
    virtual int32_t loadedRefusal(SecurityContext* loader, SecurityContext* loaded) = 0;
    virtual int32_t mayChooseReferer() = 0;
    virtual int32_t mayAccessRealm(SecurityRealm* self, SecurityRealm* target) = 0;
    virtual int32_t mayBeAccessedBy(SecurityRealm* accessor, SecurityRealm* self) = 0;
    virtual int32_t mayDraw(SecurityContext* context, DisplayNode* node) = 0;
    // 0 no, 1 yes, 2 no opinion.
    virtual int32_t urlBelongsToRealm(SecurityRealm* realm, const char* url, bool exact) = 0;
    // Null: the caller's default.
    virtual String* connectionDomain(SecurityContext* context) = 0;
    // Where the shared object of that name of the content lives when its
    // sandbox keeps its objects apart from the store's own layout (empty:
    // the store's layout): the directory that replaces the store root (a
    // native path), the folder below it that holds the objects, and the
    // domain folder below that.
    virtual std::string sharedObjectStoreDirectory(SecurityContext* context, const char* name) = 0;
    virtual std::string sharedObjectRoot(SecurityContext* context, const char* name) = 0;
    virtual std::string sharedObjectDomain(SecurityContext* context, const char* name) = 0;
    // True when handled (the answer is then in out).
    virtual bool readPrivacySetting(SecurityContext* context, const char* name, PrivacySettingAnswer* out) = 0;
    virtual bool writePrivacySetting(SecurityContext* context, const char* name, double value, uint32_t flags) = 0;

    // Makes the policy of a new realm by its sandbox type: none for remote.
    static RealmPolicy* forSandbox(GC* gc, int32_t sandboxType, PlayerVMCore* core);

    // Whether content of `loader` may load a movie whose content is of
    // `loaded`: 0, or the error id the load fails with. The loaded
    // content's sandbox is asked first, then the loader's.
    static int32_t movieLoadRefusal(SecurityContext* loader, SecurityContext* loaded);
};

}  // namespace tuvo
