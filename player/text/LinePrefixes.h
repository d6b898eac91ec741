// The x after each prefix of a line, measured once for a reflow: at(k) is
// what measureStretch(line, 0, k, frame.startX, frame) answers, to the bit.
// A line's stretches are measured from its start as far as they are asked
// for, in pieces that double, each piece's prefixes in one renderer call;
// so wrapping a long paragraph costs about twice the characters each line
// keeps, not the rest of the paragraph again on every line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"

namespace tuvo {

class RichEdit::LinePrefixes {
public:
    // The line and frame outlive this; the line is not edited meanwhile.
    LinePrefixes(RichEdit& edit, const ELine& line, const LineFrame& frame);
    LinePrefixes(const LinePrefixes&) = delete;
    LinePrefixes& operator=(const LinePrefixes&) = delete;

    // The x after the first k characters (k past the visible characters
    // counts them all).
    double at(int32_t k);
    // The first k in 1..end whose x exceeds limit (end + 1 when none does).
    // Widths only grow along a line, so every prefix before it fits.
    int32_t firstBeyond(double limit, int32_t end);
    // The first k in 0..end whose x reaches limit (end + 1 when none does).
    int32_t firstReaching(double limit, int32_t end);

private:
    int32_t known() const { return int32_t(xs_.size()) - 1; }
    void extendTo(int32_t k);

    RichEdit& edit_;
    const ELine& line_;
    const LineFrame& frame_;
    TextMeasureScope scope_;
    int32_t visible_;
    bool masked_;
    std::vector<double> xs_;  // xs_[k]: the x after k characters
    // The stretch being measured: from stretchStart_, known to go on to
    // stretchReach_ (its end when stretchClosed_), its first pieceLength_
    // units measured so far.
    int32_t stretchStart_ = 0;
    int32_t stretchReach_ = 0;
    bool stretchClosed_ = true;
    int32_t pieceLength_ = 0;
    std::u16string units_;
    std::vector<double> widths_;
};

}  // namespace tuvo
