// The outline edge builder: how shape outlines become the edges the hit
// test and the touch search read (fill ids, not raster fills). A curve (a line or a quadratic
// curve in raster units) is oriented downwards, split until every piece is
// monotonic in y and short (at most 256 units high and, from SWF 8, wide),
// clipped to the 16-bit coordinate range of content below SWF 13, and
// appended to an edge list with the fills of its two sides.
//
// Edges come from the list's own blocks; running out of memory takes the
// heap's abort path, so an outline never has silent holes. A curve that
// still needs splitting at depth 16 is dropped and counted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// The fill on either side of an edge: an index into the owner's fill table
// (0: none).
using FillId = uint32_t;

// How an edge changes the fill it bounds.
enum OutlineRule : uint8_t {
    kOutlineRuleTwoSided = 0,  // the edge separates fill0 and fill1
    kOutlineRuleEvenOdd = 1,
    kOutlineRuleNonZero = 2,
};

struct OutlineCurve {
    int32_t x1, y1, cx, cy, x2, y2;
    bool straight;
};

struct OutlineEdge {
    OutlineEdge* next;
    FillId fill0;
    FillId fill1;
    int32_t x1, y1;  // upper end (smaller y)
    int32_t cx, cy;
    int32_t x2, y2;  // lower end
    uint8_t straight;
    uint8_t fillRule;
    int8_t direction;  // 1: ran downwards as given; -1: turned round
    int16_t strokeWidth;
};

// A list of edges that owns their memory (blocks from the system allocator).
class OutlineEdgeList {
public:
    OutlineEdgeList() = default;
    ~OutlineEdgeList() { clear(); }
    OutlineEdgeList(const OutlineEdgeList&) = delete;
    OutlineEdgeList& operator=(const OutlineEdgeList&) = delete;

    OutlineEdge* first() const { return head_; }
    size_t size() const { return count_; }
    // A zeroed edge pushed at the front of the list.
    OutlineEdge* push();
    void clear();

private:
    struct Block;
    OutlineEdge* head_ = nullptr;
    Block* blocks_ = nullptr;
    size_t used_ = 0;  // edges used in the newest block
    size_t count_ = 0;
};

class OutlineEdgeBuilder {
public:
    static constexpr int32_t kMaxDepth = 16;
    static constexpr int32_t kMaxPieceSize = 256;

    OutlineEdgeBuilder(OutlineEdgeList& edges, int32_t swfVersion) : edges_(edges), swfVersion_(swfVersion) {}

    FillId fill0 = 0;
    FillId fill1 = 0;
    uint8_t fillRule = kOutlineRuleTwoSided;
    int16_t strokeWidth = 0;

    void addCurve(const OutlineCurve& curve);

    // Pieces dropped because they still needed splitting at depth 16, over
    // every builder (a diagnostic counter).
    static uint64_t droppedPieces();

private:
    void splitAtMiddle(const OutlineCurve& c);
    void splitAtYExtremum(const OutlineCurve& c);
    void addHalves(const OutlineCurve& a, const OutlineCurve& b);
    void store(const OutlineCurve& c, bool turned);

    OutlineEdgeList& edges_;
    int32_t swfVersion_;
    int32_t depth_ = 0;
};

}  // namespace tuvo
