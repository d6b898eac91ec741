// The settings of a player that its frame loop reads: whether the root
// movie plays, its frame rate, the stage quality, and when the next frame
// is due. One for each player, made with it and reached through
// frameSettings(); the player's thread only.
#pragma once

#include <cstdint>

namespace tuvo {

class PlayerFrameSettings {
public:
    // The frame rate of a movie that names none (or an unusable one).
    static constexpr double kDefaultFrameRate = 24;

    // Whether the root movie plays (set once its first frame is ready);
    // until then the loop runs its services but no frames.
    bool isPlaying() const { return playing_; }
    void setPlaying(bool on) { playing_ = on; }
    // The main movie's frame rate (frames a second): one outside (0, 1000)
    // is the default.
    double rate() const { return rate_; }
    void setRate(double fps) { rate_ = fps > 0 && fps < 1000 ? fps : kDefaultFrameRate; }
    // A frame rate scripts set: 0.01 for none or a negative rate (NaN too),
    // at most 1000 frames a second.
    void setScriptRate(double fps) { rate_ = !(fps > 0) ? 0.01 : fps > 1000 ? 1000 : fps; }
    // Milliseconds per frame at that rate.
    double periodMs() const { return 1000.0 / rate_; }
    // The stage quality: bits 0-2 the level (0 low, 1 medium, 2 high, 3 8x8,
    // 4 16x16), 0x8 automatic, 0x10 best bitmap smoothing, 0x20 averaging
    // in linear light. High at start.
    uint32_t stageQuality() const { return stageQuality_; }
    void setStageQuality(uint32_t bits) { stageQuality_ = bits; }
    // The due time of the next frame (player clock, ms); fast legacy timers
    // due before it fire with the frame.
    double nextFrameDueMs() const { return nextFrameDueMs_; }
    void setNextFrameDueMs(double ms) { nextFrameDueMs_ = ms; }

private:
    bool playing_ = false;
    double rate_ = kDefaultFrameRate;
    uint32_t stageQuality_ = 2;
    double nextFrameDueMs_ = 0;
};

}  // namespace tuvo
