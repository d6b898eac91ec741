#include "platform/linux/player/StageProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "player/api/display/DisplayObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/LegacyVariables.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

std::vector<std::string> pathNames(const std::string& path) {
    std::vector<std::string> names(1);
    for (char c : path) {
        if (c == '.')
            names.emplace_back();
        else
            names.back() += c;
    }
    return names;
}

bool reachable(const DisplayNode* n, ProbeReach reach) {
    return reach == ProbeReach::All || (n->flags & DisplayNode::kVisible);
}

// The first node named `name` below `from` (not `from` itself), in paint
// order, depth first; the walk keeps its own stack, so deep trees cost no
// native stack.
DisplayNode* findBelow(DisplayNode* from, const std::string& name, ProbeReach reach) {
    std::vector<DisplayNode*> pending;
    for (DisplayNode* c = from->firstChild; c; c = c->nextSibling)
        pending.push_back(c);
    // Children were pushed in paint order: take them from the front.
    std::vector<DisplayNode*> stack(pending.rbegin(), pending.rend());
    while (!stack.empty()) {
        DisplayNode* n = stack.back();
        stack.pop_back();
        if (n->destroyed || !reachable(n, reach))
            continue;
        if ((n->flags & DisplayNode::kNamed) && n->name == name)
            return n;
        pending.clear();
        for (DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
        stack.insert(stack.end(), pending.rbegin(), pending.rend());
    }
    return nullptr;
}

// A property as scripts read it, as its string form; false when reading it
// raises.
bool propertyText(DisplayObject* o, const char* name, std::string& out) {
    auto* core = static_cast<PlayerVMCore*>(o->toplevel()->core());
    CatchFrame frame(core);
    try {
        ScriptValue v = o->toplevel()->getPublicProperty(objectToValue(o), core->internStringLatin1(name));
        StringUtf8Copy text(core->valueToString(v));
        out.assign(text.c_str(), size_t(text.length()));
        return true;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

std::string quotedText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

}  // namespace

DisplayNode* findObjectAtPath(DisplayList* list, const std::string& path, ProbeReach reach) {
    if (!list || !list->root || path.empty())
        return nullptr;
    DisplayNode* at = list->root;
    for (const std::string& name : pathNames(path)) {
        if (name.empty())
            return nullptr;
        at = findBelow(at, name, reach);
        if (!at)
            return nullptr;
    }
    return at;
}

bool objectTapPoint(DisplayList* list, DisplayNode* node, double& x, double& y) {
    SRECT r = subtreeBoundsUnder(node, nodeToDeviceMatrix(node), StrokeBounds::Include);
    if (r.xmin == kRectEmpty || list->aaFactor < 1)
        return false;
    // Supersampled device pixels to window pixels.
    double left = double(r.xmin) / list->aaFactor;
    double top = double(r.ymin) / list->aaFactor;
    double width = double(r.xmax - r.xmin) / list->aaFactor;
    double height = double(r.ymax - r.ymin) / list->aaFactor;
    x = left + width / 2;
    y = top + height / 2;
    // The grid's points, nearest the centre first.
    constexpr int kSteps = 16;
    std::vector<std::pair<double, SPOINT>> points;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            double px = left + width * i / kSteps;
            double py = top + height * j / kSteps;
            double dx = px - x;
            double dy = py - y;
            points.push_back({dx * dx + dy * dy, SPOINT{int32_t(std::lround(px)), int32_t(std::lround(py))}});
        }
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, p] : points) {
        DisplayNode* hit = findNodeUnderPoint(list, p);
        if (hit && node->isAncestorOf(hit)) {
            x = p.x;
            y = p.y;
            return true;
        }
    }
    return true;
}

// A node of legacy content has no script object; a text field's line
// shows its text and, when it is bound, the variable and what it holds as
// the field's parent clip reads it.
std::string describeLegacyNode(DisplayNode* node) {
    std::string line = "(no script object)";
    DisplayList* list = node->getDisplayList();
    CorePlayer* player = list ? list->player : nullptr;
    PlayerVMCore* core = player ? player->vmCore() : nullptr;
    if (!node->def || node->def->kind != kCharEditText || !node->content || !core)
        return line;
    auto* field = static_cast<TextFieldContent*>(node->content);
    RichEdit& e = field->edit();
    std::u16string units = e.getTextUtf16(0, e.length());
    StringUtf8Copy text(core->newStringUTF16(units.data(), int32_t(units.size())));
    line += " text=" + quotedText(std::string(text.c_str(), size_t(text.length())));
    if (field->variableName.empty())
        return line;
    line += " variable=" + field->variableName;
    Raz1Object* scope = node->parent ? clipObjectOfNode(node->parent) : nullptr;
    OwnedCString value(scope ? getVariableString(player, scope, field->variableName.c_str()) : nullptr);
    line += " value=" + (value ? quotedText(value.get()) : std::string("undefined"));
    return line;
}

std::string describeObject(DisplayNode* node) {
    DisplayObject* o = DisplayObject::ofNode(node);
    if (!o)
        return describeLegacyNode(node);
    // The string form first, as traces print the object.
    std::string line;
    auto* core = static_cast<PlayerVMCore*>(o->toplevel()->core());
    {
        CatchFrame frame(core);
        try {
            StringUtf8Copy text(core->valueToString(objectToValue(o)));
            line.assign(text.c_str(), size_t(text.length()));
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    }
    std::string value;
    for (const char* property : {"visible", "alpha", "x", "y", "scaleX", "scaleY"})
        if (propertyText(o, property, value))
            line += std::string(" ") + property + "=" + value;
    // Where its origin lies on the stage, in window pixels (the device
    // matrix holds supersampled pixels): how a test sees a zoom's anchor.
    if (DisplayList* list = node->getDisplayList(); list && list->aaFactor >= 1) {
        SMATRIX m = nodeToDeviceMatrix(node);
        char at[64];
        std::snprintf(at, sizeof at, " stage=%.2f,%.2f", double(m.tx) / list->aaFactor, double(m.ty) / list->aaFactor);
        line += at;
    }
    // The frame label a clip stands at, where it has one: how a test sees
    // a button drawn in two states.
    if (propertyText(o, "currentLabel", value) && value != "null" && value != "undefined")
        line += " label=" + quotedText(value);
    // How many display objects lie below it, at every depth: how a test
    // sees a display list that grows.
    if (node->firstChild) {
        size_t below = 0;
        std::vector<DisplayNode*> pending{node};
        while (!pending.empty()) {
            DisplayNode* at = pending.back();
            pending.pop_back();
            for (DisplayNode* child = at->firstChild; child; child = child->nextSibling) {
                ++below;
                pending.push_back(child);
            }
        }
        line += " below=" + std::to_string(below);
    }
    if (node->def && node->def->kind == kCharEditText && propertyText(o, "text", value))
        line += " text=" + quotedText(value);
    return line;
}

}  // namespace tuvo
