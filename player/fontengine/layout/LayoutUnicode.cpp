#include "player/fontengine/layout/LayoutUnicode.h"

#include "player/fontengine/UnicodeProperties.h"

// The layout code reads the font engine's character tables: one set of
// tables, in the same numbering, generated once from the character database.
namespace tuvo {

int32_t layoutBidiClass(int32_t codePoint) { return unicodeBidiClass(codePoint); }
int32_t layoutBracketPair(int32_t codePoint) { return unicodeBracketPair(codePoint); }
int32_t layoutLineBreak(int32_t codePoint) { return unicodeLineBreak(codePoint); }
bool layoutIsWhiteSpace(int32_t codePoint) { return isUnicodeWhiteSpace(codePoint); }
const char* layoutUnicodeVersion() { return unicodeDataVersion(); }

}  // namespace tuvo
