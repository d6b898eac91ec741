// The dictionary of a movie (characters by id, the freed list), its two font
// tables and its export table.

#include <cstring>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

// Returns null when the id is already in its bucket, so the first definition stays. The mask
// reaches all buckets only while kDictionaryBuckets is a power of two.
CharacterDef* SwfMovie::newCharacter(uint16_t id) {
    // A reference, so that the assignment below changes the head in the table itself.
    CharacterDef*& bucket = dictionary[id & (kDictionaryBuckets - 1)];
    for (CharacterDef* d = bucket; d; d = d->next) {
        if (d->id == id)
            return nullptr;
    }
    CharacterDef* def = CharacterDef::create();
    def->init(this, id, kCharShape, 0);
    def->next = bucket;
    bucket = def;
    return def;
}

CharacterDef* SwfMovie::findCharacter(uint16_t id) const {
    CharacterDef* def = nullptr;
    for (CharacterDef* d = dictionary[id & (kDictionaryBuckets - 1)]; d; d = d->next) {
        if (d->id == id) {
            def = d;
            break;
        }
    }
    // Follow aliases (imported characters); a chain is bounded so that a
    // cycle of aliases ends the lookup.
    for (int hops = 0; def && def->kind == kCharAlias; ++hops)
        def = hops < 64 ? def->aliasTarget() : nullptr;
    // Null for an unknown id, an alias without a target, or a chain of more than 64 aliases.
    return def;
}

void SwfMovie::freeCharacter(uint16_t id, FreeMode mode) {
    // The link is the address of the pointer that leads to an entry, so the head and inner entries
    // are unlinked the same way. After a match it stays put, as it then already leads to the next
    // entry.
    CharacterDef** link = &dictionary[id & (kDictionaryBuckets - 1)];
    while (*link) {
        CharacterDef* d = *link;
        if (d->id != id) {
            link = &d->next;
            continue;
        }
        *link = d->next;
        if (mode == FreeMode::Destroy) {
            CharacterDef::destroy(d);
            continue;
        }
        if (d->kind == kCharBitmap)
            releaseCharacterPixels(d);
        // The definition stays allocated on freedList until freeDictionary; of its contents only
        // bitmap pixels are released here. Its next field can be reused because the entry has
        // already left its bucket.
        d->id = kIdFreed;
        d->next = freedList;
        freedList = d;
    }
}

void SwfMovie::freeDictionary() {
    for (CharacterDef*& bucket : dictionary) {
        while (bucket) {
            // Read before the destroy, which ends the entry's life. Writing it back to the bucket
            // leaves each head null when the loop ends.
            CharacterDef* next = bucket->next;
            CharacterDef::destroy(bucket);
            bucket = next;
        }
    }
    while (freedList) {
        CharacterDef* next = freedList->next;
        CharacterDef::destroy(freedList);
        freedList = next;
    }
}

// Aliases count as entries of their own; definitions on freedList are left out.
int SwfMovie::definitionCount() const {
    int n = 0;
    for (CharacterDef* bucket : dictionary) {
        for (CharacterDef* d = bucket; d; d = d->next)
            ++n;
    }
    return n;
}

namespace {

// Bit 0x20 is set in every key, so styles 0x01 and 0x21 share one entry.
std::string fontKey(uint8_t style, const char* name, size_t length) {
    std::string key(1, static_cast<char>(style | 0x20));
    key.append(name, length);
    return key;
}

}  // namespace

// The first font entered under a key stays; a later one with the same key is not stored and gives
// false.
bool SwfMovie::enterFont(FontTable which, uint8_t style, const char* name, size_t nameLength, CharacterDef* def) {
    auto& table = which == FontTable::FontFile ? fileFonts_ : classicFonts_;
    return table.emplace(fontKey(style, name, nameLength), def).second;
}

CharacterDef* SwfMovie::findFont(const char* name, uint8_t style, FontTable which, StyleMatch match) {
    // The row is the wanted style's low two bits, and its first column is that style itself, so an
    // exact match needs one try. Bit 0x40 is carried into each try: style 0x42 looks for 0x42,
    // 0x40, 0x43 and 0x41.
    static const uint8_t kOrders[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 0, 1, 2}};
    std::set<SwfMovie*> visited;
    std::vector<SwfMovie*> pending = {this};
    // This movie first, then (from version 9) the movies it imports from,
    // each once: import chains that loop end.
    for (size_t next = 0; next < pending.size(); ++next) {
        SwfMovie* m = pending[next];
        if (!m || !visited.insert(m).second)
            continue;
        auto& table = which == FontTable::FontFile ? m->fileFonts_ : m->classicFonts_;
        int variants = match == StyleMatch::Nearest && m->swfVersion() >= 9 ? 4 : 1;
        for (int i = 0; i < variants; ++i) {
            uint8_t s = static_cast<uint8_t>(kOrders[style & 3][i] | (style & 0x40));
            auto it = table.find(fontKey(s, name, std::strlen(name)));
            if (it != table.end())
                return it->second;
        }
        // Appending makes the search breadth-first, and a movie's style variants are all tried
        // before the next movie, so a near style here wins over an exact one in an import. The
        // loop uses an index because this insert can move the vector's storage.
        if (m->swfVersion() >= 9)
            pending.insert(pending.end(), m->importSources.begin(), m->importSources.end());
    }
    return nullptr;
}

namespace {

// The export of a name in a movie, then in the movies it imports from, then
// in its fallback movie; `visited` ends import chains that loop.
CharacterDef* findExportIn(SwfMovie* m, const char* name, std::set<SwfMovie*>& visited) {
    if (!m || !visited.insert(m).second)
        return nullptr;
    auto it = m->exportNames.find(name);
    if (it != m->exportNames.end())
        return it->second;
    // Imports are followed depth-first, each with its own imports and fallback, before the next
    // source is tried. The version tested is that of the movie being searched, not of the one that
    // asked.
    if (m->swfVersion() >= 6) {
        for (SwfMovie* source : m->importSources) {
            if (CharacterDef* found = findExportIn(source, name, visited))
                return found;
        }
    }
    // The fallback is searched at every version, and with the same visited set, so a fallback that
    // leads back to an earlier movie ends with null.
    return findExportIn(m->fallbackMovie, name, visited);
}

}  // namespace

void SwfMovie::dropClassBinding(CharacterDef* def) {
    if (!def)
        return;
    if (def->kind == kCharRootPlaceholder)
        rootClassName.clear();
    def->flags &= ~static_cast<uint32_t>(CharacterDef::kClassBound);
    // The walk covers the whole map because several names can be bound to one definition; erase
    // hands back the next iterator, as the erased one is no longer valid.
    for (auto it = symbolClasses.begin(); it != symbolClasses.end();)
        it = it->second == def ? symbolClasses.erase(it) : std::next(it);
}

CharacterDef* SwfMovie::findExport(const char* name) {
    std::set<SwfMovie*> visited;
    return findExportIn(this, name, visited);
}

}  // namespace tuvo
