#include "player/display/NodeScale9Mapping.h"

#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"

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
    own = *inherited;
    own.inner = concatenated(child->matrix, inherited->inner);
    return &own;
}

}  // namespace tuvo
