#include "player/display/FilterPixels.h"

#include <cstddef>

namespace tuvo {

FilterReach filterReach(const FilterList&) { return FilterReach{}; }

void applyFilters(const FilterList&, uint32_t*, int32_t, int32_t) {}

bool sameFilters(const FilterList& a, const FilterList& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const FilterRecord& x = a[i];
        const FilterRecord& y = b[i];
        if (x.kind != y.kind || x.pointY != y.pointY || x.map() != y.map())
            return false;
        for (int k = 0; k < FilterRecord::kMaxValues; ++k)
            if (x.values[k] != y.values[k])
                return false;
        for (int k = 0; k < FilterRecord::kMaxLists; ++k)
            if (x.lists[k] != y.lists[k])
                return false;
    }
    return true;
}

}  // namespace tuvo
