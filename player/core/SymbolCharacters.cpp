// Characters bound to classes by SymbolClass, as the player's top level
// finds them for the objects its classes make: display objects show their
// symbol, and a ByteArray of a class bound to embedded binary data starts
// with its bytes. The top level walks its movies; each movie's bindings
// are the movie model's, asked through the hooks of PlayerTopScope.h.
#include "BuiltinClassNumbers.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/MovieCodeFacts.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

constexpr int32_t kInvalidSwfMessage = 2136;

// The character the movie binds to the traits or to their nearest bound
// base, or null; its kind in *kind.
CharacterDef* boundIn(SwfMovie* movie, Traits* traits, int32_t* kind) {
    return movie && movieBoundCharacter ? movieBoundCharacter(movie, traits, kind) : nullptr;
}

}  // namespace

CharacterDef* PlayerTopScope::findSymbolCharacter(Traits* traits, int32_t kind) {
    if (!traits)
        return nullptr;
    CorePlayer* player = playerCore() ? playerCore()->player() : nullptr;
    AppRuntime* host = player ? player->host() : nullptr;
    SwfMovie* mainMovie = host ? host->rootMovie() : nullptr;
    CharacterDef* def = nullptr;
    int32_t defKind = -1;
    movies_.compact();
    for (uint32_t i = 0; !def && i < movies_.length(); ++i)
        def = boundIn(static_cast<SwfMovie*>(movies_.get(i)), traits, &defKind);
    if (!def)
        def = boundIn(mainMovie, traits, &defKind);
    if (!def || kind < 0 || defKind == kind)
        return def;
    // A class bound to a character of another kind than its objects need.
    const char* url = movieUrl ? movieUrl(callerRootObject()) : "";
    if (player)
        player->raiseContentError(playerErrorReport(kInvalidSwfMessage, url));
    playerCore()->raisePlayerError(builtinClass(kClassInvalidSWFError), kInvalidSwfMessage,
                                   playerCore()->newStringFromUTF8CString(url));
}

void PlayerTopScope::initByteArraySymbol(ScriptObject* byteArray) {
    if (byteArray && fillBoundByteArray)
        fillBoundByteArray(this, byteArray);
}

}  // namespace tuvo
