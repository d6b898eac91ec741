// A media stream's decoders without the player: FLV bytes (a file, or tags
// alone as appended bytes after a reset) cut into tags by the reader a
// NetStream's appended bytes go through, every sound tag decoded by the
// stream's sound stage (its format's decoder, resampled as the stream
// plays it: MP3, Nellymoser, G.711, ADPCM, PCM, Speex, AAC) and every video
// tag by the video stage of its codec (Sorenson, Screen Video 1 and 2, VP6
// with and without alpha), each picture taken and given back, on this
// thread alone, as the decode threads drive the stages. A change of sound
// format reconfigures the sound stage; a change of video codec ends the
// stage (it gives up what it holds) and makes the next one. H.264 is the
// platform's decoder and is left out, and so are pictures announced larger
// than a few hundred pixels a side. Besides memory safety, termination
// and no undefined arithmetic: no stage hands out more PCM than asked for.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/Vp6FrameSize.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/FlvTagReader.h"
#include "player/net/netstream/decoder/StreamAudioDecoder.h"
#include "player/net/netstream/decoder/StreamVideoDecoder.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

constexpr int32_t kAvcCodec = 7;
constexpr int32_t kVp6Codec = 4, kVp6AlphaCodec = 5;
constexpr int kMaxTags = 400;
constexpr uint8_t kMacroblocksASide = 8;

constexpr int32_t kSorensonCodec = 2, kScreenCodec = 3, kScreen2Codec = 6;
// The largest picture side of a Sorenson or Screen Video picture decoded:
// a decoder's work and memory grow with the picture (a Sorenson header may
// announce 32766 pixels a side), while small ones reach every path.
constexpr uint32_t kLargestSide = 256;

// Whether the picture a video tag announces is small enough: VP6 (the
// colour frame after the codec and adjustment bytes, and with alpha the
// alpha frame too) of a few macroblocks a side (fuzz/Vp6FrameSize.h), a
// Sorenson picture header's custom 16-bit size and a Screen Video frame's
// image size of at most kLargestSide.
bool smallEnough(const MediaMessage& message) {
    const uint8_t* p = message.payload();
    size_t n = message.length();
    int32_t codec = p[0] & 0x0f;
    if (codec == kVp6Codec)
        return n < 2 || vp6FrameWithin(p + 2, n - 2, kMacroblocksASide);
    if (codec == kVp6AlphaCodec) {
        if (n < 5)
            return true;
        size_t alphaAt = size_t(p[2]) << 16 | size_t(p[3]) << 8 | p[4];
        size_t colour = std::min(alphaAt, n - 5);
        return vp6FrameWithin(p + 5, colour, kMacroblocksASide) &&
               vp6FrameWithin(p + 5 + colour, n - 5 - colour, kMacroblocksASide);
    }
    if (codec == kSorensonCodec) {
        // After the 17-bit start code, the 5-bit version and the 8-bit
        // temporal reference: the 3-bit size code; 1 is a 16-bit width and
        // height (the others are at most 352 x 288).
        auto bitsAt = [&](size_t at, int count) {
            uint32_t v = 0;
            for (int i = 0; i < count; ++i, ++at) {
                size_t byte = 1 + at / 8;
                v = v << 1 | (byte < n ? (p[byte] >> (7 - at % 8)) & 1 : 0);
            }
            return v;
        };
        return bitsAt(30, 3) != 1 || (bitsAt(33, 16) <= kLargestSide && bitsAt(49, 16) <= kLargestSide);
    }
    if (codec == kScreenCodec || codec == kScreen2Codec) {
        if (n < 5)
            return true;
        uint32_t width = uint32_t(p[1] & 0x0f) << 8 | p[2], height = uint32_t(p[3] & 0x0f) << 8 | p[4];
        return width <= kLargestSide && height <= kLargestSide;
    }
    return true;
}

class Stages {
public:
    ~Stages() { endVideo(); }

    void sound(std::unique_ptr<MediaMessage> message) {
        uint8_t header = message->payload()[0];
        if (!configured_ || header != header_) {
            StreamOutputFormat output;
            configured_ = configured_ ? audio_.reconfigure(header, output) : audio_.configure(header, output);
            header_ = header;
        }
        if (!configured_)
            return;
        DecoderCommand* command = DecoderCommand::fromMessage(std::move(message));
        drainSound();
        if (!audio_.queue(command))
            command->release();
        drainSound();
    }

    void video(std::unique_ptr<MediaMessage> message) {
        int32_t codec = message->payload()[0] & 0x0f;
        if (codec != codec_) {
            endVideo();
            codec_ = codec;
            if (codec != kAvcCodec && (stage_ = StreamVideoDecoder::create(codec, nullptr))) {
                StageConfiguration configuration;
                configuration.codec = codec;
                if (!stage_->configure(configuration)) {
                    stage_->release();
                    stage_ = nullptr;
                }
            }
        }
        if (!stage_ || stage_->lastError() == StreamVideoDecoder::kStageCannotContinue)
            return;
        DecoderCommand* command = DecoderCommand::fromMessage(std::move(message));
        // A picture that waits keeps the frame with the caller: taken, the
        // frame goes in again.
        for (int tries = 0; tries < 2; ++tries) {
            if (stage_->decode(command)) {
                command = nullptr;
                break;
            }
            if (stage_->lastError())
                break;
            takePictures();
        }
        if (command && stage_->lastError())
            command = nullptr;  // the stage released it with its error
        if (command)
            command->release();
        takePictures();
    }

    void finish() {
        drainSound();
        audio_.finish();
        endVideo();
    }

private:
    void drainSound() {
        uint8_t pcm[4096];
        for (int reads = 0; reads < 64; ++reads) {
            AudioReadRequest request;
            request.destination = pcm;
            request.wantedBytes = sizeof pcm;
            if (!audio_.readSamples(request) || request.producedBytes <= 0)
                return;
            check(request.producedBytes <= request.wantedBytes);
        }
    }
    void takePictures() {
        VideoFrameRecord record;
        for (int n = 0; n < 64 && stage_ && stage_->takeFrame(record); ++n) {
            StreamVideoDecoder* owner = record.stage;
            stage_->releaseFrame(record);
            if (owner)
                owner->release();
            record = VideoFrameRecord();
        }
    }
    void endVideo() {
        if (!stage_)
            return;
        stage_->signalDrained();
        takePictures();
        stage_->release();
        stage_ = nullptr;
    }

    StreamAudioDecoder audio_;
    bool configured_ = false;
    uint8_t header_ = 0;
    StreamVideoDecoder* stage_ = nullptr;
    int32_t codec_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AppendedBytes queue;
    queue.bytes.assign(data, data + size);
    FlvTagReader reader(queue);
    bool enough = false, matches = false;
    reader.probe(&enough, &matches);
    if (!matches)
        reader.reset();
    Stages stages;
    for (int tags = 0; tags < kMaxTags; ++tags) {
        std::unique_ptr<MediaMessage> message = reader.readMessage();
        if (!message)
            break;
        if (message->length() == 0)
            continue;
        if (message->type() == kMessageAudio)
            stages.sound(std::move(message));
        else if (message->type() == kMessageVideo && smallEnough(*message))
            stages.video(std::move(message));
    }
    stages.finish();
    return 0;
}
