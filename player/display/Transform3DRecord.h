// The 3D transform of a display node: its 4 x 4 matrix (column-major, the
// translation in twips) and the rotation angles (degrees) and scales the
// matrix was last decomposed into or built from. Made on demand when script
// gives an object a z, a rotation about x or y, a z scale or a Matrix3D.
#pragma once

#include "player/base/geom/Matrix3DMath.h"

namespace tuvo {

struct Transform3DRecord {
    Matrix3DValues matrix = Matrix3DValues::identity();
    double rotation[3] = {};          // about x, y and z
    double scale[3] = {1, 1, 1};      // along x, y and z
    bool anglesValid = false;         // rotation and scale describe matrix
};

}  // namespace tuvo
