/*
 * Accumulates a line's natural width and two priority-ordered lists of stretch and shrink room,
 * then works out how far a target width pushes into them. Callers feed addWidth and addSpacing
 * first; distributeMeasure turns the sums into a DistributionResult, and spacingFor applies that
 * result to one spacing record at a time. Both ends must agree that priority p starts at p * 2048
 * on the axis. Segments belong to their LineMeasure and return to its allocator, so duplicates go
 * through copy or assign; a plain struct copy would share the lists and free them twice.
 */
#include "player/fontengine/layout/LineMeasure.h"

namespace tuvo {

namespace {

// Serves both as the length of one priority's band and as the scale of spacing factors (2048 =
// 1.0), which is why spacingFor divides by it for both purposes.
constexpr int32_t kBand = 2048;

void freeList(const EngineAllocator* a, MeasureSegment* s) {
    while (s) {
        MeasureSegment* next = s->next;
        engineFree(a, s);
        s = next;
    }
}

MeasureSegment* newSegment(LineMeasure* m, int32_t length, int32_t amount) {
    auto* s = static_cast<MeasureSegment*>(engineAllocate(m->allocator, sizeof(MeasureSegment)));
    if (!s) {
        recordEngineError(m->errorWord, engineErrorCode(2, kLineMeasureErrorModule, kEngineOutOfMemory));
        return nullptr;
    }
    *s = {length, amount, nullptr};
    return s;
}

// On failure the segments copied so far stay linked from *to, so the owner's reset can still free
// them; assign relies on this.
bool copyList(LineMeasure* m, const MeasureSegment* from, MeasureSegment** to) {
    *to = nullptr;
    MeasureSegment** tail = to;
    for (; from; from = from->next) {
        MeasureSegment* s = newSegment(m, from->length, from->amount);
        if (!s) return false;
        *tail = s;
        tail = &s->next;
    }
    return true;
}

// Splits the segment at offset within it; the amount is divided in
// proportion to the lengths.
bool splitSegment(LineMeasure* m, MeasureSegment* s, int32_t offset) {
    // With length 4096, amount 300 and offset 1024, the rest gets 300 * 3072 / 4096 = 225 and s
    // keeps 75. Subtracting, rather than scaling twice, keeps the sum exact whatever mulDiv
    // rounds.
    int32_t secondAmount = mulDiv(s->amount, s->length - offset, s->length);
    MeasureSegment* rest = newSegment(m, s->length - offset, secondAmount);
    if (!rest) return false;
    rest->next = s->next;
    s->next = rest;
    s->amount -= secondAmount;
    s->length = offset;
    return true;
}

// Adds amount to the band of priority p, spread over the band's length.
void addToBand(LineMeasure* m, MeasureSegment** list, int32_t p, int32_t amount) {
    // A priority of -1 (none) ends here. The upper limit keeps bandEnd inside int32_t: the largest
    // p accepted, 1048574, gives 2147481600.
    if (p < 0 || amount == 0 || p > kNoFillPriority / kBand - 1) return;
    int32_t bandStart = p * kBand, bandEnd = bandStart + kBand;
    // Extend the list with empty segments up to the band's end.
    MeasureSegment** link = list;
    int32_t position = 0;
    while (*link) {
        position += (*link)->length;
        link = &(*link)->next;
    }
    // For p = 2 on an empty list this adds a gap of 4096 with amount 0, and the next step adds the
    // band itself. A failed allocation here or below returns before anything is shared out, so the
    // list's total amount is unchanged.
    if (position < bandStart) {
        MeasureSegment* gap = newSegment(m, bandStart - position, 0);
        if (!gap) return;
        *link = gap;
        link = &gap->next;
        position = bandStart;
    }
    if (position < bandEnd) {
        MeasureSegment* tail = newSegment(m, bandEnd - position, 0);
        if (!tail) return;
        *link = tail;
    }
    // Cut at the band's edges, then share the amount by length.
    position = 0;
    // One cut per visit is enough: the rest of a cut segment is visited next and can be cut at the
    // other edge. For p = 1 in a gap of 6144, the first cut leaves 2048 + 4096 and the second 2048
    // + 2048 + 2048.
    for (MeasureSegment* s = *list; s; s = s->next) {
        int32_t end = position + s->length;
        if (position < bandStart && end > bandStart) {
            if (!splitSegment(m, s, bandStart - position)) return;
            end = position + s->length;
        } else if (position < bandEnd && end > bandEnd) {
            if (!splitSegment(m, s, bandEnd - position)) return;
            end = position + s->length;
        }
        position = end;
    }
    int32_t given = 0;
    position = 0;
    for (MeasureSegment* s = *list; s && position < bandEnd; s = s->next) {
        if (position >= bandStart) {
            int32_t end = position + s->length;
            // The last piece takes what rounding left, so the band gets exactly amount.
            int32_t share = end >= bandEnd ? amount - given : mulDiv(amount, s->length, kBand);
            s->amount += share;
            given += share;
        }
        position += s->length;
    }
}

}  // namespace

LineMeasure* LineMeasure::create(const EngineAllocator* allocator, int32_t* errorWord) {
    auto* m = static_cast<LineMeasure*>(engineAllocate(allocator, sizeof(LineMeasure)));
    if (!m) {
        recordEngineError(errorWord, engineErrorCode(1, kLineMeasureErrorModule, kEngineOutOfMemory));
        return nullptr;
    }
    *m = {allocator, errorWord, 0, nullptr, nullptr, kNoFillPriority, 0};
    return m;
}

void LineMeasure::destroy(LineMeasure* measure) {
    if (!measure) return;
    measure->reset();
    engineFree(measure->allocator, measure);
}

LineMeasure* LineMeasure::copy(const LineMeasure* measure) {
    LineMeasure* m = create(measure->allocator, measure->errorWord);
    if (m && !assign(m, measure)) {
        destroy(m);
        return nullptr;
    }
    return m;
}

bool LineMeasure::assign(LineMeasure* target, const LineMeasure* source) {
    // Without this test, reset would free the very lists about to be copied.
    if (target == source) return true;
    // The target keeps its own allocator and error word; just the measured values and lists are
    // replaced.
    target->reset();
    target->naturalWidth = source->naturalWidth;
    target->fillPriority = source->fillPriority;
    target->fillTotal = source->fillTotal;
    if (!copyList(target, source->stretch, &target->stretch) || !copyList(target, source->shrink, &target->shrink)) {
        target->reset();
        return false;
    }
    return true;
}

void LineMeasure::reset() {
    freeList(allocator, stretch);
    freeList(allocator, shrink);
    stretch = shrink = nullptr;
    naturalWidth = 0;
    fillPriority = kNoFillPriority;
    fillTotal = 0;
}

void LineMeasure::addSpacing(const SpacingSpec* spacing, int32_t a) {
    if (!spacing) return;
    naturalWidth += unitsMul(a, spacing->optimum);
    if (spacing->fillPriority >= 0) {
        // The lowest fill priority wins outright: a lower one discards the total gathered so far,
        // an equal one adds to it, a higher one is ignored.
        if (spacing->fillPriority < fillPriority) {
            fillPriority = spacing->fillPriority;
            fillTotal = a;
        } else if (spacing->fillPriority == fillPriority) {
            fillTotal += a;
        }
    }
    if (spacing->maximum != spacing->optimum)
        addToBand(this, &stretch, spacing->stretchPriority, unitsMul(a, spacing->maximum - spacing->optimum));
    // Shrink room is stored as a positive amount (optimum minus minimum), so distributeMeasure can
    // walk both lists with the same loop.
    if (spacing->minimum != spacing->optimum)
        addToBand(this, &shrink, spacing->shrinkPriority, unitsMul(a, spacing->optimum - spacing->minimum));
}

int32_t distributeMeasure(const LineMeasure* m, int32_t target, DistributionResult* r, OddBands oddBands) {
    const bool skipOddBands = oddBands == OddBands::Skip;
    *r = {m->allocator, 0, kNoFillPriority, 0, 0, m->fillTotal};
    // 64 bits, because the difference of two int32_t widths may not fit in 32.
    int64_t slack = static_cast<int64_t>(target) - m->naturalWidth;
    if (slack == 0) return target;
    bool stretching = slack > 0;
    int64_t remaining = stretching ? slack : -slack;
    int64_t position = 0;
    for (const MeasureSegment* s = stretching ? m->stretch : m->shrink; s; s = s->next) {
        bool odd = ((position / kBand) & 1) != 0;
        // A skipped band gives no room but still advances position, so later bands keep their
        // place on the axis.
        if (skipOddBands && odd) {
            position += s->length;
            continue;
        }
        // As remaining is not negative, passing this test means the amount is above zero and the
        // division is defined. A slack of 250 in a first band of 1000 stops at 2048 * 250 / 1000 =
        // 512.
        if (remaining < s->amount) {
            position += static_cast<int64_t>(s->length) * remaining / s->amount;
            r->position = static_cast<int32_t>(stretching ? position : -position);
            return target;
        }
        remaining -= s->amount;
        position += s->length;
    }
    r->position = static_cast<int32_t>(stretching ? position : -position);
    // Natural width 10000, target 9000 and shrink room 400 leave 600 over, so the result is 9600
    // and measureFits says no.
    if (!stretching) return saturate32(static_cast<int64_t>(target) + remaining);  // overflow
    // Without fill the line falls short: natural width 10000, target 12000 and stretch room 500
    // give 10500.
    if (m->fillPriority == kNoFillPriority || m->fillTotal == 0) return saturate32(target - remaining);
    r->fillPriority = m->fillPriority;
    r->fillAmount = saturate32(remaining);
    // With 3000 left and a fill total of 1500 the factor is 4096, twice the base amount.
    r->fillFactor = saturate32(remaining * kBand / m->fillTotal);
    return target;
}

int32_t spacingFor(const DistributionResult* r, const SpacingSpec* spacing, int32_t a, bool fixed) {
    if (!spacing) return 0;
    if (fixed) return unitsMul(a, spacing->optimum);
    bool stretching = r->position >= 0;
    int32_t priority = stretching ? spacing->stretchPriority : spacing->shrinkPriority;
    int32_t limit = stretching ? spacing->maximum : spacing->minimum;
    int64_t reached = stretching ? r->position : -static_cast<int64_t>(r->position);
    int64_t factor = spacing->optimum;
    if (priority >= 0) {
        int64_t start = static_cast<int64_t>(priority) * kBand;
        // Past its band a record gets its full limit, before it the optimum, and inside it a
        // linear share. Shrinking to position -3072 with priority 1, optimum 2048 and minimum 1024
        // gives 2048 - 1024 * 1024 / 2048 = 1536.
        if (reached >= start + kBand)
            factor = limit;
        else if (reached > start)
            factor = spacing->optimum + (reached - start) * (limit - spacing->optimum) / kBand;
    }
    int64_t amount = static_cast<int64_t>(a) * factor / kBand;
    // Only records at the winning fill priority share the leftover, each in proportion to its base
    // amount; fillTotal is the sum of those amounts, so the shares add up to fillAmount apart from
    // rounding.
    if (r->fillPriority != kNoFillPriority && r->fillPriority == spacing->fillPriority && r->fillTotal != 0)
        amount += static_cast<int64_t>(a) * r->fillAmount / r->fillTotal;
    return saturate32(amount);
}

int32_t measureFitInfo(const LineMeasure* measure, int32_t width, DistributionResult* result) {
    return distributeMeasure(measure, width, result,
                             engineQuery(measure->allocator, 0) != 0 ? OddBands::Skip : OddBands::Use);
}

bool measureFits(const LineMeasure* measure, int32_t width) {
    DistributionResult result;
    return measureFitInfo(measure, width, &result) <= width;
}

}  // namespace tuvo
