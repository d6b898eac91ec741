// The player's legacy strings: interning, the strings of numbers (with the
// cache of small integers), the fixed and event names, and the current movie
// rule that decides how names compare.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/linux/port/PlatformClock.h"
#include "player/base/LegacyNumberFormat.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

constexpr int32_t kInitialIntegerCache = 100;
constexpr int32_t kMaxCachedInteger = 999999;

}  // namespace

Raz1PlayerState* CorePlayer::raz1() {
    if (!raz1_)
        raz1_ = new Raz1PlayerState(this);
    return raz1_;
}

void CorePlayer::releaseLegacyState() {
    delete settingsStore_;
    settingsStore_ = nullptr;
    if (raz1_ && raz1_->timers)
        raz1_->timers->clear();
    delete raz1_;
    raz1_ = nullptr;
}

int32_t CorePlayer::currentSwfVersion() { return raz1()->currentVersion; }

bool CorePlayer::usesModernRules() { return raz1()->currentVersion >= 7; }

void CorePlayer::setRootSwfVersion(int32_t version) {
    Raz1PlayerState* s = raz1();
    if (s->currentVersion == s->rootVersion && !s->currentMovie)
        s->currentVersion = version;
    s->rootVersion = version;
}

bool CorePlayer::abortActions() { return raz1()->abortActions; }
void CorePlayer::setAbortActions(bool on) { raz1()->abortActions = on; }
bool CorePlayer::updateAfterEvent() { return raz1()->updateAfterEvent; }
void CorePlayer::setUpdateAfterEvent(bool on) { raz1()->updateAfterEvent = on; }

Raz1Value CorePlayer::internUtf16(const char16_t* units, int32_t length) {
    Raz1PlayerState* s = raz1();
    if (length <= 0)
        return Raz1Value::fromInterned(s->names[kNameEmpty]);
    bool old = s->currentVersion < 6;
    WideString* w = s->strings.intern(units, length, old ? StringOrigin::Legacy : StringOrigin::Unicode,
                                      old ? StringCase::Insensitive : StringCase::Sensitive);
    return Raz1Value::fromInterned(w);
}

Raz1Value CorePlayer::internWideString(const WideString* w) {
    if (w && w->isInterned())
        return Raz1Value::fromInterned(const_cast<WideString*>(w));
    return w ? internUtf16(w->chars(), w->length()) : fixedName(kNameEmpty);
}

Raz1Value CorePlayer::stringFromBytes(const char* text, int32_t swfVersion) {
    if (!text || !*text)
        return fixedName(kNameEmpty);
    WideString* w = WideString::fromCString(collector(), text, swfVersion);
    return internUtf16(w->chars(), w->length());
}

Raz1Value CorePlayer::newString(const char* text) { return stringFromBytes(text, currentSwfVersion()); }

Raz1Value CorePlayer::stringFromVmString(String* s) {
    if (!s || s->length() == 0)
        return fixedName(kNameEmpty);
    std::u16string units(size_t(s->length()), u'\0');
    for (int32_t i = 0; i < s->length(); ++i)
        units[size_t(i)] = char16_t(s->charAt(i));
    return internUtf16(units.data(), int32_t(units.size()));
}

Raz1Value CorePlayer::fixedName(int32_t name) { return Raz1Value::fromInterned(raz1()->names[name]); }

Raz1Value CorePlayer::eventName(int32_t index) { return Raz1Value::fromInterned(raz1()->eventNames[index]); }

int32_t CorePlayer::eventIndexOf(Raz1Value name) {
    WideString* n = name.string();
    if (!n)
        return -1;
    Raz1PlayerState* s = raz1();
    for (int32_t i = 0; i <= 18; ++i) {
        if (i == 17)
            continue;
        if (s->eventNames[i]->equalsIgnoringCase(n))
            return i;
    }
    return -1;
}

int32_t CorePlayer::builtinNameIndex(Raz1Value value) {
    WideString* s = value.string();
    if (!s)
        return -1;
    Raz1PlayerState* state = raz1();
    for (int32_t i = 0; i < kNameCount; ++i)
        if (state->names[i] == s || state->names[i]->equals(s))
            return i;
    return -1;
}

Raz1Value CorePlayer::integerString(int32_t n) {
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
    std::vector<WideString*>& cache = raz1()->integerStrings;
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

Raz1Value CorePlayer::numberString(double x) {
    char16_t buffer[40];
    int32_t n = formatLegacyNumberUtf16(buffer, 0, 15, x);
    return internUtf16(buffer, n);
}

Raz1Value CorePlayer::newNumber(double x) { return Raz1Value::fromDouble(this, x); }

PlayerTimerList* CorePlayer::timers() {
    Raz1PlayerState* s = raz1();
    if (!s->timers)
        s->timers = new (collector(), AllocWithPointers) PlayerTimerList(this);
    return s->timers;
}

SettingsStore* CorePlayer::settingsStore() {
    if (!settingsStore_)
        settingsStore_ = new SettingsStore(this);
    return settingsStore_;
}

void CorePlayer::releasePrivacySettings() {
    if (settingsStore_)
        settingsStore_->releaseStore();
}

void CorePlayer::serviceTimers(bool framePass) {
    Raz1PlayerState* legacy = existingRaz1();
    PlayerTimerList* list = legacy ? legacy->timers : nullptr;
    if (!list)
        return;
    if (framePass)
        list->serviceAll();
    else
        list->serviceFast();
}

void CorePlayer::rememberLocalSecurityPath(const char* url) {
    if (SettingsStore* store = settingsStore()) {
        store->setString("localSecPath", url ? url : "", 5);
        store->setNumber("localSecPathTime", platformClock()->wallClockMillis());
    }
}

}  // namespace tuvo
