// Small operations the legacy native classes share: legacy geometry
// objects (Point, Rectangle) made through their classes in the global
// object, the wrapping of a bitmap in a legacy BitmapData object, the
// native-data handlers of several kinds, and two number conversions.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class BitmapDataCore;
struct SCXFORM;
struct SMATRIX;
class CorePlayer;
class Raz1Object;
struct Raz1NativeCall;

namespace Raz1Geometry {

// The object at a dotted path ("zarvel.geom.Point") of the current global
// object: each step must hold an object; null otherwise.
Raz1Object* findGlobalClass(CorePlayer* player, const char* dottedPath);
// A new instance of the class at that path (its prototype and constructor
// set), run through the class with the arguments; undefined without a
// callable class.
Raz1Value constructGlobalClass(CorePlayer* player, const char* dottedPath, int32_t argc, const Raz1Value* argv);
// New zarvel.geom objects constructed by their class with the values as
// given; undefined when the class is missing or not callable.
Raz1Value newPoint(CorePlayer* player, int32_t x, int32_t y);
Raz1Value newRectangle(CorePlayer* player, int32_t x, int32_t y, int32_t width, int32_t height);
// A zarvel.geom.Matrix of the matrix (a to d as doubles, tx and ty in
// pixels) and a zarvel.geom.ColorTransform of the colour transform
// (multipliers / 256, offsets as they are).
Raz1Value newMatrix(CorePlayer* player, const SMATRIX& matrix);
Raz1Value newColorTransform(CorePlayer* player, const SCXFORM& transform);
// A legacy ColorTransform's eight numbers (red, green, blue, alpha, each
// multiplier then offset) as the display list's colour transform:
// multipliers x 256 and offsets truncated.
SCXFORM colorTransformOf(const double values[8]);
// A new legacy BitmapData object (kind 27) for the bitmap, which it keeps
// one reference on; undefined without the class zarvel.display.BitmapData
// and its prototype (the bitmap is then not referenced).
Raz1Value wrapBitmapData(CorePlayer* player, BitmapDataCore* bitmap);
// The bitmap of a legacy BitmapData object (null for any other value).
BitmapDataCore* bitmapDataOf(Raz1Value value);

// ToNumber with NaN and both infinities as 0.
double toFiniteNumber(CorePlayer* player, Raz1Value value);
// ToNumber modulo 2^32 (colours and masks); NaN and infinities give 0.
uint32_t toUint32(CorePlayer* player, Raz1Value value);
// toFiniteNumber rounded half away from zero, saturating at the int32 ends.
int32_t toRoundedInt(CorePlayer* player, Raz1Value value);

// Native-data handlers: a systemMalloc block freed; nothing done (the data
// is a collected object); a bitmap's reference dropped.
void freeNativeBlock(Raz1Object* object, uintptr_t nativeData);
void keepNativeData(Raz1Object* object, uintptr_t nativeData);
void releaseBitmapDataPeer(Raz1Object* object, uintptr_t nativeData);

}  // namespace Raz1Geometry

}  // namespace tuvo
