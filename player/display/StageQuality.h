// The stage's quality by the names Stage.quality takes ("low", "medium",
// "high", "best", "8x8", ... with ASCII case ignored), for the script
// setter and the remote debugger's quality command.
#pragma once

#include <cstdint>

namespace tuvo {

class DisplayList;

// How the stage's software rasterizer samples: the RasterContext quality
// flags (kQualitySmoothBitmaps, kQualityHigh) and whether sub-samples are
// averaged in linear light.
struct StageRasterQuality {
    int32_t flags = 0;
    uint8_t linearAveraging = 0;
    bool operator==(const StageRasterQuality& o) const {
        return flags == o.flags && linearAveraging == o.linearAveraging;
    }
};

// What the player's current quality gives the stage's main context. From
// SWF 8 on bitmaps are smoothed whenever the stage is supersampled, and the
// best qualities area-sample shrunk bitmaps; older content smooths only at
// the best qualities or when its movie has fewer than 2 frames (a still
// picture), and never area-samples.
StageRasterQuality stageRasterQuality(const DisplayList* list);

// Sets the player's stage quality and lays the list's view out again;
// false (and no change) for a name that is not one of them.
bool setStageQualityByName(DisplayList* list, const char* name);

}  // namespace tuvo
