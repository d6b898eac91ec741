// TimelinePlayback: what the floors below the movie's playback ask of it
// for a timeline they hold. The display list starts a placed clip's
// timeline at its first frame, sends a leaving clip its unload event and
// stops its stream sound; the timeline's own record rewinds its stream
// sound when it resets and ends its playback when it goes; a movie's load
// stream starts the root movie at its first frame, reads the records of a
// level movie nobody shows, sends the data and load events of a loaded
// clip, and asks whether the movie's ActionScript 3 records wait. The playback
// (player/movie) supplies the one implementation at start-up; the floors
// below name none of its types.
#pragma once

#include <cstdint>

#include "player/base/FloorHook.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

class TimelinePlayback {
public:
    // Timeline::seekFrame: moves the timeline to a frame; a TagResult.
    virtual int32_t seekFrame(Timeline& timeline, int32_t frame, SeekKind kind) = 0;
    // Dispatches records until the timeline stands on the frame (or its
    // stream waits or ends), showing nothing; a TagResult.
    virtual int32_t parseToFrame(Timeline& timeline, int32_t frame) = 0;
    // Whether the ActionScript 3 records of the timeline's movie wait
    // instead of running now.
    virtual bool abcBlocked(Timeline& timeline) = 0;
    // Timeline::dispatchClipEvent with the player's queue of the events;
    // true when something was queued.
    virtual bool dispatchClipEvent(Timeline& timeline, uint32_t events) = 0;
    virtual void stopStreamSound(Timeline& timeline) = 0;
    // A reset timeline's stream sound: stopped, its playback format back
    // to a new stream's.
    virtual void rewindStreamSound(Timeline& timeline) = 0;
    // The timeline goes: its stream sound stops and is freed, the sounds it
    // started play on owned by no clip, the audio fed to it from outside
    // loses its player, and the display list forgets it.
    virtual void endPlayback(Timeline& timeline) = 0;

protected:
    ~TimelinePlayback() = default;
};

inline FloorHook<TimelinePlayback&()> timelinePlayback;

}  // namespace tuvo
