// The common base of the frame-producing video decoders: Sorenson Spark and
// VP6 (SorensonVideoDecoder, Vp6VideoDecoder) and Screen Video
// (ScreenVideoDecoder). A decoder owns nothing of the compressed stream: its
// subclass hands it one frame at a time (an FLV video tag of a NetStream, or
// a frame of a timeline's embedded video), and the base makes the picture
// visible on the node that shows it, in one of two forms:
//
// - a 32-bit picture the frame is converted into (bytes blue, green, red,
//   alpha), as frames no larger than the display are, frames with alpha,
//   and the frames of rotated or skewed nodes. These pictures are made in
//   a software video display (SoftwareVideoDisplay): the stage host's,
//   made for the decoder on its first such picture, or one of the
//   decoder's own where no stage is known. Frames alternate between two
//   of its ring surfaces, so that a frame is never written while the one
//   shown before it is drawn, and a codec that writes its pixels itself
//   writes them into the surface (picturePixels);
// - an external frame (format 6) read from the codec's planes on demand:
//   the rasterizer reads runs through this object (RasterVideoSource), the
//   GPU renderer uploads the planes. Frames more than 10% larger than the
//   display area, and every frame on a GPU display, take this form.
//
// The base also keeps the playback gate of embedded video, the colour matrix
// the GPU paths convert with, the conversion of whole frames in stripes on
// the background threads, per-thread conversion caches of the rasterizer's
// reads, and the "renderState" announcement.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/base/FloorHook.h"
#include "player/base/geom/SRECT.h"
#include "player/codecs/yuv/VideoCodecHandle.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/video/SoftwareVideoDisplay.h"

namespace tuvo {

class BackgroundThreadPool;
class CorePlayer;
class DisplayNode;
class MediaMessage;
struct CharacterDef;

// Codec numbers of DefineVideoStream and FLV video tags.
enum VideoCodecId : uint8_t {
    kVideoCodecSorenson = 2,
    kVideoCodecScreen = 3,
    kVideoCodecVp6 = 4,
    kVideoCodecVp6Alpha = 5,
    kVideoCodecScreen2 = 6,
    kVideoCodecH264 = 7,
};

enum class VideoSurfaceUse { No, Yes };
// Paint: the frame is converted into the 32-bit picture at once; Skip: not
// at all; Deferred: when the picture is first asked for, so that a paint at
// the picture's own size can read the planes instead (planesPicture), with
// no conversion into the picture and no copy out of it.
enum class VideoOutput { Paint, Skip, Deferred };
enum class VideoKeepSurface { No, Yes };

// The codecs' shared tables are counted across every decoder of the
// process (players on other threads included): handles are made and freed
// under this lock.
std::mutex& videoCodecLock();

// The YUV-to-RGB matrix of a colour space (0 BT.601, 1 BT.709, 2 SMPTE
// 240M, 3 FCC; any other index BT.601's coefficients): row-major 3 x 3, the
// rows giving R, G and B of (luma, Cb, Cr) once the luma offset (16 in video
// range, 0 in full range) and the chroma's 128 are taken off. The colour
// space's primaries (EBU for 0, BT.709 for 1, SMPTE-C for 2 and 3) are
// carried over to the display's sRGB primaries through XYZ; an index of
// unknown primaries keeps them. Video range spreads luma 16..235 and
// chroma 16..240 over the full scale, so that white stays white.
void buildYuvToRgbMatrix(int32_t index, bool fullRange, float out[9]);

// Announces a decoder's render state on the node's script object (a
// "renderState" VideoEvent with the status and the codec information); the
// script classes set it, and without them nothing is sent.
inline FloorHook<void(DisplayNode*, const char*, const std::string&)> dispatchVideoRenderState;

// A decoded picture a codec keeps for a holder of its own, beside the
// picture it decodes next: its reference-counted frame. The planes stay as
// they are until the reference is destroyed (on any thread), whatever the
// codec decodes or frees meanwhile.
class HeldPicture {
public:
    virtual ~HeldPicture() = default;
    FramePlanes planes;
    int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
    // Where the picture differs from earlier ones of its codec: per 16 x 16
    // macroblock, row by row, the number of the latest picture (up to this
    // one's) that changed what shows there from the picture before it, the
    // changed pixels reaching `reach` pixels around those macroblocks.
    // lastChange null: not known (a holder repaints the whole picture).
    // Valid while the picture is held.
    struct Changes {
        const int32_t* lastChange = nullptr;
        uint64_t source = 0;  // the codec instance whose numbers they are
        int32_t number = -1;
        int32_t reach = 0;
    } changes;
};

class VideoDecoder;
using PlatformVideoDecoderFactory = std::unique_ptr<VideoDecoder> (*)(uint8_t codec);

class VideoDecoder : public RasterVideoSource {
public:
    static constexpr int32_t kMaxDimension = 32766;
    static constexpr uint16_t kNoFrame = 0xffff;
    static constexpr int32_t kCacheSlots = 16;

    // The playback gate's states.
    enum GateState : int32_t {
        kGateAwaitingKeyFrame = 0,
        kGatePlaying = 1,
        kGatePaused = 2,
        kGatePausedShown = 3,
    };

    // A decoder for an FLV or SWF video codec (2 Sorenson, 3 and 6 Screen
    // Video, 4 and 5 VP6, and what the platform decodes, such as 7 H.264),
    // null for another.
    static std::unique_ptr<VideoDecoder> create(uint8_t codec);
    // The platform's decoders of codecs the player has none of its own for
    // (its factory answers null for a codec it lacks too). Set once, before
    // any player runs (a static initializer of the platform layer).
    static void setPlatformDecoderFactory(PlatformVideoDecoderFactory factory);
    // The platform's own decoder of a codec (null when it has none of it,
    // whether or not the player has one).
    static std::unique_ptr<VideoDecoder> createPlatform(uint8_t codec);
    // The decoder of an embedded video definition's codec.
    static std::unique_ptr<VideoDecoder> createEmbedded(const CharacterDef* def);
    ~VideoDecoder() override;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // ---- what each codec supplies ----
    // variant 0: the codec's id; 1: its alpha or version-2 id; -1 none.
    virtual int32_t codecId(int32_t variant) const = 0;
    // Decodes one FLV video message for the node (null: no node, nothing
    // shown). False leaves the previous picture.
    virtual bool decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use,
                               VideoOutput output) = 0;
    // Decodes one frame of the embedded video of the node's definition.
    virtual bool decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) = 0;
    virtual bool isKeyFrame(const uint8_t* data, uint32_t length) = 0;
    // The codec handle of the current picture, or null (Screen Video).
    virtual VideoCodecHandle* codecHandle() = 0;
    // "Software,Sorenson,Sorenson,," and the like; false without one.
    virtual bool codecDescription(std::string* out) const {
        (void)out;
        return false;
    }
    // Whether the codec can decode nothing more of its stream: its state
    // went with a picture it could not take on (a Sorenson size past
    // kMaxDimension, an H.264 configuration the codec refused), so every
    // later message fails until the stream is set up again. A damaged
    // picture the next key frame recovers from is no such loss.
    virtual bool cannotContinue() const { return false; }

    // ---- pictures held until their presentation time ----
    // A decoder whose pictures leave it in another order than the messages
    // go in (H.264 with reordered frames: a picture comes out only after
    // the ones decoded before it that show later) can hold what it decodes
    // instead of showing it, so that a stream shows each picture at its
    // own presentation time. holdPictures turns that on and answers
    // whether the decoder does it; the decoders that show in decode order
    // answer false and show each message's picture at once.
    virtual bool holdPictures() { return false; }
    virtual bool holdsPictures() const { return false; }
    // The presentation time (ms) of the newest picture held; -1: none.
    virtual int64_t heldUntil() const { return -1; }
    // The presentation time (ms) of the oldest picture held; -1: none.
    virtual int64_t heldFrom() const { return -1; }
    struct HeldPresentation {
        int32_t due = 0;      // pictures whose time had come (all but the last are never shown)
        bool shown = false;   // the last of them is on the node
        int64_t timeMs = -1;  // its presentation time
    };
    // Shows the newest held picture due at timeMs; the older due ones go.
    virtual HeldPresentation presentHeld(DisplayNode* node, int64_t timeMs, VideoSurfaceUse use, VideoOutput output) {
        (void)node;
        (void)timeMs;
        (void)use;
        (void)output;
        return {};
    }
    // A reference to the current picture's planes that outlives the
    // decoder's next picture; null when the codec decodes over its planes
    // (the caller copies them) or has no picture.
    virtual std::unique_ptr<HeldPicture> holdPicture() { return nullptr; }
    // No message follows: what the decoder still keeps back joins the held
    // pictures.
    virtual void drainHeld() {}
    // The stream moved (a seek): the held pictures are dropped.
    virtual void dropHeld() {}
    // The areas of the picture (picture pixels) that changed since the
    // picture shown when this was last asked, appended to `out`; false when
    // not known, or not since that picture (the whole picture then counts
    // as changed). Each answer starts the next span.
    virtual bool takeChangedAreas(std::vector<SRECT>& out) { return false; }

    // ---- deblocking ----
    // The deblocking of a decoder that shows on no node of its own (a
    // stream's decoding pipeline): bits 1 to 3 hold the level, as a video
    // definition's flags do (Video.deblocking). -1, as at first: each
    // picture takes its node's definition's.
    void setDeblocking(int32_t setting) { deblocking_ = setting; }

    // ---- whose pictures may be read ----
    // Pictures of a source no script may read (a media server's stream
    // that granted no video sample access): BitmapData.draw of a display
    // showing them is refused.
    void setPicturesSealed(bool sealed) { picturesSealed_ = sealed; }
    bool picturesSealed() const { return picturesSealed_; }

    // ---- the playback gate of embedded video ----
    void setPlaying(bool playing, bool needKeyFrame);
    // Whether the frame loop decodes this frame. resumeCondition: the
    // player's condition for showing a key frame while paused.
    bool acceptFrame(const uint8_t* data, uint32_t length, bool resumeCondition);
    void frameShown(bool decoded);
    int32_t gateState() const { return gateState_; }
    void setGateDeferred(bool deferred);
    // While the gate plays the decoder is one of the process's active media
    // users (the frame rate's floor rises while any is).
    static int32_t activeMediaUsers();

    // ---- a timeline's embedded video ----
    // Decodes up to the frame the node is to show (its ratio, unless the
    // definition names a frame), from the last frame decoded or the
    // nearest key frame before it. Whether a picture is there to show.
    bool showFrame(DisplayNode* node, const CharacterDef* def, uint16_t ratio);
    // Decodes one frame of the definition's embedded video (node may be
    // null: the frame is decoded without a node to show it).
    bool decodeEmbedded(DisplayNode* node, const CharacterDef* def, const uint8_t* data, uint32_t length);
    uint16_t lastDecodedFrame = kNoFrame;
    bool needsFrame = true;
    int32_t framesDecoded = 0;

    // ---- the frame target ----
    // Whether a frame of this size is drawn from the decoder on demand:
    // when its area exceeds the display's device pixels by more than 10%.
    bool shouldUseSurface(int32_t width, int32_t height, const DisplayNode* node);
    // Makes the picture ready for a frame of the size: a 32-bit picture
    // (useSurface clear, keepSurface set, or a rotated or skewed node), else
    // an external frame. False for a side above 32766 (nothing is shown).
    bool prepareFrameTarget(DisplayNode* node, int32_t width, int32_t height, VideoSurfaceUse use,
                            VideoKeepSurface keep);
    // The picture (null before the first frame): a 32-bit bitmap, or an
    // external frame read through this decoder. revision moves with every
    // new frame; serial is unique to the decoder in the process.
    RasterBitmap* picture() const;
    // The current frame as an external frame read from the codec's planes,
    // for a paint that draws it texel for pixel (a 32-bit picture gives the
    // same pixels there): the picture itself when it is an external frame
    // already; null unless a Deferred frame is still unconverted, has
    // planes and no alpha.
    RasterBitmap* planesPicture();
    bool externalFrame() const { return picture_ && picture_->format() == kBitmapVideo; }
    uint32_t revision() const { return revision_; }
    uint64_t serial() const { return serial_; }
    // The codec's planes of the picture with their strides; false when
    // there are none (Screen Video, or before the first frame).
    bool planes(FramePlanes& out, int32_t& lumaStride, int32_t& chromaStride, int32_t& alphaStride);
    // The hidden margins (left, right, top, bottom) and the pixel aspect
    // ratio of the frame; Video.videoWidth and videoHeight read them.
    void setCrop(const int32_t crop[4], int32_t aspectNumerator, int32_t aspectDenominator);
    int32_t videoWidth() const;
    int32_t videoHeight() const;

    // ---- colour ----
    // The YUV-to-RGB matrix of the GPU paths (buildYuvToRgbMatrix), BT.601
    // in video range until a codec sets its own.
    void setColorSpace(int32_t index, bool fullRange);
    const float* colorMatrix() const { return colorMatrix_; }
    int32_t colorSpace() const { return colorSpace_; }
    bool fullRange() const { return fullRange_; }
    uint8_t lumaOffset() const { return lumaOffset_; }

    // ---- conversion ----
    // The current frame into the 32-bit picture: converted in a surface of
    // the video display (in bands on idle background threads from 64 rows
    // on), which then shows it.
    bool convertFrameTo32();
    // The current frame as RGB 5:5:5 rows (dithered), rowPixels apart.
    bool convertFrameTo16(uint16_t* pixels, int32_t rowPixels);
    // Rows [firstRow, endRow) of the handle's planar frame as 32-bit pixels
    // (4:2:0 chroma; firstRow even). rowBytes <= 0: a bottom-up destination,
    // dest addressing its lowest row.
    static void convertYuvRowsToPixels(uint8_t* dest, int64_t rowBytes, int32_t width, VideoCodecHandle* handle,
                                       int32_t firstRow, int32_t endRow);

    // ---- the rasterizer's reads of an external frame ----
    bool hasFrame() const override;
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    void copyRow555(int32_t x, int32_t y, int32_t count, uint16_t* out) override;
    void copyRow8888(int32_t x, int32_t y, int32_t count, uint32_t* out) override;
    uint16_t pixel555(int32_t x, int32_t y) override;
    uint32_t pixel8888(int32_t x, int32_t y) override;
    // A slot's conversion buffer grown to at least bytes (a grown buffer
    // forgets its tag); null for a negative size or a slot out of range.
    uint8_t* cacheBuffer(int64_t bytes, int32_t slot);
    // What a read of a run (tag, not -1, and count) does with a slot: the
    // slot holds it with at least count entries (Held); it was read once
    // and the buffer is to hold it now (Fill); or it is another run, which
    // the slot records and the reader converts itself (FirstRead).
    enum class CacheFill : uint8_t { Held, Fill, FirstRead };
    CacheFill cacheNeedsFill(int32_t tag, int32_t count, int32_t slot);

    // The pool whole-frame conversions split over (the node's player's
    // from its first frame on).
    void setThreadPool(BackgroundThreadPool* pool) { pool_ = pool; }

    // Announces the render state ("renderState" with "software" and the
    // decoder's description) on the node's script object when it has not
    // been announced yet or changed since. The NetStream calls it after it
    // decoded a message, outside any paint (a timeline's frames are decoded
    // while painting, where no script may run).
    void announceRenderState(DisplayNode* node);
    void noteRenderStateChanged() { renderStateChanged_ = true; }

protected:
    VideoDecoder();
    // After the subclass decoded a frame of width x height into its handle
    // (or, with no handle, painted pixels itself): converts it into a
    // 32-bit picture unless the output is skipped or the picture is an
    // external frame; moves the revision and counts the frame.
    bool finishFrame(VideoOutput output);
    // Where a codec that paints its own pixels writes the next frame of a
    // 32-bit picture (width × 4 bytes a row; null for an external frame):
    // a surface of the video display, which finishFrame then shows.
    uint8_t* picturePixels();
    // Shows pixels made elsewhere (a stream's frame, taken from its video
    // display) as the 32-bit picture, without a copy; the picture holds
    // them until the next frame. False when the node takes no picture of
    // their size.
    bool showPixels(DisplayNode* node, std::shared_ptr<const VideoPixels> pixels);
    void markTransparent(bool transparent) {
        if (picture_)
            picture_->hasTransparency = transparent;
    }
    // The video definition of the frame being decoded: the one showFrame
    // walks, else the node's (null for a node that is no video's).
    const CharacterDef* definitionFor(const DisplayNode* node) const;
    // The deblocking level (0 to 7) a picture for the node is decoded
    // with: the one set, else its definition's (0 without one).
    int32_t deblockingLevel(const DisplayNode* node) const;

private:
    struct CacheSlot {
        std::vector<uint8_t> buffer;
        int32_t tag = -1;
        int32_t count = 0;
        // Whether the buffer holds the run of `tag` (its first read went
        // straight to the reader).
        bool filled = false;
        YuvSpanParts parts;
    };
    void countMediaUser(int32_t delta);
    // The video display of the 32-bit pictures, made on first use.
    SoftwareVideoDisplay& videoDisplay(DisplayNode* node);
    // The frame written into `writing_` becomes the picture.
    void showWrittenFrame();
    // Points the picture at the shown pixels.
    void holdShownPixels(std::shared_ptr<const VideoPixels> pixels);
    // Cache slot of the calling rendering thread (0..15; -1: none).
    static int32_t threadSlot();

    int32_t gateState_ = kGatePlaying;
    int32_t gatePending_ = kGatePlaying;
    bool gateDeferred_ = false;
    bool countedUser_ = false;

    // The display the 32-bit pictures are made in, the pixels the picture
    // shows (the display's taken frame), the surface a frame is being
    // written into and the ring index of the next frame's surface (0 or 1).
    std::unique_ptr<SoftwareVideoDisplay> display_;
    std::shared_ptr<const VideoPixels> shownPixels_;
    VideoFrameSurface* writing_ = nullptr;
    int32_t nextSlot_ = 0;
    std::unique_ptr<RasterBitmap> picture_;
    // The external frame planesPicture hands out beside a 32-bit picture.
    std::unique_ptr<RasterBitmap> planesView_;
    // A Deferred frame not yet converted into the 32-bit picture (its
    // planes stay the decoder's until the next frame).
    mutable bool conversionPending_ = false;
    int32_t width_ = 0, height_ = 0;
    bool keepSurface_ = false;
    int32_t crop_[4] = {0, 0, 0, 0};
    int32_t aspectNumerator_ = 1, aspectDenominator_ = 1;
    uint32_t revision_ = 0;
    uint64_t serial_;
    bool preferSurface_ = false;

    float colorMatrix_[9] = {};
    int32_t colorSpace_ = 0;
    bool fullRange_ = false;
    uint8_t lumaOffset_ = 16;

    CacheSlot cache_[kCacheSlots];
    const CharacterDef* frameDefinition_ = nullptr;
    BackgroundThreadPool* pool_ = nullptr;
    bool renderStatePending_ = true;
    bool renderStateChanged_ = false;
    bool picturesSealed_ = false;
    int32_t deblocking_ = -1;
};

}  // namespace tuvo
