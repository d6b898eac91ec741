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

CharacterDef* librarySymbolOf(MethodEnv* env, ScriptObject* object) { return findSymbolCharacter(env, object->traits()); }

CharacterDef* findSymbolCharacter(MethodEnv* env, Traits* instanceTraits) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    StringUtf8Copy text(instanceTraits->formatName());
    std::string name(text.c_str(), size_t(text.length()));
    // "pkg::Name" is bound as "pkg.Name".
    if (size_t at = name.find("::"); at != std::string::npos) {
        name.erase(at, 1);
        name[at] = '.';
    }
    for (SwfMovie* movie : {scope->rootObject()}) {
        if (!movie)
            continue;
        if (CharacterDef* def = movie->characterForClass(name.c_str()))
            return def;
    }
    return nullptr;
}

}  // namespace tuvo
