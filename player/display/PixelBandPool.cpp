/*
 * Looks the thread pool up in the process globals on each call, keeping no copy; missing globals
 * give null.
 */
#include "player/display/PixelBandPool.h"

#include "player/core/CoreGlobals.h"

namespace tuvo {

bool backgroundThreadsAllowed() { return true; }

BackgroundThreadPool* pixelBandPool() {
    if (!backgroundThreadsAllowed())
        return nullptr;
    CoreGlobals* globals = processGlobals();
    return globals ? globals->threadPool() : nullptr;
}

}  // namespace tuvo
