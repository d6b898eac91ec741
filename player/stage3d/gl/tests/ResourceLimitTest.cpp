// The device's resource accounting: each kind's live resources together
// stay within the kind's count and byte limits (a texture kind's bytes
// are its level 0's and half as much for the mip chain), a refused creation is 3691 and frees nothing, and a
// dispose makes room again; the total GPU memory leaves video textures
// out. On the null device, whose accounting is the shared one (buffers,
// which the device keeps in memory, are left to the byte arithmetic the
// textures share).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

// A 2D or cube texture's charge: 4 bytes a texel of level 0, half as much
// again for the mip chain, per face.
int64_t mippedBytes(int64_t side, int64_t faces) { return side * side * 4 * 3 / 2 * faces; }

TEST(ResourceLimits, EachKindsLiveResourcesStayWithinItsLimits) {
    struct Case {
        const char* name;
        int64_t limitBytes;
        int64_t eachBytes;
        int64_t countLimit;
        std::function<uint32_t(Context3DDevice&, Stage3DError&)> create;
    } cases[] = {
        {"2D texture", 512 * kMiB, mippedBytes(2048, 1), 4096,
         [](Context3DDevice& d, Stage3DError& e) {
             auto* t = d.createTexture(kResourceTexture, 2048, 2048, kFormatBgra, false, 0, e);
             return t ? t->id : 0u;
         }},
        {"cube texture", 256 * kMiB, mippedBytes(1024, 6), 4096,
         [](Context3DDevice& d, Stage3DError& e) {
             auto* t = d.createTexture(kResourceCubeTexture, 1024, 1024, kFormatBgra, false, 0, e);
             return t ? t->id : 0u;
         }},
        {"rectangle texture", 512 * kMiB, int64_t(2048) * 2048 * 4, 4096,
         [](Context3DDevice& d, Stage3DError& e) {
             auto* t = d.createTexture(kResourceRectangleTexture, 2048, 2048, kFormatBgra, false, 0, e);
             return t ? t->id : 0u;
         }},
        {"program", 16 * kMiB, 1, 4096,
         [](Context3DDevice& d, Stage3DError& e) {
             auto* p = d.createProgram(e);
             return p ? p->id : 0u;
         }},
        {"video texture", 4, 1, 4,
         [](Context3DDevice& d, Stage3DError& e) {
             auto* t = d.createVideoTexture(e);
             return t ? t->id : 0u;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
        ASSERT_TRUE(d);
        int64_t allowed = std::min(k.countLimit, k.limitBytes / k.eachBytes);
        std::vector<uint32_t> ids;
        Stage3DError e;
        for (int64_t i = 0; i < allowed; ++i) {
            uint32_t id = k.create(*d, e);
            ASSERT_NE(id, 0u) << "refused resource " << i << " of " << allowed << ": " << e.id;
            ids.push_back(id);
        }
        Stage3DError refused;
        EXPECT_EQ(k.create(*d, refused), 0u);
        EXPECT_EQ(refused.id, 3691);
        bool video = std::string(k.name) == "video texture";
        EXPECT_EQ(d->totalGpuMemory(), video ? 0 : allowed * k.eachBytes);
        d->disposeResource(ids.front());
        Stage3DError again;
        EXPECT_NE(k.create(*d, again), 0u) << again.id;
    }
}

TEST(ResourceLimits, AnIndexBufferMayHoldUpTo983039Indices) {
    std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
    ASSERT_TRUE(d);
    Stage3DError e;
    EXPECT_NE(d->createIndexBuffer(983039, e), nullptr);
    EXPECT_EQ(d->createIndexBuffer(983040, e), nullptr);
    EXPECT_EQ(e.id, 3670);
}

}  // namespace
}  // namespace tuvo
