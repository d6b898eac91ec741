/*
 * Carries out the script calls of a Graphics object: it turns their arguments into twips
 * (twentieths of a pixel), flags and colour tables and passes them to the recorder of the owner's
 * display node. The Graphics object keeps only its owner; the drawing belongs to the node, whose
 * recorder ensureGraphics supplies, and a drawing call without a node has no effect. In each
 * native argv[0] is the receiver and the script's arguments follow from argv[1]. Reading back goes
 * the other way: recorded paths become flat arrays whose order the script half relies on, so both
 * sides must change together.
 */
#include "player/api/graphics/GraphicsObject.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "player/image/BitmapDataCore.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/core/PlayerTopScope.h"
#include "player/security/SecurityContext.h"
#include "player/display/GraphicsReadback.h"
#include "player/display/ShapeReadback.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodeBounds.h"
#include "vm/builtins/ArrayClass.h"
#include "player/display/TwipConversion.h"
#include "player/render/raster/GradientRamp.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

GraphicsObject* self(ScriptValue* argv) { return static_cast<GraphicsObject*>(valuePointer(argv[0])); }

double number(MethodEnv* env, ScriptValue v) { return env->core()->valueToNumber(v); }

// A twip position from a value already in twips: saturated, nearest (ties
// to even), NaN as 0.
int32_t twip(double twips) { return int32_t(std::nearbyint(saturateTwips(twips))); }

// Script alpha (1.0 = opaque) as percent; NaN gives 0.
double alphaPercent(double alpha) { return std::isnan(alpha) ? 0.0 : alpha * 100; }

// Both strings are interned, so comparing them as pointers is enough. Null and undefined match no
// name, which lets callers treat them as the default.
bool nameIs(MethodEnv* env, ScriptValue v, PlayerStringIndex name) {
    if (isNullOrUndefined(v))
        return false;
    ExecCore* core = env->core();
    return core->valueToInternedString(v) == playerString(core, name);
}

// Declared as not returning, so callers go straight on to code that relies on the check having
// passed.
[[noreturn]] void raiseInvalidParameter(MethodEnv* env) {
    env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
}

// Reads a matrix field by its public name.
double property(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

// Draws onto the owner node's recorder (made on first use).
struct Pen {
    DisplayNode* node;
    // A reference to the node's own recorder, so a Pen is meant to live only within one native
    // call.
    GraphicsRecorder& recorder;
    // Points arrive as unrounded twips and are rounded here, once. With x and w both 6.6 the right
    // edge is 13.2 and lands on 13; rounding each first would give 14.
    void moveTo(double x, double y) { recorder.moveTo(node, twip(x), twip(y)); }
    void lineTo(double x, double y) { recorder.lineTo(node, twip(x), twip(y)); }
    void curveTo(double cx, double cy, double ax, double ay) {
        recorder.curveTo(node, twip(cx), twip(cy), twip(ax), twip(ay));
    }
};

// One quarter ellipse of drawRoundRect as two quadratic curves meeting at
// its 45 degree point: centre (ccx, ccy), radii, signs pointing from the
// centre toward the rectangle's corner; from the vertical edge's point
// (E1) or the horizontal edge's (E2).
enum class CornerStart : uint8_t { VerticalEdge, HorizontalEdge };
void ellipseCorner(Pen& pen, double ccx, double ccy, double rx, double ry, double sx, double sy, CornerStart start) {
    // The cosine and sine of 22.5 degrees and the cosine of 45. Each control point lies at 22.5
    // degrees from its edge, a little outside the ellipse, at the radius divided by k.
    const double k = 0.923879532511, s = 0.382683432365, h = 0.707106781187;
    double mx = ccx + sx * rx * h, my = ccy + sy * ry * h;
    // With the centre at 0, both radii 100 and both signs 1, the first control is (100, 41.42),
    // the middle (70.71, 70.71) and the second control (41.42, 100).
    double c1x = ccx + sx * (rx / k) * k, c1y = ccy + sy * (ry / k) * s;
    double c2x = ccx + sx * (rx / k) * s, c2y = ccy + sy * (ry / k) * k;
    // Both branches draw the same arc in opposite directions. The pen must already stand at the
    // starting point, as neither branch moves it there.
    if (start == CornerStart::VerticalEdge) {
        pen.curveTo(c1x, c1y, mx, my);
        pen.curveTo(c2x, c2y, ccx, ccy + sy * ry);
    } else {
        pen.curveTo(c2x, c2y, mx, my);
        pen.curveTo(c1x, c1y, ccx + sx * rx, ccy);
    }
}

// One corner of drawRoundRectComplex measured from the rectangle's corner
// (kx, ky): leaving along (lx, ly), entering along (ex, ey), unit steps.
void complexCorner(Pen& pen, double kx, double ky, double lx, double ly, double ex, double ey, double r) {
    // Without a radius the corner is the point (kx, ky) itself, where the neighbouring straight
    // edges meet.
    if (r <= 0)
        return;
    // 2 minus the square root of 2, and 1 minus the cosine of 45 degrees. With a radius of 100 the
    // control points lie 58.58 from the corner along each edge, and the curves meet 29.29 in from
    // both edges.
    const double control = 0.585786437626905, middle = 0.292893218813453;
    // The pen has to be at the corner plus r along (lx, ly) already. The second curve ends at the
    // corner plus r along (ex, ey).
    pen.curveTo(kx + lx * control * r, ky + ly * control * r, kx + (lx + ex) * middle * r,
                ky + (ly + ey) * middle * r);
    pen.curveTo(kx + ex * control * r, ky + ey * control * r, kx + ex * r, ky + ey * r);
}

// The shared reader of beginGradientFill and lineGradientStyle.
void gradient(MethodEnv* env, ScriptValue* argv, FillTarget target) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("type");
    if (isNullOrUndefined(argv[2]))
        env->toplevel()->raiseNullArgumentError("colors");
    // A spread or interpolation name that matches nothing sets no flag, and no flag reads back as
    // pad and rgb. These two arguments therefore raise no error, unlike the type.
    int32_t flags = 0;
    if (nameIs(env, argv[6], kPlayerStrReflect))
        flags |= kGradientSpreadReflect;
    else if (nameIs(env, argv[6], kPlayerStrRepeat))
        flags |= kGradientSpreadRepeat;
    if (nameIs(env, argv[7], kPlayerStrLinearRGB))
        flags |= kGradientLinearRgb;
    GradientShapeKind shape;
    if (nameIs(env, argv[1], kPlayerStrRadial)) {
        shape = GradientShapeKind::Radial;
        // The focal ratio is read for radial gradients only. It is held to -255..255 before the
        // conversion to an integer: -0.5 gives -127.5, rounded to the even -128 and stored in
        // two's complement. pathRecord turns that back into about -0.502.
        double focal = number(env, argv[8]) * 255;
        int32_t f = std::isnan(focal) ? 0 : int32_t(std::nearbyint(std::clamp(focal, -255.0, 255.0)));
        flags |= f & kGradientFocalMask;
    } else if (nameIs(env, argv[1], kPlayerStrLinear)) {
        shape = GradientShapeKind::Linear;
    } else {
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "type");
    }
    auto* colors = static_cast<ScriptObject*>(valuePointer(argv[2]));
    ScriptObject* alphas = isNullOrUndefined(argv[3]) ? nullptr : static_cast<ScriptObject*>(valuePointer(argv[3]));
    ScriptObject* ratios = isNullOrUndefined(argv[4]) ? nullptr : static_cast<ScriptObject*>(valuePointer(argv[4]));
    uint32_t n = colors->getLength();
    // Lists of unequal length make the whole call a no-op without an error, so an earlier fill
    // stays in force. A list that was left out does not count as unequal.
    if ((alphas && alphas->getLength() != n) || (ratios && ratios->getLength() != n))
        return;
    // Stops after the sixteenth are dropped, which keeps the loop within the three tables below.
    uint32_t count = std::min<uint32_t>(n, 16);
    SMATRIX matrix{8000, 0, 0, 8000, 0, 0, kMatrixFixed};  // 0.1220703125: +-16384 units to +-100 pixels
    if (!isNullOrUndefined(argv[5])) {
        // The four factors pass unscaled, because the gradient's square is already measured in
        // twips: 16384 times 0.1220703125 is 2000 twips, or 100 pixels. Only tx and ty are
        // converted from pixels.
        matrix.setFloats(float(property(env, argv[5], "a")), float(property(env, argv[5], "b")),
                         float(property(env, argv[5], "c")), float(property(env, argv[5], "d")));
        // The default matrix holds fixed-point factors, so the mode has to change along with them
        // or the floats would be read in the wrong form.
        matrix.mode = kMatrixFloat;
        matrix.tx = pixelsToTwipsTruncated(property(env, argv[5], "tx"));
        matrix.ty = pixelsToTwipsTruncated(property(env, argv[5], "ty"));
    }
    uint32_t colorTable[16], ratioTable[16];
    double alphaTable[16];
    ExecCore* core = env->core();
    // Missing alphas count as fully opaque, and missing ratios are spread evenly: three stops get
    // 0, 127 and 255. The test for more than one stop avoids a division by zero and gives a single
    // stop the ratio 0.
    for (uint32_t i = 0; i < count; ++i) {
        colorTable[i] = uint32_t(core->valueToInt32(colors->getIndexProperty(i)));
        alphaTable[i] = alphas ? double(float(core->valueToNumber(alphas->getIndexProperty(i)) * 100)) : 100.0;
        ratioTable[i] = ratios ? uint32_t(core->valueToInt32(ratios->getIndexProperty(i)))
                               : (count > 1 ? i * 255u / (count - 1) : 0u);
    }
    // Looked up only after the arguments are read, so a wrong type raises its error even when
    // there is no node to draw on.
    DisplayNode* node = self(argv)->node();
    if (!node)
        return;
    node->ensureGraphics().beginGradientFill(node, shape, int32_t(count), ratioTable, alphaTable, colorTable, matrix,
                                             flags, target);
}

// The shared reader of beginBitmapFill and lineBitmapStyle.
void bitmapFill(MethodEnv* env, ScriptValue* argv, FillTarget target) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bitmap");
    BitmapDataCore* bitmap = static_cast<BitmapDataObject*>(valuePointer(argv[1]))->checkValid(env);
    // Bitmap pixels to twips.
    SMATRIX matrix{20 << 16, 0, 0, 20 << 16, 0, 0, kMatrixFixed};
    if (!isNullOrUndefined(argv[2])) {
        // Unlike a gradient's, these factors are multiplied by 20, since a source unit here is one
        // bitmap pixel. It matches the default matrix, where one pixel covers 20 twips.
        matrix.setFloats(float(property(env, argv[2], "a") * 20), float(property(env, argv[2], "b") * 20),
                         float(property(env, argv[2], "c") * 20), float(property(env, argv[2], "d") * 20));
        matrix.mode = kMatrixFloat;
        matrix.tx = pixelsToTwipsTruncated(property(env, argv[2], "tx"));
        matrix.ty = pixelsToTwipsTruncated(property(env, argv[2], "ty"));
    }
    BitmapRepeat repeat = booleanOf(argv[3]) ? BitmapRepeat::Repeat : BitmapRepeat::Clip;
    BitmapSmoothing smoothing = booleanOf(argv[4]) ? BitmapSmoothing::On : BitmapSmoothing::Off;
    DisplayNode* node = self(argv)->node();
    if (!node)
        return;
    // Taken only once a node is certain; before the return above, the extra reference would have
    // no one to release it.
    bitmap->retain();  // the recorder's reference
    node->ensureGraphics().beginBitmapFill(node, bitmap, matrix, repeat, smoothing, target);
}

// Copies the vector into plain contiguous memory for the recorder. The value must not be null,
// which callers rule out first through lengthOf or a null test.
std::vector<double> numbersOf(ScriptValue v) {
    auto* vector = static_cast<DoubleVectorObject*>(valuePointer(v));
    std::vector<double> out(vector->length());
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = vector->get(i);
    return out;
}

std::vector<int32_t> integersOf(ScriptValue v) {
    auto* vector = static_cast<IntVectorObject*>(valuePointer(v));
    std::vector<int32_t> out(vector->length());
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = vector->get(i);
    return out;
}

// Counts a missing vector as empty. A caller that has to tell the two apart, as drawTriangles
// does, must test for null itself.
uint32_t lengthOf(ScriptValue v) {
    return isNullOrUndefined(v) ? 0 : static_cast<VectorObject*>(valuePointer(v))->length();
}

}  // namespace

// The memory comes from the collector's allocator with the traits of the instances, and the object
// is then constructed in place.
void* GraphicsObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) GraphicsObject(it, c->prototype());
}

// Marking the owner keeps the display object alive while only its Graphics is still referenced.
// The base class then traces what it holds itself.
bool GraphicsObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(owner_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void GraphicsObject::setOwner(DisplayObject* owner) { owner_.set(this, owner); }

// Null for a Graphics that has no owner, so each caller tests the result before it draws.
DisplayNode* GraphicsObject::node() const { return owner_ ? owner_->node() : nullptr; }

void* GraphicsClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) GraphicsClass(t);
}

GraphicsClass::GraphicsClass(DispatchTable* vt) : ClassClosure(vt, &GraphicsObject::create) { createPrototype(); }

// Size and slot offset are the same number because the slots begin right behind the C++ object.
// The fields are 16 bits wide, which limits both classes to 65535 bytes.
void nativeClass_GraphicsClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&GraphicsClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(GraphicsClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(GraphicsObject));
}

// Called on the class, so argv[0] is the class closure here and not an instance. A second argument
// that is no object leaves the new Graphics without an owner.
ScriptValue native_Graphics_forOwner(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* c = static_cast<ClassClosure*>(valuePointer(argv[0]));
    auto* g = static_cast<GraphicsObject*>(GraphicsObject::create(c));
    if (isObjectValue(argv[1]))
        g->setOwner(static_cast<DisplayObject*>(valuePointer(argv[1])));
    return objectToValue(g);
}

ScriptValue native_Graphics_clear(MethodEnv*, int32_t, ScriptValue* argv) {
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().clear(node);
    return kUndefinedValue;
}

ScriptValue native_Graphics_beginFill(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The arguments are converted before the node is looked up, so a failing conversion is
    // reported with or without an owner. An alpha of 0.5 is passed on as 50.
    uint32_t color = uint32_t(env->core()->valueToInt32(argv[1]));
    double alpha = alphaPercent(number(env, argv[2]));
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().beginFill(node, color, alpha);
    return kUndefinedValue;
}

ScriptValue native_Graphics_beginGradientFill(MethodEnv* env, int32_t, ScriptValue* argv) {
    gradient(env, argv, FillTarget::Fill);
    return kUndefinedValue;
}

ScriptValue native_Graphics_lineGradientStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Takes the same argument list as beginGradientFill; only the target sends the gradient to the
    // line.
    gradient(env, argv, FillTarget::Line);
    return kUndefinedValue;
}

namespace {

// One read-back path as the script half decodes it: kind (0 solid, 1
// gradient, 2 bitmap), line width in pixels (0 for a filled area),
// winding, commands, data, then the fill's own values: solid colour and
// alpha; gradient type, colours, alphas, ratios, matrix a, b, c, d, tx, ty,
// spread, interpolation and focal ratio; bitmap copy and matrix.
ScriptValue pathRecord(MethodEnv* env, const ReadbackPath& path) {
    ExecCore* core = env->core();
    ArrayClass* arrays = ArrayClass::of(env->toplevel());
    auto text = [&](PlayerStringIndex t) { return stringToValue(playerString(core, t)); };
    auto number = [&](double v) { return core->doubleToValue(v); };
    ArrayObject* commands = arrays->createArray(uint32_t(path.commands.size()));
    for (int32_t c : path.commands)
        commands->push(intToValue(c));
    ArrayObject* data = arrays->createArray(uint32_t(path.data.size()));
    for (double v : path.data)
        data->push(number(v));
    // Eighteen is the length of the longest record, a gradient: five common entries and thirteen
    // of its own. A solid path has seven entries and a bitmap twelve.
    ArrayObject* r = arrays->createArray(18);
    r->push(intToValue(path.kind == ReadbackPath::Kind::Solid ? 0 : path.kind == ReadbackPath::Kind::Gradient ? 1 : 2));
    // The recorded width is in twips, so 20 reads back as 1 pixel.
    r->push(number(path.strokeWidth / 20.0));
    r->push(text(path.winding == 2 ? kPlayerStrNonZero : kPlayerStrEvenOdd));
    r->push(objectToValue(commands));
    r->push(objectToValue(data));
    const SMATRIX& m = path.fillMatrix;
    switch (path.kind) {
    case ReadbackPath::Kind::Solid:
        r->push(uintToValue(path.colour));
        r->push(number(path.alpha / 255.0));
        break;
    case ReadbackPath::Kind::Gradient: {
        // The gradient is read straight from the recorded command by byte offset: the linear flag
        // at 6, the pointer to the stops at 16 and the flags at 24. These offsets must stay in
        // step with what the recorder writes.
        const uint8_t* c = path.fillCommand;
        const auto* record = static_cast<const GradientRecord*>(GraphicsRecorder::pointerAt(c, 16));
        int32_t flags = GraphicsRecorder::int32At(c, 24);
        ArrayObject* colours = arrays->createArray(record->count);
        ArrayObject* alphas = arrays->createArray(record->count);
        ArrayObject* ratios = arrays->createArray(record->count);
        for (int i = 0; i < record->count; ++i) {
            colours->push(uintToValue(record->colors[i]));
            // The top byte of a stop's colour is its alpha: 0x80FF0000 gives 128 / 255, about
            // 0.502.
            alphas->push(number((record->colors[i] >> 24) / 255.0));
            ratios->push(intToValue(record->ratios[i]));
        }
        r->push(text(GraphicsRecorder::int16At(c, 6) ? kPlayerStrLinear : kPlayerStrRadial));
        r->push(objectToValue(colours));
        r->push(objectToValue(alphas));
        r->push(objectToValue(ratios));
        // The factors go back as they are, just as gradient() takes them in, while the offsets
        // return from twips to pixels.
        for (double v : {m.getA(), m.getB(), m.getC(), m.getD()})
            r->push(number(v));
        r->push(number(m.tx / 20));
        r->push(number(m.ty / 20));
        r->push(text((flags & kGradientSpreadReflect)  ? kPlayerStrReflect
                     : (flags & kGradientSpreadRepeat) ? kPlayerStrRepeat
                                                       : kPlayerStrPad));
        r->push(text((flags & kGradientLinearRgb) ? kPlayerStrLinearRGB : kPlayerStrRgb));
        // 9-bit two's complement, -255..255.
        r->push(number((((flags & kGradientFocalMask) ^ 0x100) - 0x100) / 255.0));
        break;
    }
    case ReadbackPath::Kind::Bitmap: {
        // The script gets a clone, so that drawing into the returned bitmap does not alter the
        // recorded fill. If the clone fails, null is returned and readNodePaths leaves the path
        // out.
        auto* copy = new BitmapDataCore();
        if (!copy->initClone(*path.bitmap)) {
            copy->release();
            return kNullObject;
        }
        BitmapDataObject* bitmap = BitmapDataObject::fromCore(env, copy);
        copy->release();  // the object holds its own reference
        r->push(objectToValue(bitmap));
        // Bitmap pixels to twips, back to pixels: 3276/65536 is about 1/20.
        constexpr double kTwipsToPixels = 3276.0 / 65536.0;
        // A factor of 20, one bitmap pixel to one screen pixel, reads back as 65520 / 65536, about
        // 0.99976.
        for (double v : {m.getA(), m.getB(), m.getC(), m.getD()})
            r->push(number(v * kTwipsToPixels));
        // The fraction is cut toward zero after the scaling: 200 twips become 9.9976 and read back
        // as 9.
        r->push(number(std::trunc(m.tx * kTwipsToPixels)));
        r->push(number(std::trunc(m.ty * kTwipsToPixels)));
        break;
    }
    }
    return objectToValue(r);
}

// The node's own paths, then (when asked) its children's, each under its
// place within the node; children the caller's content may not read, and
// those without a script object, are left out.
void readNodePaths(MethodEnv* env, DisplayNode* node, const SMATRIX& matrix, bool recurse, ArrayObject* out,
                   int32_t depth) {
    // Used for the node's own recorder and for the temporary one alike. Each path is turned into
    // script values at once, while the recorder that its fill command points into still exists.
    auto pushPaths = [&](const GraphicsRecorder& g) {
        for (const ReadbackPath& path : readRecordedPaths(g, matrix, GraphicsRecorder::contentVersion(node))) {
            ScriptValue record = pathRecord(env, path);
            if (!isNullOrUndefined(record))
                out->push(record);
        }
    };
    // A node that has a recorder is read from it alone; the outline of a shape is tried only when
    // there is none.
    if (const GraphicsRecorder* g = node->graphics()) {
        pushPaths(*g);
    } else {
        // A timeline shape reads back as the drawing its outline makes.
        GraphicsRecorder shape;
        if (recordShapeAsDrawing(node, shape))
            pushPaths(shape);
    }
    // The depth limit bounds the recursion on the native stack. Children of a node at depth 256
    // are left out without an error.
    if (!recurse || depth >= 256)
        return;
    DisplayObject* parent = DisplayObject::ofNode(node);
    for (DisplayNode* c = node->firstChild; c; c = c->nextSibling) {
        DisplayObject* child = DisplayObject::ofNode(c);
        // Without a script object for the node itself, no child passes this test, so none of its
        // children is read.
        if (!parent || !child)
            continue;
        SecurityContext* from = parent->securityContext();
        SecurityContext* to = child->securityContext();
        // Access is checked from the parent to the child at each level. It is skipped when both
        // share one context or either has none. A refused child takes its whole subtree with it,
        // and the refusal is reported.
        if (from && to && from != to && !SecurityContext::canAccess(from, to, ViolationReport::Report))
            continue;
        // Combines the child's own matrix with the one gathered so far, so that all paths share
        // the coordinates of the node where the reading began.
        readNodePaths(env, c, concatenated(c->matrix, matrix), recurse, out, depth + 1);
    }
}

}  // namespace

ScriptValue native_Graphics_readRecordedPaths(MethodEnv* env, int32_t, ScriptValue* argv) {
    ArrayObject* out = ArrayClass::of(env->toplevel())->createArray(0);
    if (DisplayNode* node = self(argv)->node())
        readNodePaths(env, node, SMATRIX{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed}, booleanOf(argv[1]), out, 0);
    return objectToValue(out);
}

ScriptValue native_Graphics_beginBitmapFill(MethodEnv* env, int32_t, ScriptValue* argv) {
    bitmapFill(env, argv, FillTarget::Fill);
    return kUndefinedValue;
}

ScriptValue native_Graphics_lineBitmapStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    bitmapFill(env, argv, FillTarget::Line);
    return kUndefinedValue;
}

ScriptValue native_Graphics_drawPath(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* node = self(argv)->node();
    if (!node)
        return kUndefinedValue;
    GraphicsRecorder& recorder = node->ensureGraphics();
    uint32_t commandCount = lengthOf(argv[1]), dataCount = lengthOf(argv[2]);
    // An empty or missing list ends the call before the other checks, so neither an odd data count
    // nor a bad winding name raises an error then.
    if (commandCount == 0 || dataCount == 0)
        return kUndefinedValue;
    // The data are x and y in turn, so an odd count leaves a point without its y.
    if (dataCount % 2)
        raiseInvalidParameter(env);
    PathWinding winding = kWindingEvenOdd;
    // No winding at all means even-odd; a name that is neither of the two raises an error.
    if (nameIs(env, argv[3], kPlayerStrNonZero))
        winding = kWindingNonZero;
    else if (!isNullOrUndefined(argv[3]) && !nameIs(env, argv[3], kPlayerStrEvenOdd))
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "winding");
    // Copied only after all checks have passed, so a rejected call records nothing.
    std::vector<int32_t> commands = integersOf(argv[1]);
    std::vector<double> data = numbersOf(argv[2]);
    recorder.drawPath(node, commands.data(), uint32_t(commands.size()), data.data(), uint32_t(data.size()), winding);
    return kUndefinedValue;
}

ScriptValue native_Graphics_drawTriangles(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* node = self(argv)->node();
    if (!node)
        return kUndefinedValue;
    GraphicsRecorder& recorder = node->ensureGraphics();
    uint32_t vertexCount = lengthOf(argv[1]);
    if (vertexCount == 0)
        return kUndefinedValue;
    // Kept apart from the counts, because an index list that is present but empty is not the same
    // as none: only without a list must the vertices form whole triangles by themselves.
    bool hasIndices = !isNullOrUndefined(argv[2]), hasUvt = !isNullOrUndefined(argv[3]);
    uint32_t indexCount = lengthOf(argv[2]), uvtCount = lengthOf(argv[3]);
    // Vertices are x, y pairs, so a triangle takes three indices or, without indices, six numbers.
    // The uvt list has two or three values for each vertex: four vertices are 8 numbers and allow
    // 8 or 12, as 12 * 2 equals 8 * 3. The products are 64 bits wide so that they cannot wrap.
    if (vertexCount % 2 || (hasIndices && indexCount % 3) || (!hasIndices && vertexCount % 6) ||
        (hasUvt && uvtCount != vertexCount && uint64_t(uvtCount) * 2 != uint64_t(vertexCount) * 3))
        raiseInvalidParameter(env);
    // The sign carries the culling direction, and 0 keeps both; a missing name counts as none.
    int32_t culling = 0;
    if (nameIs(env, argv[4], kPlayerStrPositive))
        culling = 1;
    else if (nameIs(env, argv[4], kPlayerStrNegative))
        culling = -1;
    else if (!isNullOrUndefined(argv[4]) && !nameIs(env, argv[4], kPlayerStrNone))
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "culling");
    std::vector<double> vertices = numbersOf(argv[1]);
    std::vector<int32_t> indices = hasIndices ? integersOf(argv[2]) : std::vector<int32_t>();
    std::vector<double> uvt = hasUvt ? numbersOf(argv[3]) : std::vector<double>();
    recorder.drawTriangles(node, vertices.data(), uint32_t(vertices.size()), indices.data(),
                           uint32_t(indices.size()), uvt.data(), uint32_t(uvt.size()), culling);
    return kUndefinedValue;
}

// Shader fills and shader line styles take their arguments and draw
// nothing: this system runs no shader kernels.
ScriptValue native_Graphics_beginShaderFill(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
ScriptValue native_Graphics_lineShaderStyle(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

ScriptValue native_Graphics_lineStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    double thickness = number(env, argv[1]);
    // Rounds to a whole number with ties to even, so 2.5 becomes 2. NaN goes on to the recorder
    // unchanged. The thickness is not turned into twips here.
    if (!std::isnan(thickness))
        thickness = std::nearbyint(thickness);
    uint32_t color = uint32_t(env->core()->valueToInt32(argv[2]));
    double alpha = alphaPercent(number(env, argv[3]));
    uint16_t flags = booleanOf(argv[4]) ? kLinePixelHinting : 0;
    // A scale mode that matches no name sets no bit, and neither do unknown cap or joint names;
    // lineStyle raises no error for them.
    if (nameIs(env, argv[5], kPlayerStrVertical))
        flags |= kLineScaleVertical;
    else if (nameIs(env, argv[5], kPlayerStrHorizontal))
        flags |= kLineScaleHorizontal;
    else if (nameIs(env, argv[5], kPlayerStrNone))
        flags |= kLineScaleNone;
    // The end cap always follows the start cap.
    if (nameIs(env, argv[6], kPlayerStrNone))
        flags |= kLineStartCapNone | kLineEndCapNone;
    else if (nameIs(env, argv[6], kPlayerStrSquare))
        flags |= kLineStartCapSquare | kLineEndCapSquare;
    bool miter = nameIs(env, argv[7], kPlayerStrMiter);
    if (nameIs(env, argv[7], kPlayerStrBevel))
        flags |= kLineJoinBevel;
    else if (miter)
        flags |= kLineJoinMiter;
    // The limit is read only when the joint is a miter. For the others the argument is ignored and
    // 3.0 is passed.
    double miterLimit = miter ? number(env, argv[8]) : 3.0;
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().lineStyle(node, thickness, color, flags, miterLimit, alpha);
    return kUndefinedValue;
}

ScriptValue native_Graphics_drawRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    double x = number(env, argv[1]) * 20, y = number(env, argv[2]) * 20;
    double w = number(env, argv[3]) * 20, h = number(env, argv[4]) * 20;
    // A size that is not a number raises an error, while a position that is not a number counts as
    // 0. The check comes before the node is looked up, so it applies without an owner too.
    if (std::isnan(w) || std::isnan(h))
        raiseInvalidParameter(env);
    if (std::isnan(x))
        x = 0;
    if (std::isnan(y))
        y = 0;
    DisplayNode* node = self(argv)->node();
    if (!node)
        return kUndefinedValue;
    Pen pen{node, node->ensureGraphics()};
    // Goes clockwise on the screen from the top left, and the fifth point closes the outline.
    pen.moveTo(x, y);
    pen.lineTo(w + x, y);
    pen.lineTo(w + x, h + y);
    pen.lineTo(x, h + y);
    pen.lineTo(x, y);
    return kUndefinedValue;
}

ScriptValue native_Graphics_drawRoundRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    double x = number(env, argv[1]) * 20, y = number(env, argv[2]) * 20;
    double w = number(env, argv[3]) * 20, h = number(env, argv[4]) * 20;
    double ew = number(env, argv[5]) * 20, eh = number(env, argv[6]) * 20;
    // A missing ellipse height takes the width, so one value gives circular corners. It has to
    // come before the check below, which therefore need not test eh.
    if (std::isnan(eh))
        eh = ew;
    if (std::isnan(w) || std::isnan(h) || std::isnan(ew))
        raiseInvalidParameter(env);
    if (std::isnan(x))
        x = 0;
    if (std::isnan(y))
        y = 0;
    DisplayNode* node = self(argv)->node();
    if (!node)
        return kUndefinedValue;
    Pen pen{node, node->ensureGraphics()};
    // The diameters are held to the rectangle's size, so opposite corners at most touch: a width
    // of 2000 twips with an ellipse width of 6000 gives a radius of 1000.
    double mw = std::min(w, ew), mh = std::min(h, eh);
    double rx = 0, ry = 0;
    // If either diameter is zero, both radii stay zero and the plain rectangle below is drawn.
    if (mw != 0 && mh != 0) {
        // The ellipse arguments are diameters.
        rx = mw / 2;
        ry = mh / 2;
    }
    double right = x + w, bottom = y + h;
    if (rx == 0 && ry == 0) {
        // Starts at the bottom right and runs clockwise, like the rounded outline below, so the
        // direction of the path does not depend on the radii.
        pen.moveTo(right, bottom);
        pen.lineTo(x, bottom);
        pen.lineTo(x, y);
        pen.lineTo(right, y);
        pen.lineTo(right, bottom);
        return kUndefinedValue;
    }
    double cxRight = right - rx, cyBottom = bottom - ry, cxLeft = x + rx, cyTop = y + ry;
    // Starts on the right edge where the bottom right corner begins. From here each line ends
    // where the next corner starts, so the corners alternate between the vertical and the
    // horizontal edge as their entry.
    pen.moveTo(right, cyBottom);
    ellipseCorner(pen, cxRight, cyBottom, rx, ry, 1, 1, CornerStart::VerticalEdge);
    pen.lineTo(x + rx, bottom);
    ellipseCorner(pen, cxLeft, cyBottom, rx, ry, -1, 1, CornerStart::HorizontalEdge);
    pen.lineTo(x, y + ry);
    ellipseCorner(pen, cxLeft, cyTop, rx, ry, -1, -1, CornerStart::VerticalEdge);
    pen.lineTo(right - rx, y);
    ellipseCorner(pen, cxRight, cyTop, rx, ry, 1, -1, CornerStart::HorizontalEdge);
    pen.lineTo(right, cyBottom);
    return kUndefinedValue;
}

ScriptValue native_Graphics_drawRoundRectComplex(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Holds x, y, width and height, then the radii of the top left, top right, bottom left and
    // bottom right corners, all in twips.
    double v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = number(env, argv[1 + i]) * 20;
    // Begins at 2 because only the size and the radii must be numbers; x and y become 0 below.
    for (int i = 2; i < 8; ++i)
        if (std::isnan(v[i]))
            raiseInvalidParameter(env);
    double x = std::isnan(v[0]) ? 0 : v[0], y = std::isnan(v[1]) ? 0 : v[1], w = v[2], h = v[3];
    double tl = v[4], tr = v[5], bl = v[6], br = v[7];
    // The four tests run in order, and each sees the result of those before. With w 100, h 40, top
    // radii 80 and 40 and no bottom radii, the top ones become 50, then the left pair 20, then the
    // right pair 20. Both radii of a pair are set to half the side, so a corner that had none can
    // get one.
    if (tl + tr > w)
        tl = tr = w / 2;
    if (bl + br > w)
        bl = br = w / 2;
    if (tl + bl > h)
        tl = bl = h / 2;
    if (tr + br > h)
        tr = br = h / 2;
    DisplayNode* node = self(argv)->node();
    if (!node)
        return kUndefinedValue;
    Pen pen{node, node->ensureGraphics()};
    double right = x + w, bottom = y + h;
    // This is where the first corner begins, br above the bottom right. The outline then runs
    // clockwise, with each corner given the direction it is entered from and the one it is left
    // by.
    pen.moveTo(right, bottom - br);
    complexCorner(pen, right, bottom, 0, -1, -1, 0, br);
    // Straight edges only when they have a length after rounding.
    if (twip(x + bl) != twip(right - br))
        pen.lineTo(x + bl, bottom);
    // The bottom left corner: it begins bl to the right of the corner point and ends bl above it.
    complexCorner(pen, x, bottom, 1, 0, 0, -1, bl);
    if (twip(y + tl) != twip(bottom - bl))
        pen.lineTo(x, y + tl);
    complexCorner(pen, x, y, 0, 1, 1, 0, tl);
    if (twip(right - tr) != twip(x + tl))
        pen.lineTo(right - tr, y);
    complexCorner(pen, right, y, -1, 0, 0, 1, tr);
    // Closes the right edge back to the starting point, unless the two corners already meet there.
    if (twip(bottom - br) != twip(y + tr))
        pen.lineTo(right, bottom - br);
    return kUndefinedValue;
}

ScriptValue native_Graphics_moveTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Both numbers are converted before the node is looked up, as in the two curve calls below.
    int32_t x = pixelsToTwips(number(env, argv[1])), y = pixelsToTwips(number(env, argv[2]));
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().moveTo(node, x, y);
    return kUndefinedValue;
}

ScriptValue native_Graphics_lineTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t x = pixelsToTwips(number(env, argv[1])), y = pixelsToTwips(number(env, argv[2]));
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().lineTo(node, x, y);
    return kUndefinedValue;
}

ScriptValue native_Graphics_curveTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The control point comes first and the end point second; the curve starts at the current
    // position.
    int32_t p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = pixelsToTwips(number(env, argv[1 + i]));
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().curveTo(node, p[0], p[1], p[2], p[3]);
    return kUndefinedValue;
}

ScriptValue native_Graphics_cubicCurveTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t p[6];
    for (int i = 0; i < 6; ++i)
        p[i] = pixelsToTwips(number(env, argv[1 + i]));
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().cubicCurveTo(node, p[0], p[1], p[2], p[3], p[4], p[5]);
    return kUndefinedValue;
}

ScriptValue native_Graphics_endFill(MethodEnv*, int32_t, ScriptValue* argv) {
    if (DisplayNode* node = self(argv)->node())
        node->ensureGraphics().endFill(node);
    return kUndefinedValue;
}

ScriptValue native_Graphics_copyFrom(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* node = self(argv)->node();
    if (!node)
        return kUndefinedValue;
    // A missing source is allowed and leads to an empty drawing, not to an error.
    GraphicsObject* source = isObjectValue(argv[1]) ? static_cast<GraphicsObject*>(valuePointer(argv[1])) : nullptr;
    DisplayNode* from = source ? source->node() : nullptr;
    // Copying from itself, from nothing or from a Graphics that never drew
    // leaves an empty drawing.
    GraphicsRecorder* copy = from && from != node && from->graphics() ? from->graphics()->clone(node) : nullptr;
    // The old drawing is replaced, never added to. The clone belongs to this node, and null takes
    // the recorder away.
    node->setGraphics(copy);
    // Marked here because the recorder is exchanged as a whole and not drawn into; this is needed
    // as well when the drawing has just become empty.
    node->markDirty(DisplayNode::kDirty);
    return kUndefinedValue;
}

}  // namespace tuvo
