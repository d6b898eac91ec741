// The display properties that a 3D transform record changes: the 2D
// property natives ask here first and fall back to the node's 2D state
// when the object has no record.
#pragma once

#include <cstdint>

namespace tuvo {

class DisplayNode;

// Numbered so that the axis is the number modulo 3.
enum class Property3D : uint8_t { X, Y, Z, RotationX, RotationY, RotationZ, ScaleX, ScaleY, ScaleZ };

// The value of a 3D object (pixels, degrees, factors); false for a 2D node.
bool get3DProperty(const DisplayNode* node, Property3D property, double& out);
// Sets the value, giving a 2D node its record first. NaN counts as 0; a
// scale nearer 0 than the smallest normal float is that float.
void set3DProperty(DisplayNode* node, Property3D property, double value);

}  // namespace tuvo
