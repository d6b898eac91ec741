/*
 * Finds cutoff rows in two steps: a font name and style pick an entry, then a colour type and text
 * size pick the rows on either side of that size. Both steps are linear scans, and list order
 * settles ties.
 */
#include "player/moviemodel/CsmFontTables.h"

namespace tuvo {

void CsmFontEntry::findBracket(int32_t colorType, float size, const CsmRecord** lower, const CsmRecord** upper) const {
    *lower = nullptr;
    *upper = nullptr;
    // With sizes 10, 12 and 16, size 12 gives lower 12 and upper 16; size 9 gives a null lower and
    // upper 10.
    for (const CsmRecord& r : records) {
        if (r.colorType != colorType)
            continue;
        if (r.fontSize <= size) {
            if (!*lower || r.fontSize >= (*lower)->fontSize)
                *lower = &r;
        } else if (!*upper || r.fontSize < (*upper)->fontSize) {
            *upper = &r;
        }
    }
}

CsmFontEntry* CsmFontList::findEntry(const std::string& name, int32_t style) const {
    CsmFontEntry* both = nullptr;
    for (const auto& e : entries) {
        if (e->name != name)
            continue;
        if (e->style == style)
            return e.get();
        if (e->style == 3)
            both = e.get();
    }
    return style != 0 ? both : nullptr;
}

CsmFontEntry& CsmFontList::entryFor(const std::string& name, int32_t style) {
    for (const auto& e : entries)
        if (e->name == name && e->style == style)
            return *e;
    // Entries are held by pointer, so references handed out earlier survive the vector's growth.
    entries.push_back(std::make_unique<CsmFontEntry>());
    entries.back()->name = name;
    entries.back()->style = style;
    return *entries.back();
}

}  // namespace tuvo
