#include "platform/linux/app/SdlStagePresenter.h"

#include <algorithm>

#include "platform/linux/app/SdlLibrary.h"

namespace tuvo {

SdlStagePresenter::~SdlStagePresenter() {
    if (texture_)
        sdl_->DestroyTexture(texture_);
    if (renderer_)
        sdl_->DestroyRenderer(renderer_);
}

bool SdlStagePresenter::open(bool softwareRenderer, std::string* why) {
    // The window's plain framebuffer, never a texture of an OpenGL renderer
    // (the hint is read when the framebuffer is first made).
    sdl_->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl_->GetWindowSurface(window_))
        return true;
    // No framebuffer on this window system: a renderer shows the picture.
    if (!softwareRenderer)
        renderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_)
        renderer_ = sdl_->CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        *why = sdl_->GetError();
        return false;
    }
    SDL_RendererInfo info{};
    sdl_->GetRendererInfo(renderer_, &info);
    vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
    return true;
}

void SdlStagePresenter::show(const PixelFrame& picture, const PixelRect& changed) {
    waited_ = false;
    if (changed.isEmpty() || picture.width <= 0 || picture.height <= 0)
        return;
    if (renderer_) {
        showThroughRenderer(picture, changed);
        return;
    }
    // The surface is made again after the window's size changed.
    SDL_Surface* surface = sdl_->GetWindowSurface(window_);
    if (!surface)
        return;
    if (surface->w == picture.width && surface->h == picture.height) {
        // Only the changed rows and columns are converted into the
        // framebuffer and sent.
        SDL_Rect r{std::max(changed.x, 0), std::max(changed.y, 0), 0, 0};
        r.w = std::min(changed.x + changed.width, picture.width) - r.x;
        r.h = std::min(changed.y + changed.height, picture.height) - r.y;
        if (r.w <= 0 || r.h <= 0)
            return;
        const uint32_t* from = picture.pixels.data() + size_t(r.y) * size_t(picture.width) + size_t(r.x);
        auto* to = static_cast<uint8_t*>(surface->pixels) + size_t(r.y) * size_t(surface->pitch) +
                   size_t(r.x) * surface->format->BytesPerPixel;
        sdl_->ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, picture.width * 4, surface->format->format, to,
                            surface->pitch);
        sdl_->UpdateWindowSurfaceRects(window_, &r, 1);
        return;
    }
    // A window larger than a stage picture may be, or one whose new size the
    // stage has not drawn yet: the picture is scaled into the whole window.
    SDL_Surface* source = sdl_->CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture.pixels.data()),
                                                               picture.width, picture.height, 32, picture.width * 4,
                                                               SDL_PIXELFORMAT_ARGB8888);
    if (!source)
        return;
    sdl_->SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    sdl_->UpperBlitScaled(source, nullptr, surface, nullptr);
    sdl_->FreeSurface(source);
    sdl_->UpdateWindowSurface(window_);
}

void SdlStagePresenter::showThroughRenderer(const PixelFrame& picture, const PixelRect& changed) {
    bool fresh = !texture_ || textureWidth_ != picture.width || textureHeight_ != picture.height;
    if (fresh) {
        if (texture_)
            sdl_->DestroyTexture(texture_);
        texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       picture.width, picture.height);
        textureWidth_ = picture.width;
        textureHeight_ = picture.height;
    }
    if (!texture_)
        return;
    // A new texture holds nothing: all of the picture goes into it.
    SDL_Rect r = fresh ? SDL_Rect{0, 0, picture.width, picture.height}
                       : SDL_Rect{changed.x, changed.y, changed.width, changed.height};
    r.w = std::min(r.x + r.w, picture.width) - std::max(r.x, 0);
    r.h = std::min(r.y + r.h, picture.height) - std::max(r.y, 0);
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    if (r.w <= 0 || r.h <= 0)
        return;
    sdl_->UpdateTexture(texture_, &r, picture.pixels.data() + size_t(r.y) * size_t(picture.width) + size_t(r.x),
                        picture.width * 4);
    refresh();
}

void SdlStagePresenter::refresh() {
    waited_ = false;
    if (!renderer_) {
        if (sdl_->GetWindowSurface(window_))
            sdl_->UpdateWindowSurface(window_);
        return;
    }
    if (!texture_)
        return;
    sdl_->RenderClear(renderer_);
    sdl_->RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl_->RenderPresent(renderer_);
    waited_ = vsync_;
}

}  // namespace tuvo
