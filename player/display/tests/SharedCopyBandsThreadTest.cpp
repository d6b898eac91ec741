// A large copy from a bitmap that still shares a library bitmap's palette
// pixels runs in bands on the background threads, each band converting the
// shared rows in its own scratch: the result is the palette's colours, and
// the source keeps sharing.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/api/bitmap/BitmapOperations.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/PixelBuffer.h"
#include "player/image/SharedPixelsRef.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

TEST(SharedCopyBandsThread, BandsConvertSharedPaletteRowsEachInItsOwnScratch) {
    constexpr int32_t kSide = 300;
    uint32_t palette[PixelBuffer::kPaletteWords] = {3, 0xFFFF0000u, 0xFF00FF00u, 0x80000080u};
    auto* buffer = new PixelBuffer();
    ASSERT_TRUE(buffer->allocate(PixelFormat::Indexed8, kSide, kSide, palette));
    {
        PixelLock lock(*buffer, PixelAccess::Write);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                buffer->rowAt(y)[x] = uint8_t((x + 2 * y) % 3);
    }
    SharedPixelsRef* ref = SharedPixelsRef::acquire(buffer);
    auto* source = new BitmapDataCore();
    source->initFromCharacter(ref);
    auto* dest = new BitmapDataCore();
    ASSERT_TRUE(dest->construct(kSide, kSide, true, 0));

    launchShellHeap();
    setProcessorCountOverride(4);
    {
        SpinLock claims;
        BackgroundThreadPool pool(&claims, false);
        int32_t bands = 0;
        SRECT changed = copyPixels(*dest, *source, {0, kSide, 0, kSide}, 0, 0, nullptr, 0, 0, CopyAlpha::Replace,
                                   &pool, &bands);
        EXPECT_EQ(changed, (SRECT{0, kSide, 0, kSide}));
        EXPECT_GT(bands, 1);
    }
    setProcessorCountOverride(0);
    shutdownShellHeap();

    EXPECT_TRUE(source->sharesPixels());
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            ASSERT_EQ(dest->row(y)[x], palette[1 + (x + 2 * y) % 3]) << x << "," << y;
    source->release();
    dest->release();
    SharedPixelsRef::release(ref);
}

}  // namespace
}  // namespace tuvo
