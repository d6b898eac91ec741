/*
 * Pairs a surface's pixel memory with a small BitmapContext that describes it to other drawing
 * code. allocate() settles the format and, for owned pixels, makes memory and context at once;
 * with external pixels the context waits until bitmapContext() is asked for it. The context never
 * owns the pixels, so dropping it frees only the description. The owned variant keeps its block
 * until destruction and sends dirty rows to the screen's texture on unmap.
 */
#include "player/render/gl/CgBitmapSurface.h"

#include "player/render/gl/GlHeaders.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// A derived destructor has already run by now and may have freed the pixels; only the description
// is deleted here.
CgBitmapSurface::~CgBitmapSurface() { releaseContext(); }

bool CgBitmapSurface::allocate() {
    int32_t bits = bitsPerPixelOfFormat(format());
    hasColorSpace_ = true;
    if (bits == 16) {
        // Any 16-bit format is turned into 555, so that format() agrees with the layout the
        // context reports.
        setFormat(kPixels555);
        bitsPerComponent_ = 5;
        bitmapInfo_ = kBitmapInfo555;
    } else {
        bitsPerComponent_ = 8;
        bitmapInfo_ = kBitmapInfo8888;
    }
    if (flags() & kSurfaceExternalPixels)
        return true;
    // Bits per pixel of 24 count as 32 for the row size.
    int32_t bytesPerPixel = (bits == 24 ? 32 : bits) / 8;
    // Computed in 64 bits so the limit can be tested: 600,000,000 pixels of 4 bytes give
    // 2,400,000,000, more than an int32_t holds.
    int64_t rowBytes = static_cast<int64_t>(width()) * bytesPerPixel;
    if (width() <= 0 || height() <= 0 || rowBytes > INT32_MAX)
        return false;
    uint8_t* pixels = allocatePixels(width(), height(), bits, static_cast<int32_t>(rowBytes));
    if (!pixels)
        return false;
    setPixelMemory(pixels, static_cast<int32_t>(rowBytes));
    context_ = new BitmapContext{pixels, width(), height(), bitsPerComponent_, static_cast<int32_t>(rowBytes),
                                 bitmapInfo_};
    return true;
}

void CgBitmapSurface::releaseContext() {
    delete context_;
    context_ = nullptr;
    hasColorSpace_ = false;
}

BitmapContext* CgBitmapSurface::bitmapContext() {
    // The size is taken from dirty at this moment and stays until the context is released, so
    // dirty must be set before the first call.
    if ((flags() & kSurfaceExternalPixels) && !context_ && externalPixels_) {
        int32_t bits = bitsPerPixelOfFormat(format());
        context_ = new BitmapContext{externalPixels_,    dirty.xmax - dirty.xmin, dirty.ymax - dirty.ymin,
                                     bitsPerComponent_,  width() * (bits / 8),    bitmapInfo_};
    }
    if (!context_ || !context_->pixels)
        return nullptr;
    return context_;
}

bool CgBitmapSurface::setExternalPixels(uint8_t* pixels) {
    // A context made earlier keeps its old address until releaseExternalContext() drops it.
    externalPixels_ = pixels;
    return true;
}

void CgBitmapSurface::releaseExternalContext() {
    if (flags() & kSurfaceExternalPixels) {
        delete context_;
        context_ = nullptr;
    }
    externalPixels_ = nullptr;
}

CgOwnedBitmapSurface::~CgOwnedBitmapSurface() {
    if (pixelBlock_)
        systemFree(pixelBlock_);
    pixelBlock_ = nullptr;
}

CgOwnedBitmapSurface* CgOwnedBitmapSurface::create(GlStageHost* owner, int32_t width, int32_t height, int32_t format,
                                                   uint32_t flags, ScreenUploadTarget* screen) {
    if (!(flags & kSurfaceCreatable))
        return nullptr;
    auto* surface = new CgOwnedBitmapSurface(owner, width, height, format, flags, screen);
    if (!surface->allocate()) {
        delete surface;
        return nullptr;
    }
    return surface;
}

// Asks for 15 spare bytes and rounds the address up to a multiple of 16: 0x1004 becomes 0x1010.
// The unrounded pointer is kept because that is the one to free. A null block stays null, as 15
// rounds down to 0, and allocate() then fails.
uint8_t* CgOwnedBitmapSurface::allocatePixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes) {
    size_t bytes = checkedSizeMultiply(static_cast<size_t>(rowBytes), static_cast<size_t>(height));
    if (bytes > 0xfffffffeu - 15)
        abortOnTooLargeAllocation();
    pixelBlock_ = systemMalloc(bytes + 15, SystemZero);
    uintptr_t address = reinterpret_cast<uintptr_t>(pixelBlock_);
    return reinterpret_cast<uint8_t*>((address + 15) & ~uintptr_t(15));
}

void CgOwnedBitmapSurface::unmap(uint32_t flags) {
    if ((flags & kUnlockNoUpload) || !(this->flags() & kSurfaceUploadOnUnmap) || !screen_)
        return;
    // The dirty test comes first, so an unchanged surface does not switch contexts.
    if (dirty.isEmpty() || !screen_->makeUploadCurrent())
        return;
    int32_t ymin = dirty.ymin, ymax = dirty.ymax;
    // Steps back from the end of the pixels to row 0. With ymin 10 and ymax 30, 20 rows are sent
    // from row 10 of memory to row 10 of the texture.
    uint8_t* base = pixelEnd() - static_cast<int64_t>(rowBytes()) * height();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, ymin, width(), ymax - ymin, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                    base + static_cast<int64_t>(rowBytes()) * ymin);
}

}  // namespace tuvo
