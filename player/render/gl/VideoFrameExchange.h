// The double buffer through which a decoder thread hands finished frames of
// B G R A pixels to the main thread, which draws them on the stage.
//
// The writer asks for a frame size, writes a rectangle of the buffer that
// is not shown (beginWrite), and submits it with up to four pairs of
// destination and source rectangles: the written buffer becomes the shown
// one, and the pairs say where its parts go. The main thread draws the
// shown buffer under the lock (VideoSurfaceRing). A frame submitted while
// the one before was never drawn replaces it (dropped); a drawn frame is
// uploaded once, however often it is drawn again.
//
// Threads: one writer thread and the main thread. The writer never writes
// into the shown buffer, so drawing does not wait for a frame being
// written; reset (and the destructor) wait until a write in progress was
// submitted or cancelled, so no buffer goes while the writer holds a
// pointer into it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class VideoFrameExchange {
public:
    static constexpr int32_t kMaxRectPairs = 4;
    static constexpr int32_t kMaxSide = 0x3fff;

    struct Frame {
        std::vector<uint8_t> pixels;  // width x height x 4 bytes, B G R A, rows top first
        int32_t width = 0, height = 0;
        int32_t rowBytes = 0;
        uint32_t texture = 0;  // GL name of the uploaded copy (main thread)
        bool newSize = true;   // the texture must be (re)defined
        bool changed = false;  // the pixels differ from the texture's
        uint64_t serial = 0;   // which submission filled it (1, 2, ...)
    };
    struct RectPair {
        SRECT dest;    // stage pixels, relative to the stage rectangle drawn at
        SRECT source;  // buffer pixels
    };

    VideoFrameExchange() = default;
    ~VideoFrameExchange();
    VideoFrameExchange(const VideoFrameExchange&) = delete;
    VideoFrameExchange& operator=(const VideoFrameExchange&) = delete;

    // Writer. The size of the frames written from now on (1 to kMaxSide a
    // side; false otherwise).
    bool setRequestedSize(int32_t width, int32_t height);
    // A pointer to the rectangle's first pixel in the buffer that is not
    // shown (grown to the requested size when smaller) and its row bytes;
    // null when no size was requested, the rectangle does not lie inside
    // it, or a write is already in progress.
    uint8_t* beginWrite(const SRECT& rect, int32_t* rowBytes);
    // Gives up the write in progress; nothing is shown.
    void cancelWrite();
    // Ends the write in progress: its buffer becomes the shown one with the
    // rectangle pairs (at most kMaxRectPairs; source rectangles are clipped
    // to the buffer, pairs left empty are dropped). False without a write in
    // progress.
    bool submit(const SRECT* dest, const SRECT* source, int32_t count);

    // Frees both buffers and forgets the pairs, after any write in progress
    // ended. The GL names of the buffers are handed back (main thread: the
    // caller deletes them while the context is current).
    std::vector<uint32_t> reset();

    // Main thread, under mutex(): the shown buffer and its pairs.
    std::mutex& mutex() { return mutex_; }
    Frame& shownFrame() { return frames_[shown_]; }
    Frame& frame(int32_t index) { return frames_[index & 1]; }
    int32_t pairCount() const { return pairCount_; }
    const RectPair& pair(int32_t i) const { return pairs_[i]; }

    // Submissions so far, and those replaced before they were drawn (the
    // drawing side clears a frame's changed flag when it uploads it).
    uint64_t submitted() const;
    uint64_t dropped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable writeDone_;
    Frame frames_[2];
    int32_t shown_ = 0;
    bool writing_ = false;
    RectPair pairs_[kMaxRectPairs];
    int32_t pairCount_ = 0;
    int32_t requestedWidth_ = 0, requestedHeight_ = 0;
    uint64_t submitted_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace tuvo
