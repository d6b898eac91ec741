/*
 * Turns marks into their bracketed names, using the enum value as index into one table that also
 * feeds the sampler.
 */
#include "player/core/PlayerMarks.h"

#include "vm/core/Sampler.h"

namespace tuvo {

namespace {

// Entries must stand in PlayerMark's order; two swapped ones would still compile but mislabel
// samples.
constexpr const char* kMarkNames[] = {
    "[swf]",
    "[update-screen]",
    "[render]",
    "[pre-render]",
    "[raz1]",
    "[abc-decode]",
    "[parse-query-string]",
    "[mouseEvent]",
    "[enter-frame]",
    "[vadize]",
    "[io]",
    "[focusEvent]",
    "[keyboardEvent]",
    "[textEvent]",
    "[openEvent]",
    "[progressEvent]",
    "[stageEvent]",
    "[fullScreenEvent]",
    "[fullScreenInteractiveAcceptedEvent]",
    "[enterFrameEvent]",
    "[activateEvent]",
    "[all-complete]",
    "[builtins]",
    "[playerlibrary.abc]",
    "[execute-queued]",
    "[connectEvent]",
    "[renderEvent]",
    "[frameLabelEvent]",
    "[frameConstructedEvent]",
    "[exitFrameEvent]",
    "[throttleEvent]",
};
// Catches a missing or extra entry, not a wrong order.
static_assert(sizeof kMarkNames / sizeof kMarkNames[0] == size_t(PlayerMark::Count));

}  // namespace

// Count and anything above it give an empty string instead of reading past the table.
const char* playerMarkName(PlayerMark mark) {
    return mark < PlayerMark::Count ? kMarkNames[size_t(mark)] : "";
}

void registerPlayerMarks(Sampler* sampler) {
    for (const char* name : kMarkNames)
        sampler->registerPseudoFunction(name);
}

}  // namespace tuvo
