// What the web engine module (libtuvo_web_engine.so) gives the player: one
// table of entry points, answered by tuvoWebEngineEntry. The module holds
// WebKitGTK, GTK and all that they load; the player opens it only when a
// first StageWebView is asked about, so a process that never shows a web
// page neither loads nor starts them (each test program, a headless run).
// The module is built from the same tree with the same compiler as the
// player, so the C++ types in the table cross as they are.
#pragma once

#include <cstdint>

namespace tuvo {

class StageWebViewListener;
class StageWebViewPlatform;

struct LinuxWebEngineEntry {
    // kVersion of the module's build; a module of another version is not used.
    static constexpr uint32_t kVersion = 1;
    uint32_t version;
    // The engine on the calling thread (WebKitEngine's statics).
    bool (*start)();
    bool (*runsHere)();
    void (*pump)();
    bool (*waitForWork)(int32_t ms);
    // A player's list of live views (LinuxWebViews), held through an opaque
    // handle: made, released (the views keep the list alive while they
    // live), delivered before each tick, asked whether empty.
    void* (*newViews)();
    void (*releaseViews)(void* views);
    void (*deliverViews)(void* views);
    bool (*viewsEmpty)(void* views);
    // A new view in the list, or null when the engine does not run here.
    StageWebViewPlatform* (*createView)(StageWebViewListener* listener, bool mediaRequiresUserAction,
                                        bool debugMode, void* views);
};

}  // namespace tuvo

// The module's one exported symbol.
extern "C" const tuvo::LinuxWebEngineEntry* tuvoWebEngineEntry();
