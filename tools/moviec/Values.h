// Reading the values of a description's words: numbers, pixels as twips,
// colours, lists, matrices and colour transforms. Each failure is a
// DescriptionError at the word with what was expected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "tools/moviec/Description.h"

namespace tuvo::moviec {

// Angles of the description are in degrees; the movie's matrices take radians.
inline double radians(double degrees)
{
    return degrees * 3.14159265358979323846 / 180;
}

double numberValue(const Word& w);
// A whole number within [low, high].
int64_t integerValue(const Word& w, int64_t low, int64_t high);
// Pixels to twips (rounded to the nearest twip).
int32_t twipsValue(const Word& w);
// "#rrggbb" (opaque) or "#rrggbbaa", as 0xAARRGGBB.
uint32_t colorValue(const Word& w);
// Comma-separated numbers; `count` of them unless it is 0.
std::vector<double> numberList(const Word& w, size_t count);
// "x0,y0,x1,y1" in pixels.
SRECT rectValue(const Word& w);
// 16.16 fixed point of a number, checked to fit 32 bits.
int32_t fixedValue(const Word& w, double v);
// "yes"/"no", "true"/"false", "1"/"0".
bool boolValue(const Word& w);
// One of the names; returns its index.
int choiceValue(const Word& w, std::initializer_list<const char*> names);
// Hexadecimal bytes, blanks allowed between them.
std::vector<uint8_t> hexValue(const Word& w);

// The placement matrix of a directive's attributes: matrix=a,b,c,d,tx,ty
// (tx, ty in pixels) or x=, y=, scale=, sx=, sy=, rotate= (degrees),
// skew= (degrees). Returns false when none is given.
bool transformAttributes(const Directive& d, SMATRIX& out);
// The identity in 16.16 fixed point, as records are written.
inline SMATRIX identityMatrix() { return {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed}; }
// The colour transform of alpha= (a multiplier) or
// cx=rm,gm,bm,am,ro,go,bo,ao (multipliers as numbers, offsets as integers).
// Returns false when none is given.
bool colorTransformAttributes(const Directive& d, SCXFORM& out);

// The bytes of a file, or a DescriptionError at `where`.
std::vector<uint8_t> readFileBytes(const std::string& path, const SourceLocation& where);
// A path relative to the description's folder (absolute paths stay).
std::string resolvePath(const std::string& path, const SourceLocation& where);

}  // namespace tuvo::moviec
