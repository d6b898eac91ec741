// The object through which a Stage3D device reaches the GL display of its
// stage: it shares the display's context and state lock, binds the window
// as the device's back buffer, clears the letterbox bands around the
// Stage3D viewport, presents (the display composes its 2D frame over what
// the device drew), reads the back buffer into a bitmap and answers
// extension queries. The stage's first Stage3D (index 0) registers its
// target as the display's device layer.
//
// A device that draws into a texture of its own (backBufferTexture) does
// not render into the window: its target is a layer the display composites
// under its 2D frame, placed on the stage's area of the Stage3D, and a
// present of the device (presentLayer) has that area drawn again.
//
// Sizes and rectangles are window pixels with the top row first; GL's
// bottom-left origin is applied where GL is called.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"
#include "player/render/gl/Stage3DGlScope.h"
#include "player/render/gl/Stage3DLayer.h"

namespace tuvo {

class GlDisplaySurface;
class GlStateLock;
class GpuPlayerLink;
class PixelSurface;
class Stage3DDevice;

// The samples a Stage3D anti-alias level asks of the context: 2^level for
// levels above 0, at most 4; none for 0 and below.
int32_t stage3DSampleCount(int32_t level);
// Whether name occurs in a blank-separated extension list as a whole name
// (followed by a blank or the end; the character before is not checked).
bool extensionListHasName(const char* list, const char* name);

class Stage3DDisplayTarget final : public Stage3DLayer, public Stage3DGlHost {
public:
    Stage3DDisplayTarget(GlDisplaySurface* display, int32_t stage3DIndex);
    ~Stage3DDisplayTarget() override;
    Stage3DDisplayTarget(const Stage3DDisplayTarget&) = delete;
    Stage3DDisplayTarget& operator=(const Stage3DDisplayTarget&) = delete;

    // Takes the device (resetting the display's GL state and starting its
    // frame under the state lock).
    void attachDevice(Stage3DDevice* device);
    // The device goes and the target stops answering; its owner deletes it.
    void dispose();
    Stage3DDevice* device() const { return device_; }

    // The back buffer's size and the Stage3D viewport on the window (an
    // empty viewport gives the screen back to the display's 2D present).
    void setSize(int32_t width, int32_t height);
    void setViewport(const SRECT& viewport);
    const SRECT& viewport() const { return viewport_; }
    // The viewport; for a device with a texture of its own, its stage area.
    SRECT deviceViewport() const override;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Stores the device's value; the result (also kept by the display) is
    // whether the requested depth and stencil match the player's.
    bool configureBackBuffer(uint32_t value, bool depthAndStencil);
    bool setAntiAlias(int32_t level);
    bool bindBackBuffer();
    bool needsPowerOfTwo() const;
    bool hasExtension(const char* name) const;
    // The viewport in GL's terms: x, y from the bottom of the back buffer.
    int32_t viewportX() const { return viewport_.xmin; }
    int32_t viewportY() const { return height_ - viewport_.ymax; }
    int32_t viewportWidth() const { return viewport_.xmax - viewport_.xmin; }
    int32_t viewportHeight() const { return viewport_.ymax - viewport_.ymin; }

    // What every Stage3D scope calls first: the state reset when asked,
    // then after a present the letterbox clear (or the display's frame
    // start while layers are composited). False when disposed or without a
    // device.
    bool prepare(bool resetState) override;
    // A scope closes: the display puts its own state back before it draws.
    void finish() override;
    // Whether the GL state the device sent may be gone since its last scope
    // (another user claimed the state, or the display restored its own):
    // the device then sends its state again. Valid inside a scope.
    bool stateWasReset() const { return stateReset_ != 0; }
    // Shows the frame: the display composes its 2D frame, the context
    // presents. False when disposed or without a device.
    bool present();
    // A device that draws into its own texture presented a frame for the
    // stage's area `area` (stage pixels): the layer is marked for the next
    // frame and the stage's display list is told to draw that area again
    // (and the area it covered before, when it moved). False when disposed
    // or without such a device.
    bool presentLayer(const SRECT& area);
    const SRECT& stageArea() const { return stageArea_; }
    // Reads the device's back buffer into a 32-bit surface (formats 1 and
    // 2 only) inside a Stage3D scope claiming the state for a present.
    bool drawToBitmap(PixelSurface* destination);

    // Stage3DLayer: the device's back-buffer texture, or the presentation
    // texture (one opaque black texel until something else is needed).
    bool bindForSampling() override;
    void texelSize(float out[2]) const override;
    bool rendersDirectly() const override;
    bool isDisposed() const override { return disposed_ != 0; }

    GlStateLock& stateLock() const override;
    GpuPlayerLink* gpuPlayer() const override;
    GlDisplaySurface* display() const { return display_; }
    uint32_t configuredValue() const { return configValue_; }
    bool letterboxClearPending() const { return pendingLetterboxClear_ != 0; }

private:
    bool ensurePresentationTexture(int32_t width, int32_t height);

    Stage3DDevice* device_ = nullptr;
    GlDisplaySurface* display_;
    int32_t stage3DIndex_;
    uint8_t disposed_ = 0;
    uint32_t configValue_ = 0;
    uint8_t pendingLetterboxClear_ = 0;
    uint32_t presentationTexture_ = 0;
    int32_t presentationWidth_ = 0;
    int32_t presentationHeight_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    SRECT viewport_ = {0, 0, 0, 0};
    SRECT backBufferRect_ = {0, 0, 0, 0};
    SRECT stageArea_ = {0, 0, 0, 0};
    uint8_t stateReset_ = 1;
    uint32_t seenRestores_ = 0;
};

}  // namespace tuvo
