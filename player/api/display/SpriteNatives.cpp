// The interaction members of Sprite: buttonMode, useHandCursor and the
// hit area that stands in for the sprite in pointer searches.
#include "player/api/display/DisplayObject.h"
#include "player/display/DisplayNode.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The cast is unchecked, so these natives may be bound only to methods whose receiver is a
// DisplayObject.
DisplayObject* spriteOf(ScriptValue* argv) { return static_cast<DisplayObject*>(valuePointer(argv[0])); }

}  // namespace

ScriptValue native_Sprite_get_buttonMode(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(spriteOf(argv)->hasFlag(DisplayObject::kButtonMode));
}

ScriptValue native_Sprite_set_buttonMode(MethodEnv*, int32_t, ScriptValue* argv) {
    spriteOf(argv)->setFlag(DisplayObject::kButtonMode, booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_Sprite_get_useHandCursor(MethodEnv*, int32_t, ScriptValue* argv) {
    // The flag is stored inverted: a sprite whose flag was not set reads true.
    return boolToValue(!spriteOf(argv)->hasFlag(DisplayObject::kHandCursorOff));
}

ScriptValue native_Sprite_set_useHandCursor(MethodEnv*, int32_t, ScriptValue* argv) {
    // The value is kept twice, inverted in the flag and as given in the script boolean. Both must
    // change together, or the getter, which reads the flag, would disagree with the other copy.
    spriteOf(argv)->setFlag(DisplayObject::kHandCursorOff, !booleanOf(argv[1]));
    spriteOf(argv)->setScriptBool(DisplayObject::ScriptBool::UseHandCursor, booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_Sprite_get_hitArea(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = spriteOf(argv)->node();
    // The node link is turned back into its script object; no node, no area or an area without a
    // script object reads null.
    DisplayObject* area = n ? DisplayObject::ofNode(n->hitArea) : nullptr;
    return area ? objectToValue(area) : kNullObject;
}

// The pointer search reads the hit area from the node.
ScriptValue native_Sprite_set_hitArea(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = spriteOf(argv)->node();
    // Without a node there is nowhere to keep the area, so the setting is dropped silently.
    if (!n)
        return kUndefinedValue;
    // Null or undefined yields a null area, which clears the link below.
    DisplayObject* area = isObjectValue(argv[1]) ? static_cast<DisplayObject*>(valuePointer(argv[1])) : nullptr;
    n->hitArea.set(n, area ? area->node() : nullptr);
    return kUndefinedValue;
}

}  // namespace tuvo
