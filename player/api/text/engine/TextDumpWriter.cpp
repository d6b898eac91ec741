/*
 * Appends one line's layout to a growing string in two passes over its glyph program: the first
 * writes glyphs, graphics and embedded runs under elements, the second writes the atoms under
 * clusters. The replay callbacks capture nothing and reach the writer through their context
 * pointer, so the indentation, origin and rotation they share live in the writer. A group replaces
 * that origin and rotation with its own and puts them back at its end. An element is written by
 * opening its tag, appending attributes, then ending the tag.
 */
#include "player/api/text/engine/TextDumpWriter.h"

#include <cinttypes>
#include <cstdio>

#include "player/api/text/engine/TextLineObject.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/LineGlyphProgram.h"
#include "player/text/TextEngineFonts.h"
#include "player/text/TextEngineSession.h"

namespace tuvo {

// The sign is written apart from the magnitude because a whole part of 0 would lose it: -1 unit
// gives '-0.00048828125'. Zero padding to 11 digits keeps the fraction's place value, here
// 48828125 written as 00048828125.
std::string TextDumpWriter::fixed(const char* name, int64_t units) {
    uint64_t magnitude = units < 0 ? uint64_t(-units) : uint64_t(units);
    // 1/2048 = 0.00048828125: the fraction times 10^11 / 2048 is exact.
    uint64_t whole = magnitude / 2048, fraction = (magnitude % 2048) * 48828125;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, " %s='%s%" PRIu64 ".%011" PRIu64 "'", name, units < 0 ? "-" : "", whole,
                  fraction);
    return buffer;
}

// Leaves the tag unfinished so that attributes can follow; the caller ends it with newline() or
// "/>". The level must not be negative, since the cast to size_t would turn it into an enormous
// count of spaces.
void TextDumpWriter::open(const char* tag) {
    out_.append(size_t(level_) * 2, ' ');
    out_ += '<';
    out_ += tag;
}

void TextDumpWriter::close(const char* tag) {
    out_.append(size_t(level_) * 2, ' ');
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
}

void TextDumpWriter::integer(const char* name, int64_t value) {
    // A 64-bit value takes up to 20 characters, which leaves room for a name of 39.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " %s='%" PRId64 "'", name, value);
    out_ += buffer;
}

void TextDumpWriter::flag(const char* name, bool value) {
    out_ += ' ';
    out_ += name;
    out_ += value ? "='y'" : "='n'";
}

// Turns a quarter-turn code into degrees counted the other way: 1 gives 270, 2 gives 180, 3 gives
// 90. The mask lets callers pass plain sums of codes: 3 + 2 = 5 wraps to 1, so 270.
void TextDumpWriter::rotation(const char* name, int32_t code) {
    code &= 3;
    integer(name, code == 0 ? 0 : 360 - code * 90);
}

// Works from the current origin and rotation, so the same offset lands elsewhere inside a group
// than outside it.
void TextDumpWriter::turn(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const {
    rotateOffset(x_, y_, rotation_, x, y, outX, outY);
}

struct TextDumpCallbacks {
    // A null font, or one without a system source, takes the embedded branch, where bold and
    // italic are written as 'n' whatever the face.
    static void fontAttributes(TextDumpWriter* w, FontFile* font) {
        if (font && font->source && FontFile::sourceKind(font) == kSystemFontSource) {
            w->flag("isEmbedded", false);
            struct First : FontFile::FamilyNameCallback {
                std::u16string name;
                int bold = 0, italic = 0;
                bool got = false;
            } first;
            // Results come back through self, which is the First object seen as its base. Only the
            // first name reported is kept; if none is, the name stays empty and both style flags
            // are false.
            first.call = [](FontFile::FamilyNameCallback* self, const uint16_t* units, int32_t count, int bold,
                            int italic) {
                auto* f = static_cast<First*>(self);
                if (f->got)
                    return 0;
                f->name.assign(reinterpret_cast<const char16_t*>(units), size_t(count));
                f->bold = bold;
                f->italic = italic;
                f->got = true;
                return 0;
            };
            int32_t err = 0;
            FontFile::familyName(&err, font, &first);
            std::string name = utf8Of(first.name);
            if (name.size() > 99)
                name.resize(99);
            w->out_ += " fontName='" + name + "'";
            w->flag("isBold", first.got && first.bold);
            w->flag("isItalic", first.got && first.italic);
            return;
        }
        w->flag("isEmbedded", true);
        TextEngineSession* session = TextEngineSession::existing();
        // Without an existing session no font counts as the fallback, and the name is left empty.
        bool fallback = session && session->isFallbackFont(font);
        w->out_ += fallback ? " fontName='Builtin-Notdef'" : " fontName=''";
        w->flag("isBold", false);
        w->flag("isItalic", false);
    }
};

void TextDumpWriter::writeLine(TextLineObject* line, int32_t level) {
    // Position state starts afresh for each line, but the output is not cleared, so successive
    // calls add up in one text.
    level_ = level;
    rotation_ = line->rotation();
    x_ = y_ = 0;
    open("line");
    out_ += fixed("ascent", line->ascent());
    // Widened before negating, as the lowest int32 has no positive counterpart in 32 bits.
    out_ += fixed("descent", -int64_t(line->descent()));
    rotation("rotation", rotation_);
    newline();
    ++level_;
    open("elements");
    newline();
    ++level_;
    LineGlyphCallbacks cb = {};
    cb.context = this;
    cb.glyph = [](void* c, FontFile* font, uint32_t glyph, int32_t size, const uint8_t* attributes, int32_t x,
                  int32_t y, int32_t rotation) {
        auto* w = static_cast<TextDumpWriter*>(c);
        int32_t px, py;
        w->turn(x, y, &px, &py);
        w->open("glyph");
        TextDumpCallbacks::fontAttributes(w, font);
        w->integer("gid", glyph);
        w->out_ += fixed("pointSize", size);
        w->out_ += fixed("x", px);
        // Layout y runs up and the dump's y runs down, hence the sign change.
        w->out_ += fixed("y", -int64_t(py));
        w->rotation("rotation", w->rotation_ + rotation);
        uint32_t color = 0;
        // The first byte is the lowest: bytes 11 22 33 44 (hex) print as #44332211. Null
        // attributes print as #00000000.
        if (attributes)
            color = uint32_t(attributes[0]) | uint32_t(attributes[1]) << 8 | uint32_t(attributes[2]) << 16 |
                    uint32_t(attributes[3]) << 24;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, " color='#%08X'", color);
        w->out_ += buffer;
        w->out_ += "/>\n";
    };
    cb.graphic = [](void* c, uint32_t, const uint8_t*, int32_t x, int32_t y, int32_t rotation) {
        auto* w = static_cast<TextDumpWriter*>(c);
        int32_t px, py;
        w->turn(x, y, &px, &py);
        w->open("graphic");
        w->integer("child", -1);
        w->out_ += fixed("x", px);
        w->out_ += fixed("y", -int64_t(py));
        w->rotation("rotation", w->rotation_ + rotation);
        w->out_ += "/>\n";
    };
    cb.groupBegin = [](void* c, uint32_t, int32_t x, int32_t y, int32_t rotation, int32_t a, int32_t b) {
        auto* w = static_cast<TextDumpWriter*>(c);
        int32_t px, py;
        // The group's position and rotation are worked out in the surrounding frame, so both must
        // be taken before the state below is replaced.
        w->turn(x, y, &px, &py);
        int32_t r = (w->rotation_ + rotation) & 3;
        w->open("embeddedRun");
        w->out_ += fixed("x", px);
        w->out_ += fixed("y", -int64_t(py));
        w->newline();
        // One slot holds the surrounding frame until groupEnd reads it back.
        w->savedX_ = w->x_, w->savedY_ = w->y_, w->savedRotation_ = w->rotation_;
        w->x_ = px, w->y_ = py;
        ++w->level_;
        w->rotation_ = r;
        w->open("line");
        w->out_ += fixed("ascent", a);
        w->out_ += fixed("descent", -int64_t(b));
        w->rotation("rotation", r);
        w->newline();
        ++w->level_;
        w->open("elements");
        w->newline();
        ++w->level_;
        return 0;
    };
    // Mirrors groupBegin: each of its three level increases is undone before the matching end tag,
    // so the tags line up.
    cb.groupEnd = [](void* c, int32_t) {
        auto* w = static_cast<TextDumpWriter*>(c);
        --w->level_;
        w->close("elements");
        --w->level_;
        w->close("line");
        w->x_ = w->savedX_, w->y_ = w->savedY_, w->rotation_ = w->savedRotation_;
        --w->level_;
        w->close("embeddedRun");
    };
    line->replay(&cb);
    --level_;
    close("elements");
    open("clusters");
    newline();
    ++level_;
    // A second replay is needed because clusters form a section of their own after elements has
    // closed.
    LineGlyphCallbacks atoms = {};
    atoms.context = this;
    atoms.atom = [](void* c, const LineAtom* a) {
        auto* w = static_cast<TextDumpWriter*>(c);
        w->open("cluster");
        // Atom edges are written as they come, without the origin or rotation applied to glyphs.
        w->out_ += fixed("xLeft", a->left);
        w->out_ += fixed("xCenter", a->middle);
        w->out_ += fixed("xRight", a->right);
        // The caret flags come from the atom's text position and the next
        // atom's: any position other than 0 reads as a caret stop.
        w->flag("cursorOnLeft", a->position != 0);
        w->flag("cursorOnRight", a->nextPosition != 0);
        w->flag("wordBoundaryOnLeft", a->wordStart != 0);
        w->flag("wordBoundaryOnRight", a->nextWordStart != 0);
        w->out_ += "/>\n";
    };
    line->replay(&atoms);
    --level_;
    close("clusters");
    --level_;
    close("line");
}

}  // namespace tuvo
