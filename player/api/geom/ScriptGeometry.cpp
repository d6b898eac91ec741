#include "player/api/geom/ScriptGeometry.h"

#include <algorithm>
#include <cmath>

#include "PlayerClassNumbers.h"
#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/core/PlayerTopScope.h"
#include "player/display/TwipConversion.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

double numberProperty(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

int16_t transformComponent(MethodEnv* env, ScriptValue object, const char* name, double scale) {
    double v = std::trunc(numberProperty(env, object, name) * scale);
    int32_t saturated = std::isnan(v) ? 0 : int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
    return int16_t(uint16_t(uint32_t(saturated)));
}

}  // namespace

SCXFORM colorTransformFromScript(MethodEnv* env, ScriptValue object) {
    SCXFORM t;
    t.alphaMultiplier = transformComponent(env, object, "alphaMultiplier", 256);
    t.redMultiplier = transformComponent(env, object, "redMultiplier", 256);
    t.greenMultiplier = transformComponent(env, object, "greenMultiplier", 256);
    t.blueMultiplier = transformComponent(env, object, "blueMultiplier", 256);
    t.alphaOffset = transformComponent(env, object, "alphaOffset", 1);
    t.redOffset = transformComponent(env, object, "redOffset", 1);
    t.greenOffset = transformComponent(env, object, "greenOffset", 1);
    t.blueOffset = transformComponent(env, object, "blueOffset", 1);
    t.updateFlags();
    return t;
}

SMATRIX matrixFromScript(MethodEnv* env, ScriptValue object) {
    SMATRIX m{0, 0, 0, 0, 0, 0, kMatrixFloat};
    m.setFloats(float(numberProperty(env, object, "a")), float(numberProperty(env, object, "b")),
                float(numberProperty(env, object, "c")), float(numberProperty(env, object, "d")));
    m.tx = pixelsToTwipsTruncated(numberProperty(env, object, "tx"));
    m.ty = pixelsToTwipsTruncated(numberProperty(env, object, "ty"));
    return m;
}

ScriptValue newMatrixFromSMATRIX(MethodEnv* env, const SMATRIX& m) {
    return static_cast<PlayerTopScope*>(env->toplevel())->newMatrix(m.getA(), m.getB(), m.getC(), m.getD(), m.tx, m.ty);
}

ScriptValue scriptColorTransform(MethodEnv* env, const SCXFORM& cx) {
    return static_cast<PlayerTopScope*>(env->toplevel())
        ->newColorTransform(cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier, cx.alphaMultiplier, cx.redOffset,
                            cx.greenOffset, cx.blueOffset, cx.alphaOffset);
}

ScriptValue newScriptVector3D(MethodEnv* env, double x, double y, double z, double w) {
    ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerVector3D);
    ExecCore* core = env->core();
    ScriptValue args[5] = {c->toValue(), core->doubleToValue(x), core->doubleToValue(y), core->doubleToValue(z),
                           core->doubleToValue(w)};
    return c->construct(4, args);
}

}  // namespace tuvo
