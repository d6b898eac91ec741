// How many bytes of a clip's content have arrived, and of how many: what
// legacy script reads as getBytesLoaded and getBytesTotal (of a clip) and
// as a MovieClipLoader's progress.
#pragma once

#include <cstdint>

namespace tuvo {

class DisplayNode;

struct ClipByteCounts {
    int64_t loaded = 0;
    int64_t total = 0;
};

// Of a loaded image or other non-movie content the movie's received and
// total bytes; of a movie's root the bytes present and its declared
// length; of a clip inside a movie the part of its definition's body its
// timeline has, and that body's length. Nothing (false) for a node no
// movie's timeline drives.
bool clipByteCounts(DisplayNode* node, ClipByteCounts* out);

}  // namespace tuvo
