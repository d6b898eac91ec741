#include "player/text/LinePrefixes.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {
// The shortest piece of a stretch measured at once, in units.
constexpr int32_t kFirstPrefixPiece = 64;
}  // namespace

RichEdit::LinePrefixes::LinePrefixes(RichEdit& edit, const ELine& line, const LineFrame& frame)
    : edit_(edit), line_(line), frame_(frame), scope_(edit.renderer_), visible_(line.visibleCount()),
      masked_(edit.password()) {
    xs_.push_back(frame.startX);
}

double RichEdit::LinePrefixes::at(int32_t k) {
    k = std::clamp(k, 0, visible_);
    if (k > known())
        extendTo(k);
    return xs_[size_t(k)];
}

int32_t RichEdit::LinePrefixes::firstBeyond(double limit, int32_t end) {
    for (int32_t k = 1; k <= end; ++k)
        if (at(k) > limit)
            return k;
    return end + 1;
}

int32_t RichEdit::LinePrefixes::firstReaching(double limit, int32_t end) {
    for (int32_t k = 0; k <= end; ++k)
        if (at(k) >= limit)
            return k;
    return end + 1;
}

// As measureStretch walks a line: a tab (unless the field shows a password)
// jumps to its stop; a stretch of one format is measured from its first
// unit, each prefix's width truncated toward zero. A stretch's end is
// looked for only as far as a piece reaches.
void RichEdit::LinePrefixes::extendTo(int32_t k) {
    if (!edit_.renderer_) {
        xs_.resize(size_t(k) + 1, xs_.front());
        return;
    }
    while (known() < k) {
        int32_t from = known();
        if (stretchClosed_ && from == stretchReach_) {
            const EChar& c = line_.at(from);
            stretchStart_ = from;
            if (c.code == '\t' && !masked_) {
                xs_.push_back(edit_.tabEnd(line_, from, xs_.back(), frame_));
                stretchReach_ = from + 1;
                continue;
            }
            stretchReach_ = from + 1;
            stretchClosed_ = false;
            pieceLength_ = 0;
        }
        // The stretch's first units again, at least what is asked and twice
        // the last piece: each prefix's sum starts at the stretch.
        int32_t want = stretchStart_ + std::max({k - stretchStart_, 2 * pieceLength_, kFirstPrefixPiece});
        uint16_t format = line_.at(stretchStart_).charFormat;
        while (!stretchClosed_ && stretchReach_ < want) {
            if (stretchReach_ < visible_ && line_.at(stretchReach_).charFormat == format &&
                (masked_ || line_.at(stretchReach_).code != '\t'))
                ++stretchReach_;
            else
                stretchClosed_ = true;
        }
        int32_t n = std::min(stretchReach_, want) - stretchStart_;
        units_.clear();
        for (int32_t i = stretchStart_; i < stretchStart_ + n; ++i)
            units_.push_back(masked_ ? u'*' : char16_t(line_.at(i).code));
        int32_t after = stretchStart_ + n;
        char16_t next = after < visible_ ? (masked_ ? u'*' : char16_t(line_.at(after).code)) : 0;
        int32_t current = -1;
        edit_.selectFormat(format, &current);
        widths_.resize(size_t(n));
        double x = xs_[size_t(stretchStart_)];
        edit_.renderer_->measurePrefixes(units_.data(), next, n, x, widths_.data());
        xs_.resize(size_t(stretchStart_) + 1);
        for (int32_t m = 0; m < n; ++m)
            xs_.push_back(x + std::trunc(widths_[size_t(m)]));
        pieceLength_ = n;
    }
}

}  // namespace tuvo
