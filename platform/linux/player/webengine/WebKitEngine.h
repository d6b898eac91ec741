// The process's web engine, inside the engine module: WebKitGTK over GTK 3,
// whose web views live in offscreen windows that the player draws itself. GTK is started once, by
// the first web view asked for, on the thread that asks; it belongs to that
// thread from then on, and only players on it get web views. It needs a
// display (X or Wayland): without one the engine does not run and
// StageWebView is unsupported.
//
// GTK is started without touching the process's locale (GTK would set it
// from the environment, and a comma decimal separator would then reach the
// runtime's C formatting of numbers). The engine does its work in the
// default GLib main context, which the player's frame loop dispatches
// between ticks without waiting (pump).
#pragma once

#include <cstdint>

namespace tuvo {

class WebKitEngine {
public:
    // Starts the engine when it was not yet: whether it runs for a caller
    // on this thread.
    static bool start();
    // Whether it was started and belongs to this thread.
    static bool runsHere();
    // Dispatches what is ready in the engine's main context (at most a
    // bounded number of sources), never waiting.
    static void pump();
    // Waits until the engine has something to dispatch, at most ms
    // milliseconds, and dispatches it (tests wait on it for the web
    // processes between frames); false when nothing came.
    static bool waitForWork(int32_t ms);
};

}  // namespace tuvo
