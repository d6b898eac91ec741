// The player's privacy settings store: a legacy object that maps a domain
// name to an object of named settings (microphone gain, default devices,
// storage limits, cross-domain and debugger choices). The domain "*" holds
// the global settings; every read first supplies the defaults the global
// domain lacks. Nothing persists the store between runs on this platform.
//
// Lives outside the collected heap (FixedMalloc, through RootRegion's
// operator new) as a root of the player's collector holding the store
// object counted.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1Value.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class SecurityContext;

// Whether a set replaces a value that is already there.
enum class SettingWrite { KeepExisting, Overwrite };

class SettingsStore : public RootRegion {
public:
    explicit SettingsStore(CorePlayer* player);
    ~SettingsStore() override;

    void ensureStore();
    // The defaults into the global domain, each unless present.
    void ensureDefaults();
    // The value of name for the content's domain ("*" without content);
    // undefined when absent. Content whose realm answers the question
    // itself gets that answer.
    Raz1Value get(SecurityContext* content, const char* name);
    void set(SecurityContext* content, const char* name, Raz1Value value, SettingWrite write);
    // The domain key of content: its exact security domain, "local" for
    // local content.
    Raz1Value domainKey(SecurityContext* content);

    // Typed access to the global domain (reads supply the defaults first;
    // writes overwrite).
    Raz1Value getValue(const char* name);
    int32_t getInt(const char* name);
    bool getBool(const char* name);
    // A new C string (systemMalloc) of the legacy text conversion.
    char* getString(const char* name);
    void setNumber(const char* name, double value);
    void setInt(const char* name, int32_t value);
    void setBool(const char* name, bool value);
    void setValue(const char* name, Raz1Value value);
    // A string of a movie version's text rules.
    void setString(const char* name, const char* text, int32_t swfVersion);

    Raz1Object* storeObject() const { return store_.get(); }
    // Lets go of the store object (the player's reset): what content set
    // is forgotten, and the next use starts again from the defaults.
    void releaseStore() { store_.clear(); }

private:
    // The domain's settings object, made when missing if asked.
    enum class MissingDomain : uint8_t { Skip, Make };
    Raz1Object* domainObject(Raz1Value key, MissingDomain missing);

    CorePlayer* player_;
    RCMember<Raz1Object> store_;
};

}  // namespace tuvo
