#include "player/sound/VoiceBlockConverter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/sound/CoreSound.h"
#include "player/sound/SoundDecoder.h"

namespace tuvo {

namespace {

// The PCM headers of the results: 16-bit mono at 11025 and 22050 Hz.
constexpr uint8_t kPcm11Mono16 = 0x06;
constexpr uint8_t kPcm22Mono16 = 0x0A;
// The most frames a Speex block yields (capacity of its result).
constexpr int32_t kSpeexFrames = 3528;
// A Nellymoser packet: 64 bytes, 256 frames, 352 frames at the PCM rate.
constexpr int32_t kNellyPacketBytes = 64;
constexpr int32_t kNellyPacketFrames = 256;
constexpr int32_t kNellyPacketPcmFrames = 352;

bool isVoiceCode(uint32_t code) {
    return code == kSoundNelly16k || code == kSoundNelly8k || code == kSoundAlaw || code == kSoundUlaw ||
           code == kSoundSpeex;
}

// Decodes up to `frames` frames into out; the frames written.
int32_t decodeInto(SoundDecoder& decoder, int16_t* out, int32_t frames) {
    int32_t done = 0;
    // Each round writes at least one frame, so the loop ends.
    while (done < frames) {
        int32_t n = decoder.decompress(out + done, frames - done);
        if (n < 1)
            break;
        done += n;
    }
    return done;
}

}  // namespace

VoiceBlockConverter::VoiceBlockConverter() = default;
VoiceBlockConverter::~VoiceBlockConverter() = default;

void resampleLinearInPlace(int16_t* s, int32_t n, int32_t m) {
    if (n < 1 || m < 1 || m <= n)
        return;
    s[m - 1] = s[n - 1];
    // From the end down: output i reads inputs at or below i, which are
    // still the input's.
    for (int32_t i = m - 2; i >= 2; --i) {
        double x = double(i) * double(n) / double(m);
        auto k = int32_t(std::floor(x));
        int32_t next = k + 1 < n ? s[k + 1] : s[k];
        s[i] = int16_t(s[k] + int32_t((x - k) * double(next - s[k])));
    }
}

std::unique_ptr<MediaMessage> VoiceBlockConverter::convert(std::unique_ptr<MediaMessage> block, bool* converted) {
    *converted = false;
    if (!block || block->length() < 2)
        return block;
    uint8_t header = block->payload()[0];
    uint32_t code = uint32_t(header) >> 4;
    if (!isVoiceCode(code))
        return block;
    bool fresh = !decoder_ || decoderCode_ != code;
    if (fresh) {
        decoder_.reset(createSoundDecoder(code << 4));
        decoderCode_ = code;
    }
    if (!decoder_)
        return block;
    int32_t bytes = int32_t(block->length()) - 1;
    bool nelly = code == kSoundNelly16k || code == kSoundNelly8k;
    bool g711 = code == kSoundAlaw || code == kSoundUlaw;
    // The result's frames, and the frames decoded from the block.
    int32_t n = 0, decodeFrames = 0;
    uint8_t pcmHeader = kPcm11Mono16;
    if (nelly) {
        n = (bytes / kNellyPacketBytes) * kNellyPacketPcmFrames;
        decodeFrames = (bytes / kNellyPacketBytes) * kNellyPacketFrames;
        pcmHeader = code == kSoundNelly16k ? kPcm22Mono16 : kPcm11Mono16;
    } else if (g711) {
        // Room enough for the stretch; cut to size once decoded.
        n = int32_t(int64_t(bytes) * 11025 / 8000) + 1;
        decodeFrames = bytes;
    } else {
        n = int32_t(int64_t(kSpeexFrames) * 22050 / 16000) + 1;
        decodeFrames = kSpeexFrames;
        pcmHeader = kPcm22Mono16;
    }
    if (n < 1 || decodeFrames < 1)
        return block;
    auto out = std::make_unique<MediaMessage>(block->type());
    out->setTimestamp(block->timestamp());
    out->setStreamId(block->streamId());
    if (!out->setLength(uint32_t(2 * n + 1)))
        return block;
    CoreSound sound;
    resetCoreSound(sound);
    setStreamFormat(sound, header, bytes, true, 2, 16);
    sound.data = block->payload() + 1;
    sound.dataLength = nelly ? (bytes / kNellyPacketBytes) * kNellyPacketBytes : bytes;
    // The blocks of a stream are one signal: the codec's state carries
    // from block to block (Speex's bits start afresh at each block, which
    // holds whole frames).
    if (fresh)
        decoder_->start(&sound, DecoderStart::Restart, 0);
    else if (code == kSoundSpeex)
        decoder_->start(&sound, DecoderStart::Continue, 0);
    else
        decoder_->continueWith(&sound);
    // Decoded and stretched in aligned storage, then copied after the
    // result's header byte.
    std::vector<int16_t> pcm(size_t(n), 0);
    int32_t frames = decodeInto(*decoder_, pcm.data(), decodeFrames);
    if (!nelly)
        n = int32_t(int64_t(frames) * (g711 ? 11025 : 22050) / (g711 ? 8000 : 16000));
    if (frames < 1 || n < 1)
        return block;
    resampleLinearInPlace(pcm.data(), frames, n);
    if (!out->setLength(uint32_t(2 * n + 1)))
        return block;
    out->payload()[0] = pcmHeader;
    std::memcpy(out->payload() + 1, pcm.data(), size_t(n) * 2);
    *converted = true;
    return out;
}

}  // namespace tuvo
