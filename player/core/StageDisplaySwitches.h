// StageDisplaySwitches: what the stage's paint draws over the content
// besides the display list: the outlines of the regions each frame redraws
// (the profiler's switch) and the focus highlight of legacy content. One for
// each player, made with it and reached through displaySwitches(); the
// stage's paint reads it (player/display/RenderPass.cpp). Main thread only,
// like the player. Colours are 0xAARRGGBB, alpha opaque.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;

class StageDisplaySwitches {
public:
    explicit StageDisplaySwitches(CorePlayer& player) : player_(player) {}
    StageDisplaySwitches(const StageDisplaySwitches&) = delete;
    StageDisplaySwitches& operator=(const StageDisplaySwitches&) = delete;

    // The redraw regions' outlines and their colour. Switching them off
    // marks the player's whole display list for redrawing, so the outlines
    // go at the next render.
    bool showRedrawRegions() const { return showRedrawRegions_; }
    void setShowRedrawRegions(bool on);
    uint32_t redrawRegionColor() const { return redrawRegionColor_; }
    void setRedrawRegionColor(uint32_t argb) { redrawRegionColor_ = argb; }

    // The focus highlight: legacy content may switch it on or off and
    // colour it only when the host's configuration lets it (off by
    // default). Until then it shows, opaque yellow.
    bool focusHighlightSettable() const { return focusHighlightSettable_; }
    void setFocusHighlightSettable(bool on) { focusHighlightSettable_ = on; }
    bool focusHighlightOn() const { return focusHighlightOn_; }
    uint32_t focusHighlightColor() const { return focusHighlightColor_; }
    void setFocusHighlight(bool on, uint32_t argb) {
        focusHighlightOn_ = on;
        focusHighlightColor_ = argb;
    }

private:
    CorePlayer& player_;
    bool showRedrawRegions_ = false;
    uint32_t redrawRegionColor_ = 0xffff0000u;
    bool focusHighlightSettable_ = false;
    bool focusHighlightOn_ = true;
    uint32_t focusHighlightColor_ = 0xffffff00u;
};

}  // namespace tuvo
