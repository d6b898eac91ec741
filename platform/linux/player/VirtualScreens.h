// The headless shell's screen: one screen of a size and density given by
// option (--screen), so that Screen and Capabilities answer the same in
// every run and on every machine.
#pragma once

#include "player/core/PlatformScreens.h"

namespace tuvo {

class VirtualScreens final : public PlatformScreens {
public:
    static constexpr int32_t kDefaultWidth = 1920;
    static constexpr int32_t kDefaultHeight = 1080;
    static constexpr double kDefaultDpi = 96;
    static constexpr int32_t kRefreshRate = 60;

    VirtualScreens(int32_t width, int32_t height, double dpi);
    std::vector<PlatformScreenInfo> screens() override;
    bool mainScreen(PlatformScreenInfo* out) override;
    bool describe(int32_t screenId, PlatformScreenInfo* out) override;
    std::vector<PlatformScreenMode> modes(int32_t screenId) override;
    double screenDpi() override { return dpi_; }

private:
    PlatformScreenInfo screen_;
    double dpi_;
};

}  // namespace tuvo
