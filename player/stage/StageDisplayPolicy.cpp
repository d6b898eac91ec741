#include "player/stage/StageDisplayPolicy.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

std::atomic<bool> glForcedFlag{false};
std::atomic<StageDisplayReporter> displayReporter{nullptr};

}  // namespace

bool stageDisplayAsksRenderer(const StageDisplayAsk& ask) {
    if (ask.hardwareDisabled || ask.glForced || ask.softwareGlAccepted)
        return false;
    return ask.renderMode == kRenderGpu || ask.renderMode == kRenderDirect ||
           (ask.renderMode == kRenderAuto && ask.fullScreen);
}

StageDisplayChoice decideStageDisplay(const StageDisplayAsk& ask, GlRendererKind renderer) {
    // The settings are the administrator's: they outrank the command line.
    if (ask.hardwareDisabled)
        return {false, "hardware drawing is disabled in the settings"};
    if (ask.glForced)
        return {true, "--gl asks for OpenGL"};
    switch (ask.renderMode) {
    case kRenderGpu:
    case kRenderDirect:
        // A software-only GL draws the stage slower than the player's own
        // rasterizer and costs a slow start and the memory of its compiler:
        // the application's wish for the GPU is for a GPU.
        if (renderer == GlRendererKind::Software && !ask.softwareGlAccepted)
            return {false, "the application's render mode asks for OpenGL, and the only OpenGL here is a software "
                           "rasterizer"};
        return {true, "the application's render mode asks for OpenGL"};
    case kRenderCpu: return {false, "the application's render mode asks for software drawing"};
    default: break;
    }
    // This platform states no preference for hardware drawing in the
    // automatic mode: it takes the GPU there only in full screen, and not
    // where OpenGL is itself a software rasterizer.
    if (!ask.fullScreen)
        return {false, "automatic render mode in a window"};
    if (renderer == GlRendererKind::Software)
        return {false, "automatic render mode, and the only OpenGL here is a software rasterizer"};
    return {true, "automatic render mode in full screen"};
}

void setStageGlForced(bool forced) { glForcedFlag.store(forced); }

bool stageGlForced() { return glForcedFlag.load(); }

bool stageSoftwareGlAccepted() {
    // Read once: the setting holds for the whole process (the GL tests set
    // it to draw their gpu stages through llvmpipe).
    static const bool accepted = [] {
        const char* v = std::getenv("TUVO_GL");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return accepted;
}

void setStageDisplayReporter(StageDisplayReporter reporter) { displayReporter.store(reporter); }

void reportStageDisplay(const std::string& line) {
    if (StageDisplayReporter reporter = displayReporter.load())
        reporter(line);
}

}  // namespace tuvo
