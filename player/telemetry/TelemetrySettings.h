// The settings that switch telemetry on for a player: the profiler's
// address, the password it must present for detailed metrics, and the
// capture categories the player may offer. They come from "telemetry.cfg"
// (or ".telemetry.cfg" inside the application's folder, which wins),
// read once when the player starts, or else from the process-wide record
// that the shell may fill with setKey (the Linux shells fill it from
// tuvo-player's own options, never from the clipboard). A player whose
// settings name no host has no telemetry.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class PlatformFileSystem;

struct TelemetrySettings {
    static constexpr uint32_t kDefaultPort = 7934;

    // The enabled/active pairs tell "on" from "standby" (enabled but not
    // active).
    bool stage3DEnabled = false;
    bool stage3DActive = false;
    bool displayObjectCapture = false;
    bool samplerEnabled = false;
    bool samplerActive = false;
    bool cpuCapture = false;
    bool scriptObjectAllocationTraces = false;
    bool allGCAllocationTraces = false;
    int32_t gcAllocationTracesThreshold = 1024;
    std::string host;
    uint32_t port = kDefaultPort;
    std::string password;

    // Applies one pair; the key is compared exactly, an unknown key or a
    // malformed value changes nothing.
    void setKey(const char* key, const char* value);
    // One line of a settings file (from the key's first letter): keys
    // without regard to ASCII case, blanks and "=" before the value.
    void applyLine(const char* line, const char* text, size_t length);

    // The process-wide record (made with the defaults on first use), and
    // its release when the last player is gone.
    static TelemetrySettings& instance();
    static bool hasInstance();
    static void releaseInstance();
};

// Fills settings (holding the defaults) from ".telemetry.cfg" in the
// application's folder, else "telemetry.cfg" beside that folder, else from
// the process-wide record when one exists. True when a file was read.
bool readTelemetryConfig(TelemetrySettings& settings, PlatformFileSystem* fileSystem, const std::string& bundleDirectory);

}  // namespace tuvo
