// The classes a movie's SymbolClass tags bind to its characters, as the
// player's top level asks them of each of its movies: the character bound
// to a class or its nearest bound base, and the bytes a ByteArray of a
// class bound to embedded binary data starts with.
#include <cstring>
#include <string>

#include "BuiltinClassNumbers.h"
#include "player/base/ZarvelString.h"
#include "player/core/MovieCodeFacts.h"
#include "player/core/PlayerTopScope.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Traits.h"

namespace tuvo {

std::string symbolClassName(Traits* traits) {
    std::string name = ZarvelString::fromRazString(traits->name()).c_str();
    String* uri = traits->ns() ? traits->ns()->uri() : nullptr;
    if (uri && uri->length() > 0)
        name = std::string(ZarvelString::fromRazString(uri).c_str()) + "." + name;
    return name;
}

namespace {

CharacterDef* boundCharacter(SwfMovie* movie, Traits* traits, int32_t* kind) {
    if (movie->symbolClasses.empty())
        return nullptr;
    for (Traits* t = traits; t; t = t->base()) {
        if (!t->name())
            continue;
        if (CharacterDef* def = movie->characterForClass(symbolClassName(t).c_str())) {
            *kind = int32_t(def->kind);
            return def;
        }
    }
    return nullptr;
}

void fillByteArray(PlayerTopScope* scope, ScriptObject* byteArray) {
    // A ByteArray of the class itself is bound to nothing: only content's
    // subclasses are.
    ClassClosure* plain = scope->builtinClass(kClassByteArray);
    Traits* traits = byteArray->traits();
    if (!traits || (plain && plain->instanceTable()->traits() == traits))
        return;
    CharacterDef* def = scope->findSymbolCharacter(traits, kCharBinaryData);
    if (!def || !def->data || def->dataLength <= 0 || def->dataLength == 0x7fffffff)
        return;
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(byteArray)->bytes();
    auto length = uint32_t(def->dataLength);
    bytes.setLength(length);
    if (uint8_t* out = bytes.dataForWrite())
        std::memcpy(out, def->data, length);
    bytes.setPosition(0);
}

const FloorHookProvider provideMovieBoundCharacter(movieBoundCharacter, &boundCharacter);
const FloorHookProvider provideFillBoundByteArray(fillBoundByteArray, &fillByteArray);

}  // namespace

}  // namespace tuvo
