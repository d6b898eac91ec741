// The one table that maps the font names content asks for (the iOS system
// families and the generic device names) to font families installed on
// Linux, so that device text measures and draws the same on every machine
// that installs the project's font packages.
#pragma once

namespace tuvo {

// The installed family for a requested face name (compared without regard to
// ASCII case); a name may list several faces separated by commas, tried in
// turn. A name of no known face maps to the sans-serif default. Never null.
const char* installedFamilyFor(const char* requested);

// The installed families a character missing from a device face is drawn
// with, tried in this order (null-terminated).
extern const char* const kFallbackFamilies[];

// The family of the fallback format of a field with no font ("Times New
// Roman" in the definition's defaults).
constexpr const char* kDefaultFieldFontName = "Times New Roman";

}  // namespace tuvo
