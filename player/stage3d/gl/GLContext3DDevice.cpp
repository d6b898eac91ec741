// The OpenGL ES device. Where the stage's display draws on the GPU, it runs
// on that display's GL context: every operation opens a Stage3D scope on
// the display's target (the display's state lock, the device's claim on
// the GL state), sends its state again when another user changed it, and
// leaves the display to put its own state back before it draws next. The
// back buffer is a framebuffer over a colour texture (and a depth-and-
// stencil renderbuffer), which the display composites under its 2D frame
// when the device presents; video textures take their frames through the
// display's ring, converted on the GPU.
//
// Elsewhere it runs on an EGL context of its own (surfaceless: there is no
// window of its own to draw into): every operation makes that context
// current, and a present leaves the frame for the read-back that shows it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <optional>

#include "player/render/gl/EglSharedContext.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlShaderCompile.h"
#include "player/render/gl/GlStateLock.h"
#include "player/render/gl/GlTextureSampling.h"
#include "player/render/gl/GpuResource.h"
#include "player/render/gl/Stage3DDevice.h"
#include "player/render/gl/Stage3DDisplayTarget.h"
#include "player/render/gl/Stage3DGlScope.h"
#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/GLRenderTarget.h"
#include "player/stage3d/gl/RenderTargetCache.h"
#include "player/stage3d/gl/TextureFormatInfo.h"
#include "player/stage3d/gl/TexturePixels.h"
#include "player/stage3d/kgal/KgalToGlsl.h"

namespace tuvo {

namespace {

const GLenum kBlendFactors[10] = {GL_ZERO,
                                  GL_ONE,
                                  GL_SRC_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_COLOR,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_ONE_MINUS_DST_COLOR};
const GLenum kCompareModes[8] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
const GLenum kStencilActions[8] = {GL_KEEP,      GL_ZERO,      GL_INCR,      GL_DECR,
                                   GL_INVERT,    GL_INCR_WRAP, GL_DECR_WRAP, GL_REPLACE};

class GLContext3DDevice final : public Context3DDevice {
public:
    GLContext3DDevice(int32_t requestedProfile, GlDisplaySurface* display)
        : requestedProfile_(requestedProfile), display_(display), face_(this), link_(this, display) {}
    ~GLContext3DDevice() override {
        // The loader thread ends before the textures it may store into go.
        cancelAsyncUploads();
        {
            GlContextScope access(this, kClaimStage3DCreate);
            if (access) {
                detachAllResources();
                releaseBackBuffer();
                renderTargets_.clear();
            }
        }
        // Its layer leaves the display.
        target_.reset();
    }

    bool initialize() override;
    std::string driverInfo() const override { return lost_ ? driverInfo_ + " (Context Failed)" : driverInfo_; }
    bool isContextLost() const override { return lost_; }
    bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) override;
    bool presentsOnDisplay() const override { return target_ != nullptr; }
    bool storesFormat(int32_t format) const override {
        return format > 0 && format < kTextureFormatCount && glFormats_[format].internalFormat != 0;
    }
    bool presentToHost(const SRECT& area) override;

protected:
    bool applyBackBuffer() override;
    void presentBackBuffer() override { renderTargets_.markSweep(); }
    void executeClear(float r, float g, float b, float a, float depth, uint32_t stencil, uint32_t mask) override;
    bool executeDraw(Context3DIndexBuffer* indices, int32_t firstIndex, int32_t numTriangles,
                     int32_t instances) override;
    bool linkProgram(Context3DProgram* p, const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment,
                     size_t fragmentLength) override;
    bool storeTextureLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width, int32_t height,
                           const uint8_t* rgba) override;
    bool storeCompressedLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width, int32_t height,
                              uint32_t encoding, const uint8_t* blocks, size_t size) override;
    void releaseResource(Context3DResource* r) override;
    // OpenGL ES 2: defines stored level `level` of a side into the mip
    // chains of a streaming texture that hold it, `define` (GL target,
    // level in the chain) doing the GL call. The bound texture of the
    // active unit is left 0.
    template <class Define>
    void storeIntoChains(Context3DTextureBase* t, int32_t side, int32_t level, Define define);
    // The GL name sampled for a texture at base level `base`: on OpenGL ES
    // 2 the chain of that level, or the texture itself once every level is
    // there (its chains deleted then).
    GLuint sampledName(Context3DTextureBase* t, int32_t base);
    void deleteChains(Context3DTextureBase* t);
    std::unique_ptr<EglSharedContext> prepareSharedContext() override;
    bool prepareAsyncUpload(Context3DTextureBase* t, TextureUploadDestination& destination) override;
    void asyncUploadStored(Context3DTextureBase* t) override;
    bool prepareVideoTexture(Context3DVideoTexture* t) override;
    void videoTextureCreated(Context3DVideoTexture* t) override;

private:
    // GL for one operation: the display's context inside a Stage3D scope
    // (the device's state sent again when another user changed it), or the
    // device's own context made current. False: no GL now.
    class GlContextScope {
    public:
        explicit GlContextScope(GLContext3DDevice* device, int32_t claim = kClaimStage3DPrimary) {
            if (device->target_ && !device->target_->isDisposed()) {
                scope_.emplace(device->target_.get(), claim, device, kClaimNotKept, nullptr, false);
                ok_ = scope_->usable();
                if (ok_ && device->target_->stateWasReset())
                    device->forgetState();
            } else if (!device->target_) {
                ok_ = device->egl_ && device->egl_->makeCurrent();
            }
        }
        explicit operator bool() const { return ok_; }

    private:
        std::optional<Stage3DGlScope> scope_;
        bool ok_ = false;
    };

    // The device as the display's target sees it.
    class Face final : public Stage3DDevice {
    public:
        explicit Face(GLContext3DDevice* device) : device_(device) {}
        int32_t backBufferWidth() const override { return device_->backWidth_; }
        int32_t backBufferHeight() const override { return device_->backHeight_; }
        uint32_t backBufferTexture() const override { return device_->backColor_; }
        bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, bool opaque) override {
            if (!device_->readBackBuffer(pixels, width, height, rowBytes))
                return false;
            for (int32_t y = 0; opaque && y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    pixels[size_t(y) * size_t(rowBytes) + size_t(x) * 4 + 3] = 255;
            return true;
        }

    private:
        GLContext3DDevice* device_;
    };

    // Follows the display's context: when it goes (the display is
    // destroyed or makes a new context), every GL name of the device goes
    // with it, and the device's layer leaves the display. The device then
    // draws nothing.
    class DisplayLink final : public GpuResource {
    public:
        DisplayLink(GLContext3DDevice* device, GlDisplaySurface* display) : GpuResource(display), device_(device) {}
        void release() override {
            if (owner())
                owner()->remove(this);
            device_->displayLost();
        }
        bool restore() override { return true; }

    private:
        GLContext3DDevice* device_;
    };

    void displayLost();
    // Resolves a multisampled frame into the back buffer's texture.
    void resolve();
    void releaseBackBuffer();
    // Binds the framebuffer draws go to (the back buffer, or a kept target
    // with the render textures of the slots attached); false when it
    // cannot be completed.
    bool bindRenderTarget();
    // Takes the attached render textures off their target.
    void detachRenderTextures();
    std::unique_ptr<RenderTargetStorage> createRenderTarget() const {
        return std::make_unique<GLRenderTarget>(maxSamples_);
    }
    // Level 0 of every side of a render texture that was never uploaded.
    bool createRenderStorage(Context3DTextureBase* t);
    void applyState(Context3DProgram* program);
    // Each video texture the program samples takes its newest frame.
    void latchVideoTextures(Context3DProgram* program);
    void applySamplers(Context3DProgram* program);
    void applyVertexStreams(Context3DProgram* program);
    bool uploadBuffer(Context3DVertexBuffer* b);

    int32_t requestedProfile_;
    // What the GPU's driver needs (by its GL_VENDOR and GL_RENDERER):
    // Qualcomm's Adreno driver draws vertices and indices from client
    // memory rather than from buffer objects; the PowerVR SGX 540 needs a
    // cube face drawn into handed to its texture when the drawing ends; a
    // PowerVR SGX 543 samples a cube only through a mip filter. Every
    // buffer keeps its contents in memory on every GPU and goes to GL
    // whole at the next draw that reads it, so many small uploads make one.
    bool useBufferObjects_ = true;
    bool sgx540CubeWorkaround_ = false;
    bool cubeNeedsMipFilter_ = false;
    GlDisplaySurface* display_;
    Face face_;
    DisplayLink link_;
    std::unique_ptr<Stage3DDisplayTarget> target_;
    std::unique_ptr<EglSharedContext> egl_;
    bool lost_ = false;
    int32_t glesVersion_ = 2;
    std::string driverInfo_;
    GLuint backFramebuffer_ = 0, backColor_ = 0, backDepthBuffer_ = 0;
    // With anti-aliasing (OpenGL ES 3): the multisampled framebuffer draws
    // go to, resolved into the back buffer before it is read.
    GLuint sampledFramebuffer_ = 0, sampledColor_ = 0, sampledDepth_ = 0;
    bool resolved_ = true;
    RenderTargetCache renderTargets_;
    GLint maxAttributes_ = 8;
    // The most samples a multisampled renderbuffer takes (0: none).
    GLint maxSamples_ = 0;
    // What was last sent to GL: the draws send only what changed. Clears
    // and uploads touch some of it and mark it unknown.
    struct Pointer {
        GLuint buffer = 0;
        int32_t offset = -1, stride = 0, format = 0, divisor = -1;
    };
    struct FixedState {
        bool known = false;
        bool blend;
        int32_t source, destination;
        bool colorMask[4];
        bool depth, depthMask, stencil;
        int32_t depthCompare, face, stencilCompare, stencilActions[3];
        uint32_t reference, readMask, writeMask;
        int32_t frontFace, culling;
        bool scissor;
        int32_t scissorBox[4];
    };
    GLuint usedProgram_ = 0;
    int32_t enabledAttributes_ = -1;
    Pointer pointers_[16];
    GLuint elementBuffer_ = 0;
    GLuint unitTextures_[16] = {};
    FixedState fixed_;
    void forgetState() {
        usedProgram_ = 0;
        enabledAttributes_ = -1;
        for (Pointer& p : pointers_)
            p = Pointer();
        elementBuffer_ = 0;
        for (GLuint& u : unitTextures_)
            u = 0;
        fixed_.known = false;
    }
    // How each texture format is stored (internal format, pixel format,
    // pixel type of its stored layout); zeros: the GPU has no storage for
    // it.
    struct GlTextureFormat {
        GLenum internalFormat = 0, pixelFormat = 0, pixelType = 0;
    };
    GlTextureFormat glFormats_[kTextureFormatCount];
    void fillTextureFormats(bool halfFloatExtension);
    // A video frame converted for its upload, kept for the next.
    std::vector<uint8_t> videoPixels_;
};

bool GLContext3DDevice::initialize() {
    if (display_ && display_->hasGpuRenderer() && display_->context()) {
        target_ = std::make_unique<Stage3DDisplayTarget>(display_, 0);
        target_->attachDevice(&face_);
    } else {
        if (link_.owner())
            link_.owner()->remove(&link_);
        egl_.reset(EglSharedContext::create(EglSurfaceKind::Surfaceless));
    }
    GlContextScope access(this, kClaimStage3DCreate);
    if (!access)
        return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    int major = 2, minor = 0;
    if (version)
        std::sscanf(version, "OpenGL ES %d.%d", &major, &minor);
    glesVersion_ = major >= 3 ? 3 : 2;
    GLint maxTexture = 2048, maxRenderbuffer = 2048, viewport[2] = {2048, 2048};
    GLint vertexUniforms = 0, fragmentUniforms = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes_);
    GLint attributes = maxAttributes_;
    maxAttributes_ = std::min<GLint>(maxAttributes_, 16);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vertexUniforms);
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &fragmentUniforms);
    if (glesVersion_ >= 3)
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    maxTextureSize_ = std::min<int32_t>(maxTexture, 4096);
    GLint maxCube = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxCube);
    setMaxCubeTextureSize(maxCube);
    // The largest texture, renderbuffer and viewport side.
    maxBackBufferSize_ = std::min({maxTexture, maxRenderbuffer, viewport[0], viewport[1], GLint(16384)});
    if (maxTexture < 2048 || maxBackBufferSize_ < 2048)
        return false;
    // The block codecs the GPU samples: ETC2 comes with OpenGL ES 3; ETC1
    // blocks are never sent (the ETC2 decoder reads them as well, and a
    // texture with ETC1 alpha would need two units).
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    auto has = [&](const char* name) {
        if (!extensions)
            return false;
        size_t length = std::strlen(name);
        for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name))
            if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
                return true;
        return false;
    };
    compressedFormats_ = 0;
    if (has("GL_IMG_texture_compression_pvrtc"))
        compressedFormats_ |= kBlocksPvrtc | kBlocksPvrtcAlpha;
    if (glesVersion_ >= 3)
        compressedFormats_ |= kBlocksEtc2 | kBlocksEtc2Alpha;
    if (has("GL_EXT_texture_compression_s3tc"))
        compressedFormats_ |= kBlocksDxt1 | kBlocksDxt5;
    if (has("GL_EXT_texture_compression_dxt1"))
        compressedFormats_ |= kBlocksDxt1;
    if (has("GL_EXT_texture_compression_dxt5"))
        compressedFormats_ |= kBlocksDxt5;
    if (compressedFormats_ & kBlocksDxt5)
        compressedFormats_ &= ~uint32_t(kBlocksPvrtcAlpha);
    fillTextureFormats(has("GL_OES_texture_half_float"));
    // The strongest profile the GPU carries: baseline below 4096 texels;
    // on OpenGL ES 2 standardConstrained with room for the constants, half
    // floats filtered and derivatives, else baselineExtended; on 3
    // enhanced with 16 attributes and 200 fragment constants, else
    // standard.
    // The PowerVR SGX 543 and 554 hold the constants whatever their
    // drivers report.
    std::string vendorName = vendor ? vendor : "", rendererName = renderer ? renderer : "";
    bool imagination = vendorName == "Imagination Technologies";
    bool roomyUniforms = (imagination && (rendererName == "PowerVR SGX 543" || rendererName == "PowerVR SGX 554")) ||
                         (vertexUniforms > 250 && fragmentUniforms > 64);
    bool capable = roomyUniforms && has("GL_OES_texture_half_float") && has("GL_OES_texture_half_float_linear") &&
                   has("GL_OES_standard_derivatives");
    useBufferObjects_ = !(vendorName.find("Qualcomm") != std::string::npos &&
                          rendererName.find("Adreno") != std::string::npos);
    sgx540CubeWorkaround_ = imagination && rendererName == "PowerVR SGX 540";
    cubeNeedsMipFilter_ = imagination && rendererName.find("PowerVR SGX 543") != std::string::npos;
    int32_t strongest = maxTexture < 4096      ? 1
                        : glesVersion_ < 3     ? (capable ? 3 : 2)
                        : attributes >= 16 && fragmentUniforms >= 200 ? 6
                                                                      : 4;
    // A profile above the context's comes back lower: the request refuses it.
    profile_ = requestedProfile_ < 0 ? strongest : std::min(requestedProfile_, strongest);
    driverInfo_ = std::string("OpenGL ES (Vendor: ") + (vendor ? vendor : "") + ", Renderer: " +
                  (renderer ? renderer : "") + ", Version: " + (version ? version : "") + ")";
    return true;
}

void GLContext3DDevice::fillTextureFormats(bool halfFloatExtension) {
    // Every 8-bit format is stored as R, G, B, A bytes: the packed ones
    // widened, the block formats' pixel uploads decoded unless a DXT codec
    // encodes them (their KTF blocks go by their codec), sRGB as it is,
    // without decoding. Half floats
    // have storage of their own on OpenGL ES 3, and on 2 with the
    // half-float extension; the 32-bit float and the YCoCg formats have
    // none.
    for (int32_t f = 1; f < kTextureFormatCount; ++f)
        if (isValidTextureFormat(f) && storedTextureFormat(f) == kFormatBgra && f != kFormatCompressedYCoCgAlpha &&
            f != kFormatCompressedYCoCgAlphaSrgb)
            glFormats_[f] = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    if (glesVersion_ >= 3)
        glFormats_[kFormatRgbaHalfFloat] = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    else if (halfFloatExtension)
        glFormats_[kFormatRgbaHalfFloat] = {GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES};
}

void GLContext3DDevice::releaseBackBuffer() {
    if (backFramebuffer_)
        glDeleteFramebuffers(1, &backFramebuffer_);
    if (backColor_)
        glDeleteTextures(1, &backColor_);
    if (backDepthBuffer_)
        glDeleteRenderbuffers(1, &backDepthBuffer_);
    backFramebuffer_ = backColor_ = backDepthBuffer_ = 0;
    if (sampledFramebuffer_)
        glDeleteFramebuffers(1, &sampledFramebuffer_);
    if (sampledColor_)
        glDeleteRenderbuffers(1, &sampledColor_);
    if (sampledDepth_)
        glDeleteRenderbuffers(1, &sampledDepth_);
    sampledFramebuffer_ = sampledColor_ = sampledDepth_ = 0;
}


bool GLContext3DDevice::applyBackBuffer() {
    GlContextScope access(this);
    if (!access)
        return false;
    releaseBackBuffer();
    glGenFramebuffers(1, &backFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer_);
    // A texture, so that the display can composite the frame from it.
    glGenTextures(1, &backColor_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backColor_);
    setClampedSampling(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, backWidth_, backHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    unitTextures_[0] = 0;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColor_, 0);
    if (backDepthStencil_) {
        glGenRenderbuffers(1, &backDepthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, backDepthBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, backWidth_, backHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, backDepthBuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, backDepthBuffer_);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    GLint maxSamples = 0;
    if (glesVersion_ >= 3)
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Anti-alias level n asks for 2^n samples, at most 4.
    GLsizei samples = backAntiAlias_ <= 0 ? 0 : std::min<GLsizei>(std::min(1 << backAntiAlias_, 4), maxSamples);
    if (ok && samples > 1) {
        glGenFramebuffers(1, &sampledFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, sampledFramebuffer_);
        glGenRenderbuffers(1, &sampledColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, sampledColor_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, backWidth_, backHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sampledColor_);
        if (backDepthStencil_) {
            glGenRenderbuffers(1, &sampledDepth_);
            glBindRenderbuffer(GL_RENDERBUFFER, sampledDepth_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, backWidth_, backHeight_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sampledDepth_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sampledDepth_);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // No multisampling here: the plain back buffer serves.
            glDeleteFramebuffers(1, &sampledFramebuffer_);
            sampledFramebuffer_ = 0;
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return ok;
}

bool GLContext3DDevice::createRenderStorage(Context3DTextureBase* t) {
    // A halved cube is drawn into at its stored size.
    int32_t w = t->width >> t->levelOffset, h = t->height >> t->levelOffset;
    std::vector<uint8_t> empty(size_t(w) * size_t(h) * size_t(textureBytesPerPixel(storedTextureFormat(t->format))),
                               0);
    int sides = t->kind == kResourceCubeTexture ? 6 : 1;
    for (int s = 0; s < sides; ++s)
        if (!storeTextureLevel(t, s, 0, w, h, empty.data()))
            return false;
    return true;
}

void GLContext3DDevice::detachRenderTextures() {
    if (auto* target = static_cast<GLRenderTarget*>(renderTargets_.current())) {
        for (int32_t slot = 0; slot < 4; ++slot)
            if (renderTargets_.bound(slot).texture)
                target->detachColorTexture(slot, sgx540CubeWorkaround_);
        if (sgx540CubeWorkaround_)
            unitTextures_[0] = 0;
        // A resolve turned the scissor test off.
        if (target->samples())
            fixed_.known = false;
    }
    renderTargets_.forgetBound();
}

bool GLContext3DDevice::bindRenderTarget() {
    using Mode = RenderTargetCache::Mode;
    const RenderTarget* slots = state_.renderTextures;
    // Several render textures from the standard profiles on.
    int32_t count = profile_ > 2 ? 4 : 1;
    auto serialOf = [this](uint32_t id) {
        Context3DTextureBase* t = renderTexture(id);
        return t ? t->serial : 0u;
    };
    Mode mode = renderTargets_.modeFor(slots, count, serialOf);
    if (mode == Mode::Rebind || mode == Mode::DetachThenBackBuffer)
        detachRenderTextures();
    if (mode == Mode::BackBuffer || mode == Mode::DetachThenBackBuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, sampledFramebuffer_ ? sampledFramebuffer_ : backFramebuffer_);
        glViewport(0, 0, backWidth_, backHeight_);
        resolved_ = !sampledFramebuffer_;
        return backFramebuffer_ != 0;
    }
    Context3DTextureBase* texture = renderTexture(slots[0].texture);
    if (!texture)
        return false;
    if (mode == Mode::Reuse) {
        auto* target = static_cast<GLRenderTarget*>(renderTargets_.current());
        if (!target)
            return false;
        target->bindForDraw();
        glViewport(0, 0, texture->storedSize(), texture->height >> texture->levelOffset);
        return true;
    }
    // Several render textures at once are never multisampled.
    bool several = false;
    for (int32_t slot = 1; slot < count; ++slot)
        several = several || slots[slot].texture != 0;
    // A halved cube is drawn into at its stored size.
    RenderTargetKey key{texture->storedSize(), texture->height >> texture->levelOffset,
                        several ? 0 : slots[0].antiAlias,
                        slots[0].depthAndStencil, texture->requestedFormat, texture->optimizeForRenderToTexture};
    auto* target = static_cast<GLRenderTarget*>(renderTargets_.acquire(key, [this] { return createRenderTarget(); }));
    if (!target)
        return false;
    GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    int32_t drawn = 1;
    for (int32_t slot = 0; slot < count; ++slot) {
        const RenderTarget& s = slots[slot];
        Context3DTextureBase* t = renderTexture(s.texture);
        if (!t)
            continue;
        // A render texture that was never uploaded gets storage here.
        if (!t->textureName && !createRenderStorage(t))
            return false;
        bool cube = t->kind == kResourceCubeTexture;
        // What is drawn defines the texture; its mip levels are made from
        // it when it is sampled with them.
        t->markAllLevelsUploaded(cube ? s.surface : 0);
        t->mipmapsStale = true;
        target->attachColorTexture(slot, cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + s.surface) : GLenum(GL_TEXTURE_2D),
                       t->textureName);
        renderTargets_.setBound(slot, BoundRenderTexture{s.texture, t->serial, s.surface, s.antiAlias,
                                                         s.depthAndStencil});
        buffers[slot] = GLenum(GL_COLOR_ATTACHMENT0 + slot);
        drawn = slot + 1;
    }
    unitTextures_[0] = 0;
    if (glesVersion_ >= 3)
        glDrawBuffers(drawn, buffers);
    glViewport(0, 0, texture->storedSize(), texture->height >> texture->levelOffset);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLContext3DDevice::executeClear(float r, float g, float b, float a, float depth, uint32_t stencil,
                                     uint32_t mask) {
    GlContextScope access(this);
    if (!access || !bindRenderTarget())
        return;
    fixed_.known = false;
    glDisable(GL_SCISSOR_TEST);
    GLbitfield bits = 0;
    if (mask & kClearColor) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                     std::clamp(a, 0.0f, 1.0f));
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (mask & kClearDepth) {
        glDepthMask(GL_TRUE);
        glClearDepthf(std::clamp(depth, 0.0f, 1.0f));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask & kClearStencil) {
        glStencilMask(0xff);
        glClearStencil(GLint(stencil & 0xff));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
}

bool GLContext3DDevice::linkProgram(Context3DProgram* p, const uint8_t* vertex, size_t vertexLength,
                                    const uint8_t* fragment, size_t fragmentLength) {
    GlContextScope access(this);
    if (!access)
        return false;
    KgalGlslOptions options;
    options.glesVersion = glesVersion_;
    KgalToGlslTranslator translator(options);
    KgalGlslProgram out;
    if (!translator.translate(0, vertex, vertexLength, p->vertexInfo, out) ||
        !translator.translate(1, fragment, fragmentLength, p->fragmentInfo, out))
        return false;
    std::string vs = out.vertex.text(), fs = out.fragment.text();
    GLuint v = compileGlShader(GL_VERTEX_SHADER, vs.c_str(), int32_t(vs.size()), CompileCheck::DeleteOnFailure);
    GLuint f = compileGlShader(GL_FRAGMENT_SHADER, fs.c_str(), int32_t(fs.size()), CompileCheck::DeleteOnFailure);
    if (!v || !f) {
        if (v)
            glDeleteShader(v);
        if (f)
            glDeleteShader(f);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    for (const auto& [name, index] : out.attributes)
        glBindAttribLocation(program, GLuint(index), name.c_str());
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return false;
    }
    if (p->glProgram)
        glDeleteProgram(p->glProgram);
    p->glProgram = program;
    glUseProgram(program);
    usedProgram_ = program;
    for (const auto& [name, unit] : out.samplers) {
        GLint at = glGetUniformLocation(program, name.c_str());
        if (at >= 0)
            glUniform1i(at, unit);
    }
    ConstantLocationTable& table = p->constantLocations;
    table = ConstantLocationTable{};
    table.yflip = glGetUniformLocation(program, "yflip");
    table.vertexArray = out.usesConstantArray ? glGetUniformLocation(program, "vcarrr") : -1;
    p->yflipShadow = 0;
    // The translated programs' infos: normalization may read more.
    p->vertexInfo = out.vertexInfo;
    p->fragmentInfo = out.fragmentInfo;
    for (int i = 0; i < 250 && !out.usesConstantArray; ++i)
        if (out.vertexInfo.constantMasks[i])
            table.vertex.push_back({i, glGetUniformLocation(program, ("vc" + std::to_string(i)).c_str())});
    for (int i = 0; i < 200; ++i)
        if (out.fragmentInfo.constantMasks[i])
            table.fragment.push_back({i, glGetUniformLocation(program, ("fc" + std::to_string(i)).c_str())});
    p->vertexShadow.assign(out.usesConstantArray ? 1000 : table.vertex.size() * 4, std::nanf(""));
    p->fragmentShadow.assign(table.fragment.size() * 4, std::nanf(""));
    return true;
}

bool GLContext3DDevice::storeTextureLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width,
                                          int32_t height, const uint8_t* pixels) {
    if (!storesFormat(t->format))
        return false;
    const GlTextureFormat& f = glFormats_[t->format];
    GlContextScope access(this);
    if (!access)
        return false;
    GLenum target = t->kind == kResourceCubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (!t->textureName)
        glGenTextures(1, &t->textureName);
    glBindTexture(target, t->textureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLenum face = t->kind == kResourceCubeTexture ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + side : GL_TEXTURE_2D;
    glTexImage2D(face, level, GLint(f.internalFormat), width, height, 0, f.pixelFormat, f.pixelType, pixels);
    glBindTexture(target, 0);
    storeIntoChains(t, side, level, [&](GLenum chainFace, int32_t chainLevel) {
        glTexImage2D(chainFace, chainLevel, GLint(f.internalFormat), width, height, 0, f.pixelFormat, f.pixelType,
                     pixels);
    });
    unitTextures_[0] = 0;
    return glGetError() == GL_NO_ERROR;
}

template <class Define>
void GLContext3DDevice::storeIntoChains(Context3DTextureBase* t, int32_t side, int32_t level, Define define) {
    if (glesVersion_ >= 3 || t->streamingLevels <= 0)
        return;
    GLenum target = t->kind == kResourceCubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLenum face = t->kind == kResourceCubeTexture ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + side : GL_TEXTURE_2D;
    int32_t last = std::min({level, t->streamingLevels, Context3DTextureBase::kMaxChains});
    for (int32_t c = 1; c <= last; ++c) {
        GLuint& name = t->chainNames[c - 1];
        if (!name)
            glGenTextures(1, &name);
        glBindTexture(target, name);
        define(face, level - c);
    }
    glBindTexture(target, 0);
}

void GLContext3DDevice::deleteChains(Context3DTextureBase* t) {
    for (GLuint& name : t->chainNames) {
        if (!name)
            continue;
        for (GLuint& unit : unitTextures_)
            if (unit == name)
                unit = 0;
        glDeleteTextures(1, &name);
        name = 0;
    }
}

GLuint GLContext3DDevice::sampledName(Context3DTextureBase* t, int32_t base) {
    if (glesVersion_ >= 3 || t->streamingLevels <= 0)
        return t->textureName;
    if (t->baseLevel() == 0) {
        deleteChains(t);
        return t->textureName;
    }
    if (base >= 1 && base <= Context3DTextureBase::kMaxChains && t->chainNames[base - 1])
        return t->chainNames[base - 1];
    return t->textureName;
}

bool GLContext3DDevice::storeCompressedLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width,
                                             int32_t height, uint32_t encoding, const uint8_t* blocks, size_t size) {
    GLenum internalFormat;
    // ETC2 has sRGB forms; the sRGB DXT textures are sampled as stored.
    bool srgb = textureFormatInfo(t->format).baseFormat != t->format;
    switch (encoding) {
    case kBlocksDxt1: internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT; break;
    case kBlocksDxt5: internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
    case kBlocksPvrtc: internalFormat = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG; break;
    case kBlocksPvrtcAlpha: internalFormat = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG; break;
    case kBlocksEtc2: internalFormat = srgb ? GL_COMPRESSED_SRGB8_ETC2 : GL_COMPRESSED_RGB8_ETC2; break;
    case kBlocksEtc2Alpha:
        internalFormat = srgb ? GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC : GL_COMPRESSED_RGBA8_ETC2_EAC;
        break;
    default: return false;
    }
    GlContextScope access(this);
    if (!access || size > size_t(INT32_MAX))
        return false;
    GLenum target = t->kind == kResourceCubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (!t->textureName)
        glGenTextures(1, &t->textureName);
    glBindTexture(target, t->textureName);
    GLenum face = t->kind == kResourceCubeTexture ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + side : GL_TEXTURE_2D;
    glCompressedTexImage2D(face, level, internalFormat, width, height, 0, GLsizei(size), blocks);
    glBindTexture(target, 0);
    storeIntoChains(t, side, level, [&](GLenum chainFace, int32_t chainLevel) {
        glCompressedTexImage2D(chainFace, chainLevel, internalFormat, width, height, 0, GLsizei(size), blocks);
    });
    unitTextures_[0] = 0;
    return glGetError() == GL_NO_ERROR;
}

std::unique_ptr<EglSharedContext> GLContext3DDevice::prepareSharedContext() {
    // In the share group of the context the device draws on: its own, or
    // the display's.
    const EglSharedContext* owner = egl_.get();
    if (target_ && display_ && display_->context())
        owner = display_->context()->eglConnection();
    return std::unique_ptr<EglSharedContext>(owner ? EglSharedContext::createSharing(*owner) : nullptr);
}

bool GLContext3DDevice::prepareAsyncUpload(Context3DTextureBase* t, TextureUploadDestination& destination) {
    if (!storesFormat(t->format) || t->kind == kResourceCubeTexture)
        return false;
    GlContextScope access(this);
    if (!access)
        return false;
    // The name is made an object here, so that the loader thread's context
    // finds it in the share group.
    if (!t->textureName)
        glGenTextures(1, &t->textureName);
    glBindTexture(GL_TEXTURE_2D, t->textureName);
    glBindTexture(GL_TEXTURE_2D, 0);
    unitTextures_[0] = 0;
    glFlush();
    const GlTextureFormat& f = glFormats_[t->format];
    destination = {t->textureName, GL_TEXTURE_2D, f.internalFormat, f.pixelFormat, f.pixelType};
    return glGetError() == GL_NO_ERROR;
}

void GLContext3DDevice::asyncUploadStored(Context3DTextureBase* t) {
    // Another context changed the texture: it is bound again before it is
    // sampled.
    for (GLuint& unit : unitTextures_)
        if (unit == t->textureName)
            unit = 0;
}

void GLContext3DDevice::releaseResource(Context3DResource* r) {
    GlContextScope access(this);
    if (!access)
        return;
    // A deleted name may come back for a new object.
    forgetState();
    switch (r->kind) {
    case kResourceVertexBuffer: {
        auto* b = static_cast<Context3DVertexBuffer*>(r);
        if (b->bufferName)
            glDeleteBuffers(1, &b->bufferName);
        break;
    }
    case kResourceIndexBuffer: {
        auto* b = static_cast<Context3DIndexBuffer*>(r);
        if (b->bufferName)
            glDeleteBuffers(1, &b->bufferName);
        break;
    }
    case kResourceProgram: {
        auto* p = static_cast<Context3DProgram*>(r);
        if (p->glProgram)
            glDeleteProgram(p->glProgram);
        break;
    }
    case kResourceVideoTexture: {
        auto* t = static_cast<Context3DVideoTexture*>(r);
        // A ring's texture is the ring's.
        if (t->ring)
            t->ring->releaseGl(GlNameRelease::Delete);
        else if (t->textureName)
            glDeleteTextures(1, &t->textureName);
        t->textureName = 0;
        break;
    }
    default: {
        auto* t = static_cast<Context3DTextureBase*>(r);
        if (t->textureName)
            glDeleteTextures(1, &t->textureName);
        deleteChains(t);
        break;
    }
    }
}

// The frame becomes the texture's one level, top row first like every
// uploaded level; a frame of the same size is written over the old one.
void GLContext3DDevice::videoTextureCreated(Context3DVideoTexture* t) {
    if (target_) {
        t->ring = std::make_shared<VideoTextureRing>(display_, VideoRgbaTarget::Fit::Exact);
        t->provider = std::make_shared<RingTextureProvider>(t->ring);
    }
}

bool GLContext3DDevice::prepareVideoTexture(Context3DVideoTexture* t) {
    if (!t->takeColorDirty())
        return t->textureName != 0;
    if (t->ring) {
        // The display converts the current frame on the GPU, with its own
        // GL state: ours is sent again afterwards.
        BlitColorMatrix matrix{};
        std::memcpy(matrix.m, t->colorMatrix, sizeof matrix.m);
        bool converted = false;
        bool ok = t->ring->update(matrix, &converted, t->lumaOffset);
        forgetState();
        if (!ok || !converted) {
            t->markColorDirty();
            return t->textureName != 0;
        }
        GLuint name = t->ring->texture();
        if (name != t->textureName)
            for (int32_t& p : t->samplerStateCache)
                p = -1;
        t->textureName = name;
        t->width = t->ring->width(), t->height = t->ring->height();
        t->markLevelUploaded(0, 0);
        return true;
    }
    if (!t->frame.convert(t->colorMatrix, t->lumaOffset, videoPixels_)) {
        t->markColorDirty();
        return false;
    }
    int32_t width = t->frame.width(), height = t->frame.height();
    GlContextScope access(this);
    if (int64_t(width) * height * 4 != int64_t(videoPixels_.size()) || !access)
        return false;
    bool fresh = !t->textureName || width != t->width || height != t->height;
    if (!t->textureName)
        glGenTextures(1, &t->textureName);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->textureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (fresh)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, videoPixels_.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, videoPixels_.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    unitTextures_[0] = 0;
    t->width = width, t->height = height;
    t->markLevelUploaded(0, 0);
    return glGetError() == GL_NO_ERROR;
}

bool GLContext3DDevice::uploadBuffer(Context3DVertexBuffer* b) {
    if (!b->bufferName)
        glGenBuffers(1, &b->bufferName);
    glBindBuffer(GL_ARRAY_BUFFER, b->bufferName);
    if (b->glDirty) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b->words.size() * 4), b->words.data(), GL_STATIC_DRAW);
        b->glDirty = false;
    }
    return true;
}

void GLContext3DDevice::applySamplers(Context3DProgram* program) {
    static const GLint kFilters[2] = {GL_NEAREST, GL_LINEAR};
    for (int l = 0; l < 16; ++l) {
        if (!(program->fragmentInfo.fragmentSamplerUsed & (1 << l)))
            continue;
        auto* t = static_cast<Context3DTextureBase*>(resource(state_.textures[l]));
        if (!t || !t->textureName)
            continue;
        KgalSamplerOperand token = KgalSamplerOperand::decode(program->fragmentInfo.fragmentSamplers[l]);
        int32_t wrap = token.wrap, filter = token.filter, mip = token.mipmap;
        if (state_.samplers[l].set) {
            wrap = state_.samplers[l].wrap;
            filter = state_.samplers[l].filter;
            mip = state_.samplers[l].mipfilter;
        }
        if (t->kind == kResourceCubeTexture && mip == 0 && cubeNeedsMipFilter_)
            mip = 1;
        GLenum target = t->kind == kResourceCubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        // A streaming texture is sampled from the smallest level from which
        // every level is there: OpenGL ES 3 sets it as the base level, 2
        // samples the mip chain that starts there. A halved cube has fewer
        // stored levels than logical ones.
        int32_t base = std::clamp(t->baseLevel(), 0, std::max(0, t->storedLevels() - 1));
        GLuint name = sampledName(t, base);
        glActiveTexture(GL_TEXTURE0 + l);
        if (unitTextures_[l] != name) {
            glBindTexture(target, name);
            unitTextures_[l] = name;
        }
        // A render texture's mip levels, from what was drawn into it.
        if (mip != 0 && t->mipmapsStale && t->kind != kResourceRectangleTexture) {
            glGenerateMipmap(target);
            t->mipmapsStale = false;
        }
        // The base level also names the sampled chain on OpenGL ES 2: a
        // new one is a GL texture whose parameters were never set.
        int32_t wanted[4] = {wrap, filter, mip, base};
        if (std::memcmp(wanted, t->samplerStateCache, sizeof wanted) == 0)
            continue;
        if (glesVersion_ >= 3 && base != t->samplerStateCache[3])
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, base);
        std::memcpy(t->samplerStateCache, wanted, sizeof wanted);
        GLint mag = kFilters[filter == 0 ? 0 : 1];
        GLint min = mag;
        if (mip == 1)
            min = filter == 0 ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        else if (mip == 2)
            min = filter == 0 ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
        bool repeatU = wrap == 1 || wrap == 3, repeatV = wrap == 1 || wrap == 2;
        glTexParameteri(target, GL_TEXTURE_WRAP_S, repeatU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, repeatV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Uploads the registers whose values differ from the shadow.
void uploadConstants(const std::vector<std::pair<int32_t, int32_t>>& registers, const float* values,
                     std::vector<float>& shadow) {
    for (size_t i = 0; i < registers.size(); ++i) {
        const float* v = values + registers[i].first * 4;
        float* s = shadow.data() + i * 4;
        if (std::memcmp(v, s, 16) == 0)
            continue;
        std::memcpy(s, v, 16);
        glUniform4fv(registers[i].second, 1, v);
    }
}

void GLContext3DDevice::applyState(Context3DProgram* program) {
    const Context3DDrawState& s = state_;
    if (usedProgram_ != program->glProgram) {
        glUseProgram(program->glProgram);
        usedProgram_ = program->glProgram;
    }
    // Render textures are drawn upside down so that their first row is
    // the top of the image, as uploaded rows are.
    float yflip = s.renderTextures[0].texture ? -1.0f : 1.0f;
    if (program->constantLocations.yflip >= 0 && program->yflipShadow != yflip) {
        glUniform1f(program->constantLocations.yflip, yflip);
        program->yflipShadow = yflip;
    }
    if (program->constantLocations.vertexArray >= 0) {
        if (std::memcmp(program->vertexShadow.data(), s.vertexConstants, sizeof s.vertexConstants) != 0) {
            std::memcpy(program->vertexShadow.data(), s.vertexConstants, sizeof s.vertexConstants);
            glUniform4fv(program->constantLocations.vertexArray, 250, s.vertexConstants);
        }
    } else {
        uploadConstants(program->constantLocations.vertex, s.vertexConstants, program->vertexShadow);
    }
    uploadConstants(program->constantLocations.fragment, s.fragmentConstants, program->fragmentShadow);

    FixedState f{};
    f.known = true;
    f.blend = !(s.blendSource == 1 && s.blendDestination == 0);
    f.source = s.blendSource;
    f.destination = s.blendDestination;
    std::memcpy(f.colorMask, s.colorMask, sizeof f.colorMask);
    f.depth = s.renderTextures[0].texture ? s.renderTextures[0].depthAndStencil : backDepthStencil_;
    f.depthMask = s.depthMask;
    f.depthCompare = s.depthCompare & 7;
    f.stencil = f.depth && (s.stencilCompare != 0 || s.stencilBothPass != 0 || s.stencilDepthFail != 0 ||
                            s.stencilDepthPassStencilFail != 0);
    f.face = s.stencilFace;
    f.stencilCompare = s.stencilCompare & 7;
    f.stencilActions[0] = s.stencilDepthPassStencilFail & 7;
    f.stencilActions[1] = s.stencilDepthFail & 7;
    f.stencilActions[2] = s.stencilBothPass & 7;
    f.reference = s.stencilReference;
    f.readMask = s.stencilReadMask;
    f.writeMask = s.stencilWriteMask;
    // Front faces wind clockwise on the screen; the y flip of render
    // textures turns the winding round.
    f.frontFace = yflip > 0 ? GL_CW : GL_CCW;
    f.culling = s.culling;
    f.scissor = s.scissor;
    if (s.scissor) {
        int32_t height = backHeight_;
        if (s.renderTextures[0].texture)
            if (auto* t = static_cast<Context3DTextureBase*>(resource(s.renderTextures[0].texture)))
                height = t->height;
        // Scissor rectangles count rows from the top of the image; GL's
        // window rows count from the bottom, except in render textures,
        // whose rows are stored top first.
        f.scissorBox[0] = s.scissorRect[0];
        f.scissorBox[1] = s.renderTextures[0].texture ? s.scissorRect[1] : height - s.scissorRect[1] - s.scissorRect[3];
        f.scissorBox[2] = std::max(0, s.scissorRect[2]);
        f.scissorBox[3] = std::max(0, s.scissorRect[3]);
    }
    const FixedState& o = fixed_;
    bool all = !o.known;
    if (all || f.blend != o.blend || f.source != o.source || f.destination != o.destination) {
        if (f.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(kBlendFactors[f.source], kBlendFactors[f.destination]);
        } else {
            glDisable(GL_BLEND);
        }
    }
    if (all || std::memcmp(f.colorMask, o.colorMask, sizeof f.colorMask) != 0)
        glColorMask(f.colorMask[0], f.colorMask[1], f.colorMask[2], f.colorMask[3]);
    if (all || f.depth != o.depth || f.depthMask != o.depthMask || f.depthCompare != o.depthCompare) {
        if (f.depth) {
            glEnable(GL_DEPTH_TEST);
            glDepthMask(f.depthMask ? GL_TRUE : GL_FALSE);
            glDepthFunc(kCompareModes[f.depthCompare]);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
    }
    if (all || f.stencil != o.stencil || f.face != o.face || f.stencilCompare != o.stencilCompare ||
        std::memcmp(f.stencilActions, o.stencilActions, sizeof f.stencilActions) != 0 ||
        f.reference != o.reference || f.readMask != o.readMask || f.writeMask != o.writeMask) {
        if (f.stencil) {
            glEnable(GL_STENCIL_TEST);
            GLenum faces = f.face == 1 ? GL_FRONT : f.face == 2 ? GL_BACK : GL_FRONT_AND_BACK;
            glStencilFuncSeparate(faces, kCompareModes[f.stencilCompare], GLint(f.reference), f.readMask);
            glStencilOpSeparate(faces, kStencilActions[f.stencilActions[0]], kStencilActions[f.stencilActions[1]],
                                kStencilActions[f.stencilActions[2]]);
            glStencilMask(f.writeMask);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
    }
    if (all || f.frontFace != o.frontFace)
        glFrontFace(GLenum(f.frontFace));
    if (all || f.culling != o.culling) {
        if (f.culling == 0) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(f.culling == 1 ? GL_FRONT : f.culling == 2 ? GL_BACK : GL_FRONT_AND_BACK);
        }
    }
    if (all || f.scissor != o.scissor || (f.scissor && std::memcmp(f.scissorBox, o.scissorBox, sizeof f.scissorBox))) {
        if (f.scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(f.scissorBox[0], f.scissorBox[1], f.scissorBox[2], f.scissorBox[3]);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    fixed_ = f;
    applySamplers(program);
    applyVertexStreams(program);
}

void GLContext3DDevice::applyVertexStreams(Context3DProgram* program) {
    const Context3DDrawState& s = state_;
    // The attribute index of a stream is the number of read attributes
    // below it, as the translation numbers them.
    int attribute = 0;
    // From client memory the pointers are set at every draw, reading each
    // buffer's words as they are then.
    if (!useBufferObjects_)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int m = 0; m < 16; ++m) {
        if (!program->vertexInfo.attributeMasks[m])
            continue;
        const VertexStream& st = s.streams[m];
        auto* b = resourceOf<Context3DVertexBuffer>(st.buffer, kResourceVertexBuffer);
        if (!b || attribute >= maxAttributes_)
            continue;
        if (!useBufferObjects_) {
            GLuint index = GLuint(attribute++);
            const void* at = b->words.data() + st.offset;
            GLsizei stride = b->data32PerVertex * 4;
            if (st.format == 65)
                glVertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
            else
                glVertexAttribPointer(index, st.format >> 4, GL_FLOAT, GL_FALSE, stride, at);
            Pointer& old = pointers_[index];
            if (glesVersion_ >= 3 && old.divisor != b->instancesPerElement)
                glVertexAttribDivisor(index, GLuint(b->instancesPerElement));
            old = Pointer{0, -1, 0, 0, b->instancesPerElement};
            continue;
        }
        bool upload = b->glDirty || !b->bufferName;
        if (upload)
            uploadBuffer(b);
        GLuint index = GLuint(attribute++);
        Pointer p{b->bufferName, st.offset, b->data32PerVertex * 4, st.format, b->instancesPerElement};
        Pointer& old = pointers_[index];
        if (upload || old.buffer != p.buffer || old.offset != p.offset || old.stride != p.stride ||
            old.format != p.format) {
            if (!upload)
                glBindBuffer(GL_ARRAY_BUFFER, b->bufferName);
            const void* offset = reinterpret_cast<const void*>(uintptr_t(st.offset) * 4);
            if (st.format == 65)
                glVertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, GL_TRUE, p.stride, offset);
            else
                glVertexAttribPointer(index, st.format >> 4, GL_FLOAT, GL_FALSE, p.stride, offset);
        }
        // Instance streams advance once per instancesPerElement instances
        // (divisors exist from OpenGL ES 3 on, as do the profiles that draw
        // instances).
        if (glesVersion_ >= 3 && old.divisor != p.divisor)
            glVertexAttribDivisor(index, GLuint(p.divisor));
        old = p;
    }
    if (enabledAttributes_ != attribute) {
        for (int i = 0; i < maxAttributes_; ++i) {
            if (i < attribute)
                glEnableVertexAttribArray(GLuint(i));
            else
                glDisableVertexAttribArray(GLuint(i));
        }
        enabledAttributes_ = attribute;
    }
}

bool GLContext3DDevice::executeDraw(Context3DIndexBuffer* indices, int32_t firstIndex, int32_t numTriangles,
                                    int32_t instances) {
    auto* program = resourceOf<Context3DProgram>(state_.program, kResourceProgram);
    GlContextScope access(this);
    if (!access || !program)
        return false;
    latchVideoTextures(program);
    if (!bindRenderTarget())
        return false;
    applyState(program);
    const void* offset;
    if (!useBufferObjects_) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        elementBuffer_ = 0;
        offset = indices->indices.data() + firstIndex;
    } else {
        if (!indices->bufferName)
            glGenBuffers(1, &indices->bufferName);
        if (elementBuffer_ != indices->bufferName) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->bufferName);
            elementBuffer_ = indices->bufferName;
        }
        if (indices->glDirty) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices->indices.size() * 2), indices->indices.data(),
                         GL_STATIC_DRAW);
            indices->glDirty = false;
        }
        offset = reinterpret_cast<const void*>(uintptr_t(firstIndex) * 2);
    }
    if (instances > 0 && glesVersion_ >= 3)
        glDrawElementsInstanced(GL_TRIANGLES, numTriangles * 3, GL_UNSIGNED_SHORT, offset, instances);
    else
        glDrawElements(GL_TRIANGLES, numTriangles * 3, GL_UNSIGNED_SHORT, offset);
    return glGetError() == GL_NO_ERROR;
}

// Video frames are converted first: an upload uses unit 0, and a
// conversion on the display draws with its own program, framebuffer and
// viewport.
void GLContext3DDevice::latchVideoTextures(Context3DProgram* program) {
    for (int l = 0; l < 16; ++l) {
        Context3DResource* r = program->fragmentInfo.fragmentSamplerUsed & (1 << l) ? resource(state_.textures[l]) : nullptr;
        if (r && r->kind == kResourceVideoTexture)
            prepareVideoTexture(static_cast<Context3DVideoTexture*>(r));
    }
}

void GLContext3DDevice::resolve() {
    if (!sampledFramebuffer_ || resolved_)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sampledFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, backFramebuffer_);
    fixed_.known = false;  // the blit is clipped by the scissor
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, backWidth_, backHeight_, 0, 0, backWidth_, backHeight_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    resolved_ = true;
}

bool GLContext3DDevice::presentToHost(const SRECT& area) {
    if (!target_ || !backFramebuffer_)
        return false;
    {
        GlContextScope access(this);
        if (!access)
            return false;
        resolve();
    }
    return target_->presentLayer(area);
}

void GLContext3DDevice::displayLost() {
    // The textures the loader thread would store into are gone too.
    cancelAsyncUploads();
    // The names die with the context: forgotten, never deleted.
    backFramebuffer_ = backColor_ = backDepthBuffer_ = 0;
    sampledFramebuffer_ = sampledColor_ = sampledDepth_ = 0;
    renderTargets_.abandon([](RenderTargetStorage* t) { static_cast<GLRenderTarget*>(t)->forget(); });
    forgetState();
    target_.reset();
    display_ = nullptr;
    lost_ = true;
}

bool GLContext3DDevice::readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) {
    GlContextScope access(this);
    if (!access || !backFramebuffer_)
        return false;
    resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer_);
    int32_t w = std::min(width, backWidth_), h = std::min(height, backHeight_);
    std::vector<uint8_t> rgba(size_t(backWidth_) * backHeight_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, backWidth_, backHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    // GL's rows count from the bottom.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = rgba.data() + size_t(backHeight_ - 1 - y) * backWidth_ * 4;
        uint8_t* d = pixels + size_t(y) * rowBytes;
        for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<Context3DDevice> createGLContext3DDevice(int32_t profile, GlDisplaySurface* display) {
    auto device = std::make_unique<GLContext3DDevice>(profile, display);
    if (!device->initialize())
        return nullptr;
    return device;
}

}  // namespace tuvo
