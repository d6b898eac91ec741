#pragma once

#include <cstdint>

#include <mad.h>

namespace tuvo {

// Decodes MPEG-1, MPEG-2 and MPEG-2.5 audio (Layers I to III) into
// interleaved 16-bit PCM, one frame per `decode` call, over libmad.
//
// Input is not copied while it can be avoided: after `feed` the decoder reads
// the caller's bytes in place until `decode` answers kNeedInput (or the caller
// announces a move with `rebaseInput`). A frame that ends in the middle of the
// fed bytes is kept in a tail buffer and completed by the next `feed`.
//
// A frame is only accepted when another frame header follows it, which
// guards against false sync words. The last frame of the data has no
// follower, so a caller that holds the whole input calls `endOfData` after
// feeding it; the decoder then appends libmad's guard bytes and accepts a
// frame that ends exactly at the end of the data, or one that the stream
// reached in sync and that only trailing bytes follow (an ID3v1 tag,
// padding, text). Until then such a frame is held back with the bytes after
// it, as long as they stay short (kHeldTrailerLimit): a frame that later
// data follows was a false start after all and is dropped.
//
// Free-format streams (no bit rate in the header) take their frame length
// from the distance to the next header; a header whose follower is not yet
// fed waits for more input, so that every feed size decodes the same
// frames. Free-format frames longer than kFreeFormatFrameLimit bytes are
// refused (no legal bit rate comes near).
//
// One thread at a time; no global state.
class Mp3Decoder {
public:
    enum Result {
        kFrame = 0,      // a frame, or the rest of one, was delivered (outBytes may be 0)
        kNeedInput = 1,  // feed more bytes, or stop when there are none
        kLostSync = 2,   // stop for now; the next call searches on
        kUnusable = 3,   // discard the decoder
        kSilence = 4,    // this request yields no samples: fill it with silence
    };

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    void reset();
    void release();

    // Returns the number of bytes taken: `length` when positive, else 0.
    int feed(int length, const uint8_t* bytes);
    // The bytes fed so far are all there is: the frame that ends at the end
    // of the data is decoded too. Feeding again after this starts nothing new.
    void endOfData();
    // True after endOfData once every frame has been delivered.
    bool ended() const { return ended_; }

    // `capacity` and `outBytes` in bytes; never writes more than `capacity`.
    int decode(int16_t* pcm, int capacity, int& outBytes, int& sampleRate, int& channels);

    // The caller's buffer holding the input moved from oldBase to newBase.
    void rebaseInput(const uint8_t* oldBase, int oldLength, const uint8_t* newBase);
    int inputLiesIn(const uint8_t* base, int length) const;

    // An unrecoverable error on the same frame this many times in a row
    // gives up the frame and answers kLostSync.
    static constexpr int kFrameRetryLimit = 3;
    // Bytes after a held last frame (its own included) beyond which it is
    // given up; trailing tags are a few hundred bytes.
    static constexpr int kHeldTrailerLimit = 64 * 1024;
    // Longest free-format frame in bytes: Layer III at 640 kbit/s and
    // 8 kHz is 5,761 bytes.
    static constexpr int kFreeFormatFrameLimit = 8192;

private:
    int findFrame();
    int keepTail();
    bool freeFormatNeedsInput() const;
    void pointStreamAt(const uint8_t* bytes, int length);
    int deliver(int16_t* pcm, int capacity, int& outBytes);

    mad_frame frame_;
    mad_stream stream_;
    mad_synth synth_;
    int inputState_ = 0;
    int outputPosition_ = 0;
    int outputCount_ = 0;
    int outputChannels_ = 0;
    int outputRate_ = 0;
    int pendingTail_ = 0;
    uint8_t* tail_ = nullptr;
    int tailCapacity_ = 0;
    uint32_t tailLength_ = 0;
    bool initialised_ = false;
    // End of data: the guard bytes follow dataEnd_ in the tail buffer.
    bool guardAppended_ = false;
    bool ended_ = false;
    const uint8_t* dataEnd_ = nullptr;
    const uint8_t* failedFrame_ = nullptr;
    int failedCount_ = 0;
    // A frame reached in sync whose follower is no frame header: the last
    // frame of the data unless a frame is found after it. Held in the
    // stream's buffer, or as the first heldLength_ bytes of the tail buffer
    // (the stream then reads the tail after them).
    const uint8_t* heldFrame_ = nullptr;
    uint32_t heldLength_ = 0;
    // The search goes on from where the last accepted frame ended (libmad
    // clears its own sync flag whenever the input runs short).
    bool continuing_ = false;
};

}  // namespace tuvo
