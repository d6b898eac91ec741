/*
 * Keeps one process-wide pointer, neither owned nor locked, which the setter replaces and the
 * getter returns.
 */
#include "player/render/gl/StageNativeWindow.h"

namespace tuvo {

namespace {

StageNativeWindow* installed = nullptr;

}  // namespace

void setStageNativeWindow(StageNativeWindow* window) { installed = window; }

StageNativeWindow* stageNativeWindow() { return installed; }

}  // namespace tuvo
