// The player's telemetry reporter as the rest of the player sees it: the
// object that speaks for the player on its telemetry session (identity,
// memory figures, the capture categories, the commands scripts offer).
// The movie reader tells it when the root movie switches the detailed
// metrics on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/core/Stage3DCapture.h"

namespace tuvo {

class DisplayNode;
struct SRECT;

class TelemetryReporter {
public:
    // From the root movie's EnableTelemetry record: digest is the 32-byte
    // SHA-256 of the password the movie was published with, or null when
    // the record carries none.
    virtual void startDetailedMetrics(const uint8_t* digest) = 0;
    // Whether Stage3D calls are sent as capture records: the session is
    // active and the profiler started the "3D" category.
    virtual bool capturesStage3D() const { return false; }
    // Sends a Stage3D call's capture record (its values in member order);
    // the texture uploads' records crop their data first.
    virtual void writeStage3DCapture(Stage3DCall call, const Stage3DCaptureValue* values, size_t count) {
        (void)call, (void)values, (void)count;
    }
    virtual void writeStage3DTextureUpload(Stage3DCall call, const Stage3DTextureUploadCapture& upload) {
        (void)call, (void)upload;
    }
    // A uint64 metric of a numbered slot, sent only while the session is
    // active and when it differs from the slot's last one (the Stage3D
    // resource figures use slots 20 to 38).
    virtual void sendIfChanged(uint32_t slot, const char* name, uint64_t value) = 0;

    // ---- display-object capture ----
    // Whether redraws are reported: the session is active and the profiler
    // started the "displayobjects" category.
    virtual bool capturesDisplayObjects() const { return false; }
    // One redraw of node that began at startTime (session time): bounds in
    // the supersampled pixels (factor aaFactor) of the raster context the
    // node is painted in, which lies at the top offset of the stage.
    virtual void recordUpdate(const char* label, DisplayNode* node, const SRECT& bounds, int32_t aaFactor,
                              uint64_t startTime) {
        (void)label, (void)node, (void)bounds, (void)aaFactor, (void)startTime;
    }
    // A bitmap cache surface at (x, y) (supersampled pixels of the context
    // it is drawn in) is about to be painted; popOffset when it is done.
    virtual void pushOffset(int32_t x, int32_t y) { (void)x, (void)y; }
    virtual void popOffset() {}
    // Around a render pass of the stage and a BitmapData draw.
    virtual void beginPass() {}
    virtual void endPass() {}
    // The whole frame's ".rend.update" span: the painted box in stage
    // pixels; sent whenever the session is active.
    virtual void sendRenderUpdate(const SRECT& pixels, uint64_t startTime) { (void)pixels, (void)startTime; }
    // The next BitmapData id (the first is 1); the caller checks that the
    // session is active.
    virtual int32_t nextBitmapDataId() { return 0; }
    // ".player.bitmapdata" for a new bitmap of that size and id, and the
    // BitmapData spans (".rend.bitmapdata.copypixels", ".rend.bitmapdata.draw")
    // with the rectangle in the bitmap's pixels; only while capturing.
    virtual void sendBitmapDataCreated(int32_t width, int32_t height, int32_t id) {
        (void)width, (void)height, (void)id;
    }
    virtual void sendBitmapDataSpan(const char* label, const SRECT& pixels, int32_t id, uint64_t startTime) {
        (void)label, (void)pixels, (void)id, (void)startTime;
    }

protected:
    ~TelemetryReporter() = default;
};

}  // namespace tuvo
