// The player's pseudo-function names: marks the player pushes on the VM's
// call stack around its own work (broadcasts, queued script work, library
// loading) so that a profiler's samples say where the time went. One table,
// one spelling per mark; a sampler gets all of them, in this order, when
// it is made for the player.
#pragma once

#include <cstdint>

namespace tuvo {

class Sampler;

enum class PlayerMark : uint8_t {
    Swf,
    UpdateScreen,
    Render,
    PreRender,
    Raz1,
    AbcDecode,
    ParseQueryString,
    MouseEvent,
    EnterFrame,
    Vadize,
    Io,
    FocusEvent,
    KeyboardEvent,
    TextEvent,
    OpenEvent,
    ProgressEvent,
    StageEvent,
    FullScreenEvent,
    FullScreenInteractiveAcceptedEvent,
    EnterFrameEvent,
    ActivateEvent,
    AllComplete,
    Builtins,
    PlayerLibrary,
    ExecuteQueued,
    ConnectEvent,
    // The frame broadcasts' own marks.
    RenderEvent,
    FrameLabelEvent,
    FrameConstructedEvent,
    ExitFrameEvent,
    ThrottleEvent,
    Count
};

// "[enterFrameEvent]" and the like.
const char* playerMarkName(PlayerMark mark);
// Registers every mark with an enabled sampler, in the table's order.
void registerPlayerMarks(Sampler* sampler);

}  // namespace tuvo
