// The process's web engine as the player reaches it: WebKitGTK over GTK 3,
// in the engine module (libtuvo_web_engine.so, webengine/), which is opened
// the first time a web view is asked about and stays open for the process's
// life. Without the module, or without a display, the engine does not run
// and StageWebView is unsupported.
//
// GTK starts once, by the first web view asked for, on the thread that
// asks; it belongs to that thread from then on, and only players on it get
// web views. It starts without touching the process's locale (a comma
// decimal separator would reach the runtime's C formatting of numbers). The
// engine does its work in the default GLib main context, which the player's
// frame loop dispatches between ticks without waiting (pump).
#pragma once

#include <cstdint>

namespace tuvo {

class StageWebViewListener;
class StageWebViewPlatform;

class LinuxWebEngine {
public:
    // Opens the module and starts the engine when that was not done yet:
    // whether it runs for a caller on this thread.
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

// A player's live web views. A view may outlive the player (the collector's
// last sweep finalizes its StageWebView): the views keep the engine's list
// alive, this object only lets go of the player's hold on it.
class LinuxWebViewList {
public:
    LinuxWebViewList() = default;
    ~LinuxWebViewList();
    LinuxWebViewList(const LinuxWebViewList&) = delete;
    LinuxWebViewList& operator=(const LinuxWebViewList&) = delete;

    // A new view in this list, or null when the engine does not run here.
    StageWebViewPlatform* create(StageWebViewListener* listener, bool mediaRequiresUserAction, bool debugMode);
    // Inside the player before each tick: the views' queued reports and
    // their latest pictures.
    void deliver();

private:
    void* views_ = nullptr;
};

}  // namespace tuvo
