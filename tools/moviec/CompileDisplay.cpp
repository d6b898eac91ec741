// Placements, filters, blend modes and buttons.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/moviec/CompilerContext.h"
#include "tools/moviec/Values.h"

namespace tuvo::moviec {

namespace {


// The arguments of one filter: key=value pairs and bare flags.
struct FilterArguments {
    // The whole filter word, owned by the caller. value() copies it so that every setting keeps
    // the source position that errors report.
    const Word& word;
    // Pairs in written order. A repeated key is kept twice and the first one wins: with "x=4,x=8"
    // value("x") gives 4.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;

    // Wraps one setting in a Word so that the shared parsers (numberValue, colorValue,
    // integerValue) can read it. A missing key gives a Word with empty text, the same as a key
    // written with nothing after '=', and callers take empty text as "use the default".
    Word value(const std::string& key) const {
        for (const auto& [k, v] : values) {
            if (k == key) {
                Word w = word;
                w.key = key;
                w.text = v;
                return w;
            }
        }
        Word none = word;
        none.key = key;
        none.text.clear();
        return none;
    }
    bool has(const std::string& key) const { return !value(key).text.empty(); }
    // The fallback stands in for a missing or empty setting only; any other text goes to
    // numberValue.
    double number(const std::string& key, double fallback) const {
        Word w = value(key);
        return w.text.empty() ? fallback : numberValue(w);
    }
    uint32_t color(const std::string& key, uint32_t fallback) const {
        Word w = value(key);
        return w.text.empty() ? fallback : colorValue(w);
    }
    bool flag(const char* name) const {
        for (const std::string& f : flags) {
            if (f == name)
                return true;
        }
        return false;
    }
    // Refuses settings and flags the filter kind does not know. Each case of writeFilters calls
    // this before it reads its values, because the getters would ignore a misspelt key and use the
    // default.
    void allow(std::initializer_list<const char*> keys, std::initializer_list<const char*> flagNames) const {
        for (const auto& [k, v] : values) {
            bool ok = false;
            for (const char* key : keys)
                ok = ok || k == key;
            if (!ok)
                throw DescriptionError(word.where, "'" + k + "' is not a setting of this filter");
        }
        for (const std::string& f : flags) {
            bool ok = false;
            for (const char* name : flagNames)
                ok = ok || f == name;
            if (!ok)
                throw DescriptionError(word.where, "'" + f + "' is not a flag of this filter");
        }
    }
    // Numbers separated by '|'.
    std::vector<double> list(const std::string& key) const {
        // A comma already separates the filter's settings, so lists use '|' and are turned into
        // the comma form numberList reads: "m=1|0|0" arrives here as "1|0|0" and is parsed as
        // "1,0,0".
        Word w = value(key);
        std::string text = w.text;
        for (char& c : text) {
            if (c == '|')
                c = ',';
        }
        w.text = text;
        // A missing list gives an empty vector without parsing; the callers compare the size and
        // report the error in their own words.
        return text.empty() ? std::vector<double>() : numberList(w, 0);
    }
};

// 16.16 fixed point: 4 becomes 0x00040000 and 0.5 becomes 0x00008000. The step through int32_t
// keeps the two's complement bits of a negative value, so -1 is 0xffff0000.
void putFixed(SwfWriter& w, double v) { w.putU32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536)))); }
// 8.8 fixed point: a strength of 1 is 256 and 1.5 is 384.
void putFixed8(SwfWriter& w, double v) { w.putU16(static_cast<uint32_t>(static_cast<int16_t>(std::lround(v * 256)))); }
void putFloat(SwfWriter& w, double v) {
    float f = static_cast<float>(v);
    uint32_t bits;
    // Copies the bits of the float, not its value: 1.0 is written as 0x3f800000.
    std::memcpy(&bits, &f, 4);
    w.putU32(bits);
}

// The number of passes from quality=, 1 when it is not given. The caller passes the largest number
// its bit field can hold as the limit.
int passes(const FilterArguments& a, int limit) {
    Word q = a.value("quality");
    return q.text.empty() ? 1 : static_cast<int>(integerValue(q, 0, limit));
}

}  // namespace

// choiceValue counts from 0 and the blend modes of the format from 1, so normal is 1, layer 2 and
// hardlight 14. The order of the names is therefore part of the file format.
int Compiler::blendModeValue(const Word& w) const {
    return choiceValue(w, {"normal", "layer", "multiply", "screen", "lighten", "darken", "difference", "add",
                           "subtract", "invert", "alpha", "erase", "overlay", "hardlight"}) +
           1;
}

// Writes the count and then, for each filter in the order given, its id byte and its record. Both
// callers come here only with a non-empty list, after setting the flag that announces it. Output
// goes straight to the open tag, so an error thrown here leaves that tag incomplete.
void Compiler::writeFilters(const std::vector<const Word*>& filters) {
    w.putU8(static_cast<uint32_t>(filters.size()));
    for (const Word* f : filters) {
        size_t open = f->text.find('(');
        // The search for '(' comes first: once it has matched, the text is not empty and back() is
        // valid.
        if (open == std::string::npos || f->text.back() != ')')
            throw DescriptionError(f->where, "expected KIND(key=value,...) for 'filter'");
        std::string kind = f->text.substr(0, open);
        FilterArguments a{*f, {}, {}};
        // What lies between the outer parentheses: "blur(x=2)" has '(' at 4 and 9 characters, so 3
        // characters from 5, "x=2". For "blur()" the length is 0.
        std::string inside = f->text.substr(open + 1, f->text.size() - open - 2);
        size_t start = 0;
        // Splits at commas. Empty parentheses skip the loop and leave all defaults. A trailing
        // comma makes one more, empty part, since start may equal the size; it is stored as an
        // empty flag, which allow() then refuses.
        while (!inside.empty() && start <= inside.size()) {
            size_t comma = inside.find(',', start);
            std::string part = inside.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // Only the first '=' splits, so later ones stay in the value. A part without '=' is a
            // flag.
            size_t eq = part.find('=');
            if (eq == std::string::npos)
                a.flags.push_back(part);
            else
                a.values.push_back({part.substr(0, eq), part.substr(eq + 1)});
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        Word kindWord = *f;
        kindWord.text = kind;
        // The position in this list is the filter id of the format and also the case number below,
        // so the names must keep this order.
        int id = choiceValue(kindWord, {"dropshadow", "blur", "glow", "bevel", "gradientglow", "convolution",
                                        "colormatrix", "gradientbevel"});
        w.putU8(static_cast<uint32_t>(id));
        // The flags byte of the shadow-casting filters: a shadow or glow has
        // five bits of passes; a bevel has an on-top bit and four.
        enum class FlagsLayout : uint8_t { Shadow, Bevel };
        auto flagsByte = [&](FlagsLayout layout) {
            bool bevel = layout == FlagsLayout::Bevel;
            // 31 passes for a shadow or glow, 15 for a bevel. A larger number would run into the
            // flag bits above it. For example, an inner shadow with quality=3 gives 0x80 + 0x20 +
            // 3 = 0xa3, and an on-top bevel with quality=3 gives 0x20 + 0x10 + 3 = 0x33.
            int p = passes(a, (1 << (bevel ? 4 : 5)) - 1);
            return static_cast<uint32_t>((a.flag("inner") ? 0x80 : 0) | (a.flag("knockout") ? 0x40 : 0) | 0x20 |
                                         (bevel && a.flag("ontop") ? 0x10 : 0) | p);
        };
        // Blur, angle (degrees in, radians out), distance and strength of the
        // shadow-casting filters.
        auto putShadow = [&]() {
            putFixed(w, a.number("blurx", 4));
            putFixed(w, a.number("blury", 4));
            // The default of 45 degrees is about 0.7854 radians, written as 51472.
            putFixed(w, radians(a.number("angle", 45)));
            putFixed(w, a.number("distance", 4));
            putFixed8(w, a.number("strength", 1));
        };
        switch (id) {
        case 0:  // drop shadow
            a.allow({"color", "blurx", "blury", "angle", "distance", "strength", "quality"}, {"inner", "knockout"});
            w.putColor(a.color("color", 0xff000000), Alpha::With);
            putShadow();
            w.putU8(flagsByte(FlagsLayout::Shadow));
            break;
        case 1:  // blur
            a.allow({"x", "y", "quality"}, {});
            putFixed(w, a.number("x", 4));
            putFixed(w, a.number("y", 4));
            // The passes fill the upper five bits and the lower three stay zero: quality=3 is
            // written as 0x18.
            w.putU8(static_cast<uint32_t>(passes(a, 31) << 3));
            break;
        case 2:  // glow
            // A glow record has no angle or distance, so it cannot use putShadow; its blur and
            // strength defaults differ too.
            a.allow({"color", "blurx", "blury", "strength", "quality"}, {"inner", "knockout"});
            w.putColor(a.color("color", 0xffff0000), Alpha::With);
            putFixed(w, a.number("blurx", 6));
            putFixed(w, a.number("blury", 6));
            putFixed8(w, a.number("strength", 2));
            w.putU8(flagsByte(FlagsLayout::Shadow));
            break;
        case 3:  // bevel
            a.allow({"shadow", "highlight", "blurx", "blury", "angle", "distance", "strength", "quality"},
                    {"inner", "knockout", "ontop"});
            // The highlight colour comes first in the record.
            w.putColor(a.color("highlight", 0xffffffff), Alpha::With);
            w.putColor(a.color("shadow", 0xff000000), Alpha::With);
            putShadow();
            w.putU8(flagsByte(FlagsLayout::Bevel));
            break;
        // Both gradient filters have the same record and differ only in the id already written.
        // They take the bevel form of the flags byte, so ontop is allowed and quality stops at 15.
        case 4:  // gradient glow
        case 7: {  // gradient bevel
            a.allow({"colors", "ratios", "blurx", "blury", "angle", "distance", "strength", "quality"},
                    {"inner", "knockout", "ontop"});
            Word colors = a.value("colors");
            std::vector<uint32_t> argb;
            size_t s = 0;
            while (!colors.text.empty() && s <= colors.text.size()) {
                size_t bar = colors.text.find('|', s);
                Word c = colors;
                // The copy keeps the position of the filter, so an error in one colour still
                // points at the source line.
                c.text = colors.text.substr(s, bar == std::string::npos ? std::string::npos : bar - s);
                argb.push_back(colorValue(c));
                if (bar == std::string::npos)
                    break;
                s = bar + 1;
            }
            std::vector<double> ratios = a.list("ratios");
            // One count byte serves both lists, so they must be equally long. The check comes
            // before that byte is written.
            if (argb.empty() || argb.size() != ratios.size() || argb.size() > 15)
                throw DescriptionError(f->where, "expected colors=#c|#c... and as many ratios=r|r... (at most 15)");
            w.putU8(static_cast<uint32_t>(argb.size()));
            for (uint32_t c : argb)
                w.putColor(c, Alpha::With);
            // Limits each ratio to a byte and drops the fraction: 300 becomes 255 and 127.9
            // becomes 127.
            for (double r : ratios)
                w.putU8(static_cast<uint32_t>(std::clamp(r, 0.0, 255.0)));
            putShadow();
            w.putU8(flagsByte(FlagsLayout::Bevel));
            break;
        }
        case 5: {  // convolution
            a.allow({"cols", "rows", "divisor", "bias", "m", "color"}, {"clamp", "alpha"});
            // Without cols= a made-up word "3" goes through the same parser. With rows= left out
            // as well, the kernel is 3 x 3 and m= needs 9 numbers.
            int cols = static_cast<int>(integerValue(a.value("cols").text.empty() ? Word{"3", "cols", false, f->where} : a.value("cols"), 1, 15));
            int rows = static_cast<int>(integerValue(a.value("rows").text.empty() ? Word{"3", "rows", false, f->where} : a.value("rows"), 1, 15));
            std::vector<double> m = a.list("m");
            // The record holds no count of its own: a reader takes cols x rows floats, so one
            // number more or less would shift all that follows.
            if (m.size() != static_cast<size_t>(cols * rows))
                throw DescriptionError(f->where, "expected m= with cols x rows numbers separated by '|'");
            w.putU8(static_cast<uint32_t>(cols));
            w.putU8(static_cast<uint32_t>(rows));
            putFloat(w, a.number("divisor", 1));
            putFloat(w, a.number("bias", 0));
            for (double v : m)
                putFloat(w, v);
            w.putColor(a.color("color", 0), Alpha::With);
            w.putU8((a.flag("clamp") ? 0x02 : 0) | (a.flag("alpha") ? 0x01 : 0));
            break;
        }
        case 6: {  // colour matrix
            a.allow({"m"}, {});
            std::vector<double> m = a.list("m");
            // The matrix is written without a count, four rows of five numbers, so exactly 20 must
            // be there.
            if (m.size() != 20)
                throw DescriptionError(f->where, "expected m= with 20 numbers separated by '|'");
            for (double v : m)
                putFloat(w, v);
            break;
        }
        }
    }
}

// Writes one placement tag. A plain placement names a character; a move without replace names none
// and changes what is at the depth; a move with replace does both. The attributes decide the tag
// version and the flags, and the flags tell a reader which fields follow.
void Compiler::writePlace(const Directive& d, TimelineState& t, bool move, bool replace) {
    d.allowOnly({"depth", "name", "x", "y", "scale", "sx", "sy", "rotate", "skew", "matrix", "alpha", "cx", "ratio",
                 "clip", "blend", "filter", "visible", "background", "classname", "tag", "amf", "actions"});
    const Word* depthWord = d.attribute("depth");
    if (!depthWord)
        throw DescriptionError(d.where, "expected depth=");
    uint32_t depth = static_cast<uint32_t>(integerValue(*depthWord, 1, 65535));
    std::vector<const Word*> p = d.positional();
    // Stays null for a move without replace; the character flag, the id and the image class name
    // below all depend on it.
    const Character* c = nullptr;
    size_t firstFlag = 0;
    if (!move || replace) {
        if (p.empty() || p[0]->quoted)
            throw DescriptionError(d.where, "expected the character to place after '" + d.keyword + "'");
        c = &characterNamed(*p[0]);
        firstFlag = 1;
    }
    // Without a character the first bare word is already a flag, so the check starts at 0 instead
    // of 1.
    for (size_t i = firstFlag; i < p.size(); ++i) {
        if (p[i]->text != "cache" && p[i]->text != "image")
            throw DescriptionError(p[i]->where, "expected a placement flag (cache, image), not '" + p[i]->text + "'");
    }
    SMATRIX matrix;
    // Whether a matrix is present matters on a move: a field left out of the tag keeps the value
    // the placed object already has.
    bool hasMatrix = transformAttributes(d, matrix);
    SCXFORM cx;
    bool hasCx = colorTransformAttributes(d, cx);
    std::vector<const Word*> filters = d.attributes("filter");
    const Word* blend = d.attribute("blend");
    const Word* visible = d.attribute("visible");
    const Word* background = d.attribute("background");
    const Word* className = d.attribute("classname");
    const Word* amf = d.attribute("amf");
    const Word* actions = d.attribute("actions");
    bool cache = d.hasFlag("cache");
    bool image = d.hasFlag("image");
    // The lowest version that can hold the attributes: amf= needs 4, filters, blend and the other
    // extended settings need 3, and the rest fits in 2.
    int tag = amf ? 4 : (!filters.empty() || blend || visible || background || className || cache || image) ? 3 : 2;
    if (const Word* forced = d.attribute("tag")) {
        int asked = static_cast<int>(integerValue(*forced, 1, 4));
        // A version below the needed one is refused: with blend= the line needs 3, so tag=2 is an
        // error while tag=4 is accepted.
        if (asked < tag || (asked == 1 && (move || d.attribute("name") || d.attribute("ratio") || d.attribute("clip") ||
                                           actions)))
            throw DescriptionError(forced->where, "this placement needs PlaceObject" + std::to_string(tag) +
                                                      " (tag=" + std::to_string(tag) + ")");
        tag = asked;
    }
    if (tag == 1) {
        w.beginTag(kTagPlaceObject, TagHeader::Short);
        w.putU16(c->id);
        w.putU16(depth);
        w.putMatrix(matrix);
        if (hasCx)
            w.putColorTransform(cx, Alpha::Without);
        w.endTag();
        return;
    }
    // Each bit promises a field. The tests here must match the tests on the writes below, or a
    // reader takes one field for another.
    uint32_t flags = 0;
    if (move)
        flags |= kPlaceMove;
    if (c)
        flags |= kPlaceHasCharacter;
    if (hasMatrix)
        flags |= kPlaceHasMatrix;
    if (hasCx)
        flags |= kPlaceHasColorTransform;
    if (d.attribute("ratio"))
        flags |= kPlaceHasRatio;
    if (d.attribute("name"))
        flags |= kPlaceHasName;
    if (d.attribute("clip"))
        flags |= kPlaceHasClipDepth;
    if (actions)
        flags |= kPlaceHasClipActions;
    if (!filters.empty())
        flags |= kPlaceHasFilterList;
    if (blend)
        flags |= kPlaceHasBlendMode;
    if (cache)
        flags |= kPlaceHasCacheAsBitmap;
    if (className)
        flags |= kPlaceHasClassName;
    if (image)
        flags |= kPlaceHasImage;
    if (visible)
        flags |= kPlaceHasVisible;
    if (background)
        flags |= kPlaceOpaqueBackground;
    // Indexed by the tag version; the first two entries only fill the places before 2.
    static const int kCodes[] = {0, 0, kTagPlaceObject2, kTagPlaceObject3, kTagPlaceObject4};
    w.beginTag(kCodes[tag], TagHeader::Long);
    w.putU8(flags & 0xff);
    // The second flags byte exists from version 3 on. The settings that set bits in it are the
    // ones that raised the tag to at least 3, so version 2 loses nothing.
    if (tag >= 3)
        w.putU8(flags >> 8);
    w.putU16(depth);
    // A reader expects this string when the class name flag is set, or when the image and
    // character flags are set together. In the second case the name comes from the character
    // itself. It stands before the character id.
    if (tag >= 3 && (className || (image && c)))
        w.putString(className ? className->text.c_str() : c->className.c_str());
    // From here the fields follow in the fixed order of the format. They carry no marks of their
    // own, so they must not be reordered.
    if (c)
        w.putU16(c->id);
    if (hasMatrix)
        w.putMatrix(matrix);
    if (hasCx)
        w.putColorTransform(cx, Alpha::With);
    if (const Word* ratio = d.attribute("ratio"))
        w.putU16(static_cast<uint32_t>(integerValue(*ratio, 0, 65535)));
    if (const Word* name = d.attribute("name"))
        w.putString(name->text.c_str());
    if (const Word* clip = d.attribute("clip"))
        w.putU16(static_cast<uint32_t>(integerValue(*clip, 1, 65535)));
    if (!filters.empty())
        writeFilters(filters);
    if (blend)
        w.putU8(static_cast<uint32_t>(blendModeValue(*blend)));
    if (cache)
        w.putU8(1);
    if (visible)
        w.putU8(boolValue(*visible));
    if (background)
        w.putColor(colorValue(*background), Alpha::With);
    if (actions) {
        // The bytes go in as given, with no length or end added, so the hex text has to hold the
        // complete clip actions.
        std::vector<uint8_t> bytes = hexValue(*actions);
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // The AMF data comes last and has no length field here; it runs to the end of the tag.
    if (amf) {
        std::vector<uint8_t> bytes = hexValue(*amf);
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    w.endTag();
    (void)t;
}

// Writes the button tag, then its sound and colour transform tags if the body has such lines.
// State lines are written as they are met; the other three kinds are only remembered, because
// their data comes after the records. If one of those is repeated, the last line counts.
void Compiler::emitButton(const Item& item) {
    const Directive& d = *item.directive;
    d.allowOnly({"id", "class", "base"});
    // The button must already be registered under its name: at() throws for a name that is not
    // there.
    const Character& button = characters[characterByName.at(d.positional()[0]->text)];
    w.beginTag(kTagDefineButton2, TagHeader::Long);
    w.putU16(button.id);
    w.putU8(d.hasFlag("menu") ? 1 : 0);
    // Remembers where the action offset stands so that it can be filled in once the records are
    // written. Without actions it stays 0, which means there are none.
    int32_t actionOffsetAt = w.length;
    w.putU16(0);
    const Directive* sounds = nullptr;
    const Directive* transform = nullptr;
    const Directive* actions = nullptr;
    int records = 0;
    for (const Directive* line : item.body) {
        if (line->keyword == "sounds") {
            sounds = line;
            continue;
        }
        if (line->keyword == "transform") {
            transform = line;
            continue;
        }
        if (line->keyword == "actions") {
            actions = line;
            continue;
        }
        if (line->keyword != "state")
            throw DescriptionError(line->where, "expected state, sounds, transform or actions in a button, not '" +
                                                    line->keyword + "'");
        line->allowOnly({"depth", "x", "y", "scale", "sx", "sy", "rotate", "skew", "matrix", "alpha", "cx", "blend",
                         "filter"});
        std::vector<const Word*> p = line->positional();
        // At least one state must follow the character, so the states below are not zero.
        if (p.size() < 2)
            throw DescriptionError(line->where, "expected 'state CHARACTER up|over|down|hit... depth=N'");
        const Character& c = characterNamed(*p[0]);
        uint32_t states = 0;
        for (size_t i = 1; i < p.size(); ++i)
            states |= 1u << choiceValue(*p[i], {"up", "over", "down", "hit"});
        const Word* depth = line->attribute("depth");
        if (!depth)
            throw DescriptionError(line->where, "expected depth=");
        std::vector<const Word*> filters = line->attributes("filter");
        const Word* blend = line->attribute("blend");
        // The filter and blend bits share the byte with the states: an up state with blend= is
        // 0x21.
        w.putU8(states | (filters.empty() ? 0 : 0x10) | (blend ? 0x20 : 0));
        w.putU16(c.id);
        w.putU16(static_cast<uint32_t>(integerValue(*depth, 1, 65535)));
        // A button record has no flag for its matrix or colour transform, so both are written for
        // every state; without transform attributes the matrix is the identity.
        SMATRIX matrix = identityMatrix();
        transformAttributes(*line, matrix);
        w.putMatrix(matrix);
        SCXFORM cx;
        colorTransformAttributes(*line, cx);
        w.putColorTransform(cx, Alpha::With);
        if (!filters.empty())
            writeFilters(filters);
        if (blend)
            w.putU8(static_cast<uint32_t>(blendModeValue(*blend)));
        ++records;
    }
    if (records == 0)
        throw DescriptionError(d.where, "expected at least one 'state' line in the button");
    // A record starts with a byte that has at least one state bit, so a zero byte cannot be taken
    // for another record.
    w.putU8(0);  // the end of the records
    if (actions) {
        actions->allowOnly({"hex"});
        if (!actions->attribute("hex"))
            throw DescriptionError(actions->where, "expected hex= with the condition actions");
        std::vector<uint8_t> bytes = hexValue(*actions->attribute("hex"));
        // The offset counts from its own field: with the field at 10 and the records ending at 40
        // it is 30. It must be patched before the action bytes are added, since they move
        // w.length.
        w.patchU16(actionOffsetAt, static_cast<uint32_t>(w.length - actionOffsetAt));
        w.putBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // The button tag has to be closed before the sound and transform tags, which are separate tags
    // that refer to the button by id.
    w.endTag();
    if (sounds) {
        sounds->allowOnly({"out", "over", "down", "up"});
        w.beginTag(kTagDefineButtonSound, TagHeader::Short);
        w.putU16(button.id);
        // The order of the keys is the order of the four slots in the tag, whatever order the line
        // uses. A missing sound is an id of 0 with no sound info after it.
        for (const char* key : {"out", "over", "down", "up"}) {
            const Word* s = sounds->attribute(key);
            if (!s) {
                w.putU16(0);
                continue;
            }
            w.putU16(characterOfKind(*s, {CharacterKind::Sound}, "a sound").id);
            w.putU8(0);  // SOUNDINFO without options
        }
        w.endTag();
    }
    if (transform) {
        transform->allowOnly({"alpha", "cx"});
        SCXFORM cx;
        // A transform line that sets nothing is an error, so no empty transform tag is written.
        if (!colorTransformAttributes(*transform, cx))
            throw DescriptionError(transform->where, "expected alpha= or cx=");
        w.beginTag(kTagDefineButtonCxform, TagHeader::Short);
        w.putU16(button.id);
        w.putColorTransform(cx, Alpha::Without);
        w.endTag();
    }
}

void Compiler::emitScale9(const Directive& d) {
    d.allowOnly({"rect"});
    std::vector<const Word*> p = d.positional();
    if (p.size() != 1 || !d.attribute("rect"))
        throw DescriptionError(d.where, "expected 'scale9 CHARACTER rect=x0,y0,x1,y1'");
    // Accepts only sprites and buttons as the target of the grid; the lookup takes the kinds
    // allowed and the words for its error message.
    const Character& c = characterOfKind(*p[0], {CharacterKind::Sprite, CharacterKind::Button}, "a sprite or button");
    w.beginTag(kTagDefineScalingGrid, TagHeader::Short);
    w.putU16(c.id);
    w.putRect(rectValue(*d.attribute("rect")));
    w.endTag();
}

}  // namespace tuvo::moviec
