// Turns a path into a VectorMesh. It is the path consumer of the shape
// readers: begin, style selections, moveTo, lineTo, curveTo and finish, in
// the order of the movie's shape records. Coordinates are twips.
#pragma once

#include <cstdint>

#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

class MeshBuilder {
public:
    enum class EvenOdd : uint8_t { No, Yes };

    MeshBuilder() = default;
    ~MeshBuilder() { delete mesh_; }
    MeshBuilder(const MeshBuilder&) = delete;
    MeshBuilder& operator=(const MeshBuilder&) = delete;

    void setLargeCoordinates(bool on) { large_ = on; }
    // Every fill index becomes 1 (glyphs, masks), line styles are ignored.
    void setSingleFill(bool on) { singleFill_ = on; }
    // Meshes begun from now on draw from their arrays in memory (no GPU
    // buffers), for meshes rebuilt often.
    void setClientArrays(bool on) { clientArrays_ = on; }
    void setFillOverride(bool on, EvenOdd rule) {
        fillOverride_ = on;
        overrideEvenOdd_ = rule;
    }

    void begin(uint32_t fillCount, uint32_t lineCount);
    // The mesh, owned by the caller from now on.
    VectorMesh* finish();
    void setFill0(uint32_t index, EvenOdd rule);
    void setFill1(uint32_t index, EvenOdd rule);
    void setLine(uint32_t index);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);

private:
    struct Point {
        int32_t x, y;
        friend bool operator==(const Point&, const Point&) = default;
    };
    void emit();
    void emitPending();
    void finishSubpath();
    void pushJoin(Point a, Point b, Point c);
    FillRegion* regionFor(uint32_t index, EvenOdd rule, FillRegion* current);

    uint32_t fill0_ = 0, fill1_ = 0, line_ = 0;
    VectorMesh* mesh_ = nullptr;
    FillRegion* fill0Region_ = nullptr;
    FillRegion* fill1Region_ = nullptr;
    StrokeSet* stroke_ = nullptr;
    Point pen_{0, 0};
    Point pendingStart_{0, 0};
    Point pendingControl_{0, 0};
    Point subpathStart_{0, 0};
    Point firstSegmentEnd_{0, 0};
    bool pendingIsLine_ = false;
    bool noPending_ = true;
    bool singleFill_ = false;
    bool clientArrays_ = false;
    bool fillOverride_ = false;
    EvenOdd overrideEvenOdd_ = EvenOdd::Yes;
    bool large_ = false;
    uint16_t pendingFlags_ = kEdgeStartCap;
};

}  // namespace tuvo
