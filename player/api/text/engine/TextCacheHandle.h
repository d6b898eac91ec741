// The registration of a text line's cache surface (the device pixels its
// system-font glyphs are drawn into) in the player's pixel cache
// (PixelCache.h, kind 13): linked at the surface's size while the line
// holds one, moved to the newest end at every draw from it. Ageing or a
// request to free memory gives the surface up through release; the line
// draws it again the next time it is painted.
//
// A surface drawn from in the current frame (its stamp is the cache's
// tick) is never given up, nor one on another thread than the one that
// made the handle: the paint that drew from it may still be compositing
// it there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "player/base/PixelCache.h"

namespace tuvo {

class TextCacheHandle final : public PixelCacheEntry {
public:
    // release frees the surface; the handle is then unlinked.
    TextCacheHandle(PixelCache* cache, std::function<void()> release);

    size_t byteSize() const override { return bytes_; }
    bool canPurge() const override;
    void purge() override;
    // The line holds a surface of bytes (0: none): linked at that size, or
    // unlinked. A surface the line draws from again is marked used.
    void held(size_t bytes);
    void used();

private:
    std::function<void()> release_;
    size_t bytes_ = 0;
    std::thread::id thread_;
    std::weak_ptr<void> cacheAlive_;
};

}  // namespace tuvo
