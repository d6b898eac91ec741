/*
 * Follows a node to the movie behind its timeline and measures progress in one of three ways,
 * leaving the output untouched when it returns false.
 */
#include "player/movie/ClipByteCounts.h"

#include <algorithm>

#include "player/display/DisplayNode.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

bool clipByteCounts(DisplayNode* node, ClipByteCounts* out) {
    Timeline* t = node ? static_cast<Timeline*>(node->timeline) : nullptr;
    SwfMovie* movie = t && t->node == node ? static_cast<SwfMovie*>(t->root) : nullptr;
    if (!movie)
        return false;
    if (isImageContentKind(movie->contentKind)) {
        out->loaded = movie->totalReceived;
        // With a negative expected length the total follows the bytes received, so both counts are
        // equal.
        out->total = movie->expectedLength >= 0 ? movie->expectedLength : movie->totalReceived;
    } else if (movie->node == node) {
        out->loaded = movie->bytes.present();
        out->total = movie->bytes.capacity();
    } else {
        int64_t body = node->def && node->def->dataLength != 0x7fffffff ? node->def->dataLength : 0;
        out->total = body;
        // A body of 500 with tags from 300 and data up to 900 gives 600, clamped to 500.
        out->loaded = std::clamp<int64_t>(int64_t(t->dataEnd) - t->firstTagPosition, 0, body);
    }
    out->loaded = std::max<int64_t>(out->loaded, 0);
    out->total = std::max<int64_t>(out->total, 0);
    return true;
}

}  // namespace tuvo
