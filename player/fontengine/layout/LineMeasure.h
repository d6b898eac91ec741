#pragma once
// The measure of one line: its natural width together with how much it may
// stretch or shrink, by priority. Priority p occupies [p * 2048, (p + 1) *
// 2048) on the priority axis; a list of segments (length along the axis,
// amount in layout units) covers the axis from 0 upward, so distributing a
// slack walks the bands from the most willing (priority 0) on. Spacing that
// never stops stretching (fill) is kept apart by its own priority.
//
// Widths and amounts are layout units (1/2048 pixel); spacing factors are
// in 1/2048 of their base amount.

#include <cstdint>

#include "player/fontengine/EngineBase.h"

namespace tuvo {

// Error module of the line measure (kind 1: out of memory).
constexpr int32_t kLineMeasureErrorModule = 70;
constexpr int32_t kNoFillPriority = 2147483647;

// How a class or a junction may be spaced. Priorities of -1 mean none.
struct SpacingSpec {
    int32_t shrinkPriority;
    int32_t minimum;
    int32_t optimum;
    int32_t maximum;
    int32_t stretchPriority;
    int32_t fillPriority;
};

struct MeasureSegment {
    int32_t length;  // along the priority axis, 1/2048 priority units
    int32_t amount;  // layout units
    MeasureSegment* next;
};

struct LineMeasure {
    const EngineAllocator* allocator;
    int32_t* errorWord;
    int32_t naturalWidth;
    MeasureSegment* stretch;
    MeasureSegment* shrink;
    int32_t fillPriority;  // lowest fill priority seen, kNoFillPriority when none
    int32_t fillTotal;     // base amounts of the spacing at that fill priority

    // Null (and module 70, kind 1 in the error word) when memory runs out.
    static LineMeasure* create(const EngineAllocator* allocator, int32_t* errorWord);
    static void destroy(LineMeasure* measure);
    // Deep copy; null on failure.
    static LineMeasure* copy(const LineMeasure* measure);
    // Makes target a deep copy of source; false on failure (target is then empty).
    static bool assign(LineMeasure* target, const LineMeasure* source);

    void reset();
    void addWidth(int32_t width) { naturalWidth += width; }
    int32_t width() const { return naturalWidth; }
    // The spacing record applied to base amount a: its optimum joins the natural width,
    // the room to its maximum and minimum the stretch and shrink bands.
    void addSpacing(const SpacingSpec* spacing, int32_t a);
};

struct DistributionResult {
    const EngineAllocator* allocator;
    int32_t position;      // on the priority axis: positive stretching, negative shrinking
    int32_t fillPriority;  // kNoFillPriority when no fill was used
    int32_t fillFactor;    // 1/2048
    int32_t fillAmount;
    int32_t fillTotal;
};

// Distributes target - natural width over the bands and returns the width
// reached: target itself, less when stretch runs out without fill, more
// (overflow) when shrink runs out. With OddBands::Skip, bands of odd
// priority are passed over.
enum class OddBands : uint8_t { Use, Skip };
int32_t distributeMeasure(const LineMeasure* measure, int32_t target, DistributionResult* result, OddBands oddBands);

// The spacing a spacing record gives base amount a under a distribution; with fixed
// set, its optimum.
int32_t spacingFor(const DistributionResult* result, const SpacingSpec* spacing, int32_t a, bool fixed);

// Whether the measure can be brought to width (the allocator's behaviour 0
// says whether odd bands are passed over).
bool measureFits(const LineMeasure* measure, int32_t width);
// The width the measure reaches at width, with the distribution in result.
int32_t measureFitInfo(const LineMeasure* measure, int32_t width, DistributionResult* result);

}  // namespace tuvo
