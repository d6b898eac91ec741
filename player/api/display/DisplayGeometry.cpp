// The geometry of display objects: scales, rotation, size and alpha over
// the node's legacy transform cache and colour transform; points between
// coordinate spaces; bounds; hit tests. Script values are pixels, factors
// and degrees; the node keeps twips, percent and 8.8 multipliers.
#include <cmath>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayGeometry3D.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/Transform3D.h"
#include "player/api/display/NodeGeometry.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/display/TwipConversion.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// An object value passed here must be a DisplayObject, since the cast does not test it. Null and
// primitive values give a null node, and the callers check for that.
DisplayNode* nodeOf(ScriptValue receiver) {
    return isObjectValue(receiver) ? static_cast<DisplayObject*>(valuePointer(receiver))->node() : nullptr;
}

ScriptValue number(MethodEnv* env, double v) { return env->core()->doubleToValue(v); }
double numberArg(MethodEnv* env, ScriptValue v) { return env->core()->valueToNumber(v); }

// The writes of legacy transform properties in this file go through here, so each one also marks
// the node as script-controlled.
void setLegacy(DisplayNode* n, int32_t property, double value) {
    n->flags |= DisplayNode::kScriptControlled;
    n->setTransformProperty(property, value);
}

// Degrees into -180 .. 180.
double normalizedDegrees(double degrees) {
    // fmod of an infinity or NaN is NaN, which would then pass both range tests below and reach
    // the node or the script.
    if (!std::isfinite(degrees))
        return 0;
    // fmod keeps the sign of its first argument, so the result lies between -360 and 360 and one
    // turn at most corrects it: 270 becomes -90, -270 becomes 90, and 540 becomes 180, which stays
    // as it is.
    double d = std::fmod(degrees, 360.0);
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

double sizeOf(DisplayNode* n, int32_t property) {
    // Strokes count towards width and height. Bounds from xmin 40 to xmax 240 twips give a width
    // of 10 pixels; an empty rectangle is caught first, because its edges need not subtract to 0.
    SRECT r = boundsInParent(n, StrokeBounds::Include);
    if (r.isEmpty())
        return 0;
    return (property == DisplayNode::kPropWidth ? r.xmax - r.xmin : r.ymax - r.ymin) / 20.0;
}

// A script point's x and y as twips (truncated; NaN gives 0).
SPOINT twipsOfPoint(MethodEnv* env, ScriptValue point) {
    Toplevel* tl = env->toplevel();
    ExecCore* core = env->core();
    // The coordinates are looked up by public name, so the class of the argument is not tested
    // here.
    double x = core->valueToNumber(tl->getPublicProperty(point, core->internStringLatin1("x")));
    double y = core->valueToNumber(tl->getPublicProperty(point, core->internStringLatin1("y")));
    return {pixelsToTwipsTruncated(x), pixelsToTwipsTruncated(y)};
}

// Dividing by 20.0 rather than 20 keeps the fraction of a pixel: 33 twips become 1.65.
ScriptValue newPoint(MethodEnv* env, SPOINT twips) {
    return static_cast<PlayerTopScope*>(env->toplevel())->newPoint(twips.x / 20.0, twips.y / 20.0);
}

ScriptValue boundsIn(MethodEnv* env, ScriptValue self, ScriptValue targetValue, StrokeBounds strokes) {
    DisplayNode* n = nodeOf(self);
    if (!n)
        return kNullObject;
    // Without a target object the bounds are measured in the object's own space. A target object
    // that has no node leads to ownBounds instead.
    DisplayNode* target = isObjectValue(targetValue) ? nodeOf(targetValue) : n;
    SRECT r = target ? boundsInSpaceOf(n, target, strokes) : ownBounds(n, strokes);
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    // An empty rectangle is given to script as four zeros, whatever its edges hold.
    if (r.isEmpty())
        return scope->newRectangle(DoubleRect{0, 0, 0, 0});
    return scope->newRectangle(DoubleRect{r.xmin / 20.0, r.ymin / 20.0, r.xmax / 20.0, r.ymax / 20.0});
}


}  // namespace

namespace {

// A property with a 2D value (in the node's legacy units, then scaled) and
// a 3D one the record gives.
ScriptValue get2DOr3D(MethodEnv* env, ScriptValue self, Property3D p, double DisplayNode::*field, double scale) {
    DisplayNode* n = nodeOf(self);
    if (!n)
        return number(env, 0.0);
    // The member pointer is applied before the multiplication, so a field of 150 percent with
    // scale 0.01 gives 1.5.
    double v = n->*field * scale;
    if (field == &DisplayNode::rotationDegrees)
        v = normalizedDegrees(v);
    // The 2D value is the starting point: get3DProperty overwrites it for an object with a 3D
    // record and leaves it alone otherwise.
    get3DProperty(n, p, v);
    return number(env, v);
}

void set2DOr3D(MethodEnv* env, ScriptValue self, Property3D p, int32_t legacy, double value) {
    DisplayNode* n = nodeOf(self);
    if (!n)
        return;
    // The record is tested first because set3DProperty would give a 2D node a record. Without one,
    // a factor is stored as percent (1.5 as 150), while rotation stays in degrees and is only
    // brought into range.
    if (transform3DOf(n))
        set3DProperty(n, p, value);
    else if (legacy == DisplayNode::kPropRotation)
        setLegacy(n, legacy, normalizedDegrees(value));
    else
        setLegacy(n, legacy, value * 100.0);
    (void)env;
}

}  // namespace

ScriptValue native_DisplayObject_get_scaleX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get2DOr3D(env, argv[0], Property3D::ScaleX, &DisplayNode::xScalePercent, 0.01);
}

ScriptValue native_DisplayObject_set_scaleX(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The argument is converted before set2DOr3D looks up the node, so the conversion takes place
    // even when the receiver has no node.
    set2DOr3D(env, argv[0], Property3D::ScaleX, DisplayNode::kPropXScale, numberArg(env, argv[1]));
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_get_scaleY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get2DOr3D(env, argv[0], Property3D::ScaleY, &DisplayNode::yScalePercent, 0.01);
}

ScriptValue native_DisplayObject_set_scaleY(MethodEnv* env, int32_t, ScriptValue* argv) {
    set2DOr3D(env, argv[0], Property3D::ScaleY, DisplayNode::kPropYScale, numberArg(env, argv[1]));
    return kUndefinedValue;
}

// A 3D object's rotation is its rotation about z.
ScriptValue native_DisplayObject_get_rotation(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get2DOr3D(env, argv[0], Property3D::RotationZ, &DisplayNode::rotationDegrees, 1.0);
}

ScriptValue native_DisplayObject_set_rotation(MethodEnv* env, int32_t, ScriptValue* argv) {
    set2DOr3D(env, argv[0], Property3D::RotationZ, DisplayNode::kPropRotation, numberArg(env, argv[1]));
    return kUndefinedValue;
}

namespace {

ScriptValue getSize(MethodEnv* env, ScriptValue self, int32_t property) {
    DisplayNode* n = nodeOf(self);
    return number(env, n ? sizeOf(n, property) : 0.0);
}

// Negative (and NaN) sizes are ignored. A 3D object scales along the axis
// by the ratio of the new size to its present one (an empty object keeps
// its scale).
ScriptValue setSize(MethodEnv* env, ScriptValue self, ScriptValue value, int32_t property) {
    double v = numberArg(env, value);
    DisplayNode* n = nodeOf(self);
    // Written as a negated comparison because NaN fails every comparison; testing v < 0 would let
    // NaN through.
    if (!n || !(v >= 0))
        return kUndefinedValue;
    if (!transform3DOf(n)) {
        // The legacy width and height take pixels, so there is no factor of 100 here as there is
        // for the scales.
        setLegacy(n, property, v);
        return kUndefinedValue;
    }
    // The present size must be measured before the scale changes, since it is the divisor of the
    // ratio.
    double current = sizeOf(n, property);
    Property3D axis = property == DisplayNode::kPropWidth ? Property3D::ScaleX : Property3D::ScaleY;
    double scale = 1;
    get3DProperty(n, axis, scale);
    // An object of scale 2 that measures 50 pixels and is set to 100 gets scale 2 * 100 / 50 = 4.
    // Setting 0 asks for scale 0, which set3DProperty raises to its smallest magnitude.
    if (current != 0)
        set3DProperty(n, axis, scale * v / current);
    return kUndefinedValue;
}

}  // namespace

ScriptValue native_DisplayObject_get_width(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getSize(env, argv[0], DisplayNode::kPropWidth);
}

ScriptValue native_DisplayObject_set_width(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setSize(env, argv[0], argv[1], DisplayNode::kPropWidth);
}

ScriptValue native_DisplayObject_get_height(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getSize(env, argv[0], DisplayNode::kPropHeight);
}

ScriptValue native_DisplayObject_set_height(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setSize(env, argv[0], argv[1], DisplayNode::kPropHeight);
}

// alpha: the colour transform's alpha multiplier (8.8) as a factor.
ScriptValue native_DisplayObject_get_alpha(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    // A multiplier of 128 reads as 0.5 and 256 as 1.
    return number(env, n ? (n->colorTransform().alphaMultiplier * 100.0 / 256.0) / 100.0 : 0.0);
}

// The factor as percent times 2.56, truncated and saturated to the 16-bit
// multiplier; NaN gives 0.
ScriptValue native_DisplayObject_set_alpha(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kUndefinedValue;
    // 0.5 gives 128 exactly, but 0.3 gives 76.8 and is stored as 76, so it reads back as 0.296875.
    double m = numberArg(env, argv[1]) * 100.0 * 2.56;
    // NaN is picked out first because fmin and fmax would drop it and return the limit. The clamp
    // comes before the cast, since converting a double outside the integer's range is undefined; a
    // factor of 200 ends as 32767.
    int16_t multiplier = m != m ? 0 : static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, std::trunc(m))));
    n->flags |= DisplayNode::kScriptControlled;
    // The node is already marked script-controlled at this point, so setting the alpha it has
    // still takes control of it, without a redraw mark.
    if (multiplier == n->colorTransform().alphaMultiplier)
        return kUndefinedValue;
    SCXFORM cx = n->colorTransform();
    cx.alphaMultiplier = multiplier;
    // The flags are recomputed on the edited copy before the node receives it, so that they agree
    // with the new multiplier.
    cx.updateFlags();
    n->setColorTransform(cx);
    n->markDirty(DisplayNode::kDirty);
    return kUndefinedValue;
}

// The pointer where the stage's last pointer search looked, in the
// object's space (pixels).
// Which coordinate of the pointer a getter reads.
enum class PointerAxis : uint8_t { X, Y };

static ScriptValue pointerIn(MethodEnv* env, ScriptValue self, PointerAxis axis) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    SPOINT local;
    // local is uninitialised and may be read only after pointerInNode has returned true; a failure
    // answers 0 for either axis.
    if (!pointerInNode(nodeOf(self), player ? player->displayList() : nullptr, &local))
        return number(env, 0);
    return number(env, (axis == PointerAxis::Y ? local.y : local.x) / 20.0);
}

ScriptValue native_DisplayObject_get_mouseX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return pointerIn(env, argv[0], PointerAxis::X);
}

ScriptValue native_DisplayObject_get_mouseY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return pointerIn(env, argv[0], PointerAxis::Y);
}

ScriptValue native_DisplayObject_globalToLocal(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null and primitives are rejected before x and y are looked up on the point.
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("point");
    DisplayNode* n = nodeOf(argv[0]);
    SPOINT p = twipsOfPoint(env, argv[1]);
    // Without a node the point comes back unconverted, yet still cut to whole twips: 1.23 pixels
    // become 24 twips and return as 1.2.
    return newPoint(env, n ? globalToLocal(n, p) : p);
}

ScriptValue native_DisplayObject_localToGlobal(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("point");
    DisplayNode* n = nodeOf(argv[0]);
    SPOINT p = twipsOfPoint(env, argv[1]);
    return newPoint(env, n ? localToGlobal(n, p) : p);
}

ScriptValue native_DisplayObject_getBounds(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boundsIn(env, argv[0], argv[1], StrokeBounds::Include);
}

ScriptValue native_DisplayObject_getRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boundsIn(env, argv[0], argv[1], StrokeBounds::Exclude);
}

// usePoint: the stage point against the drawn shapes (shapeFlag) or the
// stage bounds, edges included; otherwise the two objects' stage bounds.
ScriptValue native_DisplayObject__hitTest(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The arguments are usePoint, x, y, shapeFlag and the other object, in argv[1] to argv[5]. The
    // last is needed only when usePoint is false, and its null check comes before the receiver's
    // node is looked at.
    bool usePoint = booleanOf(argv[1]);
    if (!usePoint && !isObjectValue(argv[5]))
        env->toplevel()->raiseNullArgumentError("hitTestObject");
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return boolToValue(false);
    if (!usePoint) {
        DisplayNode* other = nodeOf(argv[5]);
        // An object without a node overlaps nothing.
        return boolToValue(other && boundsOverlap(globalBounds(n), globalBounds(other)));
    }
    SPOINT p = {pixelsToTwipsTruncated(numberArg(env, argv[2])), pixelsToTwipsTruncated(numberArg(env, argv[3]))};
    return boolToValue(hitTestStagePoint(n, p, booleanOf(argv[4]) ? HitShape::Shapes : HitShape::Bounds));
}

}  // namespace tuvo
