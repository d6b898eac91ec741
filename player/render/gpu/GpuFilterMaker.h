// The GPU filters of a display object's filter records: each record's
// values turned into the parameters of its GPU filter. A displacement
// map's pixels go into a texture the maker keeps until it makes the next
// list's filters or releases them.
#pragma once

#include <memory>
#include <vector>

namespace tuvo {

class GpuFilter;
class GpuRenderer;
class GpuTexture;
class GpuTextureView;
struct FilterRecord;

class GpuFilterMaker {
public:
    explicit GpuFilterMaker(GpuRenderer* renderer);
    ~GpuFilterMaker();
    GpuFilterMaker(const GpuFilterMaker&) = delete;
    GpuFilterMaker& operator=(const GpuFilterMaker&) = delete;

    // The record's GPU filter; null for a kind with no GPU form (the
    // shader filter) and for a colour matrix without its twenty values.
    std::unique_ptr<GpuFilter> make(const FilterRecord& record);
    // Drops the map textures of the filters made so far.
    void release();

private:
    GpuRenderer* renderer_;
    std::vector<std::unique_ptr<GpuTexture>> maps_;
    std::vector<std::unique_ptr<GpuTextureView>> views_;
};

}  // namespace tuvo
