// A stream's decoding pipeline fed a whole file's video, for the tests that
// hand its pictures to a stream's displays as the stream's engine does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo::testing {

// The pipeline of the player for the file's video codec, every video
// message of the FLV file queued and the end told (null when it refuses
// the track). decoderOption: the deblocking setting it decodes with;
// textureTarget: the stream's texture mode (none: images only).
inline StreamDecoder* feedStreamDecoder(CorePlayer* player, const std::string& path, int32_t codec,
                                        int32_t decoderOption = 0,
                                        std::shared_ptr<StreamTextureTarget> textureTarget = nullptr) {
    StreamDecoder* decoder = StreamDecoder::create(player);
    StreamTrackInfo track;
    track.videoCodec = codec;
    track.decoderOption = decoderOption;
    track.textureTarget = std::move(textureTarget);
    StreamOutputFormat format;
    bool fed = decoder->configure(track, format);
    for (std::unique_ptr<MediaMessage>& m : test::readFlvMessages(path))
        if (fed && m && m->isVideo())
            fed = decoder->enqueue(DecoderCommand::fromMessage(std::move(m)));
    EXPECT_TRUE(fed) << path;
    if (!fed) {
        decoder->release();
        return nullptr;
    }
    decoder->endOfStream();
    return decoder;
}

// The next picture the pipeline decoded (forced, with no clock); false
// when none came within 20 s.
inline bool nextStreamPicture(StreamDecoder* decoder, VideoFrameRecord& record) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (decoder->getFrame(StreamDecoder::kNoClock, record, StreamDecoder::FrameTake::Next))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace tuvo::testing
