// The text engine's session and gate: one session per process with the
// allocator table it hands the font engine, the gate freed by a heap abort
// inside the bracketed work, the memory observer that purges only when the
// gate is free, and the quarter-turn offsets the line walkers share.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/fontengine/FontContext.h"
#include "player/fontengine/FontFile.h"
#include "player/text/TextEngineSession.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

void quietSessionLog(const char*) {}

class SessionHeap : public ::testing::Test {
protected:
    void SetUp() override {
        setHeapLogSink(quietSessionLog);
        heap = launchShellHeap();
        heap->clientCount = 1;
    }
    void TearDown() override {
        enterHeap([] { TextEngineSession::destroyInstance(nullptr); });
        heap->clientCount = 0;
        EXPECT_EQ(shutdownShellHeap(), 0u);
        setHeapLogSink(nullptr);
    }
    PageHeap* heap = nullptr;
};

TEST_F(SessionHeap, OneSessionWithItsAllocatorTable) {
    ASSERT_TRUE(enterHeap([] {
        TextEngineSession* s = TextEngineSession::instance(nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(TextEngineSession::instance(nullptr), s);
        const EngineAllocator* a = s->engineAllocator();
        for (int n : {0, 1, 2, 3})
            EXPECT_EQ(a->query(a, n), 1) << n;
        for (int n : {4, -1, 100})
            EXPECT_EQ(a->query(a, n), 0) << n;
        // Moving a block copies the smaller of its usable size and the new
        // size.
        auto* block = static_cast<uint8_t*>(a->allocate(a, 100));
        for (int i = 0; i < 100; ++i)
            block[i] = uint8_t(i);
        auto* smaller = static_cast<uint8_t*>(a->reallocate(a, block, 40));
        EXPECT_EQ(std::memcmp(smaller, "\0\1\2\3\4\5\6\7", 8), 0);
        EXPECT_EQ(smaller[39], 39);
        auto* larger = static_cast<uint8_t*>(a->reallocate(a, smaller, 100));
        EXPECT_EQ(larger[39], 39);
        a->free(a, larger);
        a->free(a, nullptr);
        FontFile* fallback = s->fallbackFont();
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(s->fallbackFont(), fallback);
        EXPECT_TRUE(s->isFallbackFont(fallback));
        EXPECT_GT(FontFile::unitsPerEm(fallback), 0u);
    }));
}

std::vector<uint8_t> fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A definition's font lives on the session's copy of its bytes: wiping the
// movie's bytes leaves it readable; the same key with other bytes (a new
// definition where a freed one was) opens those, and the first font stays.
TEST_F(SessionHeap, DefinitionFontsOwnTheirBytes) {
    std::vector<uint8_t> sans = fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    std::vector<uint8_t> serif = fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    ASSERT_FALSE(sans.empty());
    ASSERT_FALSE(serif.empty());
    ASSERT_TRUE(enterHeap([&] {
        TextEngineSession* s = TextEngineSession::instance(nullptr);
        ASSERT_NE(s, nullptr);
        std::vector<uint8_t> movieBytes = sans;
        int key = 0;
        FontFile* first = s->openDefinition(&key, movieBytes.data(), uint32_t(movieBytes.size()));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(s->openDefinition(&key, movieBytes.data(), uint32_t(movieBytes.size())), first);
        std::fill(movieBytes.begin(), movieBytes.end(), uint8_t(0xEE));
        // Read after the movie's bytes are gone, against a font over bytes
        // nobody touched.
        int key2 = 0;
        FontFile* reference = s->openDefinition(&key2, sans.data(), uint32_t(sans.size()));
        ASSERT_NE(reference, nullptr);
        int32_t err = 0;
        for (uint32_t c : {0xE9u, 0x416u, uint32_t('W')}) {
            uint32_t glyph = FontFile::glyphForChar(&err, first, c);
            EXPECT_EQ(glyph, FontFile::glyphForChar(&err, reference, c)) << c;
            EXPECT_NE(glyph, 0u) << c;
            EXPECT_EQ(FontFile::advanceWidth(&err, first, glyph), FontFile::advanceWidth(&err, reference, glyph)) << c;
        }
        EXPECT_EQ(err, 0);
        uint32_t glyphA = FontFile::glyphForChar(&err, first, 0xE9u);
        FontFile* second = s->openDefinition(&key, serif.data(), uint32_t(serif.size()));
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(FontFile::glyphForChar(&err, first, 0xE9u), glyphA);
        EXPECT_EQ(err, 0);
    }));
}

// Registered before the gate, so unwound after it: it sees whether the
// abort's unwinding has already freed the gate.
struct GateWitness : AbortUnwindObject {
    bool sawBusy = true;
    void unwind() override {
        if (frame)
            frame->removeUnwindObject(this);
        sawBusy = TextEngineGate::busy();
    }
};

TEST_F(SessionHeap, AHeapAbortInsideTheGateFreesIt) {
    GateWitness witness;
    bool completed = enterHeap([&] {
        EnterFrame::current()->addUnwindObject(&witness);
        TextEngineGateScope gate;
        EXPECT_TRUE(gate.acquired());
        EXPECT_TRUE(TextEngineGate::busy());
        abortOnTooLargeAllocation();
    });
    EXPECT_FALSE(completed);
    EXPECT_FALSE(witness.sawBusy) << "the gate was freed by the abort's unwinding";
    EXPECT_FALSE(TextEngineGate::busy());
    bool again;
    TextEngineGate::acquire(again, GateWait::TryOnly);
    EXPECT_TRUE(again);
    TextEngineGate::release(again);
    TextEngineGate::release(again);  // a second release finds the flag clear
    EXPECT_FALSE(TextEngineGate::busy());
}

TEST_F(SessionHeap, MemoryPressurePurgesOnlyWhenTheGateIsFree) {
    ASSERT_TRUE(enterHeap([] {
        TextEngineSession* s = TextEngineSession::instance(nullptr);
        ASSERT_NE(s, nullptr);
        {
            TextEngineGateScope busy;
            bool second;
            TextEngineGate::acquire(second, GateWait::TryOnly);
            EXPECT_FALSE(second);
            s->memoryObserver.memoryStatusChange(0, 0);
            EXPECT_EQ(s->memoryObserver.purges, 0u);
        }
        s->memoryObserver.memoryStatusChange(1, 2);
        EXPECT_EQ(s->memoryObserver.purges, 0u);
        s->memoryObserver.memoryStatusChange(0, 0);
        EXPECT_EQ(s->memoryObserver.purges, 1u);
        EXPECT_FALSE(TextEngineGate::busy());
    }));
}

TEST(RotateOffset, QuarterTurns) {
    struct Case {
        int32_t rotation, x, y;
    } cases[] = {{0, 13, 14}, {1, 6, 13}, {2, 7, 6}, {3, 14, 7}, {9, 13, 14}};
    for (const Case& c : cases) {
        int32_t x, y;
        rotateOffset(10, 10, c.rotation, 3, 4, &x, &y);
        EXPECT_EQ(x, c.x) << c.rotation;
        EXPECT_EQ(y, c.y) << c.rotation;
    }
}

}  // namespace
}  // namespace tuvo
