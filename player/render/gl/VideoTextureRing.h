// A ring of up to 24 video frames that a decoder fills and a consumer that
// samples one texture (a Stage3D video texture) shows: the decoder acquires
// a free entry, writes the frame into it (hold, rows, release hold) and
// hands it over with frameArrived, which makes it the current entry; the
// consumer converts the current entry to RGBA on demand (update) and
// samples the result (textureFor).
//
// The ring starts with two slots and grows by one whenever every slot is
// in use, up to 24. The current entry stays in use until another one
// replaces it, so a decoder never writes into the frame being shown; a
// frame that is replaced before the consumer converted it is dropped.
//
// Threads: the decoder's calls (acquireBuffer, frameArrived,
// releaseBuffer) may come from any one thread; everything that touches GL
// runs on the main thread with the display's context current. The ring's
// lock is taken before an entry's, so a decoder must release its hold on
// an entry before it calls the ring again. GL names of entries dropped on
// the decoder's thread are deleted on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/VideoFramePlanes.h"
#include "player/render/gl/VideoRgbaTarget.h"

namespace tuvo {

class GlDisplaySurface;

class VideoTextureRing : public VideoRgbaTarget {
public:
    static constexpr int32_t kMaxBuffers = 24;

    // An exact fit gives the RGBA texture the frame's size, top row first.
    explicit VideoTextureRing(GlDisplaySurface* display, Fit fit = Fit::Padded);
    // Drops every GL name (main thread, context current or gone: see
    // releaseGl first).
    ~VideoTextureRing() override;

    // Decoder side. A free entry for a frame of width x height in the
    // layout (made, or reused and resized), marked in use; null when all 24
    // are in use or the size is refused.
    VideoFramePlanes* acquireBuffer(int32_t width, int32_t height, VideoFramePlanes::Layout layout);
    // The decoder gives an entry back without showing it.
    void releaseBuffer(VideoFramePlanes* buffer);
    // A free entry as acquireBuffer gives it, held besides by its taker
    // (a frame record that may be shown later, or never): it is not
    // handed out again until releaseHeld, even after another entry
    // replaced it as the current one.
    VideoFramePlanes* acquireHeld(int32_t width, int32_t height, VideoFramePlanes::Layout layout);
    // The taker lets go of the entry: free again unless it is the current
    // entry (which stays until another replaces it).
    void releaseHeld(VideoFramePlanes* buffer);
    // The entry holds a new frame: it becomes the current entry (the one it
    // replaces is free again) and the RGBA target must convert again. False
    // when the entry is not one of the ring's.
    bool frameArrived(VideoFramePlanes* buffer);

    // The slots themselves, for the ring's own growth and for tests: an
    // entry made at index for width x height (null for a refused size),
    // and an entry deleted (its GL names wait for the main thread).
    VideoFramePlanes* createEntry(int32_t index, int32_t width, int32_t height, VideoFramePlanes::Layout layout);
    void deleteEntry(int32_t index);

    int32_t bufferCount() const;
    int32_t currentIndex() const;
    // The size of the current entry's frame (0, 0 without one).
    bool currentFrameSize(int32_t* width, int32_t* height) const;

    // Main thread. The RGBA texture when the current frame was converted,
    // else the current entry's first plane (made or uploaded as needed, on
    // the unit); 0 without a current entry.
    uint32_t textureFor(int32_t unit);
    // 0 without a current entry, else GL_TEXTURE_2D.
    uint32_t textureTarget();
    // Converts the current entry (see VideoRgbaTarget::convert: matrix rows
    // of luma, Cb, Cr coefficients, luma offset 16 or 0). False without a
    // current entry; *converted tells whether the RGBA texture now holds
    // the current frame.
    bool update(const BlitColorMatrix& matrix, bool* converted, float lumaOffset);

    // Every GL name of the ring and of its entries is deleted (the context
    // is current) or forgotten (the context is gone); the frames' CPU
    // planes stay, so the next use makes them again.
    void releaseGl(GlNameRelease names) override;

    GlDisplaySurface* display() const { return display_; }

protected:
    bool bindSource(GpuPlayerLink* player) override;
    void unbindSource() override;

private:
    std::unique_ptr<VideoFramePlanes> makeEntry() const;
    void deleteOrphans();
    int32_t indexOf(const VideoFramePlanes* buffer) const;
    bool busy(int32_t index) const { return inUse_[index] || holds_[index] > 0; }
    VideoFramePlanes* acquireLocked(int32_t width, int32_t height, VideoFramePlanes::Layout layout);

    GlDisplaySurface* display_;
    VideoFramePlanes::TextureSides sides_ = VideoFramePlanes::TextureSides::Any;
    mutable std::mutex lock_;
    std::unique_ptr<VideoFramePlanes> entries_[kMaxBuffers];
    bool inUse_[kMaxBuffers] = {};
    // Takers' holds (acquireHeld) on each entry.
    int32_t holds_[kMaxBuffers] = {};
    int32_t bufferCount_ = 2;
    int32_t current_ = -1;
    // Whether the RGBA texture holds the current entry's frame.
    bool converted_ = false;
    // Entries dropped off the main thread, their GL names still to delete.
    std::vector<std::unique_ptr<VideoFramePlanes>> orphans_;
    // The entry bound by bindSource during a conversion.
    VideoFramePlanes* converting_ = nullptr;
};

}  // namespace tuvo
