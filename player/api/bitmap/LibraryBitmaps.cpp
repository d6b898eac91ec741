#include "player/api/bitmap/LibraryBitmaps.h"

#include <string>

#include "player/core/PlayerTopScope.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SwfMovie.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

CharacterDef* librarySymbolOf(MethodEnv* env, ScriptObject* object) { return librarySymbolOfClass(env, object->traits()); }

CharacterDef* librarySymbolOfClass(MethodEnv* env, Traits* instanceTraits) {
    return static_cast<PlayerTopScope*>(env->toplevel())->findSymbolCharacter(instanceTraits, -1);
}

}  // namespace tuvo
