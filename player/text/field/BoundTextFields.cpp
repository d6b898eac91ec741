/*
 * Keeps a legacy text field and the variable it names showing the same text, in both directions.
 * Binding works out the variable's canonical key and enters a LegacyFieldBinding, owned by the
 * field's content, in the player's table; stores and deletes reported to that entry replace the
 * field's text, while the engine's variableWriter hook sends the field's text to the variable. The
 * two directions meet in the binding's writing flag, which must be set around a store that the
 * field itself makes. Keys come from clip paths, so a renamed clip needs its whole subtree bound
 * again.
 */
#include "player/text/field/BoundTextFields.h"

#include <memory>
#include <string>

#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeContent.h"
#include "player/legacy/BoundVariableTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/LegacyVariables.h"
#include "player/movie/VariablePaths.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/Timeline.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "player/text/field/LegacyTextObjects.h"

namespace tuvo {

namespace {

// Null for anything but a live node with an edit-text definition and content. The kind test is
// what makes the cast valid, so it has to come before it.
TextFieldContent* fieldContentOf(DisplayNode* node) {
    if (!node || node->destroyed || !node->def || node->def->kind != kCharEditText || !node->content)
        return nullptr;
    return static_cast<TextFieldContent*>(node->content);
}

void showText(CorePlayer* player, DisplayNode* node, TextFieldContent* content, const std::u16string& text) {
    if (!content)
        return;
    // The text is compared first, so that a store of the same characters neither resets the field
    // nor marks it changed.
    RichEdit& e = content->edit();
    if (text == e.getTextUtf16(0, e.length()))
        return;
    if (e.setText(text.data(), int64_t(text.size()), (e.flags & kEditHtml) ? TextMarkup::Html : TextMarkup::Plain))
        legacyFieldChanged(node, content);
    (void)player;
}

// A field's entry in the table: its node (which owns the field, and so
// this entry) and the key it was added under.
class LegacyFieldBinding final : public BoundTextField {
public:
    LegacyFieldBinding(CorePlayer* player, DisplayNode* node) : player_(player), node_(node) {}
    ~LegacyFieldBinding() override { leave(); }

    const std::string& key() const { return key_; }
    void bind(std::string key) {
        // The old entry goes before key_ is overwritten, because removal looks it up under the key
        // it was added with.
        leave();
        key_ = std::move(key);
        boundFieldsAdd(player_->raz1()->boundVariables, key_.c_str(), this);
    }
    // A null boundTable means that the entry is in no table. The key is cleared only after the
    // removal that needs it.
    void leave() {
        if (boundTable)
            boundFieldsRemove(*boundTable, key_.c_str(), this);
        key_.clear();
    }
    // While the field writes its own text to the variable it does not
    // take the store back (an HTML field would lose its caret).
    bool writing = false;

    void variableStored(Raz1Value value) override {
        if (!writing)
            showText(player_, node_, content(), legacyUnits(player_, value));
    }
    // A deleted variable empties the field; the binding stays, so a later store under the same key
    // can fill it again.
    void variableDeleted() override {
        if (!writing)
            showText(player_, node_, content(), std::u16string());
    }
    DisplayNode* fieldNode() const override { return node_; }

private:
    // Looked up through the node at each use instead of being stored, so a destroyed node gives
    // null and showText does nothing.
    TextFieldContent* content() const { return fieldContentOf(node_); }

    CorePlayer* player_;
    DisplayNode* node_;
    std::string key_;
};

// The cast relies on bindTextFieldVariable, which puts a LegacyFieldBinding here; null before the
// first bind and after the name is emptied.
LegacyFieldBinding* bindingOf(TextFieldContent* content) {
    return static_cast<LegacyFieldBinding*>(content->binding.get());
}

// The node itself has depth 0 and is bound before its children. Nodes more than 256 levels below
// it are not visited, which bounds the recursion.
void rebindSubtree(CorePlayer* player, DisplayNode* node, int32_t depth) {
    if (!node || depth > 256)
        return;
    if (fieldContentOf(node))
        bindTextFieldVariable(player, node);
    for (DisplayNode* c = static_cast<DisplayNode*>(node->firstChild); c; c = c->nextSibling)
        rebindSubtree(player, c, depth + 1);
}

}  // namespace

// Needs a node that is not null. Both outputs are written even when the result is false, so
// callers must test the result before using them.
bool splitVariablePath(CorePlayer* player, DisplayNode* node, const std::string& path, Raz1Object** holder,
                       std::string* name) {
    DisplayNode* base = node->parent;
    const char* text = path.c_str();
    const char* cut = variableSeparatorC(player, text);
    DisplayNode* target = base;
    if (cut) {
        target = findTarget(player, base, path.substr(0, size_t(cut - text)).c_str());
        *name = path.substr(size_t(cut - text) + 1);
        // If the cut falls on the first dot of "a..b", the name starts out as ".b" and becomes "b"
        // here.
        if (*cut == '.' && !name->empty() && (*name)[0] == '.')
            name->erase(0, 1);
    } else {
        *name = path;
    }
    // A target counts as a clip only when its timeline names that same node as its own; otherwise
    // the holder is null.
    Timeline* timeline = target ? static_cast<Timeline*>(target->timeline) : nullptr;
    *holder = timeline && timeline->node == target ? timeline->raz1Object() : nullptr;
    return *holder && !name->empty();
}

void bindTextFieldVariable(CorePlayer* player, DisplayNode* node) {
    TextFieldContent* content = fieldContentOf(node);
    if (!content)
        return;
    // Without a name the writer hook goes first, then the binding, whose destructor takes the
    // entry out of the table.
    if (content->variableName.empty()) {
        content->edit().variableWriter = nullptr;
        content->binding.reset();
        return;
    }
    std::string key = boundVariableKey(player, variablePath(player, node->parent, content->variableName.c_str()));
    LegacyFieldBinding* binding = bindingOf(content);
    if (!binding) {
        content->binding = std::make_unique<LegacyFieldBinding>(player, node);
        // The hook is installed once, with the first binding. writeVariable reads variableName
        // when it runs, so a changed name needs a new key but no new hook.
        binding = bindingOf(content);
        // The binding lives with the field's content, which owns the engine.
        content->edit().variableWriter = [player, node, content] { writeVariable(player, node, content); };
    } else if (binding->boundTable && binding->key() == key) {
        // Still in the table under the same key, so there is nothing to do. An entry whose
        // boundTable is null falls through and is added again.
        return;
    }
    binding->bind(std::move(key));
}

void rebindTextVariables(CorePlayer* player, DisplayNode* node) { rebindSubtree(player, node, 0); }

// A missing or undefined variable leaves the field's present text alone. Needs a node that is not
// null.
void refreshFromVariable(CorePlayer* player, DisplayNode* node, TextFieldContent* content) {
    Raz1Object* scope = node->parent ? clipObjectOfNode(node->parent) : nullptr;
    if (content->variableName.empty() || !scope)
        return;
    Raz1Value value;
    if (!getVariable(player, scope, player->raz1()->stringFromBytes(content->variableName.c_str(), 6), &value,
                     nullptr) ||
        value.isUndefined())
        return;
    showText(player, node, content, legacyUnits(player, value));
}

void writeVariable(CorePlayer* player, DisplayNode* node, TextFieldContent* content) {
    Raz1Object* scope = node->parent ? clipObjectOfNode(node->parent) : nullptr;
    if (content->variableName.empty() || !scope)
        return;
    RichEdit& e = content->edit();
    std::u16string text = (e.flags & kEditHtml) ? e.htmlText() : e.getTextUtf16(0, e.length());
    LegacyFieldBinding* binding = bindingOf(content);
    // setVariable can report the store to this very binding before it returns, so the flag is
    // raised before the call and lowered straight after it.
    if (binding)
        binding->writing = true;
    setVariable(player, scope, player->raz1()->stringFromBytes(content->variableName.c_str(), 6),
                legacyString(player, text));
    if (binding)
        binding->writing = false;
}

namespace {

const FloorHookProvider provideBindTextVariable(bindTextVariable, &bindTextFieldVariable);

}  // namespace

}  // namespace tuvo
