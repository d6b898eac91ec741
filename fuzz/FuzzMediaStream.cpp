// Media bytes a script passes to NetStream.play, through the progressive
// file stream and its worker: probing, the FLV tag reader and the MP4
// sample index, delivery, and a seek chosen by the data. Nothing may read
// outside its buffers, loop without end or hang the worker.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/shell/ShellHeap.h"
#include "player/media/MediaMessage.h"
#include "player/media/ProgressiveFileStream.h"
#include "player/media/ProgressiveStreamHost.h"

using namespace tuvo;

namespace {

class NullNetStream final : public ProgressiveStreamHost {
public:
    bool dispatchStatus(const char* code, const char*, const std::string&) override {
        std::string c = code;
        ended = ended || c == "NetStream.Play.Stop" || c == "NetStream.Play.StreamNotFound" ||
                c == "NetStream.Play.FileStructureInvalid" || c == "NetStream.Play.NoSupportedTrackFound";
        return true;
    }
    bool amf3DataMessages() override { return false; }
    void close() override {}
    uint32_t bufferTimeMs() override { return 1000; }
    uint32_t secondBufferLimitMs() override { return 0; }
    void lockMediaBuffer() override {}
    void unlockMediaBuffer() override {}
    int32_t bufferedMessages() override { return 0; }
    uint32_t bufferedSpanMs() override { return 1; }
    int64_t bufferLengthMs(LengthFrom) override { return 0; }
    bool buffering() override { return false; }
    void queueMedia(std::unique_ptr<MediaMessage>) override {}
    void queueData(std::unique_ptr<MediaMessage>) override {}
    void markEnd() override {}
    void resume() override {}
    void restartFileSource() override {}
    bool playsNatively() override { return false; }
    void playNatively(const std::string&) override {}
    bool ended = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool heap = (launchShellHeap(), true);
    (void)heap;
    NullNetStream net;
    ProgressiveFileStream stream(&net, 11, nullptr);
    stream.playFromInput(data, size);
    for (int frame = 0; frame < 200 && !net.ended; ++frame) {
        stream.waitUntilIdle(2000);
        stream.serviceFrame();
        if (frame == 3 && size > 0)
            stream.seek(int32_t(data[size - 1]) * 40);
    }
    return 0;
}
