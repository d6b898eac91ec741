// Classes that a movie binds to library symbols (SymbolClass): the symbol a
// script object's class stands for (the pixels of a library bitmap are
// player/moviemodel/CharacterPixels.h's).
#pragma once

#include <cstdint>

namespace tuvo {

class MethodEnv;
class ScriptObject;
class Traits;
struct CharacterDef;

// The definition object's class (or its nearest bound base class) is bound
// to, as the top level finds it (PlayerTopScope::findSymbolCharacter), or
// null.
CharacterDef* librarySymbolOf(MethodEnv* env, ScriptObject* object);
// The same for the class whose instances have these traits.
CharacterDef* findSymbolCharacter(MethodEnv* env, Traits* instanceTraits);

}  // namespace tuvo
