// The stage's script notices around drawing, sent by the core's script
// machinery under their marks (StageRender.cpp).
#pragma once

namespace tuvo {

class EventDispatcherObject;
class PlayerVMCore;
class StageHost;

// "render" to the objects on the host's stage that listen for it, when
// script invalidated the stage since the last one (not again while one
// runs); callers of invalidate and listeners from contents that may not
// reach each other are kept apart.
void broadcastRender(PlayerVMCore* core, StageHost* host);
// "resize" to the host's Stage object (content of version 12 and later
// then gets "render" too).
void broadcastResize(PlayerVMCore* core, StageHost* host);
// FullScreenEvent "fullScreen" with the two flags at the target.
void broadcastFullScreen(PlayerVMCore* core, EventDispatcherObject* target, bool fullScreen, bool interactive);

}  // namespace tuvo
