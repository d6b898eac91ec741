// A StageVideo's picture as the stage draws it under the display list: the
// decoder's current frame, the device pixels it covers and the video pixels
// it shows there. The stage lays the pictures out just before a paint, in
// the order of the planes' depths (the last one on top), and forgets them
// when the paint is done: the frame belongs to the decoder, which may go
// with the next script that runs.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class RasterBitmap;

struct StageVideoPicture {
    RasterBitmap* frame = nullptr;
    SRECT destination = {0, 0, 0, 0};  // device pixels
    SRECT source = {0, 0, 0, 0};       // video pixels
    // Unique to the decoder in the process, and moving with every frame it
    // decodes: a display uploads the frame again only when either changed.
    uint64_t serial = 0;
    uint32_t revision = 0;

    bool shows() const {
        return frame && destination.xmin < destination.xmax && destination.ymin < destination.ymax &&
               source.xmin < source.xmax && source.ymin < source.ymax;
    }
};

}  // namespace tuvo
