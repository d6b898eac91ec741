// Which display the stage is drawn with: OpenGL (the GPU renderer) or the
// player's own software rasterizer, from the render mode the application
// asked for, full screen, the settings, the command line and what the
// machine's OpenGL is. A GL that is only a software rasterizer (llvmpipe)
// draws a frame several times slower than the player's rasterizer and costs
// hundreds of milliseconds and tens of megabytes to start, so the stage
// leaves it alone, also for an application that asks for gpu or direct
// (which get OpenGL on a GPU); the environment's TUVO_GL=1 takes it for
// those modes anyway, and the command line's --gl for every mode.
#pragma once

#include <cstdint>
#include <string>

#include "player/render/gl/GlRendererProbe.h"

namespace tuvo {

struct StageDisplayAsk {
    int32_t renderMode = 0;         // kRenderAuto, kRenderCpu, kRenderGpu or kRenderDirect
    bool fullScreen = false;        // the window is in full screen
    bool hardwareDisabled = false;  // the settings disable hardware drawing
    bool glForced = false;          // the command line asks for OpenGL
    bool softwareGlAccepted = false;  // a software-only GL will do (TUVO_GL=1)
};

struct StageDisplayChoice {
    bool gpu = false;
    const char* reason = "";  // why, in the player's verbose output
};

// Whether the choice depends on what the machine's OpenGL is: only then is
// it probed.
bool stageDisplayAsksRenderer(const StageDisplayAsk& ask);
StageDisplayChoice decideStageDisplay(const StageDisplayAsk& ask, GlRendererKind renderer);

// The command line's request for OpenGL whatever the render mode and the
// machine's GL, for every stage of the process.
void setStageGlForced(bool forced);
bool stageGlForced();
// The environment's TUVO_GL set to anything but "0": where a render mode
// asks for OpenGL, a software-only GL (llvmpipe) will do.
bool stageSoftwareGlAccepted();

// Where the chosen display is told (the player's verbose output); null:
// nowhere.
using StageDisplayReporter = void (*)(const std::string& line);
void setStageDisplayReporter(StageDisplayReporter reporter);
void reportStageDisplay(const std::string& line);

}  // namespace tuvo
