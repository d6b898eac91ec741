// A NetStream as the progressive file stream sees it, for tests: it
// records the status events and keeps every message the stream delivers;
// its media buffer is always played out (so delivery never waits on it).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/media/ProgressiveFileStream.h"
#include "player/media/ProgressiveStreamHost.h"

namespace tuvo::test {

class FakeNetStream final : public ProgressiveStreamHost {
public:
    bool dispatchStatus(const char* code, const char* level, const std::string& details) override {
        events.push_back(std::string(code) + " " + level + (details.empty() ? "" : " " + details));
        return !closeOn.empty() && events.back().rfind(closeOn, 0) == 0 ? false : true;
    }
    bool amf3DataMessages() override { return amf3; }
    void close() override { ++closes; }
    uint32_t bufferTimeMs() override { return bufferTime; }
    uint32_t secondBufferLimitMs() override { return 0; }
    void lockMediaBuffer() override { lock.lock(); }
    void unlockMediaBuffer() override { lock.unlock(); }
    int32_t bufferedMessages() override { return 0; }
    uint32_t bufferedSpanMs() override { return 1; }
    int64_t bufferLengthMs(LengthFrom) override { return bufferLength; }
    bool buffering() override { return false; }
    void queueMedia(std::unique_ptr<MediaMessage> message) override { media.push_back(std::move(message)); }
    void queueData(std::unique_ptr<MediaMessage> message) override { data.push_back(std::move(message)); }
    void markEnd() override { ++ends; }
    void resume() override {}
    void restartFileSource() override { ++restarts; }
    bool playsNatively() override { return native; }
    void playNatively(const std::string& url) override { nativeUrls.push_back(url); }

    // Serves frames (waiting for the worker to settle before each) until
    // the stream stops, fails, or frames run out; answers the frames used.
    int32_t play(ProgressiveFileStream& stream, int32_t frames = 2000) {
        for (int32_t frame = 0; frame < frames; ++frame) {
            stream.waitUntilIdle(5000);
            stream.serviceFrame();
            if (finished())
                return frame + 1;
        }
        return frames;
    }
    bool finished() const {
        for (const std::string& e : events) {
            if (e.rfind("NetStream.Play.Stop", 0) == 0 || e.rfind("NetStream.Play.StreamNotFound", 0) == 0 ||
                e.rfind("NetStream.Play.FileStructureInvalid", 0) == 0 ||
                e.rfind("NetStream.Play.NoSupportedTrackFound", 0) == 0)
                return true;
        }
        return false;
    }
    // The codes of the events, in order.
    std::vector<std::string> codes() const {
        std::vector<std::string> out;
        for (const std::string& e : events)
            out.push_back(e.substr(0, e.find(' ')));
        return out;
    }

    bool amf3 = false;
    bool native = false;
    // What the player's buffer holds yet to play (ms): the file's end is
    // reported once it is 0.
    int64_t bufferLength = 0;
    uint32_t bufferTime = 100000;
    std::string closeOn;
    std::recursive_mutex lock;
    std::vector<std::string> events;
    std::vector<std::unique_ptr<MediaMessage>> media, data;
    std::vector<std::string> nativeUrls;
    int32_t closes = 0, ends = 0, restarts = 0;
};

}  // namespace tuvo::test
