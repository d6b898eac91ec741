#include "player/legacy/Raz1PlayerState.h"

#include <cstring>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/legacy/PlayerSettings.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/RAZ1MovieList.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/SettingsStore.h"
#include "vm/gc/GCBlock.h"

namespace tuvo {

namespace {

const char* const kFixedNames[kNameCount] = {
    "",          "undefined", "null",     "true",     "false",     "__proto__", "constructor",
    "prototype", "__resolve", "length",   "__constructor__", "_global", "_parent", "_root",
    "scroll",    "maxscroll", "toString", "valueOf",  "Object",    "Function",  "Number",
    "String",    "Boolean",   "arguments", "_listeners", "$version",
};

// Bit n of an object's event bits stands for entry n. Entry 17 is empty and
// never matched.
const char* const kEventNames[kRaz1EventNameCount] = {
    "onLoad",       "onEnterFrame", "onUnload",      "onMouseMove", "onMouseDown",      "onMouseUp",
    "onKeyDown",    "onKeyUp",      "onData",        "onInitialize", "onPress",         "onRelease",
    "onReleaseOutside", "onRollOver", "onRollOut",   "onDragOver",  "onDragOut",        "",
    "onConstruct",  "onChanged",    "onScroller",    "onLoadStart", "onLoadComplete",   "onLoadError",
    "onLoadProgress", "onLoadInit",
};

WideString* internAscii(LegacyStringTable& table, const char* text) {
    std::u16string units;
    for (const char* p = text; *p; ++p)
        units += char16_t(uint8_t(*p));
    return table.intern(units.data(), int32_t(units.size()), StringOrigin::Unicode, StringCase::Sensitive);
}

}  // namespace

Raz1PlayerState::Raz1PlayerState(CorePlayer* p) : RootRegion(p->collector()), player(p), strings(p->collector()) {
    movieObjects = std::make_unique<RAZ1MovieList>();
    for (int32_t i = 0; i < kNameCount; ++i)
        names[i] = internAscii(strings, kFixedNames[i]);
    for (int32_t i = 0; i < kRaz1EventNameCount; ++i)
        eventNames[i] = internAscii(strings, kEventNames[i]);
    defaultExtension = new (p->collector(), AllocWithPointers) Raz1Extension();
    sweeper_ = std::make_unique<Sweeper>(p->collector(), this);
}

Raz1PlayerState::~Raz1PlayerState() {
    // While the rest of the state still exists: the store holds legacy
    // values.
    settingsStore_.reset();
    for (uint64_t w : valueStack)
        raz1Release(Raz1Value::fromWord(w));
}

void Raz1PlayerState::releaseLiveNatives() {
    // Each release takes its object out of the set; a handler may release
    // other objects' peers or make new ones, so the walk goes on until the
    // set is empty.
    while (!nativeReleases_.empty()) {
        Raz1Object* object = *nativeReleases_.begin();
        nativeReleases_.erase(nativeReleases_.begin());
        object->releaseNative();
    }
}

namespace {

// After the streams, connections and the other holders of peers close
// their transports, and before anything of the VM goes.
void releaseLegacyNatives(CorePlayer* player) {
    if (Raz1PlayerState* state = player->existingRaz1())
        state->releaseLiveNatives();
}

const PlayerStepRegistration releaseLegacyNativesStep(PlayerMoment::ReleaseBeforeVM, 0, &releaseLegacyNatives);

}  // namespace

void Raz1PlayerState::Sweeper::presweep() {
    state_->strings.sweep();
    for (WideString*& s : state_->integerStrings)
        if (s && !(gcBitsOf(s) & GCBitMarked))
            s = nullptr;
}

}  // namespace tuvo
