/*
 * Translates window option values to their script names and back. A value is the index into its
 * table, so the order of each table must match its enum: kWindowModal is 3 and kTypeNames[3] is
 * "modal".
 */
#include "player/core/PlatformNativeWindow.h"

#include <cstring>

namespace tuvo {

namespace {

const char* const kTypeNames[] = {"normal", "lightweight", "utility", "modal", "embedded"};
const char* const kChromeNames[] = {"standard", "alternate", "utility", "none"};
const char* const kRenderModeNames[] = {"auto", "cpu", "gpu", "direct"};
const char* const kDisplayStateNames[] = {"normal", "minimized", "maximized"};

template <size_t N>
const char* nameIn(const char* const (&names)[N], int32_t value) {
    // N comes from the table itself, so the bound follows its length: with four chrome names, 3
    // gives "none", while 4 and -1 give null.
    return value >= 0 && size_t(value) < N ? names[value] : nullptr;
}

template <size_t N>
int32_t valueIn(const char* const (&names)[N], const char* name) {
    // A null name skips the loop and ends at -1, so strcmp never receives null. "maximized" would
    // match at index 2.
    for (size_t i = 0; name && i < N; ++i)
        if (std::strcmp(names[i], name) == 0)
            return int32_t(i);
    return -1;
}

}  // namespace

const char* WindowInitRecord::typeName(int32_t type) { return nameIn(kTypeNames, type); }
const char* WindowInitRecord::systemChromeName(int32_t chrome) {
    const char* name = nameIn(kChromeNames, chrome);
    return name ? name : kChromeNames[kChromeStandard];
}
const char* WindowInitRecord::renderModeName(int32_t mode) { return nameIn(kRenderModeNames, mode); }
const char* WindowInitRecord::displayStateName(int32_t state) { return nameIn(kDisplayStateNames, state); }
int32_t WindowInitRecord::typeOf(const char* name) { return valueIn(kTypeNames, name); }
int32_t WindowInitRecord::systemChromeOf(const char* name) { return valueIn(kChromeNames, name); }
int32_t WindowInitRecord::renderModeOf(const char* name) { return valueIn(kRenderModeNames, name); }

}  // namespace tuvo
