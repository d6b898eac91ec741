// The playback the floors below the movie reach a timeline's through
// (TimelinePlayback), and the timeline's stream sound state, made on
// first use.
#include "player/moviemodel/TimelinePlayback.h"

#include "player/display/Placement.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/StreamSound.h"
#include "player/movie/TimelineTags.h"

namespace tuvo {

// Makes the state on the first call, so code that only wants to know whether the timeline has one
// tests t.streamSound itself, as rewindStreamSound does.
StreamSoundState* streamSoundState(Timeline& t) {
    if (!t.streamSound)
        t.streamSound = new StreamSoundState();
    return t.streamSound;
}

namespace {

class MoviePlayback final : public TimelinePlayback {
public:
    int32_t seekFrame(Timeline& timeline, int32_t frame, SeekKind kind) override {
        // The tuvo:: prefix matters: an unqualified call would find this member first and recurse
        // without end.
        return tuvo::seekFrame(timeline, frame, kind);
    }
    int32_t parseToFrame(Timeline& timeline, int32_t frame) override { return tuvo::parseToFrame(timeline, frame); }
    bool abcBlocked(Timeline& timeline) override { return tuvo::abcBlocked(timeline); }
    bool dispatchClipEvent(Timeline& timeline, uint32_t events) override {
        return tuvo::dispatchClipEvent(timeline, events);
    }
    void stopStreamSound(Timeline& timeline) override { tuvo::stopStreamSound(timeline); }
    void rewindStreamSound(Timeline& timeline) override {
        tuvo::stopStreamSound(timeline);
        // Without a state there is no format to reset, and none is made just for this.
        if (timeline.streamSound)
            timeline.streamSound->playbackFormat = StreamSoundState::kNewStreamFormat;
    }
    void endPlayback(Timeline& timeline) override {
        // The stream is stopped while its state still exists. The pointer is cleared after the
        // delete, since streamSoundState would otherwise hand out freed memory.
        tuvo::stopStreamSound(timeline);
        leaveSoundChannels(timeline);
        delete timeline.streamSound;
        timeline.streamSound = nullptr;
        releaseStreamPlayer(timeline);
        forgetTimeline(timeline.player, &timeline);
    }
};

TimelinePlayback& moviePlayback() {
    // Built on the first call, whatever the order of static initialisation; it holds no data, so
    // one serves all timelines.
    static MoviePlayback playback;
    return playback;
}

const FloorHookProvider provideTimelinePlayback(timelinePlayback, &moviePlayback);

}  // namespace

}  // namespace tuvo
