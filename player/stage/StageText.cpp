// What the stage's pointer means to text fields besides the press it hands
// them: the link styles of the field under the pointer, the scrolling of a
// field whose press is held outside it, and the click count of quick
// presses (double and triple clicks select words and paragraphs).
#include <cmath>

#include "player/api/display/DisplayObject.h"
#include "player/api/text/TextFieldObject.h"
#include "player/base/geom/SMATRIX.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/stage/MouseDispatch.h"
#include "player/stage/StageHost.h"
#include "player/text/RichEdit.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

namespace {

DisplayObject* textObjectOf(GCWeakRef* ref) { return ref ? static_cast<DisplayObject*>(ref->get()) : nullptr; }

// A point far outside every field: the pointer has left it.
constexpr double kNoPoint = -1e9;

// Presses further apart than this (window pixels, on either axis) start a
// new click.
constexpr double kClickSlopPixels = 4;

}  // namespace

bool StageHost::toNodeTwips(const DisplayNode* node, double x, double y, double* tx, double* ty) const {
    SMATRIX inverse;
    if (!nodeToDeviceMatrix(node).invert(inverse, PlayerRules::Swf8))
        return false;
    int32_t aa = list_ ? list_->aaFactor : 1;
    FloatPoint p = inverse.transformPointF(FloatPoint{float(x * aa), float(y * aa)});
    *tx = p.x;
    *ty = p.y;
    return true;
}

void StageHost::hoverText(double x, double y) {
    TextFieldObject* field = textFieldOf(static_cast<DisplayObject*>(objectUnderPoint(x, y)));
    DisplayObject* old = textObjectOf(hoveredText_);
    if (old && old != field)
        textFieldHover(old, kNoPoint, kNoPoint, false);
    hoveredText_ = field ? gcOf(field)->getWeakRef(field) : nullptr;
    DisplayNode* node = field ? field->node() : nullptr;
    double fx = 0, fy = 0;
    if (node && !node->destroyed && toNodeTwips(node, x, y, &fx, &fy))
        textFieldHover(field, fx, fy, buttonDown_);
}

// A legacy field (no script object) scrolls through its engine.
void StageHost::autoScrollText() {
    auto* node = pressedText_ ? static_cast<DisplayNode*>(pressedText_->get()) : nullptr;
    if (!buttonDown_ || !node || node->destroyed)
        return;
    int64_t now = int64_t(player_->platform().currentTimeMs());
    if (DisplayObject* field = DisplayObject::ofNode(node)) {
        textFieldAutoScroll(field, now);
    } else if (TextFieldContent* legacy = legacyFieldOf(node); legacy && legacy->edit().dragAutoScroll(now)) {
        showLegacyFieldChange(node, legacy);
    }
}

int32_t StageHost::countTextClick(DisplayNode* field, double x, double y) {
    double now = player_->platform().currentTimeMs();
    bool again = textClicks_ > 0 && clickedText_ && clickedText_->get() == field &&
                 now - textClickMs_ < double(MouseDispatch::kDoubleClickMs) &&
                 std::fabs(x - textClickX_) <= kClickSlopPixels && std::fabs(y - textClickY_) <= kClickSlopPixels;
    textClicks_ = again ? textClicks_ + 1 : 1;
    clickedText_ = gcOf(field)->getWeakRef(field);
    textClickMs_ = now;
    textClickX_ = x;
    textClickY_ = y;
    return textClicks_;
}

}  // namespace tuvo
