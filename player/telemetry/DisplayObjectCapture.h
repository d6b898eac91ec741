// The reports of redrawn display objects, while the profiler's
// "displayobjects" category is on: each redraw of an object is a span
// (".rend.update.object" and its kinds) whose value is a ".region" record:
// where it drew, in stage pixels, the object's instance name and class,
// and whether the object had changed since the last pass ("modified").
// Rectangles drawn into a bitmap cache come out in stage pixels too: the
// bitmap code pushes each cache's position before painting into it, and
// nested caches add up.
//
// The modified mark is the display node's kTelemetryModified flag: the
// display list's update step sets it on the nodes with pending changes
// while a session is active; a pass lists the nodes it reported as
// modified and clears their marks when it ends. The list holds the nodes
// only for the pass (the tree keeps them alive meanwhile); beginPass drops
// whatever a pass that did not end left, without touching it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tuvo {

class DisplayNode;
class TelemetrySession;
class TlmValue;
struct SRECT;

class DisplayObjectCapture {
public:
    explicit DisplayObjectCapture(TelemetrySession* session) : session_(session) {}

    // One redraw of node, begun at startTime (session µs): bounds in the
    // supersampled pixels (factor aaFactor) of the context it is painted
    // in. An empty rectangle is reported (as 0, 0, 0, 0) only when nothing
    // was reported since the redraw began.
    void recordUpdate(const char* label, DisplayNode* node, const SRECT& bounds, int32_t aaFactor, uint64_t startTime);
    // The position of the cache surface about to be painted, in the
    // supersampled pixels of the context it is drawn in.
    void pushOffset(int32_t x, int32_t y);
    void popOffset();
    void beginPass();
    void endPass();

    size_t offsetDepth() const { return offsets_.size(); }
    const std::vector<DisplayNode*>& modifiedNodes() const { return modifiedNodes_; }
    uint64_t lastUpdateTime() const { return lastUpdateTime_; }

private:
    TelemetrySession* session_;
    std::vector<std::pair<int32_t, int32_t>> offsets_;
    std::vector<DisplayNode*> modifiedNodes_;
    uint64_t lastUpdateTime_ = 0;
};

// The region records, both sent as transient typed objects; a new record
// has no reference yet (the caller retains it while it sends it). name and
// symbolName are copied; null writes a null.
TlmValue* makeRegion(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* name, const char* symbolName,
                     bool modified);
TlmValue* makeBitmapDataRegion(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t id);

}  // namespace tuvo
