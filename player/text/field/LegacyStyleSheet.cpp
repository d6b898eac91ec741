// The legacy TextField.StyleSheet natives over the legacy CSS readers.
#include "player/legacy/Raz1PlayerState.h"
#include "player/text/field/LegacyCssReader.h"

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Object.h"
#include "player/text/field/LegacyTextObjects.h"

namespace tuvo {

namespace {

// Every text field of the tree linked to the sheet takes it again,
// children before their parents.
void refreshUsers(CorePlayer* player, DisplayNode* node, Raz1Value sheet) {
    // Siblings are walked in the loop and only children recurse, so the stack grows with the depth
    // of the tree and not with its width.
    for (; node; node = node->nextSibling) {
        refreshUsers(player, node->firstChild, sheet);
        // Any node's script object may turn up here; legacyTextFieldNode lets through only text
        // fields whose node is still alive.
        auto* field = static_cast<Raz1Object*>(node->legacyObject.get());
        if (field && legacyTextFieldNode(field) && legacyFieldStyleSheet(field) == sheet)
            reapplyLegacyStyleSheet(player, field);
    }
}

enum SheetSelector : int32_t { kConstructor = 0, kUpdate = 100, kParseCss = 101, kParseFontFamily = 102, kParseColor = 103 };

}  // namespace

// Each selector leaves its answer in call.result. The parsers answer null both for a missing
// argument and for text that they cannot read.
void raz1DispatchStyleSheet(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    int32_t selector = int32_t(call.methodNumber);
    switch (selector) {
    case kConstructor:
        break;  // a plain object serves as the sheet; its script half keeps the styles
    case kUpdate:
        if (call.thisValue.isObject() && player->displayList())
            refreshUsers(player, player->displayList()->root, call.thisValue);
        break;
    case kParseCss: {
        // Bit 0 of the text mask turns an object passed as the first argument into a string, in
        // place, before it is read.
        legacyPrimitiveArguments(call, 1u, 0u);
        if (call.argc < 1) {
            call.result = Raz1Value::null();
            break;
        }
        std::optional<std::vector<LegacyCssStyle>> styles =
            parseLegacyCss(legacyUnits(player, call.args[0]), player->runningSwfVersion());
        if (!styles) {
            call.result = Raz1Value::null();
            break;
        }
        Raz1Object* result = player->raz1()->newObject();
        // Every selector gets an object of its own, even within one group. A repeated selector
        // overwrites the earlier member instead of merging: "a{x:1} a{y:2}" leaves "a" with only
        // y. Within one rule the last value of a repeated name stays.
        for (const LegacyCssStyle& style : *styles) {
            Raz1Object* object = player->raz1()->newObject();
            for (const auto& [name, value] : style.declarations)
                object->setMember(legacyString(player, name), legacyString(player, value), 0);
            result->setMember(legacyString(player, style.selector), Raz1Value::fromObject(object), 0);
        }
        call.result = Raz1Value::fromObject(result);
        break;
    }
    case kParseFontFamily: {
        legacyPrimitiveArguments(call, 1u, 0u);
        // A missing argument gives an empty list here, which the next line answers with null just
        // like a list without names.
        std::u16string names = call.argc < 1 ? std::u16string() : parseLegacyFontFamily(legacyUnits(player, call.args[0]));
        call.result = names.empty() ? Raz1Value::null() : legacyString(player, names);
        break;
    }
    case kParseColor: {
        legacyPrimitiveArguments(call, 1u, 0u);
        std::optional<uint32_t> color =
            call.argc < 1 ? std::nullopt : parseLegacyColor(legacyUnits(player, call.args[0]));
        // The optional is tested, not the number, so "#000000" answers 0 and not null.
        call.result = color ? player->raz1()->newNumber(double(*color)) : Raz1Value::null();
        break;
    }
    default:
        break;
    }
}

}  // namespace tuvo
