// The screens of the device as the platform describes them (Screen and
// ScreenMode ask; so do Capabilities for the main screen's size).
// Rectangles are pixels {xmin, xmax, ymin, ymax}.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

struct ScreenRect {
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;
    bool intersects(const ScreenRect& o) const {
        return xmin < o.xmax && o.xmin < xmax && ymin < o.ymax && o.ymin < ymax;
    }
};

// One screen.
struct PlatformScreenInfo {
    ScreenRect bounds;
    // What system bars leave, and the part that no notch or rounded corner
    // covers.
    ScreenRect visibleBounds;
    ScreenRect safeArea;
    int32_t colorDepth = 32;  // bits per pixel
    float contentsScaleFactor = 1.0f;
    int32_t modeWidth = 0;
    int32_t modeHeight = 0;
    int32_t refreshRate = 60;  // Hz
    int32_t screenId = 0;
};

struct PlatformScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
    int32_t colorDepth = 0;
    bool operator==(const PlatformScreenMode& o) const {
        return width == o.width && height == o.height && refreshRate == o.refreshRate && colorDepth == o.colorDepth;
    }
};

class PlatformScreens {
public:
    virtual ~PlatformScreens() = default;
    // Every screen, the main one first.
    virtual std::vector<PlatformScreenInfo> screens() = 0;
    // False when the platform knows of no screen.
    virtual bool mainScreen(PlatformScreenInfo* out) = 0;
    // The screen of an id (false for an id the platform does not serve).
    virtual bool describe(int32_t screenId, PlatformScreenInfo* out) = 0;
    // The modes a screen offers.
    virtual std::vector<PlatformScreenMode> modes(int32_t screenId) = 0;
    // The main screen's pixels per inch.
    virtual double screenDpi() { return 72; }
    // The screens a rectangle meets.
    std::vector<PlatformScreenInfo> screensIntersecting(const ScreenRect& r);
    // The id that stands for the screen of an id and bounds (screens keep
    // their ids here).
    virtual int32_t canonicalId(int32_t screenId, const ScreenRect& bounds) {
        (void)bounds;
        return screenId;
    }
    // Whether a full-screen stage may take the mode on the screen: one of
    // the screen's own modes.
    bool canSetMode(int32_t screenId, const PlatformScreenMode& mode);
};

}  // namespace tuvo
