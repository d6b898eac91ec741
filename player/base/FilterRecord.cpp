#include "player/base/FilterRecord.h"

#include "player/base/PixelStore.h"

#include <cmath>

namespace tuvo {

double degreesToRadians(double degrees) {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
    return std::isfinite(degrees) ? std::fmod(degrees, 360.0) * kRadiansPerDegree : 0;
}

FilterRecord::FilterRecord(const FilterRecord& other) { *this = other; }

FilterRecord& FilterRecord::operator=(const FilterRecord& other) {
    if (this == &other)
        return *this;
    kind = other.kind;
    for (int i = 0; i < kMaxValues; ++i)
        values[i] = other.values[i];
    pointY = other.pointY;
    for (int i = 0; i < kMaxLists; ++i)
        lists[i] = other.lists[i];
    shader = other.shader;
    setMap(other.map_);
    return *this;
}

FilterRecord::~FilterRecord() { setMap(nullptr); }

void FilterRecord::setMap(PixelStore* map) {
    if (map)
        map->retain();
    if (map_)
        map_->release();
    map_ = map;
}

}  // namespace tuvo
