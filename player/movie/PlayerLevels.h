// The player's levels: the movies it holds by level number. Level 0 is the
// root movie; script reaches levels 1 to kMaxScriptLevel ("_level"n, the
// loaders' level targets); above them lie the player's own levels, where
// it loads the movies other movies import assets from (counted from
// kFirstImportLevel, never shown).
//
// A movie made here is held by the player (a root of its collector) until
// its level is unloaded or the player closes; a level movie also shown at
// its depth of the display list leaves it when it is unloaded.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;
class DisplayNode;
class SecurityContext;
class SwfMovie;

constexpr int32_t kMaxScriptLevel = 2130706428;
constexpr int32_t kFirstImportLevel = kMaxScriptLevel + 1;

// What becomes of a level's present movie when the level is asked for.
enum class LevelContent : uint8_t { Replace, Keep };
// Whether the player's own levels may be asked for.
enum class LevelLimit : uint8_t { ScriptLevels, Forced };

// The movie at the level, or null.
SwfMovie* movieAtLevel(CorePlayer* player, int32_t level);
// The movie a load into the level fills: the present one with Keep, else a
// new one in place of what was there (that level unloaded first). Level 0
// is the root movie: loading over its content resets the player (not while
// a reset runs) and empties the root movie for the new content, which
// takes the sandbox of its own URL. Null for a negative level, a level
// above kMaxScriptLevel unless forced, or a closing player.
SwfMovie* levelMovie(CorePlayer* player, int32_t level, LevelContent content, LevelLimit limit);
// The root node of level n, shown at once: a level without a movie gets an
// empty one. Null where levelMovie gives none.
DisplayNode* levelRootNode(CorePlayer* player, int32_t level);
// Unloads a level above 0: its movie leaves the display list and the list
// of levels; an empty level changes nothing. Unloading level 0 resets the
// player (CorePlayer::reset without Full): the root movie object stays,
// what it showed goes.
void unloadLevel(CorePlayer* player, int32_t level);
// The first level movie (in level order) whose URL, or final URL, equals
// url resolved for the context, without regard to ASCII case; or null.
SwfMovie* findLoadedMovieByUrl(CorePlayer* player, const char* url, SecurityContext* context);
// The level the next asset import loads into (kFirstImportLevel, then one
// more for each import).
int32_t nextImportLevel(CorePlayer* player);

}  // namespace tuvo
