/*
 * Builds blocks of clip actions byte by byte, loads them in small movies as legacy content and
 * checks which actions each event puts into the player's queues. In most tests a list of records
 * goes through clipActions(), hex() and movieWith() into loadLegacy(), and queued() or queuedFor()
 * then turns the queues into a short text to compare. The queues belong to the player and loading
 * already fills them, so a test that looks at a single event clears them first. The legacy context
 * is chosen before the load, and clips are touched only inside enter().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/ParsedURL.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipActionList.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo::test {
namespace {

// Clip actions of a placement: the reserved word, the all-events mask and
// the records (flags, size, [key code,] actions), ended by flags 0. Flags
// are 16 bits before SWF 6.
struct Record {
    // One record may serve several events; their bits are then or'ed together.
    uint32_t flags;
    std::vector<uint8_t> body;  // the key code first for keyPress
};
// sizeDelta is added to the stated size of each record while the bytes written stay the same. With
// 1000, a body of 3 bytes claims 1003, which runs past the end of the block.
std::vector<uint8_t> clipActions(int version, const std::vector<Record>& records, int32_t sizeDelta = 0) {
    SwfWriter w;
    // Every flags field, the mask and the end marker included, must have the same width, or the
    // reader would lose its place. The 16-bit form drops the bits above 15.
    auto flags = [&](uint32_t f) {
        if (version >= 6)
            w.putU32(f);
        else
            w.putU16(static_cast<uint16_t>(f));
    };
    w.putU16(0);
    // The mask comes before the records in the block, so it has to be gathered in a pass of its
    // own.
    uint32_t all = 0;
    for (const Record& r : records)
        all |= r.flags;
    flags(all);
    for (const Record& r : records) {
        flags(r.flags);
        // The size covers the key code as well: the body {13, 0x03, 0x00} is stated as 3. The sum
        // is signed so that sizeDelta can also shorten a record.
        w.putU32(static_cast<uint32_t>(static_cast<int32_t>(r.body.size()) + sizeDelta));
        w.putBytes(r.body.data(), static_cast<int32_t>(r.body.size()));
    }
    flags(0);
    return std::vector<uint8_t>(w.buffer, w.buffer + w.length);
}

// Two digits per byte, high half first and without separators: 13 becomes "0d".
std::string hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The action bytes begin with 1, 3 and 4, so the first byte in a queue's text tells which record
// ran. The last record answers to two events. This list must stay above kSwf5Records, which copies
// from it at start-up: objects of one file are initialized in the order they are defined.
const std::vector<Record> kRecords = {
    {kClipEnterFrame, {0x01, 0x02, 0x00}},
    {kClipKeyPress, {13, 0x03, 0x00}},  // Enter only
    {kClipLoad | kClipMouseDown, {0x04, 0x00}},
};
// 16-bit flags have no room for keyPress.
const std::vector<Record> kSwf5Records = {kRecords[0], kRecords[2]};

// The clip is placed under the name c, by which the tests look it up.
std::string movieWith(int version, const std::vector<uint8_t>& actions) {
    return "movie width=100 height=100 rate=24 version=" + std::to_string(version) +
           "\nsprite clip\n  frame\n  frame\nend\nplace clip depth=1 name=c actions=" + hex(actions) + "\n";
}

// The root movie runs as legacy content (clip actions of ActionScript 3
// content are ignored).
void loadLegacy(MoviePlayer& p, int version, const std::vector<uint8_t>& actions) {
    // The context has to be set before load(), since loading the movie already queues actions.
    p.useLegacyContext(version);
    p.load(compileDescription(movieWith(version, actions)));
}

// What the placed clip's actions queue for an event: the first action byte
// of each queued record, queue by queue.
std::string queued(CorePlayer* player) {
    // An entry reads as queue, first byte and length: "2:1/3 " is queue 2, an action starting with
    // 1, 3 bytes long. The first byte of each entry is read unchecked, so this suits only queues
    // that hold action records; queuedFor() tells handlers apart.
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
            // An ASSERT in here leaves only the lambda, not the test, so the loop goes on with the
            // next version.
            ASSERT_NE(clip, nullptr);
            ASSERT_NE(clip->timeline, nullptr);
            auto* list = static_cast<ClipActionList*>(clip->timeline->clipActions);
            ASSERT_NE(list, nullptr) << version;
            EXPECT_EQ(list->allEvents(), kClipEnterFrame | kClipLoad | kClipMouseDown | (version >= 6 ? static_cast<uint32_t>(kClipKeyPress) : 0u));
            // Drops what the load queued, so that the first case starts from empty queues.
            p.player->raz1()->clearActionQueues();
            // The queue argument picks the number in the text: Normal gives 2, Selected 3. Key 13
            // matches the keyPress record, whose queued length is 2 and not 3 because the key code
            // is left out; key 27 matches nothing. Two events in one call queue both matching
            // records in the order of the block.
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
                // Without this the entries of one case would show up in the text of the next.
                p.player->raz1()->clearActionQueues();
            }
        });
    }
}

// With None the matching record stays queued; with ProcessQueues the queues are empty on return
// and updateAfterEvent is reset. The result tells whether a clip had something for the event, so
// kClipRollOver, which is in none of the records, gives false.
TEST(ClipActions, BroadcastsReachClipsAndEmptyTheQueues) {
    MoviePlayer p;
    loadLegacy(p, 6, clipActions(6, kRecords));
    p.enter([&] {
        p.player->raz1()->clearActionQueues();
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
        p.player->raz1()->clearActionQueues();
        // The queues aren't cleared between the two runs, so the load record is item 0 and the
        // enterFrame record item 1.
        list->run(kClipLoad, 0, ClipActionQueue::Normal, nullptr);
        const uint8_t* loadActions = p.player->raz1()->queues[kQueueNormal].items().at(0).actions;
        list->run(kClipEnterFrame, 0, ClipActionQueue::Normal, nullptr);
        const uint8_t* frameActions = p.player->raz1()->queues[kQueueNormal].items().at(1).actions;
        // With -1 the record is found by the address of its actions, otherwise by its index. Index
        // 2 is the load record in kRecords. The last check passes the load actions with index 1,
        // the keyPress record, and gets false: a given index decides over the pointer.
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
        // Cleared first, so that the error checked below can only come from run().
        p.player->contentError().clear();
        EXPECT_FALSE(list->run(kClipEnterFrame, 0, ClipActionQueue::Normal, nullptr));
        EXPECT_TRUE(p.player->contentError().isRaised());
    });
}

// What is queued for one timeline, queue by queue: the first action byte
// and length of action records, "h" and the index of handlers.
std::string queuedFor(CorePlayer* player, const Timeline* timeline) {
    std::string out;
    Raz1PlayerState* s = player->raz1();
    for (int q = 0; q < kQueueCount; ++q) {
        for (const Raz1QueuedAction& a : s->queues[q].items()) {
            // Entries of other timelines, such as the root's own load handler, would otherwise mix
            // into the text.
            if (a.timeline != timeline)
                continue;
            out += std::to_string(q) + ":";
            // A kind of 0 or more marks a handler. The action bytes are read only for the other
            // entries.
            out += a.kind >= 0 ? "h" + std::to_string(a.kind) : std::to_string(a.actions[0]) + "/" + std::to_string(a.length);
            out += " ";
        }
    }
    return out;
}

// Sets the frame count of the first DefineSprite of a movie.
void setSpriteFrameCount(std::vector<uint8_t>& swf, uint16_t count) {
    // The body of a DefineSprite holds the 16-bit id and then the 16-bit frame count, low byte
    // first, so the count sits at offsets 2 and 3. Overwriting it in place leaves all tag lengths
    // valid. The frames inside the sprite stay as they are; only the stated count changes.
    for (const TagRecord& t : walkTags(swf, readMovieHeader(swf).firstTag)) {
        if (t.code == 39) {
            swf[static_cast<size_t>(t.bodyStart) + 2] = static_cast<uint8_t>(count);
            swf[static_cast<size_t>(t.bodyStart) + 3] = static_cast<uint8_t>(count >> 8);
            return;
        }
    }
    FAIL() << "no sprite";
}

TEST(ClipEvents, APlacedClipGetsInitializeAndItsLoadEvent) {
    const std::vector<Record> records = {{kClipInitialize, {0x05, 0x00}}, {kClipLoad, {0x04, 0x00}}};
    struct Case {
        int version;
        bool withActions;
        uint16_t frames;  // 0: the sprite has no frames
        const char* queued;
        bool loadDone;
    };
    // The initialize record goes to queue 0 and the load record or handler to queue 2. With a
    // frame count of 0, version 6 queues no load event and leaves kLoadDone unset, while version 5
    // does both as usual.
    const Case cases[] = {
        {5, true, 2, "0:5/2 2:4/2 ", true},        // no handler methods before version 6
        {6, true, 2, "0:5/2 2:4/2 2:h0 ", true},   // onLoad counts as present
        {6, false, 2, "2:h0 ", true},
        {6, true, 0, "0:5/2 ", false},              // no frames: no load event at placement
        {5, true, 0, "0:5/2 2:4/2 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.version << " " << c.withActions << " " << c.frames);
        MoviePlayer p;
        p.useLegacyContext(c.version);
        std::string d = "movie width=100 height=100 version=" + std::to_string(c.version) +
                        "\nsprite clip\n  frame\n  frame\nend\nplace clip depth=1 name=c" +
                        (c.withActions ? " actions=" + hex(clipActions(c.version, records)) : "") + "\n";
        std::vector<uint8_t> swf = compileDescription(d);
        // The count is patched after compiling, as the description itself always gives the sprite
        // two frames.
        if (c.frames == 0)
            setSpriteFrameCount(swf, 0);
        p.load(swf);
        p.enter([&] {
            DisplayNode* clip = p.root()->node->childNamed("c");
            ASSERT_NE(clip, nullptr);
            ASSERT_NE(clip->timeline, nullptr);
            // The queues are not cleared before this: what the placement queued during the load is
            // the very thing under test.
            EXPECT_EQ(queuedFor(p.player, clip->timeline), c.queued);
            EXPECT_EQ(clip->timeline->hasFlag(Timeline::kLoadDone), c.loadDone);
        });
    }
}

TEST(ClipEvents, ButtonFramesKeysAndFocus) {
    MoviePlayer p;
    p.useLegacyContext(6);
    p.load(compileDescription("movie width=100 height=100 version=6\nsprite button\n  frame label=_up\n"
                              "  frame label=_over\n  frame label=_down\nend\nplace button depth=1 name=b\n"));
    p.enter([&] {
        DisplayNode* button = p.root()->node->childNamed("b");
        ASSERT_NE(button, nullptr);
        Timeline* t = button->timeline;
        struct Case {
            uint32_t event;
            ButtonTransition transition;
            int32_t frame;
        };
        // The cases run in order on one button, each starting from the frame the last one left;
        // _up is 0, _over 1 and _down 2. Dragging out leads to _over normally but to _up with
        // Alternate. The mouse move comes last and must leave frame 1 as it is.
        const Case cases[] = {
            {kClipRollOver, ButtonTransition::Normal, 1},    {kClipPress, ButtonTransition::Normal, 2},
            {kClipReleaseOutside, ButtonTransition::Normal, 0}, {kClipDragOver, ButtonTransition::Normal, 2},
            {kClipDragOut, ButtonTransition::Normal, 1},     {kClipDragOut, ButtonTransition::Alternate, 0},
            {kClipRelease, ButtonTransition::Normal, 1},     {kClipMouseMove, ButtonTransition::Normal, 1},
        };
        for (const Case& c : cases) {
            dispatchClipEvent(*t, c.event, c.transition);
            EXPECT_EQ(t->currentFrame, c.frame) << c.event;
        }
        // A key handler is queued only for the clip that holds the focus.
        p.player->raz1()->clearActionQueues();
        Raz1Object* object = t->raz1Object();
        ASSERT_NE(object, nullptr);
        // A plain number is enough as the member, since the test checks only that a call is
        // queued, not what it does.
        object->setMemberNumber("onKeyDown", 1);
        object->refreshEventBits();
        EXPECT_FALSE(dispatchClipEvent(*t, kClipKeyDown));
        EXPECT_EQ(queuedFor(p.player, t), "");
        // The same event is sent before and after this line, so the focus alone accounts for the
        // different result.
        p.player->displayList()->focusNode.set(p.player->displayList(), button);
        EXPECT_TRUE(dispatchClipEvent(*t, kClipKeyDown));
        EXPECT_EQ(queuedFor(p.player, t), "2:h6 ");
        // Without a handler method nothing is queued for a key.
        EXPECT_FALSE(dispatchClipEvent(*t, kClipKeyUp));
    });
}

TEST(ClipEvents, ConstructRunsThroughAQueueOfItsOwn) {
    MoviePlayer p;
    loadLegacy(p, 6, clipActions(6, {{kClipConstruct, {0x06, 0x00}}}));
    p.enter([&] {
        Timeline* clip = p.root()->node->childNamed("c")->timeline;
        p.player->raz1()->clearActionQueues();
        // Puts an entry for the root into the normal queue beforehand. Finding every queue empty
        // afterwards shows that the dispatch also worked off what was already waiting there.
        p.player->raz1()->queues[kQueueNormal].enqueue(p.root(), nullptr, 0, nullptr);
        EXPECT_TRUE(dispatchConstructEvent(*clip));
        // Its handlers ran with the player's queues, which are empty now.
        for (int q = 0; q < kQueueCount; ++q)
            EXPECT_EQ(p.player->raz1()->queues[q].size(), 0u);
        // Once per frame.
        EXPECT_FALSE(dispatchConstructEvent(*clip));
    });
    // A clip without construct records or handlers queues nothing.
    MoviePlayer q;
    // kRecords has no construct record, so the dispatch has nothing to run and returns false.
    loadLegacy(q, 6, clipActions(6, kRecords));
    q.enter([&] {
        Timeline* clip = q.root()->node->childNamed("c")->timeline;
        q.player->raz1()->clearActionQueues();
        EXPECT_FALSE(dispatchConstructEvent(*clip));
    });
}

TEST(ClipEvents, FrameAndInitActionsGoToTheLegacyQueues) {
    MoviePlayer p;
    p.useLegacyContext(6);
    // The sprite is defined but never placed. Its init actions are queued all the same, under the
    // root movie's timeline, which is why the checks look at the movie.
    p.load(compileDescription("movie width=100 height=100 version=6\nsprite clip\n  frame\nend\n"
                              "frame\n  initaction clip hex=\"07 00\"\n  action hex=\"08 00\"\n"
                              "frame\n  initaction clip hex=\"09 00\"\n"));
    p.enter([&] {
        SwfMovie* movie = p.root();
        // The init and frame actions of the first frame, then the movie's own
        // load handler at the end of its load.
        EXPECT_EQ(queuedFor(p.player, movie), "0:7/2 2:8/2 2:h0 ");
        // Cleared before the advance, so that whatever the second frame queues would stand alone
        // in the text.
        p.player->raz1()->clearActionQueues();
        p.advance();
        EXPECT_EQ(movie->currentFrame, 1);
        // The sprite's init actions ran once; the second record is not queued.
        EXPECT_EQ(queuedFor(p.player, movie), "");
    });
}

}  // namespace
}  // namespace tuvo::test
