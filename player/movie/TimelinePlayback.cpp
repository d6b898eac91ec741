// The playback the floors below the movie reach a timeline's through
// (TimelinePlayback), and the timeline's stream sound state, made on
// first use.
#include "player/moviemodel/TimelinePlayback.h"

#include "player/display/Placement.h"
#include "player/movie/StreamSound.h"

namespace tuvo {

StreamSoundState* Timeline::streamSoundState() {
    if (!streamSound)
        streamSound = new StreamSoundState();
    return streamSound;
}

namespace {

class MoviePlayback final : public TimelinePlayback {
public:
    int32_t seekFrame(Timeline& timeline, int32_t frame, SeekKind kind) override {
        return timeline.seekFrame(frame, kind);
    }
    bool dispatchClipEvent(Timeline& timeline, uint32_t events) override { return timeline.dispatchClipEvent(events); }
    void stopStreamSound(Timeline& timeline) override { timeline.stopStreamSound(); }
    void rewindStreamSound(Timeline& timeline) override {
        timeline.stopStreamSound();
        if (timeline.streamSound)
            timeline.streamSound->playbackFormat = StreamSoundState::kNewStreamFormat;
    }
    void endPlayback(Timeline& timeline) override {
        timeline.stopStreamSound();
        timeline.leaveSoundChannels();
        delete timeline.streamSound;
        timeline.streamSound = nullptr;
        timeline.releaseStreamPlayer();
        forgetTimeline(timeline.player, &timeline);
    }
};

TimelinePlayback& moviePlayback() {
    static MoviePlayback playback;
    return playback;
}

const FloorHookProvider provideTimelinePlayback(timelinePlayback, &moviePlayback);

}  // namespace

}  // namespace tuvo
