// Characters bound to classes by SymbolClass, as the player's top level
// finds them for the objects its classes make: display objects show their
// symbol, and a ByteArray of a class bound to embedded binary data starts
// with its bytes.
#include <cstring>
#include <string>

#include "BuiltinClassNumbers.h"
#include "player/base/ZarvelString.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

constexpr int32_t kInvalidSwfMessage = 2136;

// The name SymbolClass gives a class: "package.Name", or "Name" in the
// unnamed package.
std::string boundClassName(Traits* t) {
    std::string name = ZarvelString::fromRazString(t->name()).c_str();
    String* uri = t->ns() ? t->ns()->uri() : nullptr;
    if (uri && uri->length() > 0)
        name = std::string(ZarvelString::fromRazString(uri).c_str()) + "." + name;
    return name;
}

// The character the movie binds to the traits or to their nearest bound
// base, or null.
CharacterDef* boundIn(SwfMovie* movie, Traits* traits) {
    if (!movie || movie->symbolClasses.empty())
        return nullptr;
    for (Traits* t = traits; t; t = t->base()) {
        if (!t->name())
            continue;
        if (CharacterDef* def = movie->characterForClass(boundClassName(t).c_str()))
            return def;
    }
    return nullptr;
}

}  // namespace

CharacterDef* PlayerTopScope::findSymbolCharacter(Traits* traits, int32_t kind) {
    if (!traits)
        return nullptr;
    CorePlayer* player = playerCore() ? playerCore()->player() : nullptr;
    AppRuntime* host = player ? player->host() : nullptr;
    SwfMovie* mainMovie = host ? host->rootMovie() : nullptr;
    CharacterDef* def = nullptr;
    movies_.compact();
    for (uint32_t i = 0; !def && i < movies_.length(); ++i)
        def = boundIn(static_cast<SwfMovie*>(movies_.get(i)), traits);
    if (!def)
        def = boundIn(mainMovie, traits);
    if (!def || kind < 0 || int32_t(def->kind) == kind)
        return def;
    // A class bound to a character of another kind than its objects need.
    SwfMovie* caller = callerRootObject();
    const char* url = caller ? caller->url.c_str() : "";
    if (player)
        player->contentError().raise(playerErrorReport(kInvalidSwfMessage, url));
    playerCore()->raisePlayerError(builtinClass(kClassInvalidSWFError), kInvalidSwfMessage,
                                   playerCore()->newStringFromUTF8CString(url));
}

void PlayerTopScope::initByteArraySymbol(ScriptObject* byteArray) {
    if (!byteArray)
        return;
    // A ByteArray of the class itself is bound to nothing: only content's
    // subclasses are.
    ClassClosure* plain = builtinClass(kClassByteArray);
    Traits* traits = byteArray->traits();
    if (!traits || (plain && plain->instanceTable()->traits() == traits))
        return;
    CharacterDef* def = findSymbolCharacter(traits, kCharBinaryData);
    if (!def || !def->data || def->dataLength <= 0 || def->dataLength == 0x7fffffff)
        return;
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(byteArray)->bytes();
    auto length = uint32_t(def->dataLength);
    bytes.setLength(length);
    if (uint8_t* out = bytes.dataForWrite())
        std::memcpy(out, def->data, length);
    bytes.setPosition(0);
}

}  // namespace tuvo
