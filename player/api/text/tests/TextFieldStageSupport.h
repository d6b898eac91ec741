// Finding a movie's text fields and their characters on the headless stage.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "player/api/text/TextFieldObject.h"
#include "player/base/geom/SMATRIX.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/text/RichEdit.h"

namespace tuvo::testing {

// The text fields of a tree in the order it is drawn.
inline void collectTextFields(DisplayNode* node, std::vector<TextFieldObject*>& out) {
    for (; node; node = node->nextSibling) {
        if (node->scriptObject)
            if (TextFieldObject* f = textFieldOf(static_cast<DisplayObject*>(static_cast<ScriptObject*>(node->scriptObject.get()))))
                out.push_back(f);
        collectTextFields(node->firstChild, out);
    }
}

inline std::vector<TextFieldObject*> textFieldsOf(DisplayList* list) {
    std::vector<TextFieldObject*> out;
    if (list)
        collectTextFields(list->root, out);
    return out;
}

// A point of character `index` of the field's line `line` (`across` of its
// width from its left edge, at half the line's height), in the field's own
// twips (its layout units mapped back: device pixels for device fonts).
inline void characterCentre(RichEdit& edit, int32_t line, int32_t index, double* x, double* y, double across = 0.5) {
    double left = edit.charX(line, index, nullptr, Alignment::Apply) - edit.scrollH;
    double right = edit.charX(line, index + 1, nullptr, Alignment::Apply) - edit.scrollH;
    ASSERT_LT(left, right);
    double top = edit.viewRect.ymin;
    for (int32_t l = edit.scrollV; l < line; ++l)
        top += edit.lineMetrics(l).height;
    *x = edit.layoutToTwips(left + (right - left) * across, Axis::Horizontal);
    *y = edit.layoutToTwips(top + edit.lineMetrics(line).height / 2.0, Axis::Vertical);
}

// A point of the field's own twips in window pixels.
inline void windowPointOf(DisplayList* list, TextFieldObject* field, double x, double y, double* wx, double* wy) {
    FloatPoint p = nodeToDeviceMatrix(field->node()).transformPointF(FloatPoint{float(x), float(y)});
    *wx = p.x / list->aaFactor;
    *wy = p.y / list->aaFactor;
}

}  // namespace tuvo::testing
