/*
 * Both calls end in the top level's symbol lookup; librarySymbolOf only swaps the object for its
 * traits, so object must not be null.
 */
#include "player/api/bitmap/LibraryBitmaps.h"

#include "player/core/PlayerTopScope.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

CharacterDef* librarySymbolOf(MethodEnv* env, ScriptObject* object) { return findSymbolCharacter(env, object->traits()); }

CharacterDef* findSymbolCharacter(MethodEnv* env, Traits* instanceTraits) {
    return static_cast<PlayerTopScope*>(env->toplevel())->findSymbolCharacter(instanceTraits, -1);
}

}  // namespace tuvo
