// The device behind a Context3D: the back-buffer configuration, the draw
// state the setters record, the registry of the resources it made (buffers,
// programs, textures; looked up by id, so a script object whose device is
// gone finds nothing), the per-frame draw budget and the record of what was
// cleared since the last present. Draws are validated against the state in
// a fixed order (the first failure is the error a script sees). The GL
// device executes; the null device, which a disposed context keeps,
// accepts every call and draws nothing.
//
// No VM here: failures come back as Stage3DError records that the natives
// turn into script errors.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/base/geom/SRECT.h"
#include "player/render/video/VideoTextureProvider.h"
#include "player/render/gl/VideoTextureRing.h"
#include "player/stage3d/gl/TextureUploadQueue.h"
#include "player/stage3d/gl/VideoTextureFrame.h"
#include "player/stage3d/kgal/KgalValidator.h"

namespace tuvo {

// A failure the natives raise: the error id, RangeError or Error, and the
// message arguments.
struct Stage3DError {
    int32_t id = 0;
    bool range = false;
    std::string args[3];
    explicit operator bool() const { return id != 0; }
    static Stage3DError of(int32_t id) {
        Stage3DError e;
        e.id = id;
        return e;
    }
    // An error the script sees as a RangeError.
    static Stage3DError rangeError(int32_t id) {
        Stage3DError e = of(id);
        e.range = true;
        return e;
    }
};

enum ResourceKind : int32_t {
    kResourceTexture = 1,
    kResourceCubeTexture = 2,
    kResourceProgram = 4,
    kResourceIndexBuffer = 5,
    kResourceVertexBuffer = 6,
    kResourceRectangleTexture = 7,
    kResourceVideoTexture = 8,
};

// Texture format numbers.
enum Context3DTextureFormat : int32_t {
    kFormatBgra = 1,
    kFormatRgbaHalfFloat = 2,
    kFormatRgFloat = 3,
    kFormatRgbaFloat = 4,
    kFormatRFloat = 5,
    kFormatCompressed = 6,
    kFormatRgHalfFloat = 7,
    kFormatCompressedAlpha = 8,
    kFormatBgrPacked565 = 9,
    kFormatBgraPacked4444 = 10,
    kFormatBgraSrgb = 11,
    kFormatCompressedSrgb = 12,
    kFormatCompressedAlphaSrgb = 13,
    kFormatCompressedYCoCgAlpha = 14,
    kFormatCompressedYCoCgAlphaSrgb = 15,
};

// The block codecs a GPU may take, one bit each; the same bits name the
// codec a texture's compressed uploads chose.
enum : uint32_t {
    kBlocksDxt1 = 0x01,
    kBlocksEtc1 = 0x02,
    kBlocksPvrtc = 0x04,
    kBlocksEtc2 = 0x08,
    kBlocksDxt5 = 0x10,
    kBlocksEtc1Alpha = 0x20,
    kBlocksPvrtcAlpha = 0x40,
    kBlocksEtc2Alpha = 0x80,
};

class Context3DResource {
public:
    virtual ~Context3DResource() = default;
    ResourceKind kind;
    uint32_t id = 0;
    // Renewed at every content change; never 0.
    uint32_t serial = 1;
    int64_t memoryBytes = 0;

protected:
    explicit Context3DResource(ResourceKind k) : kind(k) {}
};

class Context3DVertexBuffer : public Context3DResource {
public:
    Context3DVertexBuffer() : Context3DResource(kResourceVertexBuffer) {}
    int32_t numVertices = 0;
    int32_t data32PerVertex = 0;
    int32_t instancesPerElement = 0;
    // Vertices uploaded at least once (the rest are "missing").
    std::vector<bool> uploaded;
    int32_t missing = 0;
    std::vector<uint32_t> words;  // the content, data32PerVertex words a vertex
    uint32_t bufferName = 0;
    bool glDirty = true;
};

class Context3DIndexBuffer : public Context3DResource {
public:
    Context3DIndexBuffer() : Context3DResource(kResourceIndexBuffer) {}
    int32_t numIndices = 0;
    std::vector<uint16_t> indices;
    std::vector<bool> uploaded;
    int32_t missing = 0;
    uint16_t maxIndex = 0;
    uint32_t bufferName = 0;
    bool glDirty = true;
};

// Where a linked program takes its constants (-1: it has none there): the
// y flip, the whole vertex constant array when the vertex shader indexes
// it, else (register, uniform location) of each constant the program reads.
struct ConstantLocationTable {
    int32_t yflip = -1;
    int32_t vertexArray = -1;
    std::vector<std::pair<int32_t, int32_t>> vertex;
    std::vector<std::pair<int32_t, int32_t>> fragment;
};

class Context3DProgram : public Context3DResource {
public:
    Context3DProgram() : Context3DResource(kResourceProgram) {}
    bool valid = false;
    KgalProgramInfo vertexInfo;
    KgalProgramInfo fragmentInfo;
    uint32_t glProgram = 0;
    ConstantLocationTable constantLocations;
    // What the program's uniforms hold (NaN: never set): a draw uploads
    // only the registers that changed.
    std::vector<float> vertexShadow;
    std::vector<float> fragmentShadow;
    float yflipShadow = 0;
};

class Context3DTextureBase : public Context3DResource {
public:
    explicit Context3DTextureBase(ResourceKind k) : Context3DResource(k) {}
    int32_t width = 0;
    int32_t height = 0;
    // The format it is stored in: the requested one, or "bgra" ("bgraSRGB")
    // once a compressed upload fell back to decoded pixels.
    int32_t format = kFormatBgra;
    // The format the script asked for: what samplers must declare and
    // render targets must allow.
    int32_t requestedFormat = kFormatBgra;
    int32_t levels = 1;
    // A cube larger than the GPU's largest cube map is stored halved this
    // many times: `width` and `levels` stay the requested (logical) ones,
    // the GL texture holds `storedSize()` sides and `storedLevels()`
    // levels. 0 for every other texture.
    int32_t levelOffset = 0;
    int32_t storedSize() const { return width >> levelOffset; }
    int32_t storedLevels() const { return levels - levelOffset; }
    bool optimizeForRenderToTexture = false;
    int32_t streamingLevels = 0;
    // Per side (6 for a cube, else 1), the levels uploaded (bit n = level
    // n); markLevelUploaded sets them.
    uint32_t uploadedLevels[6] = {};
    uint32_t textureName = 0;
    // OpenGL ES 2 has no base level to sample from: there, a streaming
    // texture keeps name c - 1 for the mip chain that starts at stored
    // level c (its level 0 holds level c), for c from 1 to
    // `streamingLevels`, and is sampled through the chain of its base
    // level until that is 0 (then the chains go). 0: none.
    static constexpr int32_t kMaxChains = 16;
    uint32_t chainNames[kMaxChains] = {};
    // The sampling parameters last given to the GL texture (wrap, filter,
    // mip filter, base level; -1: none).
    int32_t samplerStateCache[4] = {-1, -1, -1, -1};
    // The codec of its compressed uploads (0: decoded to 32-bit pixels),
    // fixed by the first one.
    uint32_t compressedEncodings = 0;
    // Sets it; none makes an uncompressed texture of it: "bgra", or
    // "bgraSRGB" for an sRGB format.
    void setCompressedEncodings(uint32_t value);
    // The levels of a side (0 to 5 for a cube, else 0) not uploaded yet,
    // bit n = level n.
    uint32_t missingLevels(int32_t side) const;
    void markLevelUploaded(int32_t side, int32_t level);
    // Every level of a side is defined: it was drawn into (the mip levels
    // follow from the base level when sampled, `mipmapsStale`).
    void markAllLevelsUploaded(int32_t side);
    bool mipmapsStale = false;
    // The levels missing on any side.
    uint32_t missingLevelsUnion() const;
    // Whether every level the sampling needs was uploaded.
    bool complete(bool allLevels) const;
    // Whether any level was ever uploaded (the storage exists).
    bool stored() const;
    // With streaming levels, the smallest level from which every level is
    // present (-1 when a level at or past `streamingLevels` is missing); 0
    // without streaming.
    int32_t baseLevel() const;
    // Cleared at least once while it was a render target.
    bool clearedOnce = false;
};

// A texture that shows the frames of a NetStream or a camera. It holds no
// levels: the frame is converted to RGBA with the colour state (when a new
// frame or colour state arrived) before a draw samples it. The format is
// "bgra"; it is sampled as a 2D texture, clamped, without mip levels.
class Context3DVideoTexture : public Context3DTextureBase {
public:
    Context3DVideoTexture() : Context3DTextureBase(kResourceVideoTexture) {}
    // Retires the provider: records may still hold its frames.
    ~Context3DVideoTexture() override;
    // Cleared while the script has detached its source.
    bool attached = true;
    int32_t videoWidth = 0, videoHeight = 0;
    // The YUV-to-RGB matrix of the frames' colour space (the decoder's),
    // the colour-space code (5: none yet) and the luma offset (16 video
    // range, 0 full range).
    float colorMatrix[9] = {};
    int32_t colorSpace = 5;
    float lumaOffset = 0;
    // Where the frames go: on a device that draws on the display's context,
    // the display's ring (converted there on the GPU, into a texture of
    // the frame's size the ring owns); otherwise `frame`, converted on the
    // CPU and uploaded.
    std::shared_ptr<VideoTextureRing> ring;
    VideoTextureFrame frame;
    // With a ring: what a stream's decoder writes the frames through, on
    // its own thread (null without a ring: the frames come as copies).
    std::shared_ptr<VideoTextureProvider> provider;
    // A decoded picture (see VideoTextureFrame); false when it was refused.
    bool deliverYuv(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                    int32_t chromaStride, int32_t width, int32_t height);
    bool deliverArgb(const uint32_t* pixels, int32_t rowWords, int32_t width, int32_t height);
    int32_t frameWidth() const;
    int32_t frameHeight() const;
    // Whether a frame has arrived: before, a draw that samples the texture
    // is refused.
    bool isValid() const;
    void setColorMatrix(const float* matrix, int32_t space, float offset);
    // A new frame or colour state: the next draw converts again.
    void markColorDirty() { colorDirty_ = true; }
    bool takeColorDirty() { return colorDirty_.exchange(false); }

private:
    std::atomic<bool> colorDirty_{true};
};

// The frames of a video texture's ring as a decoder's texture provider:
// the decoder's thread writes a picture into a held entry, the player's
// makes it the ring's current entry. The provider keeps the ring: records
// that still hold its frames when the texture goes keep it (its GL names
// went with the texture).
class RingTextureProvider final : public VideoTextureProvider {
public:
    explicit RingTextureProvider(std::shared_ptr<VideoTextureRing> ring) : ring_(std::move(ring)) {}
    VideoFramePlanes* frameFor(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                               int32_t chromaStride, int32_t width, int32_t height) override;
    void releaseFrame(VideoFramePlanes* frame) override { ring_->releaseHeld(frame); }
    bool showFrame(VideoFramePlanes* frame) override { return ring_->frameArrived(frame); }

private:
    std::shared_ptr<VideoTextureRing> ring_;
};

struct VertexStream {
    uint32_t buffer = 0;  // resource id, 0 unset
    int32_t offset = 0;   // 32-bit words
    int32_t format = 0;   // 16 float1 .. 64 float4, 65 bytes4
};

struct SamplerOverride {
    bool set = false;
    int32_t wrap = 0, filter = 0, mipfilter = 0;
};

struct RenderTarget {
    uint32_t texture = 0;  // resource id, 0: back buffer
    bool depthAndStencil = false;
    int32_t surface = 0;
    int32_t antiAlias = 0;
};

struct Context3DDrawState {
    uint32_t program = 0;
    float vertexConstants[250 * 4] = {};
    float fragmentConstants[200 * 4] = {};
    VertexStream streams[16];
    uint32_t textures[16] = {};
    SamplerOverride samplers[16];
    int32_t blendSource = 1, blendDestination = 0;
    bool colorMask[4] = {true, true, true, true};
    int32_t culling = 0;
    bool depthMask = true;
    int32_t depthCompare = 2;  // less
    int32_t stencilFace = 3, stencilCompare = 0, stencilBothPass = 0, stencilDepthFail = 0, stencilDepthPassStencilFail = 0;
    uint32_t stencilReference = 0, stencilReadMask = 255, stencilWriteMask = 255;
    bool scissor = false;
    int32_t scissorRect[4] = {};  // x, y, width, height
    int32_t fillMode = 1;
    RenderTarget renderTextures[4];
};

// Clear mask bits.
enum : uint32_t { kClearColor = 1, kClearDepth = 2, kClearStencil = 4, kClearAll = 7 };

class Context3DDevice {
public:
    virtual ~Context3DDevice();

    // ---- the device itself ----
    virtual bool initialize() = 0;
    virtual bool isNull() const { return false; }
    virtual std::string driverInfo() const = 0;
    // Whether the GL context it drew on went away (the display's): it then
    // draws nothing, and its Context3D is disposed and made again.
    virtual bool isContextLost() const { return false; }
    int32_t profile() const { return profile_; }
    void setProfile(int32_t p) { profile_ = p; }
    int32_t maxTextureSize() const { return maxTextureSize_; }
    // The largest cube side the GPU stores (at most 1024); larger cubes are
    // stored halved. The setter is for tests (values clamped to 1..1024).
    int32_t maxCubeTextureSize() const { return maxCubeTextureSize_; }
    void setMaxCubeTextureSize(int32_t size) { maxCubeTextureSize_ = std::clamp(size, 1, 1024); }
    int32_t maxBackBufferSize() const { return maxBackBufferSize_; }

    // ---- back buffer ----
    // The largest back-buffer sides: what the script set, else the
    // device's limit (at most 16384).
    int32_t maxBackBufferWidth() const;
    int32_t maxBackBufferHeight() const;
    // Sets a maximum side: 32 for less, the device's limit for more.
    void setMaxBackBufferWidth(int64_t width);
    void setMaxBackBufferHeight(int64_t height);
    // Whether a back-buffer side lies in 32..maximum.
    bool isBackBufferWidthAllowed(int32_t width) const;
    bool isBackBufferHeightAllowed(int32_t height) const;
    // False (3669 for the caller) when the size is not allowed.
    bool configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil);
    int32_t backBufferWidth() const { return backWidth_; }
    int32_t backBufferHeight() const { return backHeight_; }
    bool backBufferDepthAndStencil() const { return backDepthStencil_; }
    Stage3DError clear(float r, float g, float b, float a, float depth, uint32_t stencil, uint32_t mask);
    // The frame is done: the render textures are let go, and the cleared
    // records and the draw budget start over. With `throwIfNotCleared` a frame whose back buffer's colour was
    // not cleared is refused (3692) and nothing starts over.
    Stage3DError present(bool throwIfNotCleared = false);
    // Whether the device draws on the stage display's GL context, so that a
    // presented frame is composited from its back-buffer texture without a
    // read-back; and handing it a presented frame for the stage's area
    // `area` (stage pixels). False when it cannot show it.
    virtual bool presentsOnDisplay() const { return false; }
    virtual bool presentToHost(const SRECT& area) {
        (void)area;
        return false;
    }
    // The current frame as rows of 32-bit B, G, R, A (top row first),
    // premultiplied when `premultiply`; false when it cannot be read.
    virtual bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) = 0;
    // The part of the frame drawToBitmapData copies (width or height 0:
    // all of it from the origin) and where in the bitmap it lands; zeros
    // after each readback.
    void setReadbackSourceRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void setReadbackDestination(int32_t x, int32_t y);
    // Copies the readback rectangle, cut to the frame and to the bitmap of
    // `width` x `height` 32-bit pixels (B, G, R, A, rows `rowBytes` apart,
    // top first), to the readback destination; `copied` is the bitmap's
    // area written (empty when none). False when the frame cannot be read.
    bool drawToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, SRECT& copied);
    // The render targets' checks (a configured back buffer; slot 0 set when
    // another slot is), whether what is drawn into was cleared this frame,
    // and both: the checks before a readback.
    Stage3DError checkRenderTargets() const;
    Stage3DError checkBuffersCleared() const;
    Stage3DError checkReadback() const;
    // A readback starts a new draw-call budget.
    void resetDrawCallCount() { drawCalls_ = 0; }
    int32_t drawCalls() const { return drawCalls_; }
    // Counts a draw against the budget; false when it is spent.
    bool countDrawCall();
    static constexpr int32_t maxDrawCalls = 32768;

    // ---- resources ----
    Context3DVertexBuffer* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t instances,
                                               Stage3DError& error);
    Context3DIndexBuffer* createIndexBuffer(int32_t numIndices, Stage3DError& error);
    Context3DProgram* createProgram(Stage3DError& error);
    Context3DTextureBase* createTexture(ResourceKind kind, int32_t width, int32_t height, int32_t format,
                                     bool optimizeForRenderToTexture, int32_t streamingLevels, Stage3DError& error);
    // A video texture (its accounted size is one byte).
    Context3DVideoTexture* createVideoTexture(Stage3DError& error);
    Context3DResource* resource(uint32_t id) const;
    template <class T>
    T* resourceOf(uint32_t id, ResourceKind kind) const {
        Context3DResource* r = resource(id);
        return r && r->kind == kind ? static_cast<T*>(r) : nullptr;
    }
    // Frees a resource (script dispose); its id finds nothing afterwards.
    void disposeResource(uint32_t id);
    int32_t resourceCount(ResourceKind kind) const;
    // The number and bytes of the live resources of a kind; compressed:
    // only textures of a compressed format.
    struct ResourceTotals {
        uint64_t count = 0;
        uint64_t bytes = 0;
    };
    ResourceTotals resourceTotals(ResourceKind kind, bool compressed) const;
    // Whether one more resource of the kind, of `bytes`, stays within the
    // kind's count and byte limits (the bytes of the live ones and its own
    // together); when not, its creation fails with 3691. Always, while
    // `ignoreResourceLimits` is set.
    bool reserveResource(ResourceKind kind, int64_t bytes) const;
    // Lifts the resource limits: the counts and bytes of reserveResource
    // and the buffer and texture sizes the creating calls refuse.
    bool ignoreResourceLimits = false;
    // The bytes of the live resources, video textures left out.
    int64_t totalGpuMemory() const;

    // ---- uploads ----
    Stage3DError uploadVertices(Context3DVertexBuffer* b, const uint8_t* bytes, int32_t startVertex, int32_t count);
    // The same from `count` vertices of doubles, taken in single precision.
    Stage3DError uploadDoubles(Context3DVertexBuffer* b, const double* values, int32_t startVertex, int32_t count);
    Stage3DError uploadIndices(Context3DIndexBuffer* b, const uint8_t* bytes, int32_t start, int32_t count);
    // Validates both programs (the fragment one first), translates and
    // links them; a KGAL failure is in `kgal`, a link failure is 3614.
    Stage3DError uploadProgram(Context3DProgram* p, const uint8_t* vertex, size_t vertexLength,
                               const uint8_t* fragment, size_t fragmentLength, KgalErrorContext& kgal);
    // One level of one side at that level's size, from rows `rowBytes`
    // apart in the layout of `sourceFormat`: "bgra" (32-bit B, G, R, A, as
    // bitmaps and byte uploads of the 8-bit formats give them) or the
    // texture's own format. 3675 when the device cannot store the
    // texture's format or the layout does not convert into it.
    // A cube stored halved (`levelOffset` k) takes logical level L halved k
    // times (2 x 2 averages) into stored level L; the k smallest logical
    // levels take no room but count as uploaded.
    // A block-compressed texture ("compressed", "compressedAlpha" and their
    // sRGB forms) whose codec is DXT stores the pixels as the blocks the
    // device's block encoder makes of them (DXT1, or DXT5 for the alpha
    // formats); its first upload picks that codec when the GPU takes it. A
    // texture whose KTF upload chose another codec takes no pixels (3675).
    Stage3DError uploadTextureLevel(Context3DTextureBase* t, int32_t side, int32_t level, const uint8_t* pixels,
                                    int32_t rowBytes, int32_t sourceFormat = kFormatBgra);
    // What turns 32-bit B, G, R, A rows (`stride` bytes apart) into S3TC
    // blocks, row-major: `alpha` false DXT1's 8-byte blocks, true DXT5's 16;
    // empty when it cannot. Set by the Stage3D service that makes the
    // device; without one, pixel uploads to block-compressed textures keep
    // the pixels decoded.
    using TextureBlockEncoder =
        std::function<std::vector<uint8_t>(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride, bool alpha)>;
    void setTextureBlockEncoder(TextureBlockEncoder encoder) { blockEncoder_ = std::move(encoder); }
    // Whether a miplevel may be uploaded: up to the texture's last, and the
    // one past it (of 1 x 1) while `textureUploadCompatFlag` is off.
    bool isUploadLevelAllowed(const Context3DTextureBase* t, int32_t level) const;
    // Whether the GPU can hold textures of a format (the device gives the
    // formats it has no storage for none).
    virtual bool storesFormat(int32_t format) const {
        (void)format;
        return true;
    }

    // ---- asynchronous uploads ----
    // Level 0 of a 2D or rectangle texture from a copy of `height` rows
    // `rowBytes` apart (in the layout of `sourceFormat`, as for
    // uploadTextureLevel), stored by the loader thread. `state` other than
    // kAsyncUploadQueued makes a job that is handed back with that result
    // (kAsyncUploadInvalidBitmap for a bitmap without pixels) in its place
    // in the order of the calls.
    void startAsyncUpload(Context3DTextureBase* t, const uint8_t* pixels, int32_t rowBytes,
                          int32_t sourceFormat = kFormatBgra, int32_t state = kAsyncUploadQueued);
    // A job of other work for the texture (TextureUploadJob's `work` and
    // `finish`).
    void startAsyncWork(Context3DTextureBase* t, std::function<int32_t()> work,
                        std::function<int32_t(Context3DDevice&, Context3DTextureBase*)> finish);
    // Blocks until no job of the texture is queued or running (before
    // anything else touches it: an upload, a dispose); what was stored
    // then counts as uploaded, a job waiting for its finish gets it, and
    // the outcome waits for takeFinishedUploads. When the texture is
    // disposed of, a job waiting for its finish fails with 3677 instead.
    enum class AsyncWorkEnd { Used, Disposed };
    void finishAsyncWork(uint32_t id, AsyncWorkEnd end = AsyncWorkEnd::Used);
    // The finished uploads in the order they were asked for: the texture
    // and the error id of its event (0: "textureReady"). With `waitForAll`
    // every job still queued runs first (runs that must repeat exactly tell
    // each upload at the first frame after the call).
    struct FinishedUpload {
        uint32_t textureId;
        int32_t errorId;
    };
    std::vector<FinishedUpload> takeFinishedUploads(bool waitForAll);
    // Drops every upload not finished and forgets the outcomes not taken
    // (the device goes, or its context did).
    void cancelAsyncUploads();

    // The block codecs this device's GPU takes (the kBlocks bits).
    uint32_t compressedTextureSupport() const { return compressedFormats_; }
    // One level of one side as GPU blocks of one codec (a single kBlocks
    // bit the device takes): `size` bytes for a level of that level's size.
    // A halved cube stores logical level L at L - `levelOffset`.
    Stage3DError uploadCompressedLevel(Context3DTextureBase* t, int32_t side, int32_t level, uint32_t encoding,
                                       const uint8_t* blocks, size_t size);

    // Compatibility flags of the content that asked for the context, all
    // on until its compatibility record turns one off:
    // - strictTextureChecks: KTF formats are checked against the texture's,
    //   and samplers must declare the read mode of their texture's format;
    // - textureUploadCompatFlag: an upload one level past the last is
    //   refused (3674);
    // - clearAfterConfigure: configuring the back buffer forgets what was
    //   cleared this frame;
    // - samplerFormatMismatchThrows: a read mode that does not match is
    //   3763 (else 3606);
    // - clearBeforeFirstDrawOnly: a render texture must have been cleared
    //   (or its base level uploaded) once, not every frame (3777);
    // - unmaskedStencilReference: the stencil reference is kept to 8 bits
    //   only, not masked with the read mask.
    bool strictTextureChecks = true;
    bool textureUploadCompatFlag = true;
    bool clearAfterConfigure = true;
    bool samplerFormatMismatchThrows = true;
    bool clearBeforeFirstDrawOnly = true;
    bool unmaskedStencilReference = true;

    // ---- draw state ----
    Context3DDrawState& state() { return state_; }
    // `registers` registers of four values from `firstRegister` on, of the
    // vertex (0) or fragment (1) constants; doubles are set in single
    // precision.
    Stage3DError setProgramConstantsFromFloats(int32_t programType, const float* values, int32_t firstRegister,
                                               int32_t registers);
    Stage3DError setProgramConstantsFromDoubles(int32_t programType, const double* values, int32_t firstRegister,
                                                int32_t registers);
    Stage3DError setVertexBufferAt(int32_t index, uint32_t buffer, int32_t offset, int32_t format);
    Stage3DError setTextureAt(int32_t sampler, uint32_t texture);
    Stage3DError setSamplerStateAt(int32_t sampler, int32_t wrap, int32_t filter, int32_t mipfilter);
    void setStencilReferenceValue(uint32_t reference, uint32_t readMask, uint32_t writeMask);
    void setRenderTarget(uint32_t texture, bool depthAndStencil, int32_t surface, int32_t antiAlias, int32_t slot);

    // ---- draws ----
    // The first failed check of the draw state, or none.
    // `instances` 0 for a plain draw.
    Stage3DError validateDraw(Context3DIndexBuffer* indices, int32_t firstIndex, int32_t numTriangles,
                              int32_t instances = 0);
    // Validates and executes; the error of a failed draw.
    Stage3DError drawTriangles(Context3DIndexBuffer* indices, int32_t firstIndex, int32_t numTriangles,
                               int32_t instances = 0);

protected:
    Context3DDevice() = default;
    // A level of a halved cube with no stored counterpart (`size` sides in
    // `data`, stored layout `stored`).
    void storeCubeTail(Context3DTextureBase* t, int32_t side, int32_t level, int32_t stored,
                       const std::vector<uint8_t>& data, int32_t size);
    virtual bool applyBackBuffer() = 0;
    // A frame was presented.
    virtual void presentBackBuffer() {}
    virtual void executeClear(float r, float g, float b, float a, float depth, uint32_t stencil, uint32_t mask) = 0;
    virtual bool executeDraw(Context3DIndexBuffer* indices, int32_t firstIndex, int32_t numTriangles,
                             int32_t instances) = 0;
    virtual bool linkProgram(Context3DProgram* p, const uint8_t* vertex, size_t vertexLength,
                             const uint8_t* fragment, size_t fragmentLength) = 0;
    virtual bool storeTextureLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width, int32_t height,
                                   const uint8_t* rgba) = 0;
    virtual bool storeCompressedLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width,
                                      int32_t height, uint32_t encoding, const uint8_t* blocks, size_t size) {
        (void)t, (void)side, (void)level, (void)width, (void)height, (void)encoding, (void)blocks, (void)size;
        return false;
    }
    virtual void releaseResource(Context3DResource* r) = 0;
    // Converts a video texture's frame when its colour is dirty and makes
    // it the texture's content; false when it cannot be shown.
    virtual bool prepareVideoTexture(Context3DVideoTexture* t) {
        (void)t;
        return true;
    }
    // A video texture was made (the device gives it its frame source).
    virtual void videoTextureCreated(Context3DVideoTexture* t) { (void)t; }
    // Releases every resource (the device goes).
    void detachAllResources();
    // The loader thread's GL context, in the share group of the device's
    // (null: none, and asynchronous uploads fail).
    virtual std::unique_ptr<EglSharedContext> prepareSharedContext() { return nullptr; }
    // Where the loader thread stores level 0 of `t` (the GL texture made
    // here when it has none); false when the device cannot store it.
    virtual bool prepareAsyncUpload(Context3DTextureBase* t, TextureUploadDestination& destination) {
        (void)t, (void)destination;
        return false;
    }
    // The loader thread stored level 0 of `t`: the device samples it anew.
    virtual void asyncUploadStored(Context3DTextureBase* t) { (void)t; }
    // The 2D, cube or rectangle texture of an id; null for anything else.
    Context3DTextureBase* renderTexture(uint32_t id) const;
    // How pixels go into the texture: 0 as pixels (not block-compressed, or
    // without a DXT codec to encode them to: decoded), a kBlocks bit to
    // encode them into (a first upload picks DXT when the GPU takes it),
    // -1 not at all (its blocks are another codec's).
    int32_t pixelBlockEncoding(Context3DTextureBase* t);
    // A level of 32-bit B, G, R, A pixels (rows packed) as blocks of the
    // encoding; false when the encoder made none or the device refused them.
    bool storeEncodedLevel(Context3DTextureBase* t, int32_t side, int32_t level, int32_t width, int32_t height,
                           uint32_t encoding, const uint8_t* bgra);

    int32_t profile_ = 1;
    int32_t maxTextureSize_ = 4096;
    int32_t maxCubeTextureSize_ = 1024;
    int32_t maxBackBufferSize_ = 4096;
    // Script-set back-buffer maxima (0: none).
    int32_t maxBackBufferWidthOverride_ = 0, maxBackBufferHeightOverride_ = 0;
    // drawToBitmapData's source rectangle and destination point.
    int32_t readbackRect_[4] = {};
    int32_t readbackDestination_[2] = {};
    uint32_t compressedFormats_ = 0;
    TextureBlockEncoder blockEncoder_;
    int32_t backWidth_ = 0, backHeight_ = 0, backAntiAlias_ = 0;
    bool backDepthStencil_ = false;
    // What was cleared since the last present, of the back buffer and of the
    // current render texture.
    uint32_t clearedBackBuffer_ = 0;
    uint32_t clearedRenderTexture_ = 0;
    int32_t drawCalls_ = 0;
    Context3DDrawState state_;

private:
    uint32_t nextId_ = 1;
    uint32_t serialCounter_ = 1;
    std::unordered_map<uint32_t, std::unique_ptr<Context3DResource>> resources_;
    uint32_t nextSerial();
    // Takes the jobs the loader thread finished: what they stored counts as
    // uploaded, their outcomes join `finishedUploads_`.
    void collectFinishedJobs(uint32_t disposing = 0);
    // A finished job's main-thread part (`disposing`: its texture goes).
    void completeAsyncUpload(TextureUploadJob& job, bool disposing);
    void queueAsyncJob(std::unique_ptr<TextureUploadJob> job);
    std::unique_ptr<TextureUploadQueue> uploads_;
    std::vector<FinishedUpload> finishedUploads_;
    template <class T>
    // Gives the new resource its id and serial and keeps it.
    T* registerResource(std::unique_ptr<T> r);
};

// The layout a texture of a format is stored in: the float and half-float
// formats their own, every other format 32-bit R, G, B, A ("bgra").
int32_t storedTextureFormat(int32_t format);

// The device of a disposed context, and of a context where no GPU device
// could be made: it accepts every call, draws nothing and reads back noise
// from its own generator.
std::unique_ptr<Context3DDevice> createNullContext3DDevice();

class GlDisplaySurface;

// The OpenGL ES device: on the GL context of `display` when that display's
// GPU renderer draws the stage (its back buffer is then composited by the
// display), else on an EGL context of its own (surfaceless, Mesa's
// llvmpipe where there is no GPU); null when neither gives a context.
// `profile` -1 asks for the strongest profile the context supports.
std::unique_ptr<Context3DDevice> createGLContext3DDevice(int32_t profile, GlDisplaySurface* display = nullptr);

}  // namespace tuvo
