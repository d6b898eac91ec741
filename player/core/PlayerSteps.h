// The moments of a player's life at which the floors above the core act on
// it (its close, its reset, a pause, the queued work of a frame). Each floor
// registers its steps at start-up with a PlayerStepRegistration in its own
// file; the core runs the steps of a moment and names none of them.
//
// Within a moment the steps run by rank, lowest first (steps of equal rank
// in the order they registered). The list is complete before main and only
// read afterwards: no lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class CorePlayer;

enum class PlayerMoment : uint8_t {
    // Close and reset, first: what content stored is written while the
    // content and its scripts still exist (persistent shared objects flush
    // and close). A reset skips it for a player that was shut down.
    UnloadStoredValues,
    // Close and reset: every connection to a media server closes its
    // transport, unheard, within a bounded wait for its threads.
    CloseConnections,
    // Close, while the player's VM still exists: what holds script objects
    // of that VM lets go of them and stops being updated (streams, capture
    // devices, media pipelines, LocalConnection listeners, NetMonitors,
    // sound channels, shader jobs); first, the native peers of the legacy
    // objects still alive are released.
    ReleaseBeforeVM,
    // Close, after the VM went: what the network code keeps for the player.
    ReleaseAfterVM,
    // Close, after the security contexts went: the movies' and loaders'
    // per-player records.
    ReleaseLast,
    // Reset, first: the workers the player started are told to end.
    ResetWorkers,
    // Reset, before the connections close: the loads the old content
    // queued and the frame did not yet start are dropped unheard.
    DropQueuedLoads,
    // Reset of a root player: every stream closes, its download and
    // decoding threads ended; then the privacy settings the old content
    // changed are forgotten.
    ResetRoot,
    // Reset: the movies' stream sounds stop, then the player's channels,
    // and completions not yet delivered are dropped.
    StopSounds,
    // Reset, after the stage let go of the content: every level above 0 is
    // unloaded and the stage emptied.
    UnloadMovies,
    // The player pauses or resumes: its NetStreams stand still, then the
    // sound output stops while only this player's channels play; it starts
    // again with a fade-in, then the streams play on.
    Pause,
    Resume,
    // Once after a pass of frames, before the queued URL requests are
    // served: the loads the frames started go out, in the order they were
    // queued.
    StartQueuedLoads,
    // The queued work of a frame, each step in a script frame of its own
    // (the last moment: the step lists are sized by it):
    // Loaders whose data ended hear "init" and "complete", shader jobs whose
    // kernels finished complete.
    ServeQueuedWork,
};

using PlayerStep = void (*)(CorePlayer* player);

// Registers step at moment; a namespace-scope object of the floor that
// owns the step.
struct PlayerStepRegistration {
    PlayerStepRegistration(PlayerMoment moment, uint8_t rank, PlayerStep step);
};

// Runs every step of moment on player.
void runPlayerSteps(PlayerMoment moment, CorePlayer* player);

// Calls visit(step) for each step of moment in order (for a caller that
// wraps each step, as the frame's queued work does).
template <typename Visit>
void forEachPlayerStep(PlayerMoment moment, Visit&& visit);

// The steps of a moment in order, and their count.
const PlayerStep* playerSteps(PlayerMoment moment, size_t* count);

template <typename Visit>
void forEachPlayerStep(PlayerMoment moment, Visit&& visit) {
    size_t count = 0;
    const PlayerStep* steps = playerSteps(moment, &count);
    for (size_t i = 0; i < count; ++i)
        visit(steps[i]);
}

}  // namespace tuvo
