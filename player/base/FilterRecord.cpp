/*
 * Copies and frees filter records with the count on the map bitmap kept balanced, and turns kinds
 * into class names and angles into radians. Copy, assignment and destruction all go through
 * setMap, which is where references are taken and dropped.
 */
#include "player/base/FilterRecord.h"

#include "player/base/PixelStore.h"

#include <cmath>

namespace tuvo {

// The remainder keeps its sign: -450 becomes -90, then about -1.571.
double degreesToRadians(double degrees) {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
    return std::isfinite(degrees) ? std::fmod(degrees, 360.0) * kRadiansPerDegree : 0;
}

// map_ already holds its null initializer here, so the assignment has no old bitmap to release.
FilterRecord::FilterRecord(const FilterRecord& other) { *this = other; }

FilterRecord& FilterRecord::operator=(const FilterRecord& other) {
    if (this == &other)
        return *this;
    kind = other.kind;
    for (int i = 0; i < kMaxValues; ++i)
        values[i] = other.values[i];
    pointY = other.pointY;
    mapScaleX = other.mapScaleX;
    mapScaleY = other.mapScaleY;
    for (int i = 0; i < kMaxLists; ++i)
        lists[i] = other.lists[i];
    shader = other.shader;
    setMap(other.map_);
    return *this;
}

FilterRecord::~FilterRecord() { setMap(nullptr); }

const char* filterClassName(FilterKind kind) {
    switch (kind) {
    case FilterKind::DropShadow:
        return "DropShadowFilter";
    case FilterKind::Blur:
        return "BlurFilter";
    case FilterKind::Glow:
        return "GlowFilter";
    case FilterKind::Bevel:
        return "BevelFilter";
    case FilterKind::GradientGlow:
        return "GradientGlowFilter";
    case FilterKind::Convolution:
        return "ConvolutionFilter";
    case FilterKind::ColorMatrix:
        return "ColorMatrixFilter";
    case FilterKind::GradientBevel:
        return "GradientBevelFilter";
    case FilterKind::DisplacementMap:
        return "DisplacementMapFilter";
    case FilterKind::Shader:
        return "ShaderFilter";
    }
    // Reached only by a value that matches no enumerator.
    return "BitmapFilter";
}

void FilterRecord::setMap(PixelStore* map) {
    // Retaining before releasing keeps the bitmap alive when `map` is the one already held.
    if (map)
        map->retain();
    if (map_)
        map_->release();
    map_ = map;
}

}  // namespace tuvo
