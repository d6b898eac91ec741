#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/SecurityContextTable.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/net/ParsedURL.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/raz1/ClipActionList.h"
#include "player/raz1/Raz1PlayerState.h"

namespace tuvo::test {
namespace {

// Clip actions of a placement: the reserved word, the all-events mask and
// the records (flags, size, [key code,] actions), ended by flags 0. Flags
// are 16 bits before SWF 6.
struct Record {
    uint32_t flags;
    std::vector<uint8_t> body;  // the key code first for keyPress
};
std::vector<uint8_t> clipActions(int version, const std::vector<Record>& records, int32_t sizeDelta = 0) {
    SwfWriter w;
    auto flags = [&](uint32_t f) {
        if (version >= 6)
            w.putU32(f);
        else
            w.putU16(static_cast<uint16_t>(f));
    };
    w.putU16(0);
    uint32_t all = 0;
    for (const Record& r : records)
        all |= r.flags;
    flags(all);
    for (const Record& r : records) {
        flags(r.flags);
        w.putU32(static_cast<uint32_t>(static_cast<int32_t>(r.body.size()) + sizeDelta));
        w.putBytes(r.body.data(), static_cast<int32_t>(r.body.size()));
    }
    flags(0);
    return std::vector<uint8_t>(w.buffer, w.buffer + w.length);
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

const std::vector<Record> kRecords = {
    {kClipEnterFrame, {0x01, 0x02, 0x00}},
    {kClipKeyPress, {13, 0x03, 0x00}},  // Enter only
    {kClipLoad | kClipMouseDown, {0x04, 0x00}},
};
// 16-bit flags have no room for keyPress.
const std::vector<Record> kSwf5Records = {kRecords[0], kRecords[2]};

std::string movieWith(int version, const std::vector<uint8_t>& actions) {
    return "movie width=100 height=100 rate=24 version=" + std::to_string(version) +
           "\nsprite clip\n  frame\n  frame\nend\nplace clip depth=1 name=c actions=" + hex(actions) + "\n";
}

// The root movie runs as legacy content (clip actions of ActionScript 3
// content are ignored).
void loadLegacy(MoviePlayer& p, int version, const std::vector<uint8_t>& actions) {
    p.enter([&] {
        ParsedURL parsed("app:/legacy.swf", nullptr, ParsedURL::Resolve::No);
        ContextLookup lookup;
        lookup.swfVersion = version;
        lookup.isAs3 = false;
        lookup.requestType = kRequestMovie;
        lookup.movie = p.root();
        p.root()->setSecurityContext(p.player->securityContexts().findOrCreate(parsed, lookup));
    });
    p.load(compileDescription(movieWith(version, actions)));
}

// What the placed clip's actions queue for an event: the first action byte
// of each queued record, queue by queue.
std::string queued(CorePlayer* player) {
    std::string out;
    Raz1PlayerState* s = player->raz1();
    for (int q = 0; q < kQueueCount; ++q) {
        for (const Raz1QueuedAction& a : s->queues[q].items())
            out += std::to_string(q) + ":" + std::to_string(a.actions[0]) + "/" + std::to_string(a.length) + " ";
    }
    return out;
}

TEST(ClipActions, RecordsRunForTheirEventsInBothFlagWidths) {
    for (int version : {5, 6}) {
        MoviePlayer p;
        loadLegacy(p, version, clipActions(version, version >= 6 ? kRecords : kSwf5Records));
        p.enter([&] {
            DisplayNode* clip = p.root()->node->childNamed("c");
            ASSERT_NE(clip, nullptr);
            ASSERT_NE(clip->timeline, nullptr);
            auto* list = static_cast<ClipActionList*>(clip->timeline->clipActions);
            ASSERT_NE(list, nullptr) << version;
            EXPECT_EQ(list->allEvents(), kClipEnterFrame | kClipLoad | kClipMouseDown | (version >= 6 ? static_cast<uint32_t>(kClipKeyPress) : 0u));
            p.player->clearActionQueues();
            const struct {
                uint32_t events;
                uint8_t key;
                ClipActionQueue queue;
                bool matched;
                const char* queued;
            } cases[] = {
                {kClipEnterFrame, 0, ClipActionQueue::Normal, true, "2:1/3 "},
                {kClipMouseDown, 0, ClipActionQueue::Selected, true, "3:4/2 "},
                {kClipKeyPress, 13, ClipActionQueue::Normal, version >= 6, version >= 6 ? "2:3/2 " : ""},
                {kClipKeyPress, 27, ClipActionQueue::Normal, false, ""},
                {kClipEnterFrame | kClipLoad, 0, ClipActionQueue::Normal, true, "2:1/3 2:4/2 "},
                {kClipMouseUp, 0, ClipActionQueue::Normal, false, ""},
            };
            for (const auto& k : cases) {
                EXPECT_EQ(list->run(k.events, k.key, k.queue, nullptr), k.matched) << k.events;
                EXPECT_EQ(queued(p.player), k.queued) << version << " " << k.events;
                p.player->clearActionQueues();
            }
        });
    }
}

TEST(ClipActions, BroadcastsReachClipsAndEmptyTheQueues) {
    MoviePlayer p;
    loadLegacy(p, 6, clipActions(6, kRecords));
    p.enter([&] {
        p.player->clearActionQueues();
        EXPECT_TRUE(broadcastClipEvent(p.player, kClipMouseDown, ClipEventUpdate::None));
        EXPECT_EQ(queued(p.player), "2:4/2 ");
        p.player->raz1()->updateAfterEvent = true;
        EXPECT_TRUE(broadcastClipEvent(p.player, kClipMouseDown, ClipEventUpdate::ProcessQueues));
        EXPECT_EQ(queued(p.player), "");
        EXPECT_FALSE(p.player->raz1()->updateAfterEvent);
        EXPECT_FALSE(broadcastClipEvent(p.player, kClipRollOver, ClipEventUpdate::ProcessQueues));
    });
}

TEST(ClipActions, LoadAndUnloadRecordsAreFoundByTheirActions) {
    MoviePlayer p;
    loadLegacy(p, 6, clipActions(6, kRecords));
    p.enter([&] {
        auto* list = static_cast<ClipActionList*>(p.root()->node->childNamed("c")->timeline->clipActions);
        p.player->clearActionQueues();
        list->run(kClipLoad, 0, ClipActionQueue::Normal, nullptr);
        const uint8_t* loadActions = p.player->raz1()->queues[kQueueNormal].items().at(0).actions;
        list->run(kClipEnterFrame, 0, ClipActionQueue::Normal, nullptr);
        const uint8_t* frameActions = p.player->raz1()->queues[kQueueNormal].items().at(1).actions;
        EXPECT_TRUE(list->containsLoadOrUnload(loadActions, -1));
        EXPECT_FALSE(list->containsLoadOrUnload(frameActions, -1));
        EXPECT_TRUE(list->containsLoadOrUnload(nullptr, 2));
        EXPECT_FALSE(list->containsLoadOrUnload(loadActions, 1));
    });
}

TEST(ClipActions, ARecordLongerThanItsBlockFailsTheContent) {
    MoviePlayer p;
    loadLegacy(p, 6, clipActions(6, kRecords, 1000));
    p.enter([&] {
        auto* list = static_cast<ClipActionList*>(p.root()->node->childNamed("c")->timeline->clipActions);
        ASSERT_NE(list, nullptr);
        p.player->setContentError(false);
        EXPECT_FALSE(list->run(kClipEnterFrame, 0, ClipActionQueue::Normal, nullptr));
        EXPECT_TRUE(p.player->contentError());
    });
}

}  // namespace
}  // namespace tuvo::test
