// Font lookup of the text engine: a font description's comma-separated names
// resolved, in turn, among the device's fonts or the calling content's
// embedded font files; the built-in fallback font when none answers.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class PlayerTopScope;
class SwfMovie;
struct FontFile;

enum class FontLookupKind { Device, Embedded };

// style: bit 0 bold, bit 1 italic. Never null: the fallback font stands in
// (a failure to open even that raises the mapped engine error).
FontFile* resolveEngineFont(PlayerTopScope* scope, const std::u16string& names, int32_t style,
                            FontLookupKind lookup);
// The embedded font file of the calling content with exactly this name and
// style, opened (null when there is none or its data is no font).
FontFile* findEmbeddedFont(PlayerTopScope* scope, const std::string& name, int32_t style);
// Whether the device has a font of this name (looked at as one name).
bool deviceFontExists(PlayerTopScope* scope, const std::u16string& name);
// Registers font bytes as an embedded font file of the calling content;
// false when the content already has a font file of that name (any style).
bool addEmbeddedFont(PlayerTopScope* scope, const std::string& name, const uint8_t* bytes, uint32_t length,
                     int32_t style);

std::string utf8Of(const std::u16string& text);

}  // namespace tuvo
