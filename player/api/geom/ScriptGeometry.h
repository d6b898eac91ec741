// Script Matrix and ColorTransform values to the display list's records and
// back, and new Vector3D values. Script matrices are doubles with the translation in pixels; the
// records keep float coefficients, the translation in twips and colour
// multipliers in 8.8 fixed point.
#pragma once

#include "vm/core/ScriptValue.h"

namespace tuvo {

class MethodEnv;
struct SCXFORM;
struct SMATRIX;

// Each multiplier trunc(m x 256), each offset trunc(o), saturated to 32 bits
// and kept in 16 (two's complement wrap); flags recomputed.
SCXFORM colorTransformFromScript(MethodEnv* env, ScriptValue colorTransform);
// A float matrix: a, b, c, d from the doubles, tx and ty as twips
// (truncated; NaN gives 0).
SMATRIX matrixFromScript(MethodEnv* env, ScriptValue matrix);
// A new Matrix and a new ColorTransform of the records.
ScriptValue newMatrixFromSMATRIX(MethodEnv* env, const SMATRIX& m);
ScriptValue scriptColorTransform(MethodEnv* env, const SCXFORM& cx);
// A new Vector3D of the four components.
ScriptValue newScriptVector3D(MethodEnv* env, double x, double y, double z, double w);

}  // namespace tuvo
