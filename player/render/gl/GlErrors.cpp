/*
 * Reads pending GL codes through a function pointer until none is left or the read limit is
 * reached, keeping the last one.
 */
#include "player/render/gl/GlErrors.h"

#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GpuPlayerLink.h"

namespace tuvo {

namespace {
uint32_t readGlError() { return glGetError(); }
}  // namespace

uint32_t drainGlErrors(GpuPlayerLink* player) { return drainErrorsFrom(&readGlError, player); }

uint32_t drainErrorsFrom(uint32_t (*readError)(), GpuPlayerLink* player) {
    uint32_t last = 0;
    bool outOfMemory = false;
    for (int i = 0; i < kMaxGlErrorReads; ++i) {
        uint32_t code = readError();
        if (code == GL_NO_ERROR)
            break;
        last = code;
        if (code == GL_OUT_OF_MEMORY)
            outOfMemory = true;
    }
    // Waiting until the loop ends means several out-of-memory codes in one drain make one report.
    if (outOfMemory)
        reportGpuFailure(player);
    return last;
}

bool noGlErrorPending() { return drainGlErrors(nullptr) == 0; }

}  // namespace tuvo
