/*
 * Keeps named settings in one object per domain, all held by a root object that is made on first
 * use. Typed reads go through getValue, which fills in the defaults and then calls get without
 * content; typed writes go through setValue to set. In both directions a content's realm policy is
 * asked first, then domainKey picks the domain and domainObject finds or makes its object. The two
 * registrations at the end drop the root object on a player reset and record the local security
 * path.
 */
#include "player/legacy/SettingsStore.h"

#include <cstring>
#include <memory>

#include "platform/linux/port/PlatformClock.h"
#include "player/base/FloorHook.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

namespace {

// The settings work runs outside any content: the store's objects belong to
// no security context, the player's settings-read flag is raised and the
// legacy value stack is put back as it was.
class SettingsAccess {
public:
    // The flag is saved before the body raises it, so scopes can nest: an inner one saves true and
    // puts true back. The members are initialised in the order of their declaration, so the stack
    // depth is measured once the context is already cleared.
    explicit SettingsAccess(CorePlayer* player)
        : player_(player), clear_(player), saved_(player->raz1()->settingsRead),
          depth_(player->raz1()->valueStack.size()) {
        player->raz1()->settingsRead = true;
    }
    // The body runs before clear_ is destroyed, so the values pushed since the constructor are
    // popped while no security context is current. Values at or below the saved depth belong to
    // the caller and stay.
    ~SettingsAccess() {
        Raz1PlayerState* s = player_->raz1();
        while (s->valueStack.size() > depth_)
            player_->raz1()->popValue();
        s->settingsRead = saved_;
    }

private:
    CorePlayer* player_;
    SecurityContextClearScope clear_;
    bool saved_;
    size_t depth_;
};

enum class DefaultKind { Number, Boolean, String, Object };

struct SettingDefault {
    const char* key;
    DefaultKind kind;
    // Also carries the Boolean defaults, where nonzero means true; the String and Object kinds
    // ignore it.
    double number;
    bool debuggerOnly;
};

const SettingDefault kDefaults[] = {
    {"gain", DefaultKind::Number, 50, false},
    {"echosuppression", DefaultKind::Boolean, 0, false},
    {"defaultmicrophone", DefaultKind::String, 0, false},
    {"defaultcamera", DefaultKind::String, 0, false},
    {"defaultklimit", DefaultKind::Number, 100, false},
    {"defaultalways", DefaultKind::Boolean, 0, false},
    {"crossdomainAllow", DefaultKind::Boolean, 0, false},
    {"crossdomainAlways", DefaultKind::Boolean, 0, false},
    {"secureCrossDomainCacheSize", DefaultKind::Number, -1, false},
    {"allowThirdPartyLSOAccess", DefaultKind::Boolean, 1, false},
    {"trustedPaths", DefaultKind::Object, 0, false},
    {"safefullscreen", DefaultKind::Boolean, 0, false},
    {"disallowP2PUplink", DefaultKind::Boolean, 0, false},
    {"debuggerLocalhost", DefaultKind::Boolean, 1, true},
    {"debuggerMachine", DefaultKind::String, 0, true},
    {"debuggerDontShow", DefaultKind::Boolean, 1, true},
    {"disableOpenGLES2", DefaultKind::Boolean, 0, false},
};

}  // namespace

SettingsStore::SettingsStore(CorePlayer* player) : RootRegion(player->collector()), player_(player) {}

SettingsStore::~SettingsStore() = default;

void SettingsStore::ensureStore() {
    if (store_)
        return;
    // Callers may arrive without a SettingsAccess, so the root object gets its own scope to be
    // made outside any content.
    SecurityContextClearScope clear(player_);
    store_ = player_->raz1()->newObject();
}

Raz1Object* SettingsStore::domainObject(Raz1Value key, MissingDomain missing) {
    ensureStore();
    // Below root version 7 domain names match without case, so "Local" would find "local"; the
    // setting names inside a domain are looked up with case at any version.
    NameCase mode = player_->raz1()->rootVersion >= 7 ? NameCase::Sensitive : NameCase::Insensitive;
    // A member whose value is not an object counts as missing and is replaced when the caller
    // asked for Make.
    if (Raz1Property* p = store_->findMember(player_->raz1()->toInternedString(key), mode))
        if (Raz1Object* o = p->value().object())
            return o;
    // Lets a read of an unknown domain fail without leaving an empty object behind for it.
    if (missing == MissingDomain::Skip)
        return nullptr;
    Raz1Object* domain = player_->raz1()->newObject();
    store_->setMember(key, Raz1Value::fromObject(domain), 0);
    return domain;
}

// Runs before each getValue, so it has to be repeatable: settings already present keep their
// value. If debugger mode comes on later, the next call adds the three debugger entries that
// earlier calls passed over.
void SettingsStore::ensureDefaults() {
    SettingsAccess access(player_);
    Raz1Object* global = domainObject(player_->raz1()->newString("*"), MissingDomain::Make);
    bool debugger = player_->globals() && player_->globals()->debuggerMode();
    for (const SettingDefault& d : kDefaults) {
        if (d.debuggerOnly && !debugger)
            continue;
        Raz1Value name = player_->raz1()->newString(d.key);
        if (global->findMember(name, NameCase::Sensitive))
            continue;
        Raz1Value value;
        switch (d.kind) {
        case DefaultKind::Number: value = player_->raz1()->newNumber(d.number); break;
        case DefaultKind::Boolean:
            value = Raz1Value::fromBool(d.number != 0);
            break;
        case DefaultKind::String: value = player_->raz1()->fixedName(kNameEmpty); break;
        // Made here and not in the table, because the object has to live in this player's heap.
        case DefaultKind::Object: value = Raz1Value::fromObject(player_->raz1()->newObject()); break;
        }
        global->setMember(name, value, 0);
    }
}

Raz1Value SettingsStore::domainKey(SecurityContext* content) {
    if (!content)
        return player_->raz1()->newString("*");
    int32_t t = content->sandboxType();
    // Tested before the URL is looked at, so content of these three sandbox types shares one
    // domain whatever its path.
    if (t == kSandboxLocalWithFile || t == kSandboxLocalWithNetwork || t == kSandboxLocalTrusted)
        return player_->raz1()->newString("local");
    ZarvelString domain = securityDomainOfUrl(content->effectiveUrl().text(), DomainMatching::Exact);
    return player_->raz1()->newString(domain.c_str());
}

// Adds no defaults itself. A direct call sees only what the store already holds, which is why
// getValue runs ensureDefaults first.
Raz1Value SettingsStore::get(SecurityContext* content, const char* name) {
    if (content) {
        if (RealmPolicy* policy = content->realmPolicy()) {
            PrivacySettingAnswer answer;
            if (policy->readPrivacySetting(content, name, &answer)) {
                switch (answer.kind) {
                case PrivacySettingAnswer::Boolean:
                    return Raz1Value::fromBool(answer.boolean);
                case PrivacySettingAnswer::Number: return player_->raz1()->newNumber(answer.number);
                // Any other kind still counts as an answer: null ends the lookup here, while
                // undefined below means that the store has no such setting.
                default:
                    return Raz1Value::null();
                }
            }
        }
    }
    Raz1Value key = domainKey(content);
    SettingsAccess access(player_);
    Raz1Object* domain = domainObject(key, MissingDomain::Skip);
    if (!domain)
        return Raz1Value::undefined();
    Raz1Property* p = domain->findMember(player_->raz1()->newString(name), NameCase::Sensitive);
    return p ? p->value() : Raz1Value::undefined();
}

void SettingsStore::set(SecurityContext* content, const char* name, Raz1Value value, SettingWrite write) {
    // The content's sandbox may take the write itself (the application's
    // keeps nothing: its reads have fixed answers).
    if (content) {
        if (RealmPolicy* policy = content->realmPolicy()) {
            uint32_t flags = write == SettingWrite::Overwrite ? 1 : 0;
            // The policy sees only the numeric form of the value. When it declines, the store gets
            // the value itself, unconverted.
            if (policy->writePrivacySetting(content, name, player_->raz1()->toNumber(value), flags))
                return;
        }
    }
    Raz1Value key = domainKey(content);
    SettingsAccess access(player_);
    Raz1Object* domain = domainObject(key, MissingDomain::Make);
    Raz1Value n = player_->raz1()->newString(name);
    // The test is for the property, not its value, so a setting stored as undefined is kept too.
    if (write == SettingWrite::KeepExisting && domain->findMember(n, NameCase::Sensitive))
        return;
    domain->setMember(n, value, 0);
}

Raz1Value SettingsStore::getValue(const char* name) {
    ensureDefaults();
    return get(nullptr, name);
}

// A name that is neither a default nor set earlier arrives as undefined, and the legacy conversion
// decides the result; the same holds for getBool and getString.
int32_t SettingsStore::getInt(const char* name) { return player_->raz1()->toInteger(getValue(name)); }

bool SettingsStore::getBool(const char* name) { return player_->raz1()->toBoolean(getValue(name)); }

char* SettingsStore::getString(const char* name) { return player_->raz1()->toCString(getValue(name)); }

void SettingsStore::setValue(const char* name, Raz1Value value) {
    set(nullptr, name, value, SettingWrite::Overwrite);
}

void SettingsStore::setNumber(const char* name, double value) { setValue(name, player_->raz1()->newNumber(value)); }

void SettingsStore::setInt(const char* name, int32_t value) {
    setValue(name, Raz1Value::fromInt(value, player_));
}

void SettingsStore::setBool(const char* name, bool value) { setValue(name, Raz1Value::fromBool(value)); }

void SettingsStore::setString(const char* name, const char* text, int32_t swfVersion) {
    setValue(name, player_->raz1()->stringFromBytes(text, swfVersion));
}

// Makes the store on the first call; code that must not create one asks existingSettingsStore
// instead.
SettingsStore* Raz1PlayerState::settingsStore() {
    if (!settingsStore_)
        settingsStore_ = std::make_unique<SettingsStore>(player);
    return settingsStore_.get();
}

namespace {

// The privacy settings the old content changed are not the next
// content's: the store lets go of its object, and the next read starts
// from the defaults.
void forgetPrivacySettings(CorePlayer* player) {
    // Both lookups use the existing state only, so a reset does not build legacy state or a store
    // just to empty it.
    if (Raz1PlayerState* legacy = player->existingRaz1())
        if (SettingsStore* store = legacy->existingSettingsStore())
            store->releaseStore();
}

void rememberLocalSecurityPathOf(CorePlayer* player, const char* url) {
    SettingsStore* store = player->raz1()->settingsStore();
    // Version 5 selects the text rules from before SWF 6, which take the bytes as system code page
    // text. A null url is stored as empty text, replacing an earlier path.
    store->setString("localSecPath", url ? url : "", 5);
    // A count of milliseconds outgrows int32_t after about 25 days, so it is stored as a double.
    store->setNumber("localSecPathTime", platformClock()->wallClockMillis());
}

// After the streams closed (rank 0).
const PlayerStepRegistration forgetPrivacySettingsStep(PlayerMoment::ResetRoot, 50, &forgetPrivacySettings);
const FloorHookProvider provideRememberLocalSecurityPath(rememberLocalSecurityPath, &rememberLocalSecurityPathOf);

}  // namespace

}  // namespace tuvo
