#pragma once
// A glyph's quadratic contours as arrays (points, on-curve flags, contour
// ends) and the walk that turns them into segments: implied on-curve
// midpoints between consecutive off-curve points, each contour closed by a
// line back to its start when it ends elsewhere. The outline recorder gets
// the segments through its sink; the scan converter takes the arrays whole
// and walks them itself, with no call per segment.

#include <cstdint>

namespace tuvo {

struct QuadraticContours {
    const int32_t* xs;
    const int32_t* ys;
    const uint8_t* onCurve;  // bit 0: on the curve
    const int32_t* ends;     // index of the last point of each contour
    uint64_t count;          // contours
};

// Walks the contours in order: to.move(x, y) at each contour's start, then
// to.line(x, y) and to.quad(controlX, controlY, x, y) from the current point.
template <typename Segments>
void walkQuadraticContours(const QuadraticContours& q, Segments& to) {
    const int32_t* xs = q.xs;
    const int32_t* ys = q.ys;
    const uint8_t* on = q.onCurve;
    int32_t first = 0;
    for (uint64_t c = 0; c < q.count; first = q.ends[c] + 1, c++) {
        int32_t last = q.ends[c];
        if (last < first) continue;
        int32_t n = last - first + 1;
        const int32_t* X = xs + first;
        const int32_t* Y = ys + first;
        const uint8_t* ON = on + first;
        // The start: the first point when on the curve, else the last point
        // when that one is, else the midpoint of the two.
        int32_t sx, sy, from, stop;
        if (ON[0] & 1) {
            sx = X[0];
            sy = Y[0];
            from = 1;
            stop = n;
        } else if (ON[n - 1] & 1) {
            sx = X[n - 1];
            sy = Y[n - 1];
            from = 0;
            stop = n - 1;
        } else {
            sx = int32_t((int64_t(X[0]) + X[n - 1]) / 2);
            sy = int32_t((int64_t(Y[0]) + Y[n - 1]) / 2);
            from = 0;
            stop = n;
        }
        to.move(sx, sy);
        int32_t cx = sx, cy = sy;
        bool pending = false;  // an off-curve control waiting for its end
        int32_t qx = 0, qy = 0;
        for (int32_t i = from; i < stop; i++) {
            int32_t px = X[i], py = Y[i];
            if (ON[i] & 1) {
                if (pending) to.quad(qx, qy, px, py);
                else to.line(px, py);
                pending = false;
                cx = px;
                cy = py;
            } else {
                if (pending) {
                    int32_t mx = int32_t((int64_t(qx) + px) / 2), my = int32_t((int64_t(qy) + py) / 2);
                    to.quad(qx, qy, mx, my);
                    cx = mx;
                    cy = my;
                }
                qx = px;
                qy = py;
                pending = true;
            }
        }
        if (pending) to.quad(qx, qy, sx, sy);
        else if (cx != sx || cy != sy) to.line(sx, sy);
    }
}

}  // namespace tuvo
