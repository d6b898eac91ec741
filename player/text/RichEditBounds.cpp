// The rectangle of a RichEdit: set by its owner, or fitted to the text when
// autoSize is on.
#include "player/text/DeviceTextRenderer.h"
#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

constexpr int32_t kGutter = 40;  // twips: the 2-pixel margin around the text

}  // namespace

SRECT RichEdit::viewFor(const SRECT& rect) const {
    SRECT view = SRECT(rect).inflate(-kGutter);
    if (!embedFonts() && !view.isEmpty())
        view = deviceMatrix.transformRect(view);
    return view;
}

void RichEdit::setBounds(const SRECT& rect) {
    bounds = rect;
    setViewRect(viewFor(rect));
    boundsValid_ = false;
}

SRECT RichEdit::layoutBounds() {
    if (autoSize == AutoSizeMode::None || boundsValid_)
        return bounds;
    TextMeasureScope scope(renderer_);
    int64_t width = textWidth();
    if (swfVersion_ >= 8) {
        int64_t widestFrame = 0;
        for (int32_t i = 0; i < lineCount(); ++i) {
            LineFrame f = lineFrame(i);
            widestFrame = std::max<int64_t>(widestFrame, std::max(0, f.firstLineOffset + f.leftMargin) + f.rightMargin);
        }
        width += widestFrame;
    }
    int64_t height = textHeight();
    if (!readOnly() && !hasStyleSheet) {
        if (!charFormat.metricsValid() && renderer_) {
            renderer_->computeMetrics(charFormat, swfVersion_);
            charFormat.flags |= kCharMetricsValid;
        }
        width += charFormat.tabUnit / 2;
    }
    SRECT r{0, int32_t(std::min<int64_t>(width, INT32_MAX / 2)), 0, int32_t(std::min<int64_t>(height, INT32_MAX / 2))};
    if (!embedFonts() && matrixInvertible)
        r = inverseMatrix.transformRect(r);
    r.inflate(kGutter);
    SRECT b = bounds.isEmpty() ? SRECT{0, 0, 0, 0} : bounds;
    SRECT old = b;
    if (!wordWrap()) {
        int32_t w = r.xmax - r.xmin;
        if (charFormat.flags & kCharItalic)
            w += (r.ymax - r.ymin + 3) >> 2;
        switch (autoSize) {
        case AutoSizeMode::Right:
            b.xmin = b.xmax - w;
            break;
        case AutoSizeMode::Center: {
            int32_t middle = int32_t((int64_t(b.xmin) + b.xmax) / 2);
            b.xmin = middle - w / 2;
            b.xmax = middle + w / 2;
            break;
        }
        default:
            b.xmax = b.xmin + w;
            break;
        }
    }
    b.ymax = b.ymin + (r.ymax - r.ymin);
    if (!(b == old)) {
        autoSizePending = true;
        bounds = b;
    }
    scrollV = 0;
    scrollH = 0;
    boundsValid_ = true;
    return bounds;
}

void RichEdit::syncAutoSize() {
    if (autoSize == AutoSizeMode::None)
        return;
    // Fitting changes the view, which may wrap the text again (a narrower
    // view changes nothing for a non-wrapping field, and a wrapping one
    // keeps its width): two passes settle it.
    for (int pass = 0; pass < 2; ++pass) {
        if (!setViewRect(viewFor(layoutBounds())))
            break;
    }
    boundsValid_ = true;
}

}  // namespace tuvo
