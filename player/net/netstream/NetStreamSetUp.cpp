// The decoders of a NetStream: which codecs the player can decode, and the
// end of a playback whose media it cannot.
#include "player/net/netstream/NetStreamCore.h"

#include "player/display/VideoDecoder.h"
#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

// ---- decoder set-up ----

bool NetStreamCore::videoDecodable(uint8_t codec) {
    // Asked once per codec: the player's decoders, else the platform's.
    uint8_t& known = videoDecodable_[codec & 0x0f];
    if (known == 0)
        known = VideoDecoder::create(codec & 0x0f) ? 1 : 2;
    return known == 1;
}

bool NetStreamCore::decodable(const MediaMessage& m) {
    if (m.length() == 0 || !m.isVideo())
        return true;
    uint8_t first = m.payload()[0];
    // Info frames (seek markers, commands) carry no picture.
    return (first >> 4) == 5 || videoDecodable(first & 0x0f);
}

void NetStreamCore::setUpDecoder() {
    if (decoder_)
        return;
    decoder_ = StreamDecoder::create(player_);
    audio_.attachDecoder(decoder_, &decoderReports_);
}

void NetStreamCore::releaseMediaSound() {
    releasePictures();
    audio_.releaseDecoder();
    audio_.closeSoundChannel();
}

void NetStreamCore::failDecoding() {
    // The stream's picture, or its only media, is of a codec the player
    // cannot decode: it ends.
    close();
    uint64_t generation = generation_;
    if (sendStatus("NetStream.Play.Failed", std::string()) && generation == generation_)
        sendStatus("NetStream.Play.Stop", std::string());
}

}  // namespace tuvo
