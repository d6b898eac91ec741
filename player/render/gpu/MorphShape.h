// A morph shape on the GPU path: its path commands with both end states of
// every coordinate, its morphing styles, and the mesh built for the ratio
// last drawn. The MorphRecorder is the path consumer the morph-shape reader
// fills it through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tuvo {

class GpuLineStyle;
class GpuPaint;
class GpuRenderer;
class MeshBuilder;
class VectorMesh;
struct RenderState;
struct Scale9Grid;

class MorphShape {
public:
    explicit MorphShape(MeshBuilder* builder) : builder_(builder) {}
    ~MorphShape();
    MorphShape(const MorphShape&) = delete;
    MorphShape& operator=(const MorphShape&) = delete;

    // Rebuilds the mesh when the ratio (0.0 to 1.0) changed, then draws it.
    bool draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, float ratio);
    void initStyles(uint32_t fills, uint32_t lines);
    uint32_t fillStyleCount() const { return static_cast<uint32_t>(fillStyles_.size()); }
    uint32_t lineStyleCount() const { return static_cast<uint32_t>(lineStyles_.size()); }
    // The shape owns the styles.
    void setFillStyle(uint32_t index, GpuPaint* paint);
    void setLineStyle(uint32_t index, GpuLineStyle* style);
    size_t memorySize() const;
    VectorMesh* mesh() const { return mesh_; }
    uint32_t meshBuilds() const { return meshBuilds_; }

    // Recording.
    void appendCommand(uint8_t command) { commands_.push_back(command); }
    void appendIndex(uint8_t shortForm, uint32_t index);
    void appendCoordinates(std::initializer_list<int32_t> values) { coordinates_.insert(coordinates_.end(), values); }
    const std::vector<uint8_t>& commands() const { return commands_; }

    MorphShape* next = nullptr;  // of the same cache entry

private:
    void releaseMesh();
    void replay(float ratio);

    std::vector<int32_t> coordinates_;
    std::vector<uint8_t> commands_;
    VectorMesh* mesh_ = nullptr;
    MeshBuilder* builder_;
    std::vector<GpuPaint*> fillStyles_;
    std::vector<GpuLineStyle*> lineStyles_;
    float ratio_ = 0.0f;
    uint32_t meshBuilds_ = 0;
};

// Commands of the recorded form.
enum MorphCommand : uint8_t {
    kMorphMoveTo = 0,
    kMorphLineTo = 1,
    kMorphCurveTo = 2,
    kMorphFill0 = 3,
    kMorphFill1 = 4,
    kMorphLine = 5,
    kMorphFill0Long = 6,
    kMorphFill1Long = 7,
    kMorphLineLong = 8,
};

class MorphRecorder {
public:
    explicit MorphRecorder(MeshBuilder* builder) : builder_(builder) {}
    ~MorphRecorder();
    MorphRecorder(const MorphRecorder&) = delete;
    MorphRecorder& operator=(const MorphRecorder&) = delete;

    void setLargeCoordinates(bool on);
    void begin(uint32_t fillCount, uint32_t lineCount);
    // The shape, owned by the caller from now on.
    MorphShape* finish();
    void setFill0(uint32_t index) { shape_->appendIndex(kMorphFill0, index); }
    void setFill1(uint32_t index) { shape_->appendIndex(kMorphFill1, index); }
    void setLine(uint32_t index) { shape_->appendIndex(kMorphLine, index); }
    void moveTo(int32_t sx, int32_t sy, int32_t ex, int32_t ey);
    void lineTo(int32_t sx, int32_t sy, int32_t ex, int32_t ey);
    void curveTo(int32_t scx, int32_t scy, int32_t sx, int32_t sy, int32_t ecx, int32_t ecy, int32_t ex, int32_t ey);

private:
    MorphShape* shape_ = nullptr;
    MeshBuilder* builder_;
};

}  // namespace tuvo
