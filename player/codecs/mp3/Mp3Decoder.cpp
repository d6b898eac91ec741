#include "player/codecs/mp3/Mp3Decoder.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// libmad's fixed-point samples have 1.0 = 2^28; rounds to 16 bits, saturating
// so that 1.0 maps to 32767 and -1.0 to -32768. Damaged frames can give
// samples up to the ends of the 32-bit range (libmad does not clip), so the
// rounding is done in 64 bits.
inline int16_t toSample(mad_fixed_t x)
{
    int64_t v = (int64_t(x) + 4096) >> 13;
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

bool isReservedValueError(int error)
{
    return error == MAD_ERROR_BADLAYER || error == MAD_ERROR_BADBITRATE || error == MAD_ERROR_BADSAMPLERATE ||
           error == MAD_ERROR_BADEMPHASIS || error == MAD_ERROR_LOSTSYNC;
}

}  // namespace

Mp3Decoder::Mp3Decoder()
{
    initialised_ = false;
    reset();
}

Mp3Decoder::~Mp3Decoder()
{
    if (initialised_) {
        release();
    }
}

void Mp3Decoder::reset()
{
    if (initialised_) {
        release();
    }
    mad_stream_init(&stream_);
    mad_frame_init(&frame_);
    mad_synth_init(&synth_);
    inputState_ = 0;
    outputPosition_ = 0;
    outputCount_ = 0;
    outputChannels_ = 0;
    outputRate_ = 0;
    pendingTail_ = 0;
    tail_ = nullptr;
    tailCapacity_ = 0;
    tailLength_ = 0;
    guardAppended_ = false;
    ended_ = false;
    dataEnd_ = nullptr;
    failedFrame_ = nullptr;
    failedCount_ = 0;
    heldFrame_ = nullptr;
    heldLength_ = 0;
    continuing_ = false;
    initialised_ = true;
}

void Mp3Decoder::release()
{
    if (!initialised_) {
        return;
    }
    mad_synth_finish(&synth_);
    mad_frame_finish(&frame_);
    mad_stream_finish(&stream_);
    delete[] tail_;
    tail_ = nullptr;
    tailCapacity_ = 0;
    tailLength_ = 0;
    initialised_ = false;
}

void Mp3Decoder::pointStreamAt(const uint8_t* bytes, int length)
{
    // libmad marks a fresh buffer as in sync; the stream's own sync state
    // carries across feeds.
    int sync = stream_.sync;
    mad_stream_buffer(&stream_, bytes, static_cast<unsigned long>(length));
    stream_.sync = sync;
}

int Mp3Decoder::feed(int length, const uint8_t* bytes)
{
    if (length <= 0 || !initialised_ || guardAppended_) {
        return length > 0 ? length : 0;
    }
    if (pendingTail_ == 0) {
        pointStreamAt(bytes, length);
        tailLength_ = 0;
        heldLength_ = 0;
    } else {
        uint32_t needed = tailLength_ + static_cast<uint32_t>(length);
        if (static_cast<uint32_t>(tailCapacity_) < needed) {
            uint8_t* grown = new uint8_t[needed];
            if (tailLength_ > 0) {
                std::memcpy(grown, tail_, tailLength_);
            }
            delete[] tail_;
            tail_ = grown;
            tailCapacity_ = static_cast<int>(needed);
        }
        std::memcpy(tail_ + tailLength_, bytes, static_cast<size_t>(length));
        tailLength_ = needed;
        // A held frame and the bytes searched after it stay at the front;
        // the search goes on behind them.
        heldFrame_ = heldLength_ > 0 ? tail_ : nullptr;
        pointStreamAt(tail_ + heldLength_, static_cast<int>(tailLength_ - heldLength_));
    }
    inputState_ = 1;
    pendingTail_ = 0;
    return length;
}

void Mp3Decoder::endOfData()
{
    if (!initialised_ || guardAppended_) {
        return;
    }
    // Gather what is left undecoded and put libmad's guard of zero bytes
    // behind it, so that the last frame passes libmad's length check.
    const uint8_t* rest = nullptr;
    size_t restLength = 0;
    if (inputState_ == 1 && stream_.buffer) {
        rest = heldFrame_ ? heldFrame_ : stream_.next_frame;
        restLength = static_cast<size_t>(stream_.bufend - rest);
    } else if (pendingTail_ > 0) {
        rest = tail_;
        restLength = tailLength_;
    }
    // The rest begins with a frame the stream reached in sync (held back,
    // or not yet complete when the input ran out), or with bytes a search
    // is going through.
    continuing_ = heldFrame_ != nullptr || continuing_;
    heldFrame_ = nullptr;
    heldLength_ = 0;
    size_t size = restLength + MAD_BUFFER_GUARD;
    uint8_t* buffer = new uint8_t[size];
    if (restLength > 0) {
        std::memcpy(buffer, rest, restLength);
    }
    std::memset(buffer + restLength, 0, MAD_BUFFER_GUARD);
    delete[] tail_;
    tail_ = buffer;
    tailCapacity_ = static_cast<int>(size);
    tailLength_ = static_cast<uint32_t>(size);
    pendingTail_ = 0;
    guardAppended_ = true;
    dataEnd_ = buffer + restLength;
    pointStreamAt(buffer, static_cast<int>(size));
    inputState_ = 1;
}

int Mp3Decoder::keepTail()
{
    if (guardAppended_) {
        // Only the guard (or a frame cut short by the end of data) is left.
        mad_stream_buffer(&stream_, nullptr, 0);
        inputState_ = 0;
        ended_ = true;
        return kNeedInput;
    }
    const uint8_t* from = stream_.next_frame;
    // A held frame is kept with everything after it, unless the bytes after
    // it have grown too long to be a trailer.
    if (heldFrame_ && (heldFrame_ >= from || stream_.bufend - heldFrame_ > kHeldTrailerLimit)) {
        heldFrame_ = nullptr;
    }
    const uint8_t* start = heldFrame_ ? heldFrame_ : from;
    size_t length = stream_.bufend && start ? static_cast<size_t>(stream_.bufend - start) : 0;
    uint32_t held = heldFrame_ ? static_cast<uint32_t>(from - heldFrame_) : 0;
    if (length > 0) {
        pendingTail_ = static_cast<int>(length);
        if (static_cast<size_t>(tailCapacity_) < length) {
            uint8_t* fresh = new uint8_t[length];
            std::memmove(fresh, start, length);
            delete[] tail_;
            tail_ = fresh;
            tailCapacity_ = static_cast<int>(length);
        } else if (!tail_) {
            return kSilence;
        } else {
            std::memmove(tail_, start, length);
        }
        tailLength_ = static_cast<uint32_t>(length);
    }
    heldLength_ = held;
    heldFrame_ = held > 0 ? tail_ : nullptr;
    int sync = stream_.sync;
    mad_stream_buffer(&stream_, nullptr, 0);
    stream_.sync = sync;
    inputState_ = 0;
    return kNeedInput;
}

// A free-format header whose frame length libmad could not find (it
// measures the distance to the next header) while that header may still
// be fed: the search waits for more input instead of skipping the frame,
// so that the frames found do not depend on the feed size.
bool Mp3Decoder::freeFormatNeedsInput() const
{
    const uint8_t* h = stream_.this_frame;
    if (guardAppended_ || !h || h < stream_.buffer || stream_.bufend - h < 4) {
        return false;
    }
    bool freeFormat = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && (h[2] >> 4) == 0;
    return freeFormat && stream_.bufend - h < kFreeFormatFrameLimit + 2 * MAD_BUFFER_GUARD;
}

// Locates the next acceptable frame header; kFrame when frame_.header holds it.
int Mp3Decoder::findFrame()
{
    long attempts = stream_.bufend - stream_.buffer + 1;
    int lastError = MAD_ERROR_NONE;
    auto accept = [this] {
        heldFrame_ = nullptr;
        heldLength_ = 0;
        continuing_ = true;
        return kFrame;
    };
    for (long attempt = 0; attempt < attempts; attempt++) {
        if (guardAppended_) {
            // Past the end of the data libmad's own check for a following
            // header would refuse the last frame: the search goes byte by
            // byte, with the checks below accepting the last frame.
            stream_.sync = 1;
        }
        bool inSync = stream_.sync != 0;
        bool wasInSync = inSync && !guardAppended_;
        // Out of sync the search may move on before it fails.
        continuing_ = continuing_ && inSync;
        if (mad_header_decode(&frame_.header, &stream_) == -1) {
            lastError = stream_.error;
            if (stream_.error == MAD_ERROR_BUFLEN) {
                // libmad drops sync whenever the input runs short; a frame
                // reached in sync is still in sync once the rest is fed.
                stream_.sync = inSync ? 1 : 0;
                return keepTail();
            }
            if (stream_.error == MAD_ERROR_BUFPTR) {
                inputState_ = 0;
                return kNeedInput;
            }
            if (stream_.error == MAD_ERROR_LOSTSYNC && freeFormatNeedsInput()) {
                stream_.next_frame = stream_.this_frame;
                return keepTail();
            }
            if (isReservedValueError(stream_.error)) {
                // libmad resumes one byte after the refused header.
                continuing_ = false;
                continue;
            }
            return kUnusable;
        }
        const uint8_t* start = stream_.this_frame;
        const uint8_t* next = stream_.next_frame;
        if ((frame_.header.flags & MAD_FLAG_FREEFORMAT) && next - start > kFreeFormatFrameLimit) {
            // No legal free-format bit rate makes a frame this long: a false
            // header, refused like one with a reserved value.
            stream_.freerate = 0;
            stream_.next_frame = start + 1;
            stream_.sync = 0;
            continuing_ = false;
            continue;
        }
        if (guardAppended_ && next == dataEnd_) {
            return accept();  // the last frame of the data
        }
        if (guardAppended_ && next > dataEnd_) {
            return keepTail();  // a frame cut short by the end of the data
        }
        if (next[0] == 0xFF && next[1] >= 0xE0) {
            return accept();
        }
        if (guardAppended_ && continuing_) {
            return accept();  // the last frame, trailing bytes after it
        }
        if (wasInSync) {
            heldFrame_ = start;
        }
        stream_.next_frame = start + 1;
        stream_.sync = 0;
        continuing_ = false;
        if (wasInSync) {
            return kLostSync;
        }
    }
    return lastError == MAD_ERROR_LOSTSYNC ? kLostSync : kUnusable;
}

int Mp3Decoder::deliver(int16_t* pcm, int capacity, int& outBytes)
{
    int channels = outputChannels_;
    int n = std::min(outputCount_ - outputPosition_, capacity / (2 * channels));
    if (n < 0) {
        n = 0;
    }
    const mad_fixed_t* left = synth_.pcm.samples[0] + outputPosition_;
    const mad_fixed_t* right = synth_.pcm.samples[1] + outputPosition_;
    if (channels == 2) {
        for (int i = 0; i < n; i++) {
            pcm[2 * i] = toSample(left[i]);
            pcm[2 * i + 1] = toSample(right[i]);
        }
    } else {
        for (int i = 0; i < n; i++) {
            pcm[i] = toSample(left[i]);
        }
    }
    outputPosition_ += n;
    outBytes = n * 2 * channels;
    if (outputPosition_ >= outputCount_) {
        outputPosition_ = 0;
        outputCount_ = 0;
    }
    return kFrame;
}

int Mp3Decoder::decode(int16_t* pcm, int capacity, int& outBytes, int& sampleRate, int& channels)
{
    outBytes = 0;
    if (!initialised_) {
        return kUnusable;
    }
    if (outputPosition_ < outputCount_) {
        sampleRate = outputRate_;
        channels = outputChannels_;
        return deliver(pcm, capacity, outBytes);
    }
    if (inputState_ == 0) {
        return kNeedInput;
    }
    if (inputState_ != 1) {
        return kUnusable;
    }
    int found = findFrame();
    if (found != kFrame) {
        return found;
    }
    sampleRate = static_cast<int>(frame_.header.samplerate);
    channels = frame_.header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;

    const uint8_t* frameStart = stream_.this_frame;
    if (mad_frame_decode(&frame_, &stream_) == -1 && !MAD_RECOVERABLE(stream_.error)) {
        // libmad rewinds to the frame's start so that it is tried again
        // (after more input, say). The same frame failing again and again
        // is given up, so that the caller cannot loop on it forever.
        if (frameStart == failedFrame_) {
            failedCount_++;
        } else {
            failedFrame_ = frameStart;
            failedCount_ = 1;
        }
        if (capacity > 0) {
            std::memset(pcm, 0, static_cast<size_t>(capacity));
        }
        if (failedCount_ >= kFrameRetryLimit) {
            failedFrame_ = nullptr;
            failedCount_ = 0;
            stream_.next_frame = frameStart + 1;
            stream_.sync = 0;
            return kLostSync;
        }
        return kFrame;
    }
    failedFrame_ = nullptr;
    failedCount_ = 0;
    // A damaged frame (recoverable error) plays what was reconstructed.
    mad_synth_frame(&synth_, &frame_);
    outputCount_ = synth_.pcm.length;
    outputPosition_ = 0;
    outputChannels_ = channels;
    outputRate_ = sampleRate;
    if (outputCount_ == 0) {
        return kSilence;
    }
    return deliver(pcm, capacity, outBytes);
}

void Mp3Decoder::rebaseInput(const uint8_t* oldBase, int oldLength, const uint8_t* newBase)
{
    const uint8_t* start = stream_.buffer;
    if (!start || start < oldBase || stream_.bufend > oldBase + oldLength) {
        return;
    }
    auto move = [&](const unsigned char* p) -> const unsigned char* {
        return p ? newBase + (p - oldBase) : p;
    };
    stream_.buffer = move(stream_.buffer);
    stream_.bufend = move(stream_.bufend);
    stream_.this_frame = move(stream_.this_frame);
    stream_.next_frame = move(stream_.next_frame);
    if (stream_.ptr.byte && stream_.ptr.byte >= oldBase && stream_.ptr.byte <= oldBase + oldLength) {
        stream_.ptr.byte = move(stream_.ptr.byte);
    }
    if (stream_.anc_ptr.byte && stream_.anc_ptr.byte >= oldBase && stream_.anc_ptr.byte <= oldBase + oldLength) {
        stream_.anc_ptr.byte = move(stream_.anc_ptr.byte);
    }
    if (heldFrame_ && heldFrame_ >= oldBase && heldFrame_ <= oldBase + oldLength) {
        heldFrame_ = move(heldFrame_);
    }
}

int Mp3Decoder::inputLiesIn(const uint8_t* base, int length) const
{
    return stream_.buffer >= base && base + length >= stream_.bufend ? 1 : 0;
}

}  // namespace tuvo
