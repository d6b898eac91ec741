#include "player/api/text/engine/TextCacheHandle.h"

#include <utility>

namespace tuvo {

TextCacheHandle::TextCacheHandle(PixelCache* cache, std::function<void()> release)
    : PixelCacheEntry(cache, kPixelCacheText),
      release_(std::move(release)),
      thread_(std::this_thread::get_id()),
      cacheAlive_(cache ? cache->lifeToken() : std::weak_ptr<void>()) {}

bool TextCacheHandle::canPurge() const {
    return std::this_thread::get_id() == thread_ && cache() && stamp() != cache()->currentTick();
}

void TextCacheHandle::purge() {
    if (release_)
        release_();
    held(0);
}

void TextCacheHandle::held(size_t bytes) {
    // A cache that went first unlinked its entries and forgot them.
    if (cacheAlive_.expired())
        return;
    if (bytes == 0) {
        bytes_ = 0;
        detach();
        return;
    }
    // Linking again counts the new size and makes the entry newest.
    if (!linked() || bytes != bytes_) {
        bytes_ = bytes;
        attach();
    }
    touch();
}

void TextCacheHandle::used() {
    if (!cacheAlive_.expired())
        touch();
}

}  // namespace tuvo
