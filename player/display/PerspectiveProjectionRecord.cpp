/*
 * Derives focal length and matrix from the field of view and area; the width alone sets the focal
 * length.
 */
#include "player/display/PerspectiveProjectionRecord.h"

#include <cmath>

namespace tuvo {

void PerspectiveProjectionRecord::refresh(double widthTwips, double heightTwips) {
    // With k 4, 10000 twips give 1000.
    halfWidth = k * widthTwips / 40;
    halfHeight = k * heightTwips / 40;
    double cot = 1 / std::tan(fieldOfView / 2);
    focalLength = halfWidth * cot;
    for (float& v : matrix)
        v = 0;
    matrix[0] = float(cot);
    matrix[5] = float(halfWidth / halfHeight * cot);
    matrix[10] = matrix[11] = 1;
    matrix[15] = 0;
}

}  // namespace tuvo
