// The stage rasterizer's link to its player: a paint of the stage is the
// telemetry span ".rend.paintbits" of the player's session and, while the
// player's VM has a sampler, the pseudo-function "[render]" on its call
// stack, so that the samples taken meanwhile say the time went to
// painting; the rows of a paint take the samples that fall due. The work
// pools a paint takes its scratch from are the player's, so they outlive a
// stage picture remade for a new window. Paints of one context never nest,
// and a player's stage pictures paint on its own thread one at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "player/render/raster/RasterPlayerLink.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

class CorePlayer;

class StageRasterLink final : public RasterPlayerLink {
public:
    // The player whose stage the context paints (null: none, the plain
    // link's behaviour).
    void setPlayer(CorePlayer* player) { player_ = player; }

    RasterScratch* rasterPools(int32_t index, int32_t factor) override;
    void beginPaintScope() override;
    void endPaintScope() override;
    bool samplingActive() const override;
    void takeDueSamples() override;

private:
    CorePlayer* player_ = nullptr;
    std::optional<TelemetrySpan> span_;
    std::optional<CallStackEntry> mark_;
};

}  // namespace tuvo
