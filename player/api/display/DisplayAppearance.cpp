// The appearance of display objects kept on the node: the blend mode, the
// bitmap-caching request, the mask, the scale-9 grid, the transform and the
// filters.
#include <algorithm>
#include <cmath>

#include "PlayerClassNumbers.h"
#include "player/api/bitmap/ShaderObjects.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/FilterConversion.h"
#include "player/api/display/Transform3D.h"
#include "player/api/display/TransformObject.h"
#include "player/api/geom/PerspectiveProjectionObject.h"
#include "player/api/geom/ScriptGeometry.h"
#include "player/base/FilterRecord.h"
#include "player/base/geom/BlendMode.h"
#include "player/display/NodeBounds.h"
#include "player/base/geom/Scale9Mapping.h"
#include "player/display/TwipConversion.h"
#include "player/display/Transform3DRecord.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/image/ShaderKernel.h"
#include "player/image/ShaderRasterProgram.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The blend modes that have names ("opaque" 0 to "shader" 15).
constexpr uint8_t kBlendModeCount = 16;

DisplayObject* objectOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<DisplayObject*>(valuePointer(v)) : nullptr;
}

DisplayNode* nodeOf(ScriptValue v) {
    DisplayObject* o = objectOf(v);
    return o ? o->node() : nullptr;
}

void markChanged(DisplayNode* n) {
    n->markDirty(DisplayNode::kDirty);
    n->flags |= DisplayNode::kScriptControlled;
}

// Pixels to twips to the nearest integer, ties to even, saturated.
int32_t roundedTwips(double pixels) {
    double t = std::nearbyint(pixels * 20.0);
    if (!(t == t))
        return 0;
    return static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, t)));
}

}  // namespace

// "opaque" reads as null.
ScriptValue native_DisplayObject_get_blendMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n || n->blendMode() == 0 || n->blendMode() >= kBlendModeCount)
        return kNullString;
    return stringToValue(static_cast<PlayerVMCore*>(env->core())->constantString(kPlayerStrFirstBlendMode + n->blendMode()));
}

ScriptValue native_DisplayObject_set_blendMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("blendMode");
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kUndefinedValue;
    int32_t mode = static_cast<PlayerTopScope*>(env->toplevel())->blendModeFromString(stringOf(argv[1]));
    if (mode != n->blendMode()) {
        n->setBlendMode(static_cast<uint8_t>(mode));
        n->markDirty(DisplayNode::kDirty);
    }
    n->flags |= DisplayNode::kScriptControlled;
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_get_cacheAsBitmap(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    return boolToValue(n && n->cacheAsBitmap != 0);
}

ScriptValue native_DisplayObject_set_cacheAsBitmap(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    uint8_t on = booleanOf(argv[1]) ? 1 : 0;
    if (n && n->cacheAsBitmap != on) {
        n->cacheAsBitmap = on;
        n->markDirty(DisplayNode::kDirty);
    }
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_get_mask(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    // A mask's own link names what it masks, not a mask of it.
    DisplayObject* mask = n && !(n->flags & DisplayNode::kIsMask) ? DisplayObject::ofNode(n->mask()) : nullptr;
    return mask ? objectToValue(mask) : kNullObject;
}

// An object set as its own mask is ignored.
ScriptValue native_DisplayObject_set_mask(MethodEnv*, int32_t, ScriptValue* argv) {
    if (DisplayNode* n = nodeOf(argv[0]))
        n->assignMask(nodeOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_get_scale9Grid(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n || n->scale9Grid().isEmpty())
        return kNullObject;
    const SRECT& g = n->scale9Grid();
    return static_cast<PlayerTopScope*>(env->toplevel())
        ->newRectangleFromInts(g.xmin / 20, g.ymin / 20, (g.xmax - g.xmin) / 20, (g.ymax - g.ymin) / 20);
}

ScriptValue native_DisplayObject_set_scale9Grid(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kUndefinedValue;
    SRECT grid = SRECT::empty();
    if (isObjectValue(argv[1])) {
        ExecCore* core = env->core();
        Toplevel* tl = env->toplevel();
        auto read = [&](const char* name) {
            return core->valueToNumber(tl->getPublicProperty(argv[1], core->internStringLatin1(name)));
        };
        double x = read("x"), y = read("y"), w = read("width"), h = read("height");
        grid = SRECT{roundedTwips(x), roundedTwips(x + w), roundedTwips(y), roundedTwips(y + h)};
    }
    n->setScale9Grid(grid);
    markChanged(n);
    // A rectangle must lie strictly inside what the object draws; it stays
    // set (and reads back) when it does not.
    if (isObjectValue(argv[1])) {
        SMATRIX identity;
        identity.setIdentity(PlayerRules::Swf8);
        if (!scale9GridApplies(n, identity))
            env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    }
    return kUndefinedValue;
}

// A new Transform of the object on every read.
ScriptValue native_DisplayObject_get_transform(MethodEnv* env, int32_t, ScriptValue* argv) {
    ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerTransform);
    ScriptValue args[2] = {c->toValue(), argv[0]};
    return c->construct(1, args);
}

// The transform's object's 2D matrix, its 3D matrix or else its own
// projection, and its colour transform are copied to this object.
ScriptValue native_DisplayObject_set_transform(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("transform");
    DisplayNode* n = nodeOf(argv[0]);
    DisplayObject* source = static_cast<TransformObject*>(valuePointer(argv[1]))->displayObject;
    DisplayNode* from = source ? source->node() : nullptr;
    if (!n || !from)
        return kUndefinedValue;
    n->setMatrixFromScript(from->matrix);
    if (Transform3DRecord* r = transform3DOf(from)) {
        Transform3DRecord& own = ensureTransform3D(n, Mark3D::Dirty);
        own = *r;
        transform3DChanged(n);
    } else if (RefCountedObject* projection = from->extras().projection) {
        ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerPerspectiveProjection);
        ScriptValue args[1] = {c->toValue()};
        auto* copy = static_cast<PerspectiveProjectionObject*>(valuePointer(c->construct(0, args)));
        copy->record = static_cast<PerspectiveProjectionObject*>(projection)->record;
        DisplayNodeExtras& extras = n->ensureOwnExtras();
        extras.projection.set(&extras, copy);
        extras.projectionRecord = &copy->record;
    }
    n->setColorTransform(from->colorTransform());
    markChanged(n);
    return kUndefinedValue;
}

// Kept on an object with a node only. A Shader whose kernel translates
// becomes the node's blend program, reading what lies under the object and
// the object as its inputs 0 and 1, and the object blends in the "shader"
// mode; without a program the mode stays as it is.
ScriptValue native_DisplayObject_storeBlendShader(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* self = static_cast<DisplayObject*>(valuePointer(argv[0]));
    DisplayNode* n = self->node();
    if (!n)
        return kUndefinedValue;
    self->setStoredValue(DisplayObject::kBlendShader, argv[1]);
    DisplayNodeExtras& extras = n->ensureOwnExtras();
    extras.blendShader.reset();
    auto kernel = std::make_shared<ShaderKernel>();
    if (prepareShaderKernel(env, argv[1], 2, *kernel) == ShaderPrepare::Done)
        extras.blendShader = KernelRasterShader::make(std::move(kernel));
    if (extras.blendShader)
        n->setBlendMode(kBlendShader);
    markChanged(n);
    return kUndefinedValue;
}

// New filter objects of the node's filter records, in order.
ScriptValue native_DisplayObject_get_filters(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kNullObject;
    ArrayObject* out = ArrayClass::of(env->toplevel())->createArray(0);
    const FilterList* list = n->extras().filters;
    if (!list)
        return objectToValue(out);
    // The shaders of the last assignment, while the list is still the one
    // it made (a placement may have replaced it since).
    ScriptObject* shaders = nullptr;
    ScriptValue stored = static_cast<DisplayObject*>(valuePointer(argv[0]))->storedValue(DisplayObject::kFilterShaders);
    if (isObjectValue(stored)) {
        shaders = static_cast<ScriptObject*>(valuePointer(stored));
        if (shaders->getLength() != list->size())
            shaders = nullptr;
    }
    for (uint32_t i = 0; i < list->size(); ++i) {
        const FilterRecord& r = (*list)[i];
        ScriptValue shader = shaders && r.kind == FilterKind::Shader ? shaders->getIndexProperty(i) : kNullObject;
        out->push(scriptFilterOf(env, r, shader));
    }
    return objectToValue(out);
}

// Copies of the filters replace the node's list. An element that is no
// filter raises 2005 and leaves the list as far as it was built, the node
// otherwise unchanged.
ScriptValue native_DisplayObject_set_filters(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kUndefinedValue;
    bool isArray = isObjectValue(argv[1]);
    if (!isArray && !n->extras().filters)
        return kUndefinedValue;
    DisplayNodeExtras& extras = n->ensureOwnExtras();
    if (!extras.filters)
        extras.filters = new FilterList();
    FilterList& list = *extras.filters;
    list.clear();
    ArrayObject* shaders = ArrayClass::of(env->toplevel())->createArray(0);
    static_cast<DisplayObject*>(valuePointer(argv[0]))->setStoredValue(DisplayObject::kFilterShaders, objectToValue(shaders));
    if (isArray) {
        auto* array = static_cast<ScriptObject*>(valuePointer(argv[1]));
        uint32_t count = array->getLength();
        for (uint32_t i = 0; i < count; ++i) {
            ScriptValue filter = array->getIndexProperty(i);
            if (!isScriptFilter(env, filter))
                env->toplevel()->raiseArgumentError(kErrorIncorrectType, env->core()->internStringLatin1("0"),
                                                    env->core()->internStringLatin1("Filter"));
            FilterRecord r;
            if (filterRecordFromScript(env, filter, r, FilterRecordUse::Assigned)) {
                list.push_back(r);
                shaders->push(r.kind == FilterKind::Shader
                                  ? env->toplevel()->getPublicProperty(filter, env->core()->internStringLatin1("shader"))
                                  : kNullObject);
            }
        }
    }
    if (list.empty())
        extras.appearanceFlags &= uint8_t(~DisplayNodeExtras::kFilters);
    else
        extras.appearanceFlags |= DisplayNodeExtras::kFilters;
    markChanged(n);
    return kUndefinedValue;
}

namespace {

void setAppearanceFlag(DisplayNodeExtras& extras, uint8_t flag, bool on) {
    extras.appearanceFlags = on ? uint8_t(extras.appearanceFlags | flag) : uint8_t(extras.appearanceFlags & ~flag);
}

}  // namespace

ScriptValue native_DisplayObject_get_cacheAsBitmapMatrix(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n || !(n->extras().appearanceFlags & DisplayNodeExtras::kCacheMatrix))
        return kNullObject;
    return newMatrixFromSMATRIX(env, n->extras().cacheMatrix);
}

// A singular matrix is removed and refused with 2004.
ScriptValue native_DisplayObject_set_cacheAsBitmapMatrix(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kUndefinedValue;
    DisplayNodeExtras& extras = n->ensureOwnExtras();
    // The picture is painted under the matrix: a new one paints it again.
    markChanged(n);
    if (!isObjectValue(argv[1])) {
        setAppearanceFlag(extras, DisplayNodeExtras::kCacheMatrix, false);
        return kUndefinedValue;
    }
    SMATRIX m = matrixFromScript(env, argv[1]);
    SMATRIX inverse;
    if (!m.invert(inverse, PlayerRules::Swf8)) {
        setAppearanceFlag(extras, DisplayNodeExtras::kCacheMatrix, false);
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    }
    extras.cacheMatrix = m;
    setAppearanceFlag(extras, DisplayNodeExtras::kCacheMatrix, true);
    return kUndefinedValue;
}

// The colour as 0xRRGGBB, or null.
ScriptValue native_DisplayObject_get_opaqueBackground(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n || !(n->extras().appearanceFlags & DisplayNodeExtras::kOpaqueBackground))
        return kNullObject;
    return env->core()->doubleToValue(double(n->extras().opaqueBackground));
}

ScriptValue native_DisplayObject_set_opaqueBackground(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kUndefinedValue;
    bool set = !isNullOrUndefined(argv[1]);
    if (set || n->hasOwnExtras()) {
        DisplayNodeExtras& extras = n->ensureOwnExtras();
        if (set)
            extras.opaqueBackground = uint32_t(env->core()->valueToInt32(argv[1])) & 0xFFFFFF;
        setAppearanceFlag(extras, DisplayNodeExtras::kOpaqueBackground, set);
    }
    markChanged(n);
    return kUndefinedValue;
}

// Whole pixels: the stored twips divided by 20, truncated.
ScriptValue native_DisplayObject_get_scrollRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n || !(n->extras().appearanceFlags & DisplayNodeExtras::kScrollRect))
        return kNullObject;
    const int32_t* r = n->extras().scrollRect;
    return static_cast<PlayerTopScope*>(env->toplevel())->newRectangleFromInts(r[0] / 20, r[1] / 20, r[2] / 20, r[3] / 20);
}

// The rectangle's edges are rounded to whole pixels (clamped to the twips
// range) and kept in twips; a negative size is empty.
ScriptValue native_DisplayObject_set_scrollRect(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kUndefinedValue;
    bool set = isObjectValue(argv[1]);
    if (set || n->hasOwnExtras()) {
        DisplayNodeExtras& extras = n->ensureOwnExtras();
        if (set) {
            ExecCore* core = env->core();
            Toplevel* tl = env->toplevel();
            auto read = [&](const char* name) {
                return core->valueToNumber(tl->getPublicProperty(argv[1], core->internStringLatin1(name)));
            };
            double x = read("x"), y = read("y"), w = read("width"), h = read("height");
            auto pixel = [](double v) {
                return v != v ? 0 : int32_t(std::nearbyint(std::fmax(-1073741823.0, std::fmin(1073741823.0, v))));
            };
            int32_t xmin = pixel(x), ymin = pixel(y), xmax = pixel(x + w), ymax = pixel(y + h);
            auto twips = [](int64_t pixels) {
                return int32_t(std::max<int64_t>(-kMaxTwips, std::min<int64_t>(kMaxTwips, pixels * 20)));
            };
            extras.scrollRect[0] = twips(xmin);
            extras.scrollRect[1] = twips(ymin);
            extras.scrollRect[2] = twips(int64_t(std::max(xmax, xmin)) - xmin);
            extras.scrollRect[3] = twips(int64_t(std::max(ymax, ymin)) - ymin);
        }
        setAppearanceFlag(extras, DisplayNodeExtras::kScrollRect, set);
    }
    markChanged(n);
    return kUndefinedValue;
}

}  // namespace tuvo
