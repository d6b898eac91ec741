// The glyph outline holder: an owned outline is freed when the holder ends
// or is filled again, a handed-over one is kept, and during a pass it goes
// into the pass's table, which frees it when the pass ends (a free that
// never happens shows as a leak in the address sanitizer's runs).
#include "player/text/GlyphOutlineHolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace tuvo {
namespace {

std::unique_ptr<CsmGlyphOutline> outlineOf(uint32_t code, bool withElements = true) {
    auto o = std::make_unique<CsmGlyphOutline>();
    o->characterCode = code;
    if (withElements)
        o->elements.resize(3);
    return o;
}

TEST(GlyphOutlineHolder, AHolderWithoutAnOutlineReleasesNothing) {
    for (bool handed : {false, true}) {
        PassOutlineScope pass;
        GlyphOutlineHolder holder('a');
        if (handed) {
            EXPECT_EQ(holder.handOver(), nullptr);
        }
        holder.release();
        EXPECT_EQ(holder.outline(), nullptr);
        EXPECT_EQ(pass.find('a'), nullptr);
        EXPECT_TRUE(passOutlineTable->empty());
    }
}

TEST(GlyphOutlineHolder, AnOwnedOutlineIsFreedAndTheHolderEmptied) {
    GlyphOutlineHolder holder('b');
    holder.fill(outlineOf('b', false));  // no elements of its own
    ASSERT_NE(holder.outline(), nullptr);
    holder.release();
    EXPECT_EQ(holder.outline(), nullptr);
    // A builder running again frees the earlier outline first.
    holder.fill(outlineOf('b'));
    holder.fill(outlineOf('c'));
    ASSERT_NE(holder.outline(), nullptr);
    EXPECT_EQ(holder.outline()->characterCode, 'c');
}

TEST(GlyphOutlineHolder, AHandedOverOutlineOutsideAPassBelongsToItsTaker) {
    ASSERT_EQ(passOutlineTable, nullptr);
    CsmGlyphOutline* taken;
    {
        GlyphOutlineHolder holder('d');
        holder.fill(outlineOf('d'));
        taken = holder.handOver();
        holder.release();
        EXPECT_EQ(holder.outline(), taken) << "the holder keeps its pointer";
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->elements.size(), 3u);  // alive after the holder ended
    delete taken;
}

TEST(GlyphOutlineHolder, DuringAPassAHandedOverOutlineLivesInThePassTable) {
    const CsmGlyphOutline* kept;
    {
        PassOutlineScope pass;
        ASSERT_NE(passOutlineTable, nullptr);
        {
            GlyphOutlineHolder holder('e');
            holder.fill(outlineOf('e'));
            kept = holder.handOver();
            holder.release();  // and once more when the holder ends
        }
        EXPECT_EQ(pass.find('e'), kept);
        EXPECT_EQ(passOutlineTable->count('e'), 1u);
        EXPECT_EQ(kept->elements.size(), 3u);
        {
            // An inner pass keeps the outer table.
            PassOutlineScope inner;
            EXPECT_EQ(inner.find('e'), kept);
        }
        EXPECT_EQ(pass.find('e'), kept);
    }
    EXPECT_EQ(passOutlineTable, nullptr);  // the pass freed its outlines
}

}  // namespace
}  // namespace tuvo
