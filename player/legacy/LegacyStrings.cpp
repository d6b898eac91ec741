// The player's legacy strings: interning, the strings of numbers (with the
// cache of small integers), the fixed and event names, and the current movie
// rule that decides how names compare.
#include <cmath>
#include <cstring>
#include <string>

#include "player/base/LegacyNumberFormat.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

constexpr int32_t kInitialIntegerCache = 100;
constexpr int32_t kMaxCachedInteger = 999999;

}  // namespace

bool Raz1PlayerState::usesModernRules() { return currentVersion >= 7; }

void Raz1PlayerState::setRootSwfVersion(int32_t version) {
    if (currentVersion == rootVersion && !currentMovie)
        currentVersion = version;
    rootVersion = version;
}

Raz1Value Raz1PlayerState::internUtf16(const char16_t* units, int32_t length) {
    if (length <= 0)
        return Raz1Value::fromInterned(names[kNameEmpty]);
    bool old = currentVersion < 6;
    WideString* w = strings.intern(units, length, old ? StringOrigin::Legacy : StringOrigin::Unicode,
                                   old ? StringCase::Insensitive : StringCase::Sensitive);
    return Raz1Value::fromInterned(w);
}

Raz1Value Raz1PlayerState::internWideString(const WideString* w) {
    if (w && w->isInterned())
        return Raz1Value::fromInterned(const_cast<WideString*>(w));
    return w ? internUtf16(w->chars(), w->length()) : fixedName(kNameEmpty);
}

Raz1Value Raz1PlayerState::stringFromBytes(const char* text, int32_t swfVersion) {
    if (!text || !*text)
        return fixedName(kNameEmpty);
    WideString* w = WideString::fromCString(player->collector(), text, swfVersion);
    return internUtf16(w->chars(), w->length());
}

Raz1Value Raz1PlayerState::newString(const char* text) { return stringFromBytes(text, currentVersion); }

Raz1Value Raz1PlayerState::stringFromVmString(String* s) {
    if (!s || s->length() == 0)
        return fixedName(kNameEmpty);
    std::u16string units(size_t(s->length()), u'\0');
    for (int32_t i = 0; i < s->length(); ++i)
        units[size_t(i)] = char16_t(s->charAt(i));
    return internUtf16(units.data(), int32_t(units.size()));
}

Raz1Value Raz1PlayerState::fixedName(int32_t name) { return Raz1Value::fromInterned(names[name]); }

Raz1Value Raz1PlayerState::eventName(int32_t index) { return Raz1Value::fromInterned(eventNames[index]); }

int32_t Raz1PlayerState::eventIndexOf(Raz1Value name) {
    WideString* n = name.string();
    if (!n)
        return -1;
    for (int32_t i = 0; i <= 18; ++i) {
        if (i == 17)
            continue;
        if (eventNames[i]->equalsIgnoringCase(n))
            return i;
    }
    return -1;
}

int32_t Raz1PlayerState::builtinNameIndex(Raz1Value value) {
    WideString* s = value.string();
    if (!s)
        return -1;
    for (int32_t i = 0; i < kNameCount; ++i)
        if (names[i] == s || names[i]->equals(s))
            return i;
    return -1;
}

Raz1Value Raz1PlayerState::integerString(int32_t n) {
    auto make = [&] {
        char16_t buffer[16];
        formatIntegerRadixUtf16(n, buffer, 10);
        int32_t length = 0;
        while (buffer[length])
            ++length;
        return internUtf16(buffer, length);
    };
    if (n < 0)
        return make();
    std::vector<WideString*>& cache = integerStrings;
    if (cache.empty())
        cache.assign(kInitialIntegerCache, nullptr);
    int32_t size = int32_t(cache.size());
    if (n >= size) {
        int32_t grown = size * 5 / 4;
        if (n > kMaxCachedInteger || n >= grown)
            return make();
        cache.resize(size_t(grown), nullptr);
    }
    if (!cache[size_t(n)])
        cache[size_t(n)] = make().string();
    return Raz1Value::fromInterned(cache[size_t(n)]);
}

Raz1Value Raz1PlayerState::numberString(double x) {
    char16_t buffer[40];
    int32_t n = formatLegacyNumberUtf16(buffer, 0, 15, x);
    return internUtf16(buffer, n);
}

Raz1Value Raz1PlayerState::newNumber(double x) { return Raz1Value::fromDouble(player, x); }

PlayerTimerList* Raz1PlayerState::timers() {
    if (!timerList)
        timerList = new (player->collector(), AllocWithPointers) PlayerTimerList(player);
    return timerList;
}

namespace {

// The state is made at the player's first legacy work and freed with the
// player, the timers first (a timer that fires no more holds no value of
// the state).
Raz1PlayerState* makeState(CorePlayer* player) { return new Raz1PlayerState(player); }

void discardState(Raz1PlayerState* state) {
    if (state->timerList)
        state->timerList->clear();
    delete state;
}

int32_t runningVersion(Raz1PlayerState* state) { return state->currentVersion; }

void serviceTimers(Raz1PlayerState* state, bool framePass) {
    PlayerTimerList* list = state->timerList;
    if (!list)
        return;
    if (framePass)
        list->serviceAll();
    else
        list->serviceFast();
}

const FloorHookProvider provideMakeLegacyState(makeLegacyState, &makeState);
const FloorHookProvider provideDiscardLegacyState(discardLegacyState, &discardState);
const FloorHookProvider provideRunningLegacyVersion(runningLegacyVersion, &runningVersion);
const FloorHookProvider provideServiceLegacyTimers(serviceLegacyTimers, &serviceTimers);

}  // namespace

}  // namespace tuvo
