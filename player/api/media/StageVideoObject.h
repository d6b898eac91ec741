// The native half of StageVideo: the viewport (stage coordinates), pan,
// zoom and depth script sets, the source it attached, and the per-frame
// rectangles it hands to the plane of the source that plays through it.
// The stage makes one per video plane of its display (Stage.stageVideos)
// and releases them all when that number changes.
#pragma once

#include <cstdint>
#include <memory>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/media/StageVideoPlane.h"
#include "player/base/geom/SRECT.h"
#include "player/core/StageVideoLayout.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayNode;
class MethodEnv;
class PlayerTopScope;
class VideoDisplaySource;
class StageAccess;
struct NativeClassEntry;

// The render statuses of a "renderState" event (anything else reads as
// unavailable).
enum class VideoRenderStatus : int32_t { Unavailable = 0, Software = 1, Accelerated = 2 };

// The name of a colour-space code ("BT.601", ...); null for the code
// without a name (21), "Unknown" for codes outside the table.
const char* colorSpaceName(int32_t code);

// Dispatches a "renderState" event of the class (a StageVideoEvent or a
// VideoTextureEvent) on the target with the status, the colour space's
// name and the codec details (left null when empty), when a listener wants
// one; a listener's error is reported.
void dispatchRenderStateEvent(EventDispatcherObject* target, uint32_t eventClass, VideoRenderStatus status,
                              int32_t colorSpaceCode, const std::string& codecInfo = std::string());

// What one render pass computes for a plane.
struct PlaneGeometry {
    SRECT pixelRect;        // the viewport in device pixels (empty: xmin kRectEmpty)
    const SRECT* clip;      // null: none
    int32_t videoWidth;
    int32_t videoHeight;
    bool nativePlane;
    double panX, panY;      // -1 .. 1
    double zoomX, zoomY;    // 1 .. 16
};
struct PlaneRects {
    PlaneRect destination;  // device pixels
    PlaneRect source;       // video pixels
};
// The part of the video a viewport shows: zoomed about the centre and moved
// by the pan towards the edges. A visible part of no width or height (a
// viewport clipped away) scales as the whole viewport does.
PlaneRects computePlaneRects(const PlaneGeometry& g);

class RasterBitmap;
class StageVideoObject;

// A platform player that shows its pictures on the plane itself (the
// native video road), in the place of the placeholder's decoder.
class StageVideoSurface {
public:
    // The picture to show (null: none yet, or hidden), unique to the
    // surface in the process with a revision that moves with each picture.
    virtual RasterBitmap* surfacePicture() = 0;
    virtual uint64_t surfaceSerial() const = 0;
    virtual uint32_t surfaceRevision() const = 0;
    virtual int32_t surfaceWidth() const = 0;
    virtual int32_t surfaceHeight() const = 0;
    // Each layout pass of the stage: the viewport in device pixels (empty:
    // none) and the part of the video it shows.
    virtual void surfacePlaced(const SRECT& destination, const PlaneRect& source) {
        (void)destination;
        (void)source;
    }

protected:
    ~StageVideoSurface() = default;
};

// What ties a StageVideo to its surface. Either side may go first (both
// may be finalised in any order): each clears its own pointer as it goes,
// and reads the other's only while it is set.
struct StageVideoSurfaceLink {
    StageVideoObject* stageVideo = nullptr;
    StageVideoSurface* surface = nullptr;
};

// The StageVideo of a hidden placeholder node (null: none): the node a
// source it attached decodes into.
StageVideoObject* stageVideoOfPlaceholder(const DisplayNode* node);

class StageVideoObject : public EventDispatcherObject, public StageVideoLayout {
public:
    static void* create(void* classObject);
    StageVideoObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~StageVideoObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- StageVideoLayout ----
    bool layOutPicture(const SMATRIX& stageMatrix, int32_t aaFactor, StageVideoPicture* out) override;
    int32_t layoutDepth() const override { return depth; }
    int32_t layoutIndex() const override { return planeIndex_; }
    void stageGone() override;

    // ---- the placeholder's source ----
    // Attaches the placeholder to a source's pictures (null: none),
    // detaching it from the one it had.
    void attachSource(VideoDisplaySource* source);
    // Lets go of the source's pictures (attachSource(nullptr)).
    void detachSource() { attachSource(nullptr); }
    VideoDisplaySource* attachedSource() const { return attached_; }
    DisplayNode* placeholder() const { return placeholder_.get(); }

    // ---- what the stage calls ----
    // The stage made this StageVideo for its plane of that index.
    void joinStage(StageAccess* stage, int32_t index);
    // The stage drops its list: a last "unavailable" render state, the
    // source detached, the plane forgotten. Viewport, pan, zoom and depth
    // stay; attaching later only stores the source.
    void releaseFromStage();
    bool onStage() const { return stage_ != nullptr; }
    int32_t planeIndex() const { return planeIndex_; }
    // The viewport in device pixels, from the stage's layout.
    void setPixelRect(const SRECT& r) { pixelRect_ = r; }

    // ---- the native video road ----
    // The surface shows its pictures here from now on (a surface shown
    // before lets go); the link is the surface's to keep.
    std::shared_ptr<StageVideoSurfaceLink> linkSurface(StageVideoSurface* surface);
    // The surface shows here no more (also when the source changes).
    void unlinkSurface();
    StageVideoSurface* surface() const { return surfaceLink_ ? surfaceLink_->surface : nullptr; }

    // ---- what the media pipeline calls ----
    // The plane of the attached source (null: it stopped playing through
    // one). Null also clears planeActive.
    void setPlane(StageVideoPlane* plane);
    StageVideoPlane* plane() const { return plane_; }
    void setPlaneActive(bool on);
    bool planeActive() const { return planeActive_; }
    // A "renderState" StageVideoEvent with the status and the colour space
    // of the code (when a listener waits).
    void reportRenderState(VideoRenderStatus status, int32_t colorSpaceCode);
    // The display list's pre-render pass: the rectangles for the plane,
    // handed over when they changed.
    void updatePlaneRects(const SRECT* clip);
    PlaneRect sourceRect() const { return sourceRect_; }

    // ---- the natives' state ----
    double viewPort[4] = {0, 0, 0, 0};  // x, y, right, bottom
    double pan[2] = {0, 0};
    double zoom[2] = {1, 1};
    int32_t depth = 0;
    ValueMember colorSpaces;
    ValueMember source;
    // Marks the stage's StageVideo layout dirty (when on a stage).
    void invalidateStage();
    uint32_t invalidations() const { return invalidations_; }

private:
    // The plane of the attached source: the placeholder's frames, drawn by
    // the stage's display under the stage in the rectangles handed to it.
    class PlaceholderPlane final : public StageVideoPlane {
    public:
        explicit PlaceholderPlane(StageVideoObject* owner) : owner_(owner) {}
        int32_t videoWidth() override;
        int32_t videoHeight() override;
        bool nativePlane() override { return true; }
        void setRectangles(const PlaneRect&, const PlaneRect&) override {}
        bool colorSpaceAt(int32_t index, int32_t* code) override;

    private:
        StageVideoObject* owner_;
    };

    StageAccess* stage_ = nullptr;
    StageVideoPlane* plane_ = nullptr;
    GCMember<DisplayNode> placeholder_;
    VideoDisplaySource* attached_ = nullptr;
    PlaceholderPlane placeholderPlane_{this};
    int32_t planeIndex_ = -1;
    SRECT pixelRect_ = {0, 0, 0, 0};
    PlaneRect sourceRect_;
    PlaneRect lastDestination_;
    bool destinationSent_ = false;
    bool planeActive_ = false;
    uint32_t invalidations_ = 0;
    std::shared_ptr<StageVideoSurfaceLink> surfaceLink_;
};

class StageVideoClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit StageVideoClass(DispatchTable* vt);
};

void nativeClass_StageVideoClass(NativeClassEntry& e);

}  // namespace tuvo
