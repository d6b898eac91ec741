/*
 * Works out the scale-9 mapping a node is drawn through, in its parent's space or in its own 3D
 * picture. A result may point at the caller's `own`, which must therefore live as long as the
 * result is used.
 */
#include "player/display/NodeScale9Mapping.h"

#include <cmath>

#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/Perspective3D.h"

namespace tuvo {

const Scale9Mapping* computeScale9Mapping(const DisplayNode* child, const SMATRIX& parentMatrix,
                                        const Scale9Mapping* parentMapping, Scale9Mapping& own) {
    const SRECT& grid = child->scale9Grid();
    const Scale9Mapping* inherited = parentMapping && takesParentScale9(child) ? parentMapping : nullptr;
    if (!grid.isEmpty()) {
        PlayerRules rules = child->rules();
        own.init(rules, parentMatrix);
        if (own.build(child->matrix, getScale9SourceBounds(child), grid, rules, nullptr))
            return &own;
        return inherited;
    }
    if (!inherited)
        return nullptr;
    // Copied so that the parent's mapping stays as it is for its other children; only the inner
    // matrix changes.
    own = *inherited;
    own.inner = concatenated(child->matrix, inherited->inner);
    return &own;
}

const Scale9Mapping* scale9MappingFor3D(const DisplayNode* node, const SMATRIX& pictureMatrix, Scale9Mapping& own) {
    const SRECT& grid = node->scale9Grid();
    if (grid.isEmpty())
        return nullptr;
    double sx = 1, sy = 1;
    axisScales3D(node, sx, sy);
    // Written as negated comparisons so that NaN is refused too, before the divisions below.
    if (!(sx > 1e-6) || !(sy > 1e-6) || !std::isfinite(sx) || !std::isfinite(sy))
        return nullptr;
    SMATRIX scales{}, unscale{};
    scales.setFloats(float(sx), 0, 0, float(sy));
    scales.mode = kMatrixFloat;
    unscale.setFloats(float(1 / sx), 0, 0, float(1 / sy));
    unscale.mode = kMatrixFloat;
    PlayerRules rules = node->rules();
    // With sx = 2, a corner 100 units wide stays 100 in the stretched grid, becomes 50 here, and
    // is 100 again once projected.
    own.init(rules, concatenated(unscale, pictureMatrix));
    if (!own.build(scales, getScale9SourceBounds(node), grid, rules, nullptr))
        return nullptr;
    return &own;
}

}  // namespace tuvo
