// The platform's application object as the host sees it: it builds the
// process globals and the player, and owns both. The platform layer makes it
// (platform/linux/player: createPlatformApplication).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/CoreGlobals.h"
#include "player/core/PlatformNativeWindow.h"

namespace tuvo {

class CorePlayer;
class GC;

// What the shell hands the host's launch.
struct LaunchOptions {
    // The unpacked application directory (holding META-INF/TUVO/application.xml).
    std::string applicationDirectory;
    // The main content path from the descriptor (relative to the directory).
    std::string contentPath;
    // The descriptor's "name" (what the application calls itself).
    std::string applicationName;
    // The descriptor's namespace URI (the runtime version it was written
    // for); empty without a descriptor.
    std::string descriptorNamespace;
    DebuggerMode debugger = DebuggerMode::Off;
    // The runtime's debug flag (the descriptor's debug mode, or a shell's
    // --debug): the VM core runs in debug mode (vm/core/DebugMode.h).
    bool debugBuiltin = false;
    // The machine of the remote debugger to connect to (empty: none) and
    // the port the application's descriptor names for incoming debugger
    // connections (-1: none, the player does not listen). A launch in
    // debugger mode writes them into the player's debugger settings.
    std::string debugHost;
    int32_t debugPort = -1;
    // The documents directory (--data-dir); empty: $XDG_DATA_HOME/<appId>.
    std::string dataDirectory;
    // The application id (for the default documents directory).
    std::string applicationId;
    // The descriptor's text and its version number (NativeApplication
    // answers them); empty for a movie played without a descriptor.
    std::string descriptorText;
    std::string applicationVersion;
    // Headless runs drive the script timer themselves (no watchdog thread)
    // and capture trace output instead of printing it.
    bool headless = false;
    // The screen a player without a desktop's screens answers for (pixels
    // and pixels per inch; 0: the platform's default).
    int32_t virtualScreenWidth = 0;
    int32_t virtualScreenHeight = 0;
    double virtualScreenDpi = 0;
    // What the device's resources answer a request for consent
    // ("camera=denied,location=granted"; LinuxPermissions).
    std::string permissions;
    // Whether a StageWebView may start the platform's web engine (off: the
    // player has no web views).
    bool webViews = true;
    // The application's first window: its creation options (the
    // descriptor's initial window) and its title (the application's name,
    // else the movie's file name).
    WindowInitRecord initialWindow;
    std::string initialWindowTitle;
    // The descriptor's depthAndStencil in render mode direct (the only mode
    // that reads it): 1 or 0; -1 when the descriptor fixed nothing.
    int8_t depthAndStencil = -1;
    // Makes the process's audio output; none: the clocked null output
    // (sound is mixed on the platform clock and heard nowhere).
    AudioOutputFactory audioOutput;
};

class PlatformApplication {
public:
    virtual ~PlatformApplication() = default;
    virtual CoreGlobals* globals() = 0;
    // The player (null once it was shut down and deleted).
    virtual CorePlayer* player() = 0;
    // The slot holding the player, for entries that may delete it.
    virtual CorePlayer*& playerSlot() = 0;
    // Deletes the player (closing it first).
    virtual void destroyPlayer() = 0;
};

// Made inside a heap entry: builds its globals and the player over the
// host's collector. Defined by the platform layer.
std::unique_ptr<PlatformApplication> createPlatformApplication(const LaunchOptions& options, GC* hostCollector);

}  // namespace tuvo
