/*
 * Starts GTK at most once and dispatches the default GLib main context from the thread that
 * started it. On another thread, or after a failed start, pump() and waitForWork() return without
 * touching GLib.
 */
#include "platform/linux/player/webengine/WebKitEngine.h"

#include <mutex>
#include <thread>

#include <gtk/gtk.h>

namespace tuvo {

namespace {

std::once_flag startOnce;
std::thread::id engineThread;
bool engineRuns = false;

// Enough for a frame's worth of the engine's messages; what is left waits
// for the next frame.
constexpr int kSourcesPerPump = 256;

gboolean endWait(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

bool WebKitEngine::start() {
    // A failed gtk_init_check still completes the call_once, so later calls do not try again and
    // return false.
    std::call_once(startOnce, [] {
        engineThread = std::this_thread::get_id();
        gtk_disable_setlocale();
        engineRuns = gtk_init_check(nullptr, nullptr);
    });
    return runsHere();
}

bool WebKitEngine::runsHere() { return engineRuns && engineThread == std::this_thread::get_id(); }

void WebKitEngine::pump() {
    if (!runsHere())
        return;
    for (int i = 0; i < kSourcesPerPump && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

bool WebKitEngine::waitForWork(int32_t ms) {
    if (!runsHere())
        return false;
    bool timedOut = false;
    // The timer bounds the blocking iteration below; a negative ms counts as 0.
    guint timer = g_timeout_add(guint(ms > 0 ? ms : 0), &endWait, &timedOut);
    g_main_context_iteration(nullptr, TRUE);
    if (timedOut)
        return false;
    // The pending timer holds a pointer to the local timedOut, so it must go before this frame
    // does. When it has fired, endWait already removed it.
    g_source_remove(timer);
    pump();
    return true;
}

}  // namespace tuvo
