// The movie's file header, its compressed forms and its library symbols.

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/moviec/CompilerContext.h"
#include "tools/moviec/Values.h"

namespace tuvo::moviec {

// Writes the uncompressed form of the header and leaves two holes that finish() fills. The first
// eight bytes (signature, version, length) have a fixed layout, which finish() relies on when it
// patches offset 4 and splits the movie at offset 8.
void Compiler::writeMovieHeader() {
    w.putBytes("FWS", 3);
    w.putU8(static_cast<uint32_t>(version));
    w.putU32(0);  // the file length, written at the end
    w.putRect(frameRect);
    // The rate is 8.8 fixed point: 24 frames a second becomes 6144, and 29.97 becomes 7672 after
    // rounding.
    w.putU16(static_cast<uint32_t>(std::lround(frameRate * 256)));
    // The rectangle before this field takes a varying number of bytes, so the offset has to be
    // remembered for finish().
    frameCountOffset = w.length;
    w.putU16(0);  // the frame count, written at the end
}

namespace {

std::vector<uint8_t> zlibBody(const uint8_t* data, size_t n) {
    // compressBound() gives the worst case, so one compress2() call is enough and no growing loop
    // is needed. The call then overwrites room with the size really used, to which the buffer is
    // cut.
    uLongf room = compressBound(static_cast<uLong>(n));
    std::vector<uint8_t> out(room);
    if (compress2(out.data(), &room, data, static_cast<uLong>(n), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(room);
    return out;
}

// The compressed length, the five LZMA property bytes and a raw LZMA1
// stream with its end mark.
std::vector<uint8_t> lzmaBody(const uint8_t* data, size_t n) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 9);
    // A dictionary no larger than the data keeps the reader's memory small.
    uint32_t dict = LZMA_DICT_SIZE_MIN;
    // Doubles from the library's minimum until the data fits, up to 64 MiB: 100000 bytes of data
    // get a dictionary of 131072. The size is also encoded in the property bytes, so it must be
    // settled before they are made.
    while (dict < n && dict < (1u << 26))
        dict <<= 1;
    options.dict_size = dict;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t props[5];
    // A raw stream has no header of its own, so a decoder learns the dictionary size and the other
    // settings only from these five bytes. They must come from the same filter chain as the
    // encoder.
    if (lzma_properties_encode(filters, props) != LZMA_OK)
        throw std::runtime_error("LZMA properties failed");
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&z, filters) != LZMA_OK)
        throw std::runtime_error("LZMA encoder failed");
    // A first guess at the room needed; the loop below grows the buffer if it proves too small.
    std::vector<uint8_t> raw(n + n / 2 + 1024);
    z.next_in = data;
    z.avail_in = n;
    z.next_out = raw.data();
    z.avail_out = raw.size();
    lzma_ret r;
    // All the input is handed over at once, so LZMA_FINISH is right from the first call. LZMA_OK
    // then means that the output room ran out before the stream ended.
    while ((r = lzma_code(&z, LZMA_FINISH)) == LZMA_OK) {
        size_t used = raw.size() - z.avail_out;
        raw.resize(raw.size() * 2);
        // Resizing may move the buffer, so the output pointer is rebuilt from the number of bytes
        // already written.
        z.next_out = raw.data() + used;
        z.avail_out = raw.size() - used;
    }
    // Anything but the end mark is a failure. The encoder's memory is released on this path as
    // well as on the normal one.
    if (r != LZMA_STREAM_END) {
        lzma_end(&z);
        throw std::runtime_error("LZMA compression failed");
    }
    raw.resize(raw.size() - z.avail_out);
    lzma_end(&z);
    std::vector<uint8_t> out;
    // Counts the raw stream alone, without the five property bytes, and goes out low byte first: a
    // length of 0x0102 is written as 02 01 00 00.
    uint32_t length = static_cast<uint32_t>(raw.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), props, props + 5);
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

}  // namespace

// Completes the header, then compresses. Both patches must come before the compression, because
// the frame count lies inside the part that gets compressed. The limit is checked first since the
// field has only 16 bits.
CompiledMovie Compiler::finish() {
    if (mainFrameCount > 65535)
        throw DescriptionError(items[0].directive->where, "a movie holds at most 65535 frames");
    w.patchU16(frameCountOffset, static_cast<uint32_t>(mainFrameCount));
    // The length is that of the whole uncompressed movie, header included, whichever form is
    // written.
    w.patchU32(4, static_cast<uint32_t>(w.length));
    CompiledMovie out;
    if (compression == "none") {
        out.bytes.assign(w.buffer, w.buffer + w.length);
    } else {
        // The first eight bytes stay readable in every form, so only what follows them is
        // compressed. A value other than "none" and "zlib" selects LZMA.
        std::vector<uint8_t> body = compression == "zlib" ? zlibBody(w.buffer + 8, static_cast<size_t>(w.length - 8))
                                                          : lzmaBody(w.buffer + 8, static_cast<size_t>(w.length - 8));
        out.bytes.assign(w.buffer, w.buffer + 8);
        // The first letter tells the reader which form follows: FWS becomes CWS for zlib and ZWS
        // for LZMA.
        out.bytes[0] = compression == "zlib" ? 'C' : 'Z';
        out.bytes.insert(out.bytes.end(), body.begin(), body.end());
    }
    // Filled by collectSymbols(), which has to run before this for the result to list any symbols
    // it gathers.
    out.symbols = symbols;
    return out;
}

// A bound class wins over the built-in type of the character's kind, so a sprite with a class is
// typed by that class and one without is a MovieClip.
std::string Compiler::instanceType(const Character& c) const {
    if (!c.className.empty())
        return c.className;
    switch (c.kind) {
    case CharacterKind::Shape: return "zarvel.display.Shape";
    case CharacterKind::Morph: return "zarvel.display.MorphShape";
    case CharacterKind::Sprite: return "zarvel.display.MovieClip";
    case CharacterKind::Button: return "zarvel.display.SimpleButton";
    case CharacterKind::Text: return "zarvel.text.StaticText";
    case CharacterKind::EditText: return "zarvel.text.TextField";
    case CharacterKind::Bitmap: return "zarvel.display.Bitmap";
    case CharacterKind::Video: return "zarvel.media.Video";
    default: return "zarvel.display.DisplayObject";
    }
}

// Works in two passes. The first gathers children into the characters that own them, the second
// copies every character with a class into the symbol list, so the order of the passes matters.
void Compiler::collectSymbols() {
    // A symbol's named children: every name its timeline places, typed by
    // the character placed there (a name placed with two characters must
    // keep one type).
    for (const Item& item : items) {
        const Directive& d = *item.directive;
        if (!item.isBlock || (d.keyword != "sprite" && d.keyword != "button"))
            continue;
        Character& owner = characters[characterByName.at(d.positional()[0]->text)];
        // Stubs are made only for symbols with a base class, so children are not gathered for the
        // others and the inventory shows none for them.
        if (owner.baseClass.empty())
            continue;
        for (const Directive* line : item.body) {
            const Word* name = line->attribute("name");
            if (!name || (line->keyword != "place" && line->keyword != "replace"))
                continue;
            std::vector<const Word*> p = line->positional();
            if (p.empty())
                continue;
            std::string type = instanceType(characterNamed(*p[0]));
            // A name placed again with the same type stays one child. With another type it is an
            // error, since the stub can declare just one variable of that name.
            auto same = std::find_if(owner.children.begin(), owner.children.end(),
                                     [&](const SymbolChild& s) { return s.name == name->text; });
            if (same == owner.children.end())
                owner.children.push_back({name->text, type});
            else if (same->type != type)
                throw DescriptionError(name->where, "child '" + name->text + "' was placed as " + same->type +
                                                        " before, not " + type);
        }
    }
    for (const Character& c : characters) {
        if (c.className.empty())
            continue;
        LibrarySymbol s;
        s.className = c.className;
        s.baseClass = c.baseClass;
        s.id = c.id;
        s.children = c.children;
        symbols.push_back(std::move(s));
    }
}

namespace {

void splitName(const std::string& qualified, std::string& package, std::string& name) {
    size_t dot = qualified.rfind('.');
    size_t colon = qualified.rfind(':');
    // npos is the largest size_t, so taking the maximum while one separator is absent would pick
    // npos. The single-sided cases are therefore handled first.
    size_t at = dot == std::string::npos ? colon : colon == std::string::npos ? dot : std::max(dot, colon);
    if (at == std::string::npos) {
        package.clear();
        name = qualified;
    } else {
        package = qualified.substr(0, at);
        name = qualified.substr(at + 1);
    }
    std::replace(package.begin(), package.end(), ':', '.');
}

// The common spelling in which stubSource() compares class names and writes them out.
std::string dotted(const std::string& qualified) {
    std::string package, name;
    splitName(qualified, package, name);
    return package.empty() ? name : package + "." + name;
}

}  // namespace

std::string stubSource(const std::vector<LibrarySymbol>& symbols) {
    // A base that is itself a symbol's class comes before the classes that
    // extend it.
    std::vector<const LibrarySymbol*> order;
    std::vector<const LibrarySymbol*> waiting;
    for (const LibrarySymbol& s : symbols) {
        if (!s.baseClass.empty())
            waiting.push_back(&s);
    }
    // Each pass moves out the classes whose base is no longer waiting. With C extending B and B
    // extending A, listed in the order C, B, A, the passes place A, then B, then C.
    while (!waiting.empty()) {
        size_t before = waiting.size();
        for (auto it = waiting.begin(); it != waiting.end();) {
            // A base that is not in the waiting list, whether already placed or not a symbol at
            // all, holds nothing back. A class is not compared with itself.
            bool baseWaits = std::any_of(waiting.begin(), waiting.end(), [&](const LibrarySymbol* o) {
                return o != *it && dotted(o->className) == dotted((*it)->baseClass);
            });
            if (baseWaits) {
                ++it;
                continue;
            }
            order.push_back(*it);
            it = waiting.erase(it);
        }
        if (waiting.size() == before) {
            order.insert(order.end(), waiting.begin(), waiting.end());  // a cycle: the compiler reports it
            break;
        }
    }
    std::string out = "// Generated by moviec from a movie description: the classes of its library symbols.\n";
    for (const LibrarySymbol* symbol : order) {
        std::string package, name;
        splitName(symbol->className, package, name);
        out += "package " + package + (package.empty() ? "" : " ") + "{\n";
        std::vector<std::string> imports = {dotted(symbol->baseClass)};
        for (const SymbolChild& child : symbol->children)
            imports.push_back(dotted(child.type));
        std::sort(imports.begin(), imports.end());
        // unique() drops only neighbouring duplicates, so the sort above is needed. It also makes
        // the import order independent of the order of the children.
        imports.erase(std::unique(imports.begin(), imports.end()), imports.end());
        for (const std::string& i : imports) {
            // A name without a dot is in the unnamed package and needs no import.
            if (i.find('.') != std::string::npos)
                out += "    import " + i + ";\n";
        }
        out += "    public dynamic class " + name + " extends " + dotted(symbol->baseClass) + " {\n";
        for (const SymbolChild& child : symbol->children)
            out += "        public var " + child.name + ":" + dotted(child.type) + ";\n";
        out += "    }\n}\n";
    }
    return out;
}

std::string inventoryText(const std::vector<LibrarySymbol>& symbols) {
    std::string out;
    for (const LibrarySymbol& s : symbols) {
        // The dash keeps the third column present for symbols without a base.
        out += std::to_string(s.id) + " " + s.className + " " + (s.baseClass.empty() ? "-" : s.baseClass) + "\n";
        for (const SymbolChild& c : s.children)
            out += "    " + c.name + " " + c.type + "\n";
    }
    return out;
}

}  // namespace tuvo::moviec
