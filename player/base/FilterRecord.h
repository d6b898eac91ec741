// The native copy of a script filter that a display object carries: the
// filter's kind and its values in the order of its class's constructor
// parameters (numbers, colours, flags as 0 or 1, names as their index in
// the class's name table; arrays in `lists`, in parameter order). A
// displacement map keeps its map bitmap counted; a point keeps x in its
// value and y in `pointY`; a shader filter keeps its kernel, shared by the
// record's copies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tuvo {

class PixelStore;
struct ShaderKernel;

// Numbered as the SWF filter list numbers them (0 to 7), then the two
// filters only script makes.
enum class FilterKind : uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
    DisplacementMap = 8,
    Shader = 9,
};

struct FilterRecord {
    static constexpr int kMaxValues = 12;
    static constexpr int kMaxLists = 3;

    FilterKind kind = FilterKind::Blur;
    double values[kMaxValues] = {};
    double pointY = 0;
    // The scale a displacement map's map is read at: a list shown at a view
    // scale (filtersAtScale) reads the map drawn at that scale, as it reads
    // the map's place and the displacement scaled.
    double mapScaleX = 1;
    double mapScaleY = 1;
    std::vector<double> lists[kMaxLists];
    std::shared_ptr<const ShaderKernel> shader;

    FilterRecord() = default;
    FilterRecord(const FilterRecord& other);
    FilterRecord& operator=(const FilterRecord& other);
    ~FilterRecord();

    PixelStore* map() const { return map_; }
    // Holds one reference on the bitmap (null releases the held one).
    void setMap(PixelStore* map);

private:
    PixelStore* map_ = nullptr;
};

using FilterList = std::vector<FilterRecord>;

// The id of a filter's kind in the SWF filter-list record (0 to 7); the
// two kinds only script makes continue the numbering (8 and 9).
inline uint8_t swfFilterId(const FilterRecord& filter) { return static_cast<uint8_t>(filter.kind); }

// The script class of a filter's kind ("BlurFilter", ...): the name its
// telemetry spans carry.
const char* filterClassName(FilterKind kind);

// An angle of a filter record (degrees) in radians: reduced by the
// floating-point remainder of 360, its sign kept; 0 for an angle that is
// not finite.
double degreesToRadians(double degrees);

}  // namespace tuvo
