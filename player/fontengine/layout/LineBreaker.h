#pragma once
// Cutting lines from a shaped glyph run. breakLine measures clusters from
// the line start, keeps the best break that fits (and the first one that
// does not), lets the justifier choose between stretching the short line and
// shrinking the long one, tries soft-hyphen breaks in the word that did not
// fit, and finally writes the space justification adds before and after
// each cluster of the line.
//
// Widths are layout units (1/2048 pixel). A junction is a caret stop when
// its cluster entry has the caret-stop bit; its break value (entry bits
// 4-5) is 1 prohibited, 2 allowed, 3 mandatory (assignBreakOpportunities
// sets them). Trailing clusters the justifier defers (spaces) end a line
// without counting toward its width.

#include <cstdint>

#include "player/fontengine/layout/GlyphRun.h"
#include "player/fontengine/layout/JustifierEngine.h"

namespace tuvo {

enum TabAlignment : int32_t { kTabStart = 1, kTabCenter = 2, kTabDecimal = 3, kTabEnd = 4 };

struct TabStop {
    int32_t position;   // layout units from the line start
    int32_t alignment;  // TabAlignment
};

// The text engine's tab stops.
struct TabStopProvider {
    void* context;
    // The first stop after pen; false when there is none.
    bool (*nextStop)(void* context, int32_t pen, TabStop* stop);
    // Whether a tab left without room still takes one pixel (2048 units).
    bool (*zeroWidthTakesPixel)(void* context);
};

struct DecimalTokenProvider {
    void* context;
    // The index of the record among [first, end) that holds the decimal
    // point a decimal tab aligns on, or -1.
    int32_t (*find)(void* context, const GlyphRun* run, uint32_t first, uint32_t end);
};

struct HyphenationProvider {
    void* context;
    // Writes the indices of the soft-hyphen records of the word [first,
    // end) in the order they are to be tried; returns how many (at most
    // max).
    int32_t (*softHyphens)(void* context, const GlyphRun* run, uint32_t first, uint32_t end, uint32_t* hyphens,
                           int32_t max);
    // A shaped run of the word's part [first, hyphen] as it ends a line,
    // with a visible hyphen; null when there is none. Its records replace
    // the part in place; the caller destroys the run.
    GlyphRun* (*hyphenate)(void* context, const GlyphRun* run, uint32_t first, uint32_t hyphen);
};

enum LineBreakFlags : uint32_t {
    // Something always goes on the line, even a first cluster wider than it.
    kLineAlwaysFits = 1,
    // Soft hyphens are not tried (the line is forced where it fits).
    kLineNoHyphenation = 2,
};

struct LineBreakResult {
    uint32_t trailingStart;  // where the line's deferred trailing part begins
    uint32_t lineEnd;        // index of the first record after the line
    int32_t naturalWidth;
    int32_t width;      // the width the distribution reached
    int32_t hasTabs;    // the line holds a tab cluster
    int32_t replay;     // a soft-hyphen substitution was kept: replay before breaking a later line out of order
};

// Breaks the line that starts at first among the records [first, end) to
// the width. Returns the new end of the range (end plus the records a kept
// substitution added); a run whose error word is set is left unchanged.
uint32_t breakLine(GlyphRun* run, uint32_t first, uint32_t end, int32_t width, uint32_t flags, JustifierEngine* engine,
                   const TabStopProvider* tabs, const DecimalTokenProvider* decimals,
                   const HyphenationProvider* hyphenation, LineBreakResult* result);

}  // namespace tuvo
