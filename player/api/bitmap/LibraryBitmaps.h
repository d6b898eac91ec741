// Classes that a movie binds to library symbols (SymbolClass): the symbol a
// script object's class stands for, and the pixels of a library bitmap.
#pragma once

#include <cstdint>

namespace tuvo {

class BitmapDataCore;
class MethodEnv;
class ScriptObject;
struct CharacterDef;

// The definition object's class is bound to in the calling code's movie or
// the root movie, or null.
CharacterDef* librarySymbolOf(MethodEnv* env, ScriptObject* object);
// A new core sharing the decoded pixels of a bitmap definition (until it is
// written to), or null when they cannot be had (a form without a decoder
// here, a damaged record, no memory).
BitmapDataCore* coreFromLibraryBitmap(const CharacterDef* def);


}  // namespace tuvo
