/*
 * Works in two phases that share state inside the run. Before mapping, prepareIndic gives the
 * records their categories, splits vowels and walks the grapheme clusters, leaving a role in the
 * reserved word and ligature permissions in the junctions. After mapping, shapeIndic reads those
 * roles to swap old-style pairs, applies the basic features, lets reorderSyllable sort the records
 * by role, clears the roles and applies the presentation features. The two must run in that order
 * on the same range. Splitting, joiner removal and substitution can change the number of records,
 * so a caller has to go on with the returned end.
 */
#include "player/fontengine/layout/IndicShaper.h"

#include "player/fontengine/layout/LookupDriver.h"
#include "player/fontengine/layout/ShapingFeatures.h"
#include "player/fontengine/layout/TextShaper.h"

namespace tuvo {
namespace {

constexpr uint32_t kZwnj = 0x200C, kZwj = 0x200D;

// The role of a record in its syllable, kept in the record's reserved word
// between preparation and reordering (0 afterwards). Bit 8 marks a virama.
enum Role : uint32_t {
    // The order counts: shapeIndic tests for a consonant form with the range kRolePreForm to
    // kRolePostForm, so the three form roles must stay next to each other. A role has to stay
    // below 0x100, where the virama bit begins.
    kRoleOther = 0, kRoleBase, kRoleReph, kRolePreForm, kRoleBelowForm, kRolePostForm, kRolePreMatra,
    kRoleAboveMatra, kRoleBelowMark, kRolePostMatra, kRoleModifier, kRoleCount,
};
constexpr uint32_t kRoleVirama = 0x100;

uint32_t roleOf(const GlyphRun* run, uint32_t i) { return run->glyphs[i].reserved & 0xFF; }
// Keeps the virama bit, so a record marked in analyzeSyllable can change from base to a form role
// and still be found as a virama later.
void setRole(GlyphRun* run, uint32_t i, uint32_t role) {
    run->glyphs[i].reserved = (run->glyphs[i].reserved & kRoleVirama) | role;
}
uint32_t typeOf(const GlyphRun* run, uint32_t i) { return GlyphRun::category(run, i) & 7; }

// Entry i is the junction before record i, so the one behind it is entry i + 1. The usual values
// are 3 where no joiner stood, 1 for a ZWJ and 0 for a ZWNJ; the word's other bits are left alone.
void setJunction(GlyphRun* run, uint32_t i, uint32_t permission) {
    run->clusters[i].word1 = (run->clusters[i].word1 & ~kJunctionLigatureMask) | (permission & kJunctionLigatureMask);
}

struct Split {
    uint16_t vowel;
    uint16_t parts[3];
};
const Split kTwoPartVowels[] = {
    {0x09CB, {0x09C7, 0x09BE, 0}}, {0x09CC, {0x09C7, 0x09D7, 0}}, {0x0B48, {0x0B47, 0x0B56, 0}},
    {0x0B4B, {0x0B47, 0x0B3E, 0}}, {0x0B4C, {0x0B47, 0x0B57, 0}}, {0x0BCA, {0x0BC6, 0x0BBE, 0}},
    {0x0BCB, {0x0BC7, 0x0BBE, 0}}, {0x0BCC, {0x0BC6, 0x0BD7, 0}}, {0x0C48, {0x0C46, 0x0C56, 0}},
    {0x0CC0, {0x0CBF, 0x0CD5, 0}}, {0x0CC7, {0x0CC6, 0x0CD5, 0}}, {0x0CC8, {0x0CC6, 0x0CD6, 0}},
    {0x0CCA, {0x0CC6, 0x0CC2, 0}}, {0x0CCB, {0x0CC6, 0x0CC2, 0x0CD5}}, {0x0D4A, {0x0D46, 0x0D3E, 0}},
    {0x0D4B, {0x0D47, 0x0D3E, 0}}, {0x0D4C, {0x0D46, 0x0D57, 0}}, {0x0DDA, {0x0DD9, 0x0DCA, 0}},
    {0x0DDC, {0x0DD9, 0x0DCF, 0}}, {0x0DDD, {0x0DD9, 0x0DCF, 0x0DCA}}, {0x0DDE, {0x0DD9, 0x0DDF, 0}},
};

// Splits two-part vowels and inserts Khmer's vowel parts; returns the new end.
uint32_t splitVowels(GlyphRun* run, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end && !run->err; ++i) {
        uint32_t c = run->glyphs[i].code;
        uint32_t codes[3];
        uint32_t n = 0;
        // The Khmer vowel keeps its own code as the second record and gets 0x17C1 in front of it.
        if (c == 0x17BE || c == 0x17BF || c == 0x17C0 || c == 0x17C4 || c == 0x17C5) {
            codes[0] = 0x17C1;
            codes[1] = c;
            n = 2;
        } else {
            for (const Split& s : kTwoPartVowels) {
                if (s.vowel != c) continue;
                for (uint32_t k = 0; k < 3 && s.parts[k]; ++k) codes[n++] = s.parts[k];
            }
        }
        if (n < 2 || !GlyphRun::replaceGlyph(run, i, codes, n)) continue;
        for (uint32_t k = 0; k < n; ++k) GlyphRun::setCategory(run, i + k, indicCategory(codes[k]));
        end += n - 1;
        // Steps over the parts. Without this, the second Khmer record, which still holds the
        // original code, would be split again without end. For 0x0CCB, n is 3, so end grows by 2
        // and the loop goes on after the third part.
        i += n - 1;
    }
    return end;
}

bool isJoiner(uint32_t c) { return c == kZwj || c == kZwnj; }

// Removes a joiner at i (when there is one below end) and says which.
uint32_t takeJoiner(GlyphRun* run, uint32_t i, uint32_t* end, uint32_t* clusterEnd) {
    if (i >= *clusterEnd || !isJoiner(run->glyphs[i].code)) return 0;
    uint32_t joiner = run->glyphs[i].code;
    GlyphRun::removeGlyph(run, i);
    // Both bounds follow the removal; a stale clusterEnd would take in the first record of the
    // next syllable.
    --*end;
    --*clusterEnd;
    return joiner;
}

uint32_t markRole(uint32_t category) {
    uint32_t type = category & 7, position = (category >> 4) & 3;
    if (type == 6) return kRoleModifier;
    if (type == 4 || type == 5) {
        static const uint32_t kByPosition[] = {kRolePreMatra, kRolePostMatra, kRoleAboveMatra, kRoleBelowMark};
        return kByPosition[position];
    }
    return kRoleOther;
}

uint32_t formRole(uint32_t category) {
    uint32_t forms = category & 0xC0;
    return forms == 0xC0 ? kRolePreForm : forms == 0x80 ? kRolePostForm : kRoleBelowForm;
}

// One syllable [start, *clusterEnd): the consonant part and its forms.
void analyzeSyllable(GlyphRun* run, uint32_t start, uint32_t* clusterEnd, uint32_t* end) {
    uint32_t i = start;
    while (i < *clusterEnd) {
        uint32_t type = typeOf(run, i);
        if (type == 0 || type == 4 || type == 6) break;
        setRole(run, i, kRoleBase);
        if (type == 2) run->glyphs[i].reserved |= kRoleVirama;
        uint32_t joiner = takeJoiner(run, i + 1, end, clusterEnd);
        if (type == 1 || type == 3) {
            if (i + 1 < *clusterEnd && typeOf(run, i + 1) == 5) {
                // The nukta takes over its letter's category, so that later tests treat the two
                // alike; after a ZWNJ it gets 0x37, whose type 7 matches none of them. The
                // joiner's effect moves to the junction behind the nukta, while the one between
                // the two records stays fully open.
                GlyphRun::setCategory(run, i + 1, joiner == kZwnj ? 0x37 : GlyphRun::category(run, i));
                setRole(run, i + 1, kRoleBase);
                setJunction(run, i + 1, 3);
                ++i;
            }
            if (i + 1 <= *clusterEnd) setJunction(run, i + 1, joiner == kZwj ? 1 : joiner == kZwnj ? 0 : 3);
        } else if (type == 2 && joiner) {
            // A joiner after a virama limits the junction in front of the virama and closes the
            // one behind it: consonant, virama, ZWJ, consonant leaves 1 before the virama and 0
            // before the second consonant.
            setJunction(run, i, joiner == kZwj ? 1 : 0);
            if (i + 1 <= *clusterEnd) setJunction(run, i + 1, 0);
        }
        ++i;
    }
    uint32_t partEnd = i;
    // A consonant part that ends in a visible halant keeps it.
    if (partEnd > start && typeOf(run, partEnd - 1) == 2 && GlyphRun::ligaturePermission(run, partEnd - 1) == 3)
        setJunction(run, partEnd - 1, 0);
    uint32_t baseStart = start;
    // A reph needs the 0x10 bit, a virama and an open junction between them. A part that is just
    // these two records fails here, because its junction was set to 0 above, and so keeps its
    // visible halant.
    if (partEnd - start > 1 && typeOf(run, start) == 1 && (GlyphRun::category(run, start) & 0x10) &&
        typeOf(run, start + 1) == 2 && GlyphRun::ligaturePermission(run, start + 1) == 3) {
        GlyphRun::setCategory(run, start + 1, GlyphRun::category(run, start));
        setRole(run, start, kRoleReph);
        setRole(run, start + 1, kRoleReph);
        baseStart = start + 2;
    }
    // Peels virama and consonant pairs off the end while at least one record stays in front of
    // them as base. With baseStart 0 and partEnd 5, the pairs at 3-4 and 1-2 can become forms and
    // record 0 remains. A joiner inside the pair, or a consonant without form bits, ends the
    // search.
    for (uint32_t k = partEnd; k >= baseStart + 3;) {
        uint32_t consonant = GlyphRun::category(run, k - 1);
        if ((consonant & 7) != 1 || !(consonant & 0xC0) || typeOf(run, k - 2) != 2 ||
            GlyphRun::ligaturePermission(run, k - 1) <= 1)
            break;
        // Dropping the reph bit leaves the form bits: 0x51 becomes 0x41, which formRole turns into
        // kRoleBelowForm.
        uint32_t form = consonant & ~0x10u;
        GlyphRun::setCategory(run, k - 2, form);
        GlyphRun::setCategory(run, k - 1, form);
        setRole(run, k - 2, formRole(form));
        setRole(run, k - 1, formRole(form));
        k -= 2;
    }
    // Khmer register shifters go to the end of the consonant part.
    for (uint32_t k = start; k + 1 < partEnd; ++k) {
        if ((GlyphRun::category(run, k) & 0x47) != 0x45) continue;
        GlyphRun::moveGlyphs(run, k, k + 1, partEnd - 1);
        if (partEnd < *clusterEnd && (GlyphRun::category(run, partEnd) & 0x37) == 0x24)
            GlyphRun::setCategory(run, partEnd - 1, 0x35);
        break;
    }
    for (uint32_t k = partEnd; k < *clusterEnd; ++k) {
        setRole(run, k, markRole(GlyphRun::category(run, k)));
        if (uint32_t joiner = takeJoiner(run, k + 1, end, clusterEnd))
            if (k + 1 <= *clusterEnd) setJunction(run, k + 1, joiner == kZwj ? 1 : 0);
    }
}

const FeatureSpec kBasicFeatures[] = {
    {"ccmp", Condition::Always, 0, false},       {"locl", Condition::Always, 0, false},
    {"nukt", Condition::Always, 0, false},       {"akhn", Condition::ConsonantsNoJoiner, 0, false},
    {"rphf", Condition::RephPart, 0, false},     {"rkrf", Condition::NoJoiner, 0, false},
    {"pref", Condition::PreBaseForm, 0, false},  {"blwf", Condition::BelowBaseForm, 0, false},
    {"abvf", Condition::AboveMark, 0, false},    {"pstf", Condition::PostBaseForm, 0, false},
    {"half", Condition::NoZwnj, 0, false},       {"vatu", Condition::Always, 0, false},
    {"cjct", Condition::NoJoiner, 0, false},
};
const FeatureSpec kOldStyleBelow = {"blwf", Condition::NoJoiner, 0, false};
const FeatureSpec kPresentationFeatures[] = {
    {"init", Condition::WordStart, 0, false}, {"pres", Condition::Always, 0, false},
    {"clig", Condition::NoJoiner, 0, false},  {"abvs", Condition::Always, 0, false},
    {"blws", Condition::Always, 0, false},    {"psts", Condition::NoZwnj, 0, false},
    {"haln", Condition::Always, 0, false},
};
const FeatureSpec kIndicPositioning[] = {
    {"abvm", Condition::Always, 0, false}, {"blwm", Condition::Always, 0, false}, {"dist", Condition::Always, 0, false}};

// Scripts 32 and 49 have no old tag here and get their usual one, so shapeIndic cannot turn on the
// old style for them.
uint32_t oldStyleTag(uint32_t script) {
    switch (script) {
        case 4: return fontTag('b', 'e', 'n', 'g');
        case 14: return fontTag('d', 'e', 'v', 'a');
        case 21: return fontTag('g', 'u', 'j', 'r');
        case 22: return fontTag('g', 'u', 'r', 'u');
        case 33: return fontTag('k', 'n', 'd', 'a');
        case 38: return fontTag('m', 'l', 'y', 'm');
        case 43: return fontTag('o', 'r', 'y', 'a');
        case 55: return fontTag('t', 'a', 'm', 'l');
        case 56: return fontTag('t', 'e', 'l', 'u');
        default: return openTypeScriptTag(script);
    }
}

// Puts the syllable [start, end) into display order, one move per record.
void reorderSyllable(GlyphRun* run, uint32_t start, uint32_t end) {
    uint32_t n = end - start;
    if (n < 2 || n > 64) return;
    uint32_t order[64];
    uint32_t count = 0;
    auto take = [&](uint32_t role) {
        for (uint32_t i = start; i < end; ++i)
            if (roleOf(run, i) == role) order[count++] = i;
    };
    // The base cluster runs to the first record of another role.
    uint32_t i = start;
    while (i < end && roleOf(run, i) == kRoleReph) ++i;
    uint32_t baseStart = i;
    while (i < end && roleOf(run, i) == kRoleBase) ++i;
    uint32_t baseEnd = i;
    uint32_t lastVirama = baseEnd;
    for (uint32_t k = baseStart; k < baseEnd; ++k)
        if (run->glyphs[k].reserved & kRoleVirama) lastVirama = k;
    // Pre-base matras go behind the last virama still marked in the base cluster, or to its front
    // if none is left. Ka, virama, Ta, matra has split 2 and gives the order 0, 1, 3, 2.
    uint32_t split = lastVirama < baseEnd ? lastVirama + 1 : baseStart;
    for (uint32_t k = baseStart; k < split; ++k) order[count++] = k;
    take(kRolePreMatra);
    take(kRolePreForm);
    for (uint32_t k = split; k < baseEnd; ++k) order[count++] = k;
    // Base records that stand behind the first form still go in front of the forms.
    for (uint32_t k = baseEnd; k < end; ++k)
        if (roleOf(run, k) == kRoleBase) order[count++] = k;
    take(kRoleBelowForm);
    take(kRolePostForm);
    take(kRoleAboveMatra);
    take(kRoleBelowMark);
    take(kRolePostMatra);
    take(kRoleOther);
    take(kRoleReph);
    take(kRoleModifier);
    // A role in none of the lists above would leave a gap in order, so the syllable then stays as
    // it is.
    if (count != n) return;
    // position[k]: where the record first at start + k stands now.
    uint32_t position[64];
    for (uint32_t k = 0; k < n; ++k) position[k] = start + k;
    // Slots fill from the left, so from is never below to, and a move pushes the records between
    // them one place right. For order 2, 0, 1, moving record 2 to the front shifts 0 and 1 to
    // places 1 and 2, and no further move is needed.
    for (uint32_t t = 0; t < n; ++t) {
        uint32_t original = order[t] - start;
        uint32_t from = position[original], to = start + t;
        if (from == to) continue;
        GlyphRun::moveGlyphs(run, from, from + 1, to);
        for (uint32_t k = 0; k < n; ++k)
            if (position[k] >= to && position[k] < from) ++position[k];
        position[original] = to;
    }
}

}  // namespace

bool isIndicScript(uint32_t script) {
    switch (script) {
        case 4: case 14: case 21: case 22: case 32: case 33: case 38: case 43: case 49: case 55: case 56: return true;
        default: return false;
    }
}

uint32_t prepareIndic(GlyphRun* run, uint32_t first, uint32_t end, uint32_t script) {
    (void)script;
    if (run->err) return end;
    for (uint32_t i = first; i < end; ++i) {
        GlyphRun::setCategory(run, i, indicCategory(run->glyphs[i].code));
        run->glyphs[i].reserved = 0;
    }
    end = splitVowels(run, first, end);
    for (uint32_t i = first; i < end && !run->err;) {
        uint32_t clusterEnd = GlyphRun::clusterEnd(run, i, end);
        uint32_t c = run->glyphs[i].code;
        if (c >= 0x20 && c != 0x2028 && c != 0x2029 && c != 0x85) analyzeSyllable(run, i, &clusterEnd, &end);
        i = clusterEnd;
    }
    return end;
}

uint32_t shapeIndic(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font, uint32_t script) {
    uint32_t scriptTag = openTypeScriptTag(script);
    bool oldStyle = false;
    int32_t err = 0;
    if (font->gsub && !scriptHasTag(font->allocator, &err, font->gsub, scriptTag) &&
        scriptHasTag(font->allocator, &err, font->gsub, oldStyleTag(script))) {
        scriptTag = oldStyleTag(script);
        oldStyle = true;
        for (uint32_t i = first; i + 1 < end; ++i) {
            uint32_t role = roleOf(run, i);
            // Preparation left the virama before the consonant, while old-style lookups expect the
            // consonant first. Swapping the codes alone leaves roles and virama bits in place, and
            // the extra step keeps the consonant from being paired again.
            if ((run->glyphs[i].reserved & kRoleVirama) && role >= kRolePreForm && role <= kRolePostForm &&
                roleOf(run, i + 1) == role) {
                uint32_t code = run->glyphs[i].code;
                run->glyphs[i].code = run->glyphs[i + 1].code;
                run->glyphs[i + 1].code = code;
                ++i;
            }
        }
    }
    if (font->gsub) {
        for (const FeatureSpec& spec : kBasicFeatures) {
            const FeatureSpec* use = oldStyle && spec.condition == Condition::BelowBaseForm ? &kOldStyleBelow : &spec;
            end = applyFeatureSpecs(run, first, end, font, kGsubTag, scriptTag, use, 1);
        }
    }
    for (uint32_t i = first; i < end && !run->err;) {
        uint32_t next = GlyphRun::clusterEnd(run, i, end);
        reorderSyllable(run, i, next);
        i = next;
    }
    // The roles have their last reader in reorderSyllable, so this clearing must not move above
    // that loop.
    for (uint32_t i = first; i < end; ++i) run->glyphs[i].reserved = 0;
    if (font->gsub)
        for (const FeatureSpec& spec : kPresentationFeatures)
            end = applyFeatureSpecs(run, first, end, font, kGsubTag, scriptTag, &spec, 1);
    return shapeFontRun(run, first, end, font, scriptTag, nullptr, 0, kIndicPositioning, 3);
}

}  // namespace tuvo
