// What the GL layer and the GPU renderer need of the player that owns them:
// the GPU-failure reaction, the depth-and-stencil wish of its descriptor, the
// context notices for its GPU listeners and its telemetry. The player core
// implements it; the GL layer never reaches further into the player.
#pragma once

#include <cstdint>

namespace tuvo {

class TelemetrySink;

class GpuPlayerLink {
public:
    virtual ~GpuPlayerLink() = default;

    // The GPU-failure flag (a byte the GL layer sets first) and the player's
    // reaction: interrupt the current script and call the platform's hook.
    virtual bool gpuFailed() const = 0;
    virtual void setGpuFailed() = 0;
    virtual void abortOnGpuFailure() = 0;

    // The descriptor's "depthAndStencil" wish, and whether the player has a
    // script VM whose descriptor fixed it (a Stage3D back buffer must then
    // ask for the same).
    virtual bool wantsDepthAndStencil() const = 0;
    virtual bool fixesDepthAndStencil() const { return false; }

    // Whether the application may use the GPU now (false while it runs in
    // the background where the platform forbids GPU work there), and the
    // script error a Stage3D operation raises then (when a script runs).
    virtual bool gpuWorkAllowed() const { return true; }
    virtual void refuseBackgroundStage3D() {}

    // The GPU-context listeners (video decoders) are told that the context
    // goes away or was made again.
    virtual void gpuContextLost() = 0;
    virtual void gpuContextRestored() = 0;

    // True while the player shuts down: GL objects are not deleted then.
    virtual bool shuttingDown() const = 0;

    // A string metric of the telemetry session; only written while the
    // session is enabled.
    virtual bool telemetryEnabled() const = 0;
    virtual void writeTelemetryMetric(const char* name, const char* value) = 0;
    // The session the displays' spans go to (null: none).
    virtual TelemetrySink* telemetrySession() const { return nullptr; }
};

// Whether a Stage3D back buffer asking for depth and stencil (or not) suits
// the player: always, unless the player fixed the setting otherwise.
inline bool depthAndStencilMatches(const GpuPlayerLink* player, bool requested) {
    return !player || !player->fixesDepthAndStencil() || player->wantsDepthAndStencil() == requested;
}

// Sets the player's GPU-failure flag and runs its failure reaction, once per
// player: a second failure of the same player does nothing.
inline void reportGpuFailure(GpuPlayerLink* player) {
    if (!player || player->gpuFailed())
        return;
    player->setGpuFailed();
    player->abortOnGpuFailure();
}

}  // namespace tuvo
