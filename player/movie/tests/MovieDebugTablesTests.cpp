/*
 * Exercises the tables that map code offsets to source lines and decide where a debugger stops.
 * Each test builds its own copy of one small offset table, then drives it with breakpoints, step
 * modes or lookups. Whether onDebugLine stops depends on the breakpoints and step depth held in
 * the tables together with the stepping flag in DebuggerStepState, so the order of calls within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/moviemodel/MovieDebugTables.h"

namespace tuvo {
namespace {

// File 2: line 10 at offsets 100, 104 and 108; line 11 at 120; file 3 line
// 10 at 200.
MovieDebugTables tables() {
    MovieDebugTables t;
    for (int32_t offset : {100, 104, 108})
        t.addDebugOffset(2, 10, offset);
    t.addDebugOffset(2, 11, 120);
    t.addDebugOffset(3, 10, 200);
    return t;
}

// lineKey takes the line before the file, while addDebugOffset takes the file first; swapped
// arguments would still compile.
const uint32_t kLine10 = MovieDebugTables::lineKey(10, 2);
const uint32_t kLine11 = MovieDebugTables::lineKey(11, 2);

TEST(MovieDebugTables, ABreakpointStopsAtEveryOffsetOfItsLine) {
    MovieDebugTables t = tables();
    DebuggerStepState debugger;
    EXPECT_FALSE(t.setBreakpoint(MovieDebugTables::lineKey(12, 2)));  // no offsets
    ASSERT_TRUE(t.setBreakpoint(kLine10));
    for (int32_t offset : {100, 104, 108}) {
        uint32_t key = 0;
        // Reset on each pass, so a reason left by the previous stop cannot satisfy the check.
        debugger.stopReason = kStopNone;
        EXPECT_TRUE(t.onDebugLine(offset, 1, debugger, &key)) << offset;
        EXPECT_EQ(key, kLine10);
        EXPECT_EQ(debugger.stopReason, kStopBreakpoint);
    }
    EXPECT_EQ(t.breakpointList(), (std::vector<uint8_t>{2, 0, 10, 0}));
    ASSERT_TRUE(t.clearBreakpoint(kLine10));
    // With the depth at 0 and no step mode set, stepping cannot cause a stop, so a false result
    // shows that the breakpoint is gone.
    t.stepDepth = 0;
    for (int32_t offset : {100, 104, 108})
        EXPECT_FALSE(t.onDebugLine(offset, 1, debugger, nullptr)) << offset;
    EXPECT_TRUE(t.breakpointList().empty());
}

TEST(MovieDebugTables, SteppingStopsAtLineStartsWithinItsDepth) {
    MovieDebugTables t = tables();
    DebuggerStepState debugger;
    t.setStepMode(kStepContinue, debugger);
    EXPECT_TRUE(debugger.stepping);
    EXPECT_FALSE(t.onDebugLine(104, 1, debugger, nullptr));  // inside line 10
    uint32_t key = 0;
    EXPECT_TRUE(t.onDebugLine(120, 2, debugger, &key));
    EXPECT_EQ(key, kLine11);
    EXPECT_EQ(debugger.stopReason, kStopStep);
    // A stop records its own call depth, which then limits the following steps: depth 3 is passed
    // over, depth 2 stops.
    EXPECT_EQ(t.stepDepth, 2);
    // Deeper calls run on; the stop's depth and the one before it move.
    EXPECT_FALSE(t.onDebugLine(100, 3, debugger, nullptr));
    EXPECT_TRUE(t.onDebugLine(200, 2, debugger, nullptr));
    // Step over stops anywhere, as the line at or before the offset.
    t.setStepMode(kStepOver, debugger);
    t.stepDepth = 2;
    EXPECT_TRUE(t.onDebugLine(110, 1, debugger, &key));
    EXPECT_EQ(key, kLine10);
    // Step modes and their depths.
    const struct {
        // Step out goes one level up but not below 1 (3 gives 2, 1 stays 1), step into raises 0 to
        // 1, resume takes the previous depth, and the other two set 0.
        int32_t kind, depthBefore, previous, depthAfter;
    } modes[] = {
        {kStepOut, 1, 0, 1}, {kStepOut, 3, 0, 2}, {kStepInto, 0, 0, 1}, {kStepInto, 4, 0, 4},
        {kStepResume, 5, 2, 2}, {kStepContinue, 5, 2, 0}, {kStepOver, 5, 2, 0},
    };
    for (const auto& m : modes) {
        t.stepDepth = m.depthBefore;
        t.previousStepDepth = m.previous;
        // Starts from a breakpoint stop with stepping off, so both fields have to be set by the
        // mode under test.
        debugger = DebuggerStepState{kStopBreakpoint, false};
        t.setStepMode(m.kind, debugger);
        EXPECT_EQ(t.stepDepth, m.depthAfter) << m.kind;
        EXPECT_EQ(debugger.stopReason, kStopNone);
        EXPECT_EQ(debugger.stepping, m.kind != kStepOver && m.kind != kStepResume) << m.kind;
    }
}

TEST(MovieDebugTables, RecordsIdsAndLineLookups) {
    MovieDebugTables t = tables();
    EXPECT_TRUE(t.addDebugScript({7, "a.as", "trace(1)"}));
    // A second script with a used id is refused and the first one stays.
    EXPECT_FALSE(t.addDebugScript({7, "b.as", ""}));
    ASSERT_NE(t.debugScript(7), nullptr);
    EXPECT_EQ(t.debugScript(7)->name, "a.as");
    t.addRegisterRecord(100, {{"this", "x"}});
    ASSERT_NE(t.registerRecordAt(100), nullptr);
    EXPECT_EQ(t.registerRecordAt(104), nullptr);

    using Match = MovieDebugTables::LineMatch;
    EXPECT_FALSE(t.lineKeyAt(110, Match::Exact));
    ASSERT_TRUE(t.lineKeyAt(110, Match::AtOrBefore));
    EXPECT_EQ(t.lineKeyAt(110, Match::AtOrBefore)->first, kLine10);
    EXPECT_EQ(t.lineKeyAt(110, Match::AtOrBefore)->second, 2);  // the third offset
    // Offset 99 lies before the first entry, so there is nothing to fall back to.
    EXPECT_FALSE(t.lineKeyAt(99, Match::AtOrBefore));

    // The counter shows when an id is allocated: file 2 takes 40 and reuses it, so file 3 gets 41.
    int32_t next = 40;
    auto allocate = [&] { return next++; };
    EXPECT_EQ(t.debugModuleId(kLine10, allocate), 40);
    EXPECT_EQ(t.debugModuleId(kLine11, allocate), 40);  // same file
    EXPECT_EQ(t.debugModuleId(MovieDebugTables::lineKey(10, 3), allocate), 41);

    // Without a movie id or a file id, any pair matches.
    const uint8_t movieId[16] = {1, 2, 3};
    const uint8_t other[16] = {9};
    EXPECT_TRUE(t.debugIdsMatch(nullptr));
    EXPECT_TRUE(t.debugIdsMatch(movieId));
    t.setFileDebugId(other);
    EXPECT_FALSE(t.debugIdsMatch(movieId));
    EXPECT_TRUE(t.debugIdsMatch(nullptr));
    t.setFileDebugId(movieId);
    EXPECT_TRUE(t.debugIdsMatch(movieId));

    // Gives clear() a breakpoint to drop, so the empty list below means something.
    t.setBreakpoint(kLine11);
    t.clear();
    EXPECT_EQ(t.debugScript(7), nullptr);
    EXPECT_FALSE(t.lineKeyAt(120, Match::Exact));
    EXPECT_TRUE(t.breakpointList().empty());
    EXPECT_TRUE(t.debugIdsMatch(movieId));
}

}  // namespace
}  // namespace tuvo
