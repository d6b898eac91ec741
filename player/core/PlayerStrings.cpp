#include "player/core/PlayerStrings.h"

namespace tuvo {

const char* const kPlayerStringTexts[kPlayerStringCount] = {
#define S(index, name, text) text,
#define R(index, text) text,
#include "player/core/PlayerStrings.def"
#undef R
#undef S
};

namespace {

struct WrittenLine {
    uint32_t index;
    const char* text;
    bool named;
};

constexpr WrittenLine kWrittenLines[kPlayerStringCount] = {
#define S(index, name, text) {index, text, true},
#define R(index, text) {index, text, false},
#include "player/core/PlayerStrings.def"
#undef R
#undef S
};

constexpr bool sameText(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Each line stands at its own index: an index written out of order,
// skipped or repeated stops the build.
constexpr bool indicesRunInOrder() {
    for (uint32_t i = 0; i < kPlayerStringCount; ++i)
        if (kWrittenLines[i].index != i)
            return false;
    return true;
}

// A text is named once: a named line's text has no earlier named line, a
// repeat's text has one (so that the name code uses reaches it).
constexpr bool eachTextNamedOnce() {
    for (uint32_t i = 0; i < kPlayerStringCount; ++i) {
        bool earlier = false;
        for (uint32_t j = 0; j < i && !earlier; ++j)
            earlier = kWrittenLines[j].named && sameText(kWrittenLines[i].text, kWrittenLines[j].text);
        if (earlier == kWrittenLines[i].named)
            return false;
    }
    return true;
}

static_assert(indicesRunInOrder(), "PlayerStrings.def: each line's index is its position");
static_assert(eachTextNamedOnce(), "PlayerStrings.def: S names a new text, R repeats a named one");
static_assert(kPlayerStrFirstBlendMode == 246 && kPlayerStrShader == 261, "the blend modes keep their offsets");

}  // namespace

}  // namespace tuvo
