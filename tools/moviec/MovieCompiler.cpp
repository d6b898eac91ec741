/*
 * Turns the directives of a movie description into the tags of a movie, in two passes over one
 * item list. compileMovie reads the directives, then declare groups blocks into items, reads the
 * movie settings, gives characters their ids and works out the frame numbers of labels and scenes.
 * emit walks the same items in file order and writes through the shared writer `w`, sending
 * definitions to their own emitters and timeline commands to a TimelineState. Closing a frame of
 * the main timeline also writes the script reference and the symbol classes gathered so far.
 * Broken rules throw a DescriptionError that carries the position.
 */
#include "tools/moviec/MovieCompiler.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/moviec/CompilerContext.h"
#include "tools/moviec/Values.h"

namespace tuvo::moviec {

namespace {

// A directive with one of these keywords must be closed by `end`, and declare refuses one inside
// another. `edittext` is not in the list because its emitter takes the directive alone, without a
// body.
bool opensBlock(const std::string& keyword) {
    return keyword == "shape" || keyword == "morph" || keyword == "sprite" || keyword == "button" ||
           keyword == "text";
}

struct DefinitionKeyword {
    const char* keyword;
    CharacterKind kind;
};

// A new row also needs a case in the switch of emit, which otherwise falls to its default and
// writes nothing, and an entry in opensBlock if the definition has a body.
constexpr DefinitionKeyword kDefinitions[] = {
    {"shape", CharacterKind::Shape},   {"morph", CharacterKind::Morph},     {"sprite", CharacterKind::Sprite},
    {"button", CharacterKind::Button}, {"font", CharacterKind::Font},       {"text", CharacterKind::Text},
    {"edittext", CharacterKind::EditText}, {"bitmap", CharacterKind::Bitmap}, {"sound", CharacterKind::Sound},
    {"binary", CharacterKind::Binary}, {"import", CharacterKind::Imported},
};

// Leaves `kind` untouched when it returns false, so callers may read it after a true result and
// not otherwise. Both declare and emit decide with this function what is a definition, which keeps
// the two passes in agreement.
bool definitionKind(const Directive& d, CharacterKind& kind) {
    for (const DefinitionKeyword& k : kDefinitions) {
        if (d.keyword == k.keyword) {
            // `sound` inside a timeline starts a sound; a definition has file=.
            if (k.kind == CharacterKind::Sound && !d.attribute("file"))
                return false;
            kind = k.kind;
            return true;
        }
    }
    return false;
}

// Compares by content, since `k` is a std::string. Each keyword here needs a branch in
// emitTimelineCommand: that function returns true for any keyword that passes this test, so one
// without a branch would be accepted and write nothing.
bool isTimelineKeyword(const std::string& k) {
    static const char* const kCommands[] = {"frame",  "place",     "move",   "replace",    "remove",
                                            "sound",  "sound2",    "stream", "action",     "initaction",
                                            "tabindex", "background", "placebitmap"};
    return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const char* c) { return k == c; });
}

}  // namespace

// The returned reference points into the `characters` vector and may dangle after the next call,
// which can make the vector grow. The caller has to finish with it before declaring another
// character.
Character& Compiler::declareCharacter(const Directive& d, CharacterKind kind) {
    std::vector<const Word*> names = d.positional();
    // The name has to be the first positional word and bare. A quoted string in that place is
    // refused even if its text would make a usable name.
    if (names.empty() || names[0]->quoted)
        throw DescriptionError(d.where, "expected the name of the " + d.keyword + " after '" + d.keyword + "'");
    const Word& name = *names[0];
    if (characterByName.count(name.text))
        throw DescriptionError(name.where, "'" + name.text + "' is defined twice (first at line " +
                                               std::to_string(characters[characterByName[name.text]].where.line) + ")");
    Character c;
    c.name = name.text;
    c.kind = kind;
    c.where = d.where;
    // Ids are handed out in file order, so an explicit id fails if an earlier character already
    // holds it, whether that one was given or chosen automatically. The accepted range is 1 to
    // 65519; 0 stays free for the document class in writeFrameScripts.
    if (const Word* id = d.attribute("id")) {
        c.id = static_cast<uint16_t>(integerValue(*id, 1, 0xffef));
        if (usedIds.count(c.id))
            throw DescriptionError(id->where, "id " + id->text + " is already taken");
    } else {
        // The counter is not advanced after use; the next call steps past the id because it is in
        // `usedIds` by then. With 1 and 2 taken and the counter at 1, the loop stops at 3.
        while (usedIds.count(firstFreeId))
            ++firstFreeId;
        c.id = firstFreeId;
    }
    usedIds.insert(c.id);
    if (const Word* cls = d.attribute("class"))
        c.className = cls->text;
    if (const Word* base = d.attribute("base")) {
        if (c.className.empty())
            throw DescriptionError(base->where, "'base=' needs 'class='");
        c.baseClass = base->text;
    }
    // The index is taken before the push, so it equals the position the new character is about to
    // get. The map holds indexes and not pointers, which stay right when the vector reallocates.
    characterByName[c.name] = characters.size();
    characters.push_back(std::move(c));
    return characters.back();
}

// Uses find and not operator[], which would insert an entry for an unknown name and cannot be
// called on a const map.
const Character& Compiler::characterNamed(const Word& w) const {
    auto it = characterByName.find(w.text);
    if (it == characterByName.end())
        throw DescriptionError(w.where, "expected the name of a character defined before this line, not '" + w.text +
                                            "'");
    return characters[it->second];
}

// `expected` is a phrase with its article, such as "a bitmap", because it is pasted into the
// message: "expected a bitmap, and 'x' is not one".
const Character& Compiler::characterOfKind(const Word& w, std::initializer_list<CharacterKind> kinds,
                                           const char* expected) const {
    const Character& c = characterNamed(w);
    if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end())
        throw DescriptionError(w.where, "expected " + std::string(expected) + ", and '" + w.text + "' is not one");
    return c;
}

// Has to run once, before emit, on a filled `directives`. The items keep pointers into that
// vector, so nothing may be added to it or removed from it from here on.
void Compiler::declare() {
    // The block structure.
    for (size_t i = 0; i < directives.size(); ++i) {
        const Directive& d = directives[i];
        Item item;
        item.directive = &d;
        if (d.keyword == "end")
            throw DescriptionError(d.where, "'end' without a block to close");
        // The body runs up to the next `end`, which is itself not stored. For movie, sprite,
        // frame, end, frame at 0 to 4, the sprite at 1 gets the body {2}, `i` becomes 3, and the
        // loop's increment goes on at 4.
        if (opensBlock(d.keyword)) {
            item.isBlock = true;
            size_t j = i + 1;
            for (; j < directives.size() && directives[j].keyword != "end"; ++j) {
                if (opensBlock(directives[j].keyword))
                    throw DescriptionError(directives[j].where,
                                           "expected 'end' of the " + d.keyword + " at line " +
                                               std::to_string(d.where.line) + " before another block");
                item.body.push_back(&directives[j]);
            }
            if (j == directives.size())
                throw DescriptionError(d.where, "expected 'end' for this " + d.keyword);
            i = j;
        }
        items.push_back(std::move(item));
    }
    if (items.empty() || items[0].directive->keyword != "movie")
        throw DescriptionError(items.empty() ? SourceLocation{directives.empty() ? "" : directives[0].where.file, 1, 1}
                                             : items[0].directive->where,
                               "expected the 'movie' directive first");
    // The movie directive.
    const Directive& m = *items[0].directive;
    m.allowOnly({"width", "height", "rate", "version", "background", "compress", "class"});
    if (const Word* v = m.attribute("version"))
        version = static_cast<int>(integerValue(*v, 1, 255));
    // Sizes are in twips, 20 to a pixel, so the default movie is 11000 by 8000 twips, or 550 by
    // 400 pixels.
    int32_t width = 550 * 20, height = 400 * 20;
    if (const Word* v = m.attribute("width"))
        width = twipsValue(*v);
    if (const Word* v = m.attribute("height"))
        height = twipsValue(*v);
    // The order is left, right, top, bottom, not two corner points.
    frameRect = {0, width, 0, height};
    if (const Word* v = m.attribute("rate")) {
        frameRate = numberValue(*v);
        if (frameRate < 0 || frameRate > 255.99)
            throw DescriptionError(v->where, "expected a frame rate from 0 to 255.99");
    }
    if (const Word* v = m.attribute("background")) {
        background = colorValue(*v);
        hasBackground = true;
    }
    if (const Word* v = m.attribute("compress")) {
        compression = v->text;
        // The returned index is dropped; the call is there to check the word against the list.
        choiceValue(*v, {"none", "zlib", "lzma"});
    }
    // The option from the command line replaces the attribute before the version is tested, so the
    // test applies to the compression that is really used. A movie of version 10 with
    // compress=lzma still compiles if the option says zlib.
    if (!options.compression.empty())
        compression = options.compression;
    if (compression == "lzma" && version < 13)
        throw DescriptionError(m.where, "LZMA compression needs version 13 or later");
    if (const Word* v = m.attribute("class"))
        documentClass = v->text;
    // This is a default that an `attributes` line replaces as a whole further down.
    if (version >= 9)
        fileAttributes = kAttributeActionScript3;

    // Characters, in file order.
    for (const Item& item : items) {
        const Directive& d = *item.directive;
        CharacterKind kind;
        // The movie directive is skipped by address. Other items that are not definitions, such as
        // frames and scripts, are left for emit.
        if (item.directive == &m || !definitionKind(d, kind))
            continue;
        Character& c = declareCharacter(d, kind);
        if (kind == CharacterKind::Font) {
            FontData f;
            const Word* file = d.attribute("file");
            if (!file)
                throw DescriptionError(d.where, "expected file= with the font file");
            f.path = resolvePath(file->text, file->where);
            // Without name= the font goes by the name of its character.
            f.fontName = d.attribute("name") ? d.attribute("name")->text : c.name;
            f.bold = d.hasFlag("bold");
            f.italic = d.hasFlag("italic");
            f.wholeFile = d.hasFlag("whole");
            if (const Word* chars = d.attribute("chars"))
                for (uint32_t c : utf8CodePoints(chars->text))
                    f.chars.insert(c);
            // An index, taken before the push, because `fonts` can reallocate as more fonts are
            // added.
            c.font = static_cast<int>(fonts.size());
            fonts.push_back(std::move(f));
        }
    }
    // Attributes and the main timeline's labels and scenes.
    for (const Item& item : items) {
        const Directive& d = *item.directive;
        if (d.keyword == "attributes") {
            hasAttributes = true;
            // Clears the default taken from the version, so the line must list every flag wanted:
            // `attributes network` in a version 10 movie leaves the ActionScript 3 bit off. If
            // there are several such lines, the last one decides.
            fileAttributes = 0;
            for (const Word* w : d.positional()) {
                int k = choiceValue(*w, {"as3", "network", "gpu", "direct", "metadata"});
                // The order must match the word list passed to choiceValue, whose result is the
                // index here: "gpu" gives 2 and so kAttributeUseGpu.
                static const uint32_t kBits[] = {kAttributeActionScript3, kAttributeUseNetwork, kAttributeUseGpu,
                                                 kAttributeUseDirectBlit, kAttributeHasMetadata};
                fileAttributes |= kBits[k];
            }
        }
    }
    // Counts frames ahead of writing, because the scene and label tag goes out before the first
    // frame. The result has to match what closeFrame will produce. With `frame label=a count=3`
    // then `frame label=b`, a is at 0, the counter moves to 2, and b lands at 3.
    uint32_t frame = 0;
    bool open = false;
    for (const Item& item : items) {
        const Directive& d = *item.directive;
        if (d.keyword != "frame") {
            // A command before the first `frame` line opens frame 0 implicitly, so that line then
            // starts frame 1. The test mirrors the one at the top of emitTimelineCommand; if the
            // two differed, labels would shift. Commands in a sprite don't count, as they sit in
            // the item's body.
            if (!item.isBlock && isTimelineKeyword(d.keyword) && !(d.keyword == "sound" && d.attribute("file")))
                open = true;
            continue;
        }
        if (open)
            ++frame;
        open = true;
        if (const Word* label = d.attribute("label"))
            labels.push_back({frame, label->text});
        if (const Word* scene = d.attribute("scene"))
            scenes.push_back({frame, scene->text});
        if (const Word* count = d.attribute("count"))
            frame += static_cast<uint32_t>(integerValue(*count, 1, 16000)) - 1;
    }
    // These two run last, when the characters, fonts, labels and scenes are all filled in.
    collectTextChars();
    collectSymbols();
}

// Returns false for a keyword it doesn't know, and emit then tries the timeline commands. It has
// no access to the TimelineState, so none of these directives opens a frame.
bool Compiler::emitMovieDirective(const Directive& d) {
    if (d.keyword == "attributes" || d.keyword == "script") {
        return true;  // written at the start
    }
    if (d.keyword == "limits") {
        d.allowOnly({"recursion", "timeout"});
        w.beginTag(kTagScriptLimits, TagHeader::Short);
        // Without the attributes the tag gets a recursion depth of 1000 and a timeout of 15.
        w.putU16(d.attribute("recursion") ? static_cast<uint32_t>(integerValue(*d.attribute("recursion"), 0, 65535))
                                          : 1000);
        w.putU16(d.attribute("timeout") ? static_cast<uint32_t>(integerValue(*d.attribute("timeout"), 0, 65535)) : 15);
        w.endTag();
        return true;
    }
    if (d.keyword == "export") {
        std::vector<const Word*> p = d.positional();
        if (p.size() != 2 || !p[1]->quoted)
            throw DescriptionError(d.where, "expected 'export CHARACTER \"name\"'");
        const Character& c = characterNamed(*p[0]);
        w.beginTag(kTagExportAssets, TagHeader::Short);
        // The tag can list several assets, but each directive writes a tag of its own with a count
        // of one.
        w.putU16(1);
        w.putU16(c.id);
        w.putString(p[1]->text.c_str());
        w.endTag();
        return true;
    }
    if (d.keyword == "symbol") {
        // SymbolClass entries are gathered and written with the others.
        return true;
    }
    if (d.keyword == "scale9") {
        emitScale9(d);
        return true;
    }
    if (d.keyword == "metadata") {
        std::vector<const Word*> p = d.positional();
        if (p.size() != 1 || !p[0]->quoted)
            throw DescriptionError(d.where, "expected 'metadata \"text\"'");
        w.beginTag(kTagMetadata, TagHeader::Long);
        w.putString(p[0]->text.c_str());
        w.endTag();
        return true;
    }
    if (d.keyword == "debugid") {
        d.allowOnly({"hex"});
        const Word* hex = d.attribute("hex");
        // An absent hex= gives an empty vector, so it fails the same length test as a value of the
        // wrong size.
        std::vector<uint8_t> bytes = hex ? hexValue(*hex) : std::vector<uint8_t>();
        if (bytes.size() != 16)
            throw DescriptionError(d.where, "expected hex= with 16 bytes");
        w.beginTag(kTagDebugId, TagHeader::Short);
        w.putBytes(bytes.data(), 16);
        w.endTag();
        return true;
    }
    if (d.keyword == "tag") {
        d.allowOnly({"hex"});
        std::vector<const Word*> p = d.positional();
        if (p.empty())
            throw DescriptionError(d.where, "expected 'tag CODE [long] hex=\"...\"'");
        // A record header has ten bits for the code, hence the limit of 1023.
        int code = static_cast<int>(integerValue(*p[0], 0, 1023));
        std::vector<uint8_t> bytes = d.attribute("hex") ? hexValue(*d.attribute("hex")) : std::vector<uint8_t>();
        // The short header keeps the length in six bits, and the value 63 there announces the long
        // form. So 62 bytes still fit a short header and 63 need a long one; `long` forces that
        // form for smaller bodies.
        bool longForm = d.hasFlag("long") || bytes.size() >= 63;
        w.beginTag(code, longForm ? TagHeader::Long : TagHeader::Short);
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        w.endTag();
        return true;
    }
    return false;
}

// Writes nothing. A frame reaches the output when closeFrame writes its ShowFrame tag, after the
// commands that belong to it.
void Compiler::openFrame(TimelineState& t) {
    t.frameOpen = true;
}

// Does nothing if no frame is open, which is why a `frame` line at the very start of a timeline
// adds no empty frame before itself.
void Compiler::closeFrame(TimelineState& t) {
    if (!t.frameOpen)
        return;
    // Must come before ShowFrame, so that the script and classes belong to the frame being closed.
    // It runs once per `frame` line, not once for each repeat made by count=.
    if (t.isMain)
        writeFrameScripts();
    // With count=3 `emptyFramesAfter` is 2 and three ShowFrame tags follow. The frame's content
    // stands before the first, and the other two add nothing but stream sound, which needs a block
    // in each frame.
    int frames = 1 + t.emptyFramesAfter;
    for (int i = 0; i < frames; ++i) {
        if (t.streamSound >= 0)
            writeStreamBlock(t);
        w.beginTag(kTagShowFrame, TagHeader::Short);
        w.endTag();
        ++t.frames;
    }
    t.emptyFramesAfter = 0;
    t.frameOpen = false;
}

// Forces a frame open when none has been written, so that even an empty sprite or movie has one
// frame. For the main timeline this last close also writes the classes of characters defined after
// the last `frame` line.
void Compiler::finishTimeline(TimelineState& t) {
    if (t.frames == 0)
        t.frameOpen = true;
    closeFrame(t);
}

// Returns false, with nothing written, when the directive is not a timeline command; the caller
// decides what that means. Serves the main timeline and sprite bodies alike, with `t` telling them
// apart.
bool Compiler::emitTimelineCommand(const Directive& d, TimelineState& t) {
    if (!isTimelineKeyword(d.keyword) || (d.keyword == "sound" && d.attribute("file")))
        return false;
    if (d.keyword == "frame") {
        d.allowOnly({"label", "scene", "count"});
        // The previous frame has to be closed first: closeFrame uses and resets
        // `emptyFramesAfter`, which the count= of the new frame then sets, and the label must fall
        // after the old ShowFrame.
        closeFrame(t);
        openFrame(t);
        if (const Word* count = d.attribute("count"))
            t.emptyFramesAfter = static_cast<int>(integerValue(*count, 1, 16000)) - 1;
        if (const Word* label = d.attribute("label")) {
            w.beginTag(kTagFrameLabel, TagHeader::Short);
            w.putString(label->text.c_str());
            w.endTag();
        }
        if (d.attribute("scene") && !t.isMain)
            throw DescriptionError(d.attribute("scene")->where, "scenes belong to the main timeline");
        return true;
    }
    if (!t.frameOpen)
        openFrame(t);
    const std::string& k = d.keyword;
    if (k == "place" || k == "move" || k == "replace") {
        // The two flags are "acts on an occupied depth" and "swaps the character": place passes
        // false and false, move true and false, replace true and true.
        writePlace(d, t, k != "place", k == "replace");
    } else if (k == "remove") {
        d.allowOnly({"depth", "char"});
        const Word* depth = d.attribute("depth");
        if (!depth)
            throw DescriptionError(d.where, "expected depth=");
        // With char= the older tag is written, which carries the character id ahead of the depth.
        // Without it the second form carries the depth alone.
        if (const Word* c = d.attribute("char")) {
            w.beginTag(kTagRemoveObject, TagHeader::Short);
            w.putU16(characterNamed(*c).id);
        } else {
            w.beginTag(kTagRemoveObject2, TagHeader::Short);
        }
        w.putU16(static_cast<uint32_t>(integerValue(*depth, 1, 65535)));
        w.endTag();
    } else if (k == "placebitmap") {
        d.allowOnly({"depth", "rect"});
        std::vector<const Word*> p = d.positional();
        if (p.empty() || !d.attribute("depth") || !d.attribute("rect"))
            throw DescriptionError(d.where, "expected 'placebitmap BITMAP depth=N rect=x0,y0,x1,y1'");
        const Character& c = characterOfKind(*p[0], {CharacterKind::Bitmap}, "a bitmap");
        w.beginTag(kTagPlaceBitmap, TagHeader::Short);
        w.putU16(c.id);
        w.putU16(static_cast<uint32_t>(integerValue(*d.attribute("depth"), 1, 65535)));
        w.putRect(rectValue(*d.attribute("rect")));
        w.endTag();
    } else if (k == "sound") {
        d.allowOnly({"loops", "in", "out"});
        std::vector<const Word*> p = d.positional();
        if (p.empty())
            throw DescriptionError(d.where, "expected 'sound SOUND'");
        const Character& c = characterOfKind(*p[0], {CharacterKind::Sound}, "a sound");
        // Each low bit announces an optional field, and those fields must follow in the order in,
        // out, loops. `in=100 loops=3` gives flags 0x05, then 100 in four bytes and 3 in two. The
        // bits depend on the attribute being present, not on its value, so in=0 is still written.
        uint32_t flags = (d.hasFlag("stop") ? 0x20 : 0) | (d.hasFlag("nomultiple") ? 0x10 : 0) |
                         (d.attribute("loops") ? 0x04 : 0) | (d.attribute("out") ? 0x02 : 0) |
                         (d.attribute("in") ? 0x01 : 0);
        w.beginTag(kTagStartSound, TagHeader::Short);
        w.putU16(c.id);
        w.putU8(flags);
        if (d.attribute("in"))
            w.putU32(static_cast<uint32_t>(integerValue(*d.attribute("in"), 0, UINT32_MAX)));
        if (d.attribute("out"))
            w.putU32(static_cast<uint32_t>(integerValue(*d.attribute("out"), 0, UINT32_MAX)));
        if (d.attribute("loops"))
            w.putU16(static_cast<uint32_t>(integerValue(*d.attribute("loops"), 0, 65535)));
        w.endTag();
    } else if (k == "sound2") {
        d.allowOnly({"loops"});
        std::vector<const Word*> p = d.positional();
        if (p.empty())
            throw DescriptionError(d.where, "expected 'sound2 pkg.SoundClass'");
        w.beginTag(kTagStartSound2, TagHeader::Short);
        w.putString(p[0]->text.c_str());
        w.putU8(d.attribute("loops") ? 0x04 : 0);
        if (d.attribute("loops"))
            w.putU16(static_cast<uint32_t>(integerValue(*d.attribute("loops"), 0, 65535)));
        w.endTag();
    } else if (k == "stream") {
        writeStreamHead(d, t);
    } else if (k == "action") {
        d.allowOnly({"hex"});
        if (!d.attribute("hex"))
            throw DescriptionError(d.where, "expected hex= with the action bytes");
        std::vector<uint8_t> bytes = hexValue(*d.attribute("hex"));
        w.beginTag(kTagDoAction, bytes.size() >= 63 ? TagHeader::Long : TagHeader::Short);
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        w.endTag();
    } else if (k == "initaction") {
        d.allowOnly({"hex"});
        std::vector<const Word*> p = d.positional();
        if (p.empty() || !d.attribute("hex"))
            throw DescriptionError(d.where, "expected 'initaction SPRITE hex=\"...\"'");
        const Character& c = characterOfKind(*p[0], {CharacterKind::Sprite}, "a sprite");
        std::vector<uint8_t> bytes = hexValue(*d.attribute("hex"));
        // The sprite id takes two bytes of the body, so 60 action bytes still fit a short header
        // and 61 need the long one.
        w.beginTag(kTagDoInitAction, bytes.size() + 2 >= 63 ? TagHeader::Long : TagHeader::Short);
        w.putU16(c.id);
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        w.endTag();
    } else if (k == "tabindex") {
        d.allowOnly({"depth", "index"});
        if (!d.attribute("depth") || !d.attribute("index"))
            throw DescriptionError(d.where, "expected 'tabindex depth=N index=M'");
        w.beginTag(kTagSetTabIndex, TagHeader::Short);
        w.putU16(static_cast<uint32_t>(integerValue(*d.attribute("depth"), 1, 65535)));
        w.putU16(static_cast<uint32_t>(integerValue(*d.attribute("index"), 0, 65535)));
        w.endTag();
    } else if (k == "background") {
        std::vector<const Word*> p = d.positional();
        if (p.size() != 1)
            throw DescriptionError(d.where, "expected 'background #rrggbb'");
        w.beginTag(kTagSetBackgroundColor, TagHeader::Short);
        w.putColor(colorValue(*p[0]), Alpha::Without);
        w.endTag();
    }
    return true;
}

// Writes a tag that contains other tags, while the writer keeps the state of a single open tag.
// The sprite's own state is therefore saved here and put back by hand before its endTag.
void Compiler::emitSprite(const Item& item) {
    const Character& c = characters[characterByName.at(item.directive->positional()[0]->text)];
    w.beginTag(kTagDefineSprite, TagHeader::Long);
    // Taken before the id is written: if the body starts at offset 100, the id fills 100 and 101
    // and the frame count sits at 102.
    int32_t spriteStart = w.tagStart, frameCountAt = w.length + 2;
    w.putU16(c.id);
    w.putU16(0);  // the frame count, written at the end
    TimelineState t;
    for (const Directive* d : item.body) {
        // Definitions and movie directives are refused here, including a `sound` with file=,
        // because emitTimelineCommand answers false for them.
        if (!emitTimelineCommand(*d, t))
            throw DescriptionError(d->where, "expected a timeline command (frame, place, move, remove, ...) in a sprite, "
                                             "not '" + d->keyword + "'");
    }
    finishTimeline(t);
    // Ends the sprite's inner tag list, not the movie. It must come before the outer endTag so
    // that it counts as part of the sprite.
    w.beginTag(kTagEnd, TagHeader::Short);
    w.endTag();
    w.patchU16(frameCountAt, static_cast<uint32_t>(t.frames));
    // The sprite's own record header, over the records written inside it.
    w.tagCode = kTagDefineSprite;
    // The inner tags have overwritten these fields. Without them endTag would close the End tag a
    // second time and the sprite's length would not cover its content.
    w.tagStart = spriteStart;
    w.longForm = 1;
    w.endTag();
}

// `d` may be null, when the movie has no `script` line. A path from the command line wins over
// file=, while `lazy` and name= still apply.
void Compiler::writeScriptReference(const Directive* d) {
    std::string path = options.abcPath;
    bool lazy = false;
    std::string name;
    if (d) {
        d->allowOnly({"file", "name"});
        if (path.empty() && d->attribute("file"))
            path = resolvePath(d->attribute("file")->text, d->attribute("file")->where);
        lazy = d->hasFlag("lazy");
        if (d->attribute("name"))
            name = d->attribute("name")->text;
    }
    if (path.empty()) {
        // A `script` line without any path is an error, but having neither a line nor a path just
        // means a movie without script, and no tag is written.
        if (d)
            throw DescriptionError(d->where, "expected file= with the ABC block (or --abc)");
        return;
    }
    // A block given on the command line (--abc) belongs to the movie line.
    std::vector<uint8_t> abc =
        readFileBytes(path, d ? d->where : directives.empty() ? SourceLocation{} : directives.front().where);
    // The file is read for its SHA-1 alone. The tag holds the lazy flag, the name, a zero and the
    // 20 digest bytes, not the content of the file.
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(abc.data(), abc.size(), digest);
    w.beginTag(kTagDoAbc, TagHeader::Long);
    w.putU32(lazy ? 1 : 0);
    w.putString(name.c_str());
    w.putU32(0);
    w.putBytes(digest, SHA_DIGEST_LENGTH);
    w.endTag();
}

// Relies on the frame numbers that declare worked out, as no frame has been written yet at this
// point.
void Compiler::writeSceneData() {
    w.beginTag(kTagDefineSceneAndFrameLabelData, TagHeader::Long);
    std::vector<std::pair<uint32_t, std::string>> sceneList = scenes;
    // The list has to begin with a scene at frame 0. If the first one given is "Boss" at frame 5,
    // the tag lists "Scene 1" at 0 and then "Boss" at 5. The insertion is made in a copy and
    // leaves `scenes` as declared.
    if (sceneList.empty() || sceneList.front().first != 0)
        sceneList.insert(sceneList.begin(), {0, "Scene 1"});
    w.putEncodedU32(static_cast<uint32_t>(sceneList.size()));
    for (const auto& [frame, name] : sceneList) {
        w.putEncodedU32(frame);
        w.putString(name.c_str());
    }
    w.putEncodedU32(static_cast<uint32_t>(labels.size()));
    for (const auto& [frame, name] : labels) {
        w.putEncodedU32(frame);
        w.putString(name.c_str());
    }
    w.endTag();
}

void Compiler::emit() {
    writeMovieHeader();
    // FileAttributes first, as the format requires.
    w.beginTag(kTagFileAttributes, TagHeader::Short);
    w.putU32(fileAttributes);
    w.endTag();
    if (hasBackground) {
        w.beginTag(kTagSetBackgroundColor, TagHeader::Short);
        w.putColor(background, Alpha::Without);
        w.endTag();
    }
    if (actionScript3())
        writeSceneData();
    // Looked up ahead of the main walk because the reference is written when the first frame
    // closes, and the `script` line may stand after that point.
    const Directive* script = nullptr;
    for (const Item& item : items) {
        if (item.directive->keyword == "script") {
            if (script)
                throw DescriptionError(item.directive->where, "only one 'script' directive is allowed");
            script = item.directive;
        }
    }
    if ((script || !options.abcPath.empty()) && !actionScript3())
        throw DescriptionError(script ? script->where : items[0].directive->where,
                               "a script reference needs an ActionScript 3 movie (version 9 or later, or 'attributes as3')");

    scriptDirective = script;
    TimelineState main;
    main.isMain = true;
    for (size_t i = 1; i < items.size(); ++i) {
        const Item& item = items[i];
        const Directive& d = *item.directive;
        CharacterKind kind;
        // Definitions are tested before timeline commands, which settles the keyword `sound`: with
        // file= it defines a character, without it it falls through and starts one.
        if (definitionKind(d, kind)) {
            switch (kind) {
            case CharacterKind::Shape: emitShape(item); break;
            case CharacterKind::Morph: emitMorph(item); break;
            case CharacterKind::Sprite: emitSprite(item); break;
            case CharacterKind::Button: emitButton(item); break;
            case CharacterKind::Font: emitFont(d); break;
            case CharacterKind::Text: emitText(item); break;
            case CharacterKind::EditText: emitEditText(d); break;
            case CharacterKind::Bitmap: emitBitmap(d); break;
            case CharacterKind::Sound: emitSound(d); break;
            case CharacterKind::Binary: emitBinary(d); break;
            case CharacterKind::Imported: emitImport(d); break;
            default: break;
            }
            const Character& c = characters[characterByName.at(d.positional()[0]->text)];
            if (!c.className.empty())
                pendingSymbolClasses.push_back({c.id, c.className});
            continue;
        }
        if (d.keyword == "symbol") {
            d.allowOnly({"class"});
            std::vector<const Word*> p = d.positional();
            if (p.size() != 1 || !d.attribute("class"))
                throw DescriptionError(d.where, "expected 'symbol CHARACTER class=pkg.Name'");
            pendingSymbolClasses.push_back({characterNamed(*p[0]).id, d.attribute("class")->text});
            continue;
        }
        if (emitMovieDirective(d))
            continue;
        if (emitTimelineCommand(d, main))
            continue;
        throw DescriptionError(d.where, "unknown directive '" + d.keyword + "'");
    }
    finishTimeline(main);
    // The number of ShowFrame tags closeFrame wrote for the main timeline, with the repeats from
    // count= included. Frames inside sprites are counted in their own state.
    mainFrameCount = main.frames;
    w.beginTag(kTagEnd, TagHeader::Short);
    w.endTag();
}

void Compiler::writeFrameScripts() {
    // The script reference and the symbol classes end a frame of the main
    // timeline: the block first, then the classes of the characters defined
    // so far (the document class in the first frame).
    if (!scriptWritten) {
        // Set on the first closed frame whether or not a script exists, so the reference and the
        // document class are handled once per movie.
        scriptWritten = true;
        writeScriptReference(scriptDirective);
        if (!documentClass.empty())
            pendingSymbolClasses.insert(pendingSymbolClasses.begin(), {0, documentClass});
    }
    // Frames without new classes get no tag.
    if (pendingSymbolClasses.empty())
        return;
    if (!actionScript3())
        throw DescriptionError(characters.empty() ? items[0].directive->where : characters[0].where,
                               "symbol classes need an ActionScript 3 movie (version 9 or later, or 'attributes as3')");
    w.beginTag(kTagSymbolClass, TagHeader::Long);
    w.putU16(static_cast<uint32_t>(pendingSymbolClasses.size()));
    for (const auto& [id, name] : pendingSymbolClasses) {
        w.putU16(id);
        w.putString(name.c_str());
    }
    w.endTag();
    // Keeps the next frame from repeating these entries: a class defined during frame 2 is listed
    // when frame 2 closes and not again in frame 3.
    pendingSymbolClasses.clear();
}

// The order of the calls is fixed: declare needs the directives, emit needs the items, ids and
// frame numbers from declare, and finish takes what emit has written. An error in any step leaves
// by exception, so no partial movie is returned.
CompiledMovie compileMovie(const std::string& text, const std::string& file, const CompileOptions& options) {
    Compiler c(options);
    std::vector<std::string> included;
    c.directives = readDescription(text, file, &included);
    c.declare();
    c.emit();
    CompiledMovie movie = c.finish();
    movie.includedFiles = std::move(included);
    return movie;
}

}  // namespace tuvo::moviec
