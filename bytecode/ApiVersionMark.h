// The API-version mark of the ABC format: a namespace URI that ends in one
// private-use code unit from U+E294 is visible from API version
// 660 + (unit - U+E294) on. The compiler writes the mark and the VM strips
// it when it interns the namespace, so both take the numbers from here.
#pragma once

#include <cstdint>

namespace tuvo {

// The mark of API index 0 (API version 660).
constexpr uint32_t kApiVersionMarkBase = 0xE294;
// The API versions are numbered from this.
constexpr int32_t kFirstApiVersion = 660;
// The number of API indices (marks U+E294 to U+E2E6).
constexpr int32_t kApiVersionCount = 83;

constexpr uint32_t apiVersionMark(int32_t apiIndex) { return kApiVersionMarkBase + uint32_t(apiIndex); }
constexpr bool isApiVersionMark(uint32_t unit) {
    return unit >= kApiVersionMarkBase && unit < kApiVersionMarkBase + uint32_t(kApiVersionCount);
}

}  // namespace tuvo
