#include "platform/linux/app/SdlScreenSaver.h"

#include "platform/linux/app/SdlLibrary.h"

namespace tuvo {

SdlScreenSaver::~SdlScreenSaver() { sdl_->EnableScreenSaver(); }

// The screen saver is switched on first, as the normal mode has it, then
// off again for keeping the screen on.
void SdlScreenSaver::keepScreenOn(bool on) {
    sdl_->EnableScreenSaver();
    if (on)
        sdl_->DisableScreenSaver();
}

}  // namespace tuvo
