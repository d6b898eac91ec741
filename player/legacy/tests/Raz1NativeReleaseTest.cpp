// The release handlers of legacy objects' native data: each runs once,
// while its player is whole, whether the collector sweeps the object or the
// object is still alive when the player closes.
#include <algorithm>
#include <string>
#include <vector>

#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// What a handler saw when it ran: the data it freed and whether the
// object's player was still open around it (its VM core alive).
struct ReleaseSeen {
    uintptr_t data;
    bool playerWhole;
};
CorePlayer* gExpectedPlayer = nullptr;
std::vector<ReleaseSeen> gReleases;

void recordRelease(Raz1Object* object, uintptr_t data) {
    CorePlayer* p = object->player();
    gReleases.push_back({data, p == gExpectedPlayer && p->vmCore() != nullptr && !p->isClosed()});
}

class LegacyNativeRelease : public LegacyPlayer {
protected:
    void SetUp() override {
        LegacyPlayer::SetUp();
        gExpectedPlayer = player;
        gReleases.clear();
    }
    void TearDown() override {
        LegacyPlayer::TearDown();
        gExpectedPlayer = nullptr;
    }
    // An object with native data `data` and the recording handler.
    Raz1Object* holder(uintptr_t data) {
        Raz1Object* o = player->raz1()->newObject();
        o->setNativeData(data);
        o->setNativeHandler(&recordRelease);
        return o;
    }
    // Objects the content can no longer reach, made in a frame of their
    // own so that no stale pointer on the stack keeps them.
    __attribute__((noinline)) void makeUnreachable(int32_t count, uintptr_t firstData) {
        for (int32_t i = 0; i < count; ++i)
            holder(firstData + uintptr_t(i));
    }
};

// The collector's own teardown comes after the player is deleted: a
// handler of an object still alive then must already have run, at the
// close, with the player whole.
TEST_F(LegacyNativeRelease, LiveObjectsReleaseAtCloseWithThePlayerWhole) {
    inPlayer([&] {
        Raz1Object* global = player->raz1()->currentGlobalObject();
        for (uintptr_t data : {uintptr_t(11), uintptr_t(12), uintptr_t(13)})
            global->setMember(name(("kept" + std::to_string(data)).c_str()), Raz1Value::fromObject(holder(data)), 0);
        // Cleared again: nothing to release.
        holder(99)->setNativeHandler(nullptr);
    });
    EXPECT_TRUE(gReleases.empty());
    inPlayer([&] { player->close(); });
    ASSERT_EQ(gReleases.size(), 3u);
    std::vector<uintptr_t> freed;
    for (const ReleaseSeen& seen : gReleases) {
        EXPECT_TRUE(seen.playerWhole) << seen.data;
        freed.push_back(seen.data);
    }
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<uintptr_t>{11, 12, 13}));
    AppRuntime::destroyInstance();
    EXPECT_EQ(gReleases.size(), 3u) << "a handler ran again as the collector went";
}

// Objects the collector sweeps while the player runs release then and are
// forgotten: the close releases only the ones still alive, each object's
// handler runs exactly once in all.
TEST_F(LegacyNativeRelease, SweptObjectsReleaseOnceAndAreForgotten) {
    constexpr int32_t kCount = 400;
    inPlayer([&] {
        makeUnreachable(kCount, 1000);
        player->collector()->collect();
        player->collector()->collect();
    });
    size_t swept = gReleases.size();
    EXPECT_GT(swept, 0u) << "the collector swept none of the unreachable objects";
    AppRuntime::destroyInstance();
    ASSERT_EQ(gReleases.size(), size_t(kCount));
    std::vector<uintptr_t> freed;
    for (const ReleaseSeen& seen : gReleases) {
        EXPECT_TRUE(seen.playerWhole) << seen.data;
        freed.push_back(seen.data);
    }
    std::sort(freed.begin(), freed.end());
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(freed[size_t(i)], uintptr_t(1000 + i));
}

}  // namespace
}  // namespace tuvo
