// Variable references of legacy content and their one canonical text.
//
// A variable is named by a target path and a name ("/a/b:v", "a.b.v",
// "_level2:v", "..:v"). Wherever a script writes a variable from, the
// player writes its reference as "_level" and the level number (or
// "_global"), the clip names each after a "/", then ":" and the name:
// "_level0/a/b:v". Text fields bound to variables are kept under that text
// (BoundVariableTable), so a write through any path finds its fields.
#pragma once

#include <string>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;

// The separator between the target path and the name of a variable
// reference, searched from the end, or null when there is none: in frames
// of slash syntax a final ".scroll" or ".maxscroll" (the running movie's
// case rule), else the last ':'; elsewhere the last '.' or ':'.
const char* variableSeparatorC(CorePlayer* player, const char* name);
// The last position of either character in text, or null.
const char* lastIndexOfEither(char a, char b, const char* text);

// The canonical text of a reference made from clip (level 0 without one),
// built from the text alone: level names, "_root", "_global", "_parent" and
// ".." are applied to the clip's chain of names; the clips need not exist.
std::string canonicalVariablePath(CorePlayer* player, DisplayNode* clip, const char* path);
// The canonical text of a reference made from clip: from the slash path of
// the clip it names when that clip exists, else canonicalVariablePath.
std::string variablePath(CorePlayer* player, DisplayNode* clip, const char* path);
// The same for a reference given as a legacy string value; empty for any
// other value.
std::string variablePathOfValue(CorePlayer* player, DisplayNode* clip, Raz1Value name);
// The canonical text of the variable name held by a clip: its slash path,
// "_level0" in front of one that begins with "/", then ":" and the name.
std::string clipVariablePath(CorePlayer* player, DisplayNode* clip, const char* name);

// The key of a canonical path in the table of bound fields: the path
// itself, folded to ASCII lower case for content whose names ignore case.
std::string boundVariableKey(CorePlayer* player, std::string path);
// The node of the first text field bound to the canonical path, or null.
DisplayNode* findTextVariable(CorePlayer* player, const char* path);

}  // namespace tuvo
