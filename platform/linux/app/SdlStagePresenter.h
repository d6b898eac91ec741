// How the desktop window shows a stage picture the player drew in software
// (or read back from its GPU display): only the area a frame changed is
// copied and sent to the window, and a frame that changed nothing sends
// nothing, so a stage at rest costs the window no work.
//
// The window's own framebuffer comes first: on X11 a shared-memory image
// that SDL puts into the window, with no OpenGL loaded (SDL's default would
// make that framebuffer a texture of an OpenGL renderer, which on a machine
// without a GPU brings Mesa's llvmpipe and LLVM: tens of megabytes and a
// slower first frame). Where the window system has no such framebuffer
// (Wayland), an SDL renderer shows the picture instead.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "player/base/PixelFrame.h"
#include "player/core/PlatformWindow.h"

namespace tuvo {

struct SdlLibrary;

class SdlStagePresenter {
public:
    SdlStagePresenter(const SdlLibrary* sdl, SDL_Window* window) : sdl_(sdl), window_(window) {}
    ~SdlStagePresenter();
    SdlStagePresenter(const SdlStagePresenter&) = delete;
    SdlStagePresenter& operator=(const SdlStagePresenter&) = delete;

    // Chooses the window's framebuffer, else a renderer (with vsync unless
    // softwareRenderer: the stage's own GL context is current on this
    // thread and a renderer must not bring another); false with the reason.
    bool open(bool softwareRenderer, std::string* why);
    // Shows the changed area of the picture (window pixels of the picture;
    // a picture of another size than the window is shown scaled, whole).
    // Nothing is sent for an empty area.
    void show(const PixelFrame& picture, const PixelRect& changed);
    // The window lost what it showed (uncovered, remapped): sends the last
    // picture again.
    void refresh();
    // Whether the last show waited for the display's refresh (the pump then
    // need not wait itself).
    bool waitedForRefresh() const { return waited_; }
    // The framebuffer (no renderer) is what shows the picture.
    bool usesFramebuffer() const { return !renderer_; }

private:
    void showThroughRenderer(const PixelFrame& picture, const PixelRect& changed);

    const SdlLibrary* sdl_;
    SDL_Window* window_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
    bool vsync_ = false;
    bool waited_ = false;
};

}  // namespace tuvo
