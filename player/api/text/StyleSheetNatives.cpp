// The natives of StyleSheet: the CSS reader and the value forms of styles,
// and the refresh of every text field on the stage that uses a sheet.
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/text/ScriptTextValues.h"
#include "player/api/text/TextFieldObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/text/CssReader.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

ScriptValue native_StyleSheet__update(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_StyleSheet__readCss(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_StyleSheet__parseCSSFontFamily(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_StyleSheet__parseColor(MethodEnv* env, int32_t argc, ScriptValue* argv);

namespace {

ScriptValue stringValue(MethodEnv* env, const std::u16string& s) {
    return stringToValue(env->core()->newStringUTF16(s.data(), int32_t(s.size())));
}

// Every text field below node whose sheet is `sheet` takes it again.
void refreshUsers(DisplayNode* node, ScriptValue sheet, Traits* textField) {
    for (; node; node = node->nextSibling) {
        auto* object = static_cast<ScriptObject*>(node->scriptObject.get());
        if (object && textField && object->traits()->isSubtypeOf(textField)) {
            auto* field = static_cast<TextFieldObject*>(object);
            if (field->styleSheet() == sheet)
                field->reapplyStyleSheet();
        }
        refreshUsers(node->firstChild, sheet, textField);
    }
}

}  // namespace

ScriptValue native_StyleSheet__update(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    PlayerVMCore* core = scope->playerCore();
    CorePlayer* player = core ? core->player() : nullptr;
    DisplayList* list = player ? player->displayList() : nullptr;
    if (list && list->root)
        refreshUsers(list->root, argv[0], scope->playerClassTraits(kPlayerTextField));
    return kUndefinedValue;
}

ScriptValue native_StyleSheet__readCss(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        return kNullObject;
    std::vector<CssStyle> styles;
    if (!readCss(unitsOfString(argv[1]), &styles))
        return kNullObject;
    ArrayClass* arrays = ArrayClass::of(env->toplevel());
    ArrayObject* out = arrays->createArray(uint32_t(styles.size()));
    for (const CssStyle& s : styles) {
        ArrayObject* rule = arrays->createArray(uint32_t(1 + 2 * s.declarations.size()));
        rule->push(stringValue(env, s.selector));
        for (const auto& [name, value] : s.declarations) {
            rule->push(stringValue(env, name));
            rule->push(stringValue(env, value));
        }
        out->push(objectToValue(rule));
    }
    return objectToValue(out);
}

ScriptValue native_StyleSheet__parseCSSFontFamily(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        return kNullString;
    std::u16string font = cssFontFamily(unitsOfString(argv[1]));
    return font.empty() ? kNullString : stringValue(env, font);
}

ScriptValue native_StyleSheet__parseColor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        return intToValue(0);
    return intToValue(int32_t(cssColor(unitsOfString(argv[1]))));
}

}  // namespace tuvo
