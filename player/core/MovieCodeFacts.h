// What the core asks of the loaded movie whose code runs, answered by the
// movie's model above it (player/moviemodel declares the movie): the SWF
// version the movie follows, the domain environment its Loader named for
// its definitions (null when it defines into its realm's own), its URL, and
// the characters its SymbolClass tags bind to classes. The core holds
// movies only by pointer and never reads them itself.
#pragma once

#include <cstdint>

#include "player/base/FloorHook.h"

namespace tuvo {

class PlayerTopScope;
class ScriptDomainEnv;
class ScriptObject;
class SwfMovie;
class Traits;
struct CharacterDef;

inline FloorHook<int(SwfMovie*)> movieSwfVersion;
inline FloorHook<ScriptDomainEnv*(SwfMovie*)> movieScriptDomain;
// The URL the movie was loaded from; "" for no movie.
inline FloorHook<const char*(SwfMovie*)> movieUrl;
// The character the movie binds to the class of the traits or, failing
// that, to its nearest bound base class, with the character's kind (a
// CharacterKind) in *kind; null when the movie binds none of them.
inline FloorHook<CharacterDef*(SwfMovie*, Traits*, int32_t* kind)> movieBoundCharacter;
// Gives a new ByteArray whose class is bound to an embedded binary-data
// character a copy of the character's bytes, the binding as the top level
// finds it (PlayerTopScope::findSymbolCharacter); others stay empty.
inline FloorHook<void(PlayerTopScope*, ScriptObject*)> fillBoundByteArray;

}  // namespace tuvo
