// The platform-neutral half of the OpenGL ES context the GPU side draws with:
// the configuration the player supplies, what the driver can do (version,
// vendor, limits, extensions and their entry points, the multisample counts
// that really work), option bytes its readers act on, and two quality tables
// that map an anti-aliasing level to a multisample configuration (table 0
// for off-screen render targets, table 1 for the screen). One per player;
// the platform subclass binds it to the window system.
#pragma once

#include <cstdint>

#include "player/render/gl/EglPixelFormat.h"
#include "player/render/gl/GlContextConfig.h"

namespace tuvo {

class EglSharedContext;
class GlRenderTarget;

// What the context asks of the platform player that owns it.
class GlContextOwner {
public:
    virtual ~GlContextOwner() = default;
    // Fills a cleared configuration; false when the stage has no display.
    virtual bool getGlConfig(GlContextConfig* out) = 0;
};

enum GlExtensionKind : int32_t {
    kExtensionAbsent = 0,
    kExtensionCore = 1,
    kExtensionArb = 2,
    kExtensionOes = 3,
    kExtensionExt = 4,
    kExtensionNv = 5,
    kExtensionApple = 6,
};

enum GlVendor : int32_t {
    kVendorUnknown = 0,
    kVendorOther = 1,
    kVendorNvidia = 2,
    kVendorQualcomm = 3,
    kVendorImagination = 4,  // also Apple and QNX
    kVendorArm = 5,
};

struct GlSampleConfig {
    int32_t level;            // quality level 0..3; 0 also marks an empty table entry
    int32_t colorSamples;     // 0 or 1 = none
    int32_t coverageSamples;  // 0 = none
    int32_t supersample;      // 0 or 1 = none
    uint8_t coverageOnly;
};

using GlProc = void (*)();

// Which quality table.
enum GlQualityTable : int32_t {
    kQualityTableOffscreen = 0,
    kQualityTableScreen = 1,
};

class GlContextBase {
public:
    explicit GlContextBase(GlContextOwner* owner);
    virtual ~GlContextBase();
    GlContextBase(const GlContextBase&) = delete;
    GlContextBase& operator=(const GlContextBase&) = delete;

    // The lost flag, cleared by reading it.
    bool takeLostFlag();
    // The platform reported the context lost: every GL object of it is gone.
    void markLost() { lostFlag_ = 1; }
    // Replaces a lost context with a new one (its GL names forgotten, none
    // deleted); false when the platform cannot.
    virtual bool recreateContext() { return false; }
    // Asks the owner for the configuration (into out), binds the context,
    // detects the capabilities, applies the platform's option values and
    // builds the quality tables. A failure tears the context down.
    virtual bool initialize(GlContextConfig* out);
    virtual bool teardown() { return true; }
    // Asks the owner for a fresh configuration; returns the accumulated
    // change flags (GlConfigChange).
    virtual uint32_t updateConfig(GlContextConfig* out);

    virtual const EglPixelFormat* pixelFormats(int32_t listKind, int32_t* count) = 0;
    virtual bool setPixelFormat(int32_t slot, int32_t id) = 0;
    virtual bool createStorage() = 0;
    virtual void releaseBuffers() = 0;
    virtual bool makeCurrent() = 0;
    virtual bool attachRenderTarget(GlRenderTarget* target) { return false; }
    virtual void requestSampleCount(int32_t count) {}
    virtual bool present() = 0;
    virtual bool drawableSize(int32_t* width, int32_t* height) = 0;
    // The framebuffer that stands for the window: what a display binds as
    // its framebuffer 0 (the drawable's colour attachment here).
    virtual uint32_t drawableFramebuffer() const { return 0; }
    // The EGL connection the context lives on (what other contexts of its
    // share group are made from); null where it is not EGL's.
    virtual EglSharedContext* eglConnection() const { return nullptr; }

    void setSurfaceFlag(uint8_t flag) { surfaceFlag_ = flag; }
    uint8_t surfaceFlag() const { return surfaceFlag_; }

    virtual GlProc getProcAddress(const char* name) = 0;

    // The kind under which an extension appears as a whole entry of the
    // blank-separated string ("GL_%s_%s" with each suffix from ARB to
    // APPLE), 0 when it does not.
    static GlExtensionKind findExtension(const char* extensions, const char* name);
    // Whether `name` occurs in the blank-separated list ending where the list
    // ends or at a blank. The match is not anchored at the start of an entry,
    // so the tail of a longer entry counts; false when either is null.
    static bool hasGlExtension(const char* extensions, const char* name);
    GlProc getExtensionProc(const char* name, GlExtensionKind kind);

    const GlSampleConfig& qualityEntry(int32_t level, int32_t table) const;
    void setSampleCount(int32_t level, int32_t table, int32_t colorSamples);

    // The quality level of a sample configuration (0: not tabled).
    static int32_t qualityLevelOf(int32_t colorSamples, int32_t coverageSamples);
    // The version digits around the first "." with a digit on both sides.
    static void parseVersion(const char* version, int32_t* major, int32_t* minor);
    static GlVendor vendorOf(const char* vendor);

    const GlContextConfig& config() const { return config_; }
    GlContextOwner* owner() const { return owner_; }
    uint32_t changeFlags() const { return changeFlags_; }
    void clearChangeFlags() { changeFlags_ = 0; }
    int32_t sampleConfigCount() const { return sampleConfigCount_; }
    const GlSampleConfig* sampleConfigs() const { return sampleConfigs_; }

    // Capabilities, filled by detectCapabilities.
    GlVendor vendor = kVendorUnknown;
    int32_t apiKind = 2;  // OpenGL ES
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t qualityLimit = 1;
    int32_t maxTextureSize = 0;
    GlExtensionKind unpackSubimage = kExtensionAbsent;
    GlExtensionKind framebufferObject = kExtensionAbsent;
    GlExtensionKind framebufferObjectNonOes = kExtensionAbsent;
    GlExtensionKind framebufferBlit = kExtensionAbsent;
    GlExtensionKind framebufferMultisample = kExtensionAbsent;
    GlExtensionKind multisampleCoverage = kExtensionAbsent;
    GlExtensionKind coverageSample = kExtensionAbsent;
    GlExtensionKind textureCompressionS3tcUpdate = kExtensionAbsent;
    GlExtensionKind shaderFramebufferFetch = kExtensionAbsent;  // kept only when NV
    GlExtensionKind bgra = kExtensionAbsent;
    GlExtensionKind textureFormatBgra8888 = kExtensionAbsent;
    GlExtensionKind discardFramebuffer = kExtensionAbsent;

    // Option bytes; their readers give them meaning.
    uint8_t surfaceOptionA = 0;  // exact colour required when choosing a pixel format
    uint8_t surfaceOptionB = 0;  // exact alpha required
    uint8_t screenMultisample = 1;
    uint8_t screenCoverage = 0;
    uint8_t offscreenMultisample = 1;
    uint8_t offscreenCoverage = 1;
    uint8_t supersampleFill = 0;
    uint8_t surfaceClear = 1;       // the renderer may clear the window in one call
    uint8_t optionB = 1;
    uint8_t sixteenBitTextures = 0;  // textures use 4-4-4-4 pixels
    uint8_t prefer16BitTargets = 0;
    uint8_t renderToTexture = 1;
    uint8_t powerOfTwoTextures = 0;
    uint8_t packedDepthStencil = 0;
    uint8_t gpuFlagACopy = 0;  // retained-backing formats allowed (gpu render mode)
    uint8_t stencilClipping = 0;    // clip rectangles become stencil masks
    uint8_t frameStencilClear = 0;  // a frame's beginning requests a stencil clear
    uint8_t resendState = 0;        // the first target of a frame re-sends the GL state
    int32_t optionWord = -1;
    uint8_t surfaceOptionC = 0;
    uint8_t projectiveTexturing = 1;
    // The screen is drawn through a GlRenderTarget that the context attaches
    // its drawable to (there is no window framebuffer to draw into directly).
    uint8_t rendersThroughTargets = 0;
    uint8_t renderTargetCapable = 0;

protected:
    virtual bool bindContext() = 0;
    virtual bool detectCapabilities();
    virtual bool applyPlatformQuirks() = 0;

    uint8_t lostFlag_ = 0;
    // Replaces the detected sample configurations (a copy is kept).
    void setSampleConfigs(const GlSampleConfig* configs, int32_t count);
    void buildQualityTables();

private:
    void addToQualityTable(int32_t table, const GlSampleConfig& config);

    GlContextOwner* owner_;
    GlContextConfig config_;
    uint32_t changeFlags_ = kConfigUnusable;
    int32_t sampleConfigCount_ = 0;
    GlSampleConfig* sampleConfigs_ = nullptr;
    GlSampleConfig qualityTables_[2][4];
    uint8_t surfaceFlag_ = 0;
};

// The process-wide entry points detectCapabilities found, with their
// fallbacks.
void glBlitFramebufferAny(int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0,
                          int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter);
// The coverage entry point when present, else the multisample one, else
// plain storage.
void glRenderbufferStorageSamples(uint32_t target, int32_t coverageSamples, int32_t colorSamples, uint32_t format,
                                  int32_t width, int32_t height);
void glResolveMultisampleAny();
void glDiscardFramebufferAny(uint32_t target, int32_t count, const uint32_t* attachments);
bool hasDiscardFramebufferEntry();
bool hasBlitFramebufferEntry();

}  // namespace tuvo
