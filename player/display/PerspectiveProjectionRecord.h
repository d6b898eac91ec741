// The numbers a perspective projection computes with: its field of view,
// the anti-alias scale its sizes are in, the half size of its area, its
// centre and focal length, and its 4 x 4 matrix. Kept by the script
// projection objects and read by the paint walk, which projects 3D display
// objects with it.
#pragma once

namespace tuvo {

// Sizes in k-scaled pixels (k the display's anti-alias factor, 4 without a
// display); the centre in pixels.
struct PerspectiveProjectionRecord {
    double fieldOfView = 0.9599310885968813;  // 55 degrees, in radians
    double k = 4;
    double halfWidth = 1000;
    double halfHeight = 1000;
    float centerX = 250, centerY = 250;  // pixels
    double focalLength = 0;
    float matrix[16] = {};
    // Recomputes the focal length and matrix for an area of width x height
    // twips.
    void refresh(double widthTwips, double heightTwips);
    // The focal length in pixels.
    double focalPixels() const { return focalLength / k; }
};

}  // namespace tuvo
