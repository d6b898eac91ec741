// Sound's sample work: extract (the decoded frames as floats into a
// ByteArray), loadCompressedDataFromByteArray (MP3 bytes appended as the
// network would) and loadPCMFromByteArray (samples converted to 44.1 kHz).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "player/api/media/SoundObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/sound/PcmResampler.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/SoundMixerCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorInvalidByteArray = 2084;
constexpr int32_t kErrorSoundTooLong = 3767;
// The most frames extract decodes at a time.
constexpr int32_t kExtractPiece = 2048;
// Output bytes of PCM loading: 1800 seconds for content of version 21 and
// later once it used the method, else what a 32-bit length holds.
constexpr int64_t kPcmLimitRecent = 317520000;
constexpr int64_t kPcmLimitOld = 536870911;


// Null for anything but an object: extract() then returns 0, and the two loading methods reject it
// through checkNull().
ByteArrayObject* byteArrayOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<ByteArrayObject*>(valuePointer(v)) : nullptr;
}

// Set once content of version 21 or later loaded PCM: the process then
// keeps the shorter limit.
bool gRecentPcmLimit = false;

}  // namespace

// Writes two floats per 44.1 kHz frame and returns the number of such frames. The decoder and its
// position are kept between calls, so a negative startPosition continues where the last call
// stopped.
double SoundObject::extract(MethodEnv* env, ByteArrayObject* target, double length, double startPosition) {
    checkDataAccess(env, "SoundObject.extract");
    if (!target || !sound_.data || !isSupportedSoundFormat(sound_.format) || this->length() <= 0)
        return 0;
    bool fresh = false;
    if (!extractDecoder_) {
        extractDecoder_.reset(createSoundDecoder(sound_.format & 0xfff0));
        if (!extractDecoder_)
            return 0;
        fresh = true;
    }
    // The cap of 9.0e18 keeps the conversion within int64_t.
    int64_t start = startPosition >= 0 ? int64_t(std::min(startPosition, 9.0e18)) : extractPosition_;
    // A decoder cannot jump, so any other position means restarting and decoding the frames before
    // it into nothing. Reading on in sequence skips this cost. extractPosition_ takes the number
    // actually skipped, which is smaller if the sound ends earlier.
    if (fresh || start != extractPosition_) {
        extractDecoder_->start(&sound_, DecoderStart::Restart, 0);
        int64_t skip = start > INT32_MAX ? 0 : start;
        extractPosition_ = skip > 0 ? extractDecoder_->decompress(nullptr, int32_t(skip)) : 0;
    }
    SoundFrameLayout layout = extractDecoder_->layout();
    uint32_t shift = soundRateShift(sound_.format);
    // length counts 44.1 kHz frames, the decoder its own. With a shift of 1, a length of 8193 asks
    // for 4096 decoder frames, and 8192 is returned.
    int64_t wanted = int64_t(std::min(std::max(length, 0.0), double(INT32_MAX))) >> shift;
    ByteArrayCore& out = target->bytes();
    // Four bytes hold the widest frame: two channels of 16 bits.
    uint8_t piece[kExtractPiece * 4];
    int64_t decoded = 0;
    while (decoded < wanted) {
        int32_t n = extractDecoder_->decompress(piece, int32_t(std::min<int64_t>(kExtractPiece, wanted - decoded)));
        if (n <= 0)
            break;
        for (int32_t i = 0; i < n; ++i) {
            int32_t side[2];
            for (int32_t c = 0; c < 2; ++c) {
                // Mono sound gives both output sides its single channel.
                int32_t k = layout.channels == 2 ? c : 0;
                if (layout.sixteenBit) {
                    const uint8_t* p = piece + (size_t(i) * layout.channels + k) * 2;
                    // Low byte first; the int16_t cast restores the sign, so bytes 0x00 0x80
                    // become -32768, written as -1.0.
                    side[c] = int16_t(p[0] | (p[1] << 8));
                } else {
                    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and
                    // 255 becomes 32512.
                    side[c] = piece[size_t(i) * layout.channels + k] * 256 - 32768;
                }
            }
            // Lower rates are brought to 44.1 kHz by repeating frames: a shift of 2 writes each
            // one four times.
            for (uint32_t r = 0; r < (1u << shift); ++r) {
                out.writeFloat(float(side[0] / 32768.0));
                out.writeFloat(float(side[1] / 32768.0));
            }
        }
        decoded += n;
        extractPosition_ += n;
    }
    return double(decoded << shift);
}

void SoundObject::loadCompressed(MethodEnv* env, ByteArrayObject* bytes, uint32_t count) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    scope->checkNull(bytes, "byteArray");
    ByteArrayCore& in = bytes->bytes();
    // Checked before anything changes, so a bad count leaves the sound as it was and the reads
    // below cannot run out of bytes.
    if (count == 0 || in.available() < count)
        playerCore()->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorInvalidByteArray);
    loadingFromUrl_ = false;
    bytesLoaded_ = bytesTotal_ = count;
    dispatchProgress();
    std::vector<uint8_t> piece(4096);
    bool tag = false;
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min<uint32_t>(4096, count - done);
        in.read(piece.data(), n);
        // appendBytes() must stand on the left: with the operands swapped, || would skip every
        // piece after the one that found the tag.
        tag = appendBytes(piece.data(), int32_t(n)) || tag;
        done += n;
    }
    // The leading tag is announced before completeLoad(), which may announce an ID3v1 tag as well.
    if (tag)
        dispatchId3();
    completeLoad();
}

void SoundObject::loadPcm(MethodEnv* env, ByteArrayObject* bytes, uint32_t samples, String* format, bool stereo,
                          double rate) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = playerCore();
    scope->checkNull(bytes, "byteArray");
    scope->checkNull(format, "format");
    bool isFloat = format->equalsLatin1("float");
    if (!isFloat && !format->equalsLatin1("short"))
        core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorIncorrectType);
    // Written as a negated range so that NaN, which fails every comparison, is rejected too.
    if (!(rate > 1 && rate <= 96000))
        core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorInvalidByteArray);
    int32_t version = scope->callerSwfVersion();
    if (version >= 21)
        gRecentPcmLimit = true;
    int64_t frames = PcmResampler::outputFrames(samples, rate);
    // Each output frame takes four bytes. Under the shorter limit 79,379,999 frames (317,519,996
    // bytes) pass and 79,380,000 do not. Callers below version 21 get no error: the call returns
    // with the sound unchanged.
    if (frames * 4 >= (gRecentPcmLimit ? kPcmLimitRecent : kPcmLimitOld)) {
        if (version >= 21)
            core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorSoundTooLong);
        return;
    }
    // Four bytes a float sample, two a short one.
    int64_t needed = int64_t(samples) * (isFloat ? 4 : 2) * (stereo ? 2 : 1);
    ByteArrayCore& in = bytes->bytes();
    if (samples == 0 || in.available() < needed)
        core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorInvalidByteArray);
    bytesLoaded_ = bytesTotal_ = uint32_t(needed);
    loadingFromUrl_ = false;
    // Everything is read and converted before the old samples go.
    std::vector<float> input(size_t(samples) * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        for (int32_t c = 0; c < (stereo ? 2 : 1); ++c) {
            // Both formats end up on the 16-bit scale: a float 1.0 becomes 32767, and a short is
            // read unsigned and recast, so 0xFFFF is -1. Mono is copied to the second side below.
            double v = isFloat ? in.readFloat() * 32767 : double(int16_t(in.readUnsignedShort()));
            input[size_t(i) * 2 + size_t(c)] = float(v);
        }
        if (!stereo)
            input[size_t(i) * 2 + 1] = input[size_t(i) * 2];
    }
    // Allocated with malloc because buffer_ is released with std::free. An input too short to give
    // one output frame takes the same error path as a failed allocation.
    auto* converted = frames > 0 ? static_cast<uint8_t*>(std::malloc(size_t(frames) * 4)) : nullptr;
    if (!converted)
        core->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorOutOfMemory);
    PcmResampler(rate).convert(input, samples, reinterpret_cast<int16_t*>(converted), frames);
    // Channels playing this sound must stop before the swap frees the bytes they decode.
    if (SoundMixerCore* m = existingAudioOutput())
        m->stopChannelsOf(&sound_);
    auto swap = [&] {
        std::free(buffer_);
        buffer_ = converted;
        held_ = capacity_ = int32_t(frames * 4);
        id3Size_ = 0;
        // Zero sends length() to its rate-shift branch, since sampleCount no longer comes from MP3
        // frames.
        firstFrameRate_ = 0;
        sound_.format = kFormatPcm44Stereo16;
        sound_.sampleCount = int32_t(frames);
        sound_.data = buffer_;
        sound_.dataLength = int32_t(frames * 4);
        sound_.complete = true;
        sound_.buffering = false;
    };
    withSoundLock(swap);
    // The old decoder was started on the previous data; without it the next extract() creates one
    // and starts afresh.
    extractDecoder_.reset();
}

ScriptValue native_Sound_extract(MethodEnv* env, int32_t, ScriptValue* argv) {
    double length = env->core()->valueToNumber(argv[2]);
    // A NaN start becomes -1, which extract() takes as "continue"; a NaN length becomes 0, so
    // nothing is written.
    double start = env->core()->valueToNumber(argv[3]);
    return env->core()->doubleToValue(
        static_cast<SoundObject*>(valuePointer(argv[0]))->extract(env, byteArrayOf(argv[1]), std::isnan(length) ? 0 : length, std::isnan(start) ? -1 : start));
}

ScriptValue native_Sound_loadCompressedDataFromByteArray(MethodEnv* env, int32_t, ScriptValue* argv) {
    double count = env->core()->valueToNumber(argv[2]);
    static_cast<SoundObject*>(valuePointer(argv[0]))->loadCompressed(env, byteArrayOf(argv[1]), uint32_t(std::clamp(count, 0.0, 4294967295.0)));
    return kUndefinedValue;
}

ScriptValue native_Sound_loadPCMFromByteArray(MethodEnv* env, int32_t, ScriptValue* argv) {
    double samples = env->core()->valueToNumber(argv[2]);
    // A format that is not a string becomes null and is rejected by checkNull() in loadPcm().
    String* format = isStringValue(argv[3]) ? stringOf(argv[3]) : nullptr;
    static_cast<SoundObject*>(valuePointer(argv[0]))->loadPcm(env, byteArrayOf(argv[1]), uint32_t(std::clamp(samples, 0.0, 4294967295.0)), format,
                        booleanOf(argv[4]), env->core()->valueToNumber(argv[5]));
    return kUndefinedValue;
}

}  // namespace tuvo
