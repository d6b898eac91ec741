/*
 * Turns font names and style bits into opened font files, drawing on the device, the calling
 * movie's font definitions and fonts that scripts registered. A lookup walks a comma-separated
 * list, and the first name that opens wins. Opened fonts and registered bytes live in the shared
 * TextEngineSession, so callers get pointers they do not own. Bytes added for a movie are only
 * stored at first; they are opened when a later embedded lookup asks for them.
 */
#include "player/text/TextEngineFonts.h"

#include <cstring>
#include <strings.h>

#include "player/core/PlayerTopScope.h"
#include "player/fontengine/FontContext.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/SystemFontSource.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/text/DeviceFontTable.h"
#include "player/text/TextEngineSession.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {
namespace {

std::u16string utf16Of(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out.push_back(char16_t(uint8_t(*p)));
    return out;
}

FontFile* openDevice(TextEngineSession* session, const std::u16string& name, int32_t style) {
    int32_t err = 0;
    // The request borrows the name's buffer, so the string must live through the call. Style 3
    // gives bold 1 and italic 1.
    FontRequest request = {reinterpret_cast<const uint16_t*>(name.data()), int32_t(name.size()), style & 1,
                           (style >> 1) & 1};
    return FontContext::openFont(&err, session->fontContext, request);
}

// A device name: "_sans" is Arial; the generic and system names the device
// table knows go to their installed family; any other name is asked for as
// it stands.
FontFile* openDeviceName(TextEngineSession* session, const std::string& name, int32_t style) {
    std::string asked = name == "_sans" ? "Arial" : name;
    if (FontFile* f = openDevice(session, utf16Of(asked.c_str()), style))
        return f;
    const char* family = installedFamilyFor(asked.c_str());
    // The table's answer for an empty name serves as its "no match" value. Arial and Helvetica are
    // tested by name because their own family may equal that value; without the test they would
    // count as unknown.
    bool known = name[0] == '_' || std::strcmp(family, installedFamilyFor("")) != 0 ||
                 strcasecmp(asked.c_str(), "Arial") == 0 || strcasecmp(asked.c_str(), "Helvetica") == 0;
    return known ? openDevice(session, utf16Of(family), style) : nullptr;
}

std::string fontKey(const std::string& name, int32_t style) {
    // The style becomes one leading character from 0x20 to 0x23, so the four styles of a name get
    // separate keys: bold italic "Foo" is "#Foo".
    return std::string(1, char((style & 3) | 0x20)) + name;
}

}  // namespace

std::string utf8Of(const std::u16string& text) {
    // Three bytes per UTF-16 unit are enough, since a surrogate pair needs four for its two units.
    // The extra byte keeps the buffer non-empty for empty text.
    std::string out(text.size() * 3 + 1, '\0');
    int64_t n = utf16ToUtf8(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

FontFile* findEmbeddedFont(PlayerTopScope* scope, const std::string& name, int32_t style) {
    SwfMovie* movie = scope->callerRootObject();
    TextEngineSession* session = TextEngineSession::instance(scope);
    if (!movie || !session)
        return nullptr;
    CharacterDef* def = movie->findFont(name.c_str(), uint8_t(style & 3), SwfMovie::FontTable::FontFile,
                                        SwfMovie::StyleMatch::Exact);
    // A definition with usable data decides the result: if it fails to open, script fonts are not
    // tried.
    if (def && def->data && def->dataLength > 0 && def->dataLength != 0x7fffffff)
        return session->openDefinition(def, def->data, uint32_t(def->dataLength));
    auto it = session->scriptFonts.find({movie, fontKey(name, style)});
    if (it == session->scriptFonts.end())
        return nullptr;
    auto& entry = it->second;
    // The entry remembers its font or its failure, so repeated lookups do not parse the bytes
    // again.
    return session->openEmbedded(entry, entry.bytes.data(), uint32_t(entry.bytes.size()));
}

FontFile* resolveEngineFont(PlayerTopScope* scope, const std::u16string& names, int32_t style,
                            FontLookupKind lookup) {
    TextEngineSession* session = TextEngineSession::instance(scope);
    std::string list = utf8Of(names);
    size_t at = 0;
    while (at <= list.size()) {
        while (at < list.size() && (list[at] == ' ' || list[at] == '\t'))
            ++at;
        size_t comma = list.find(',', at);
        size_t end = comma == std::string::npos ? list.size() : comma;
        size_t last = end;
        while (last > at && (list[last - 1] == ' ' || list[last - 1] == '\t'))
            --last;
        // For " Foo , Bar" the first pass has at 1, comma 5 and last 4, giving "Foo"; the next
        // starts at 6 and gives "Bar".
        std::string name = list.substr(at, last - at);
        // An empty entry ends the walk: in "A,,B" the name B is never tried.
        if (name.empty())
            break;
        FontFile* font = lookup == FontLookupKind::Embedded ? findEmbeddedFont(scope, name, style)
                                                             : openDeviceName(session, name, style);
        if (font)
            return font;
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return session->fallbackFont();
}

bool deviceFontExists(PlayerTopScope* scope, const std::u16string& name) {
    TextEngineSession* session = TextEngineSession::instance(scope);
    int32_t err = 0;
    FontRequest request = {reinterpret_cast<const uint16_t*>(name.data()), int32_t(name.size()), 0, 0};
    SystemFontSource* source = openSystemFont(&session->allocator, &err, request);
    if (!source)
        return false;
    // Only the source's existence matters here, so it is destroyed at once and no font is opened
    // over it.
    source->base.destroy(&source->base);
    return true;
}

bool addEmbeddedFont(PlayerTopScope* scope, const std::string& name, const uint8_t* bytes, uint32_t length,
                     int32_t style) {
    SwfMovie* movie = scope->callerRootObject();
    TextEngineSession* session = TextEngineSession::instance(scope);
    // This check must precede the insertion below, which would otherwise find an existing entry
    // and replace bytes that an opened font may be using.
    for (int32_t s = 0; s < 4; ++s)
        if (movie->findFont(name.c_str(), uint8_t(s), SwfMovie::FontTable::FontFile, SwfMovie::StyleMatch::Exact) ||
            session->scriptFonts.count({movie, fontKey(name, s)}))
            return false;
    auto& entry = session->scriptFonts[{movie, fontKey(name, style)}];
    entry.bytes.assign(bytes, bytes + length);
    return true;
}

}  // namespace tuvo
