// Legacy text fields bound to variables: a field's "variable" names a
// variable by a target path from the field's parent and a name. The field
// is kept in the player's table of bound fields under the variable's
// canonical path (bindTextFieldVariable, which the display's placement
// reaches as bindTextVariable, player/display/NodeContent.h), shows the
// variable's text and writes its own text back when script sets it.
#pragma once

#include <string>

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Raz1Object;
class TextFieldContent;

// Puts a placed legacy text field with a variable in the player's table of
// bound fields.
void bindTextFieldVariable(CorePlayer* player, DisplayNode* node);
// After a clip is renamed: every text field in its subtree binds its
// variable under its new path.
void rebindTextVariables(CorePlayer* player, DisplayNode* node);
// The clip object that holds a field's variable and the variable's name:
// the reference is cut at its separator (variableSeparatorC), and what
// comes before it is a target path from the field's parent. False when
// the clip or the name is missing.
bool splitVariablePath(CorePlayer* player, DisplayNode* node, const std::string& path, Raz1Object** holder,
                       std::string* name);
// The field takes the variable's text when the variable holds something
// (read along the scope of the field's parent clip, CorePlayer::getVariable).
void refreshFromVariable(CorePlayer* player, DisplayNode* node, TextFieldContent* content);
// The field's text (its HTML for an HTML field) becomes the variable's
// (CorePlayer::setVariable from the field's parent clip).
void writeVariable(CorePlayer* player, DisplayNode* node, TextFieldContent* content);

}  // namespace tuvo
