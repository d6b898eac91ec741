// What an AudioOutput does with a "raw/url" buffer on this platform: the
// file at that path is read and played through the process's mixer with
// the player's own decoders (MP3, and WAV files of linear PCM at 5.5, 11,
// 22 or 44.1 kHz). A file it cannot play raises the "no audio" platform
// bit, a file played to its end the "complete" bit; the pipeline reports
// both as status events.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuvo {

class CorePlayer;
class MixerChannel;
class MediaElementWorker;

class MediaFilePlayback {
public:
    // Larger files are not read.
    static constexpr int64_t kMaxFileBytes = int64_t(512) << 20;

    MediaFilePlayback(CorePlayer* player, MediaElementWorker* worker);
    ~MediaFilePlayback();
    MediaFilePlayback(const MediaFilePlayback&) = delete;
    MediaFilePlayback& operator=(const MediaFilePlayback&) = delete;

    // Takes a buffer (every one is taken); a "raw/url" one with a path
    // starts that file in place of what played before.
    bool take(const std::string& format, const std::string& text);
    void stop();
    bool playing() const { return channel_ != nullptr; }

    // The sound format word and data of a file's bytes (false: none this
    // player decodes); `data` and `length` point into `bytes`.
    static bool describe(const std::vector<uint8_t>& bytes, uint32_t* format, size_t* data, size_t* length);

    // The channel played to its end (the mixer's completion, main thread).
    void channelEnded(MixerChannel* channel);

    // The player closes: its playbacks stop and let go of it (an element's
    // object may be finalized after the player and its globals are gone).
    static void forgetPlayer(CorePlayer* player);

private:
    CorePlayer* player_;
    MediaElementWorker* worker_;
    MixerChannel* channel_ = nullptr;
};

}  // namespace tuvo
