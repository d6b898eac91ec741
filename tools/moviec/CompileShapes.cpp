// Shapes and morph shapes of a description.

#include <algorithm>
#include <cmath>

#include "tools/moviec/CompilerContext.h"
#include "tools/moviec/Values.h"

namespace tuvo::moviec {

namespace {


// "a" or "a>b": the start and (for morph shapes) the end text.
void splitMorph(const Word& w, bool morph, Word& start, Word& end) {
    start = w;
    end = w;
    size_t arrow = w.text.find('>');
    if (arrow == std::string::npos)
        return;
    if (!morph)
        throw DescriptionError(w.where, "'>' (start>end) belongs to morph shapes");
    start.text = w.text.substr(0, arrow);
    end.text = w.text.substr(arrow + 1);
}

// Builds the matrix that lays the gradient square, which is centred on the origin, over a box
// given in pixels. Because of that centring the translation is the box's middle, and the optional
// angle turns the gradient about it.
SMATRIX gradientBox(const Word& w) {
    std::vector<double> v = numberList(w, 0);
    if (v.size() != 4 && v.size() != 5)
        throw DescriptionError(w.where, "expected x,y,width,height[,degrees] for '" + w.key + "'");
    double r = v.size() == 5 ? radians(v[4]) : 0;
    // The gradient square spans 32768 twips.
    double sx = v[2] * 20 / 32768, sy = v[3] * 20 / 32768;
    SMATRIX m = identityMatrix();
    m.a = fixedValue(w, sx * std::cos(r));
    m.b = fixedValue(w, sx * std::sin(r));
    m.c = fixedValue(w, -sy * std::sin(r));
    m.d = fixedValue(w, sy * std::cos(r));
    m.tx = static_cast<int32_t>(std::lround((v[0] + v[2] / 2) * 20));
    m.ty = static_cast<int32_t>(std::lround((v[1] + v[3] / 2) * 20));
    return m;
}

// a,b,c,d,tx,ty with the linear part scaled by `unit` (tx, ty in pixels).
SMATRIX matrixValue(const Word& w, double unit) {
    std::vector<double> v = numberList(w, 6);
    SMATRIX m = identityMatrix();
    m.a = fixedValue(w, v[0] * unit);
    m.b = fixedValue(w, v[1] * unit);
    m.c = fixedValue(w, v[2] * unit);
    m.d = fixedValue(w, v[3] * unit);
    m.tx = static_cast<int32_t>(std::lround(v[4] * 20));
    m.ty = static_cast<int32_t>(std::lround(v[5] * 20));
    return m;
}

// Returns a 1-based index, because 0 stands for "no style" in shape records. `names` must be in
// the same order as the style array that gets written, or paths would draw with the wrong style.
int styleIndex(const Word& w, const std::vector<std::string>& names, const char* what) {
    auto it = std::find(names.begin(), names.end(), w.text);
    if (it == names.end())
        throw DescriptionError(w.where, std::string("expected the name of a ") + what + " of this shape, not '" +
                                            w.text + "'");
    return static_cast<int>(it - names.begin()) + 1;
}

}  // namespace

// Collects the fill and line directives of a shape or morph body in order, appending to `fills`
// and `lines`. Other keywords are passed over here; `emitShape` and `emitMorph` reject the unknown
// ones. For a plain shape, most end values simply repeat the start.
void Compiler::parseStyles(const std::vector<const Directive*>& body, std::vector<FillStyle>& fills,
                           std::vector<LineStyle>& lines, ShapeKind shape) {
    bool morph = shape == ShapeKind::Morph;
    std::vector<std::string> fillNames;
    // Reads one fill, where `first` is the position of the kind word. For a fill directive that is
    // 1, after the name.
    auto readFill = [&](const Directive& d, const std::vector<const Word*>& p, size_t first) {
        FillStyle f;
        f.where = d.where;
        if (p.size() <= first)
            throw DescriptionError(d.where, "expected the kind of fill: solid, linear, radial, focal or bitmap");
        // The result is the position in this list, and the branches below and `kTypes` depend on
        // its order.
        int kind = choiceValue(*p[first], {"solid", "linear", "radial", "focal", "bitmap"});
        if (kind == 0) {
            // A morph needs one colour more than a plain shape. With `first` at 1 that means four
            // words instead of three: name, kind, start and end.
            if (p.size() < first + 2 + (morph ? 1 : 0))
                throw DescriptionError(d.where, morph ? "expected 'solid #start #end'" : "expected 'solid #rrggbb'");
            f.type = FillStyle::Solid;
            f.argb = colorValue(*p[first + 1]);
            f.argbEnd = morph ? colorValue(*p[first + 2]) : f.argb;
        } else if (kind <= 3) {
            static const FillStyle::Type kTypes[] = {FillStyle::Linear, FillStyle::Radial, FillStyle::Focal};
            f.type = kTypes[kind - 1];
            const Word* stops = d.attribute("stops");
            if (!stops)
                throw DescriptionError(d.where, "expected stops=RATIO:#COLOR,... for a gradient");
            size_t start = 0;
            // Running while `start` may still equal the size lets an empty last piece through to
            // the colon check. A trailing comma or an empty stops= is therefore reported and not
            // silently ignored.
            while (start <= stops->text.size()) {
                size_t comma = stops->text.find(',', start);
                std::string stop = stops->text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                size_t colon = stop.find(':');
                if (colon == std::string::npos)
                    throw DescriptionError(stops->where, "expected RATIO:#COLOR in stops=, not '" + stop + "'");
                // Copies of the whole word keep its position for errors; only the text is narrowed
                // to the piece. The colon is split before the arrows, so "0>64:#ff0000>#00ff00"
                // moves the ratio from 0 to 64 and the colour from red to green.
                Word ratio = *stops, color = *stops;
                ratio.text = stop.substr(0, colon);
                color.text = stop.substr(colon + 1);
                Word r0, r1, c0, c1;
                splitMorph(ratio, morph, r0, r1);
                splitMorph(color, morph, c0, c1);
                GradientStop g;
                g.ratio = static_cast<uint8_t>(integerValue(r0, 0, 255));
                g.ratioEnd = static_cast<uint8_t>(integerValue(r1, 0, 255));
                g.argb = colorValue(c0);
                g.argbEnd = colorValue(c1);
                f.stops.push_back(g);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            // The stop count is stored in four bits, which is where 15 comes from.
            if (f.stops.size() > 15)
                throw DescriptionError(stops->where, "a gradient holds at most 15 stops");
            // box= wins if matrix= is given as well.
            if (const Word* box = d.attribute("box"))
                f.matrix = gradientBox(*box);
            else if (const Word* m = d.attribute("matrix"))
                f.matrix = matrixValue(*m, 1);
            // Has to come after the start matrix is final. Without endbox= or endmatrix= the
            // gradient then keeps its placement through the morph.
            f.matrixEnd = f.matrix;
            if (const Word* box = d.attribute("endbox"))
                f.matrixEnd = gradientBox(*box);
            else if (const Word* m = d.attribute("endmatrix"))
                f.matrixEnd = matrixValue(*m, 1);
            if (const Word* spread = d.attribute("spread"))
                f.spread = choiceValue(*spread, {"pad", "reflect", "repeat"});
            if (const Word* i = d.attribute("interpolation"))
                f.interpolation = choiceValue(*i, {"rgb", "linear"});
            if (const Word* focal = d.attribute("focal")) {
                if (f.type != FillStyle::Focal)
                    throw DescriptionError(focal->where, "'focal=' belongs to focal gradients");
                Word a, b;
                splitMorph(*focal, morph, a, b);
                auto eight = [](const Word& x) {
                    double v = numberValue(x);
                    if (v < -1 || v > 1)
                        throw DescriptionError(x.where, "expected a focal point from -1 to 1");
                    // Stored as 8.8 fixed point, so the limits -1 and 1 become -256 and 256, and
                    // -0.5 becomes -128.
                    return static_cast<int16_t>(std::lround(v * 256));
                };
                f.focal = eight(a);
                f.focalEnd = eight(b);
            }
        } else {
            if (p.size() < first + 2)
                throw DescriptionError(d.where, "expected 'bitmap BITMAP'");
            f.bitmapId = characterOfKind(*p[first + 1], {CharacterKind::Bitmap}, "a bitmap").id;
            bool clip = d.hasFlag("clip"), smooth = !d.hasFlag("nosmooth");
            f.type = clip ? (smooth ? FillStyle::ClippedBitmap : FillStyle::ClippedBitmapNotSmoothed)
                          : (smooth ? FillStyle::RepeatingBitmap : FillStyle::RepeatingBitmapNotSmoothed);
            // Bitmap pixels to shape twips.
            f.matrix = identityMatrix();
            // Matrix scales are 16.16 fixed point, so this is 20.0: one bitmap pixel covers 20
            // twips, which is one pixel of the shape.
            f.matrix.a = f.matrix.d = 20 << 16;
            // A given matrix replaces the default altogether. Since its linear part is multiplied
            // by 20, 1,0,0,1,0,0 gives the same result as leaving it out.
            if (const Word* m = d.attribute("matrix"))
                f.matrix = matrixValue(*m, 20);
            f.matrixEnd = f.matrix;
            if (const Word* m = d.attribute("endmatrix"))
                f.matrixEnd = matrixValue(*m, 20);
        }
        return f;
    };
    std::vector<std::string> lineNames;
    for (const Directive* dp : body) {
        const Directive& d = *dp;
        std::vector<const Word*> p = d.positional();
        if (d.keyword == "fill") {
            d.allowOnly({"stops", "box", "matrix", "endbox", "endmatrix", "spread", "interpolation", "focal"});
            if (p.empty())
                throw DescriptionError(d.where, "expected the name of the fill");
            // Names must be unique because `styleIndex` stops at the first match, which would
            // leave a second fill of that name unreachable. Lines keep a separate list, so a fill
            // and a line may share a name.
            if (std::find(fillNames.begin(), fillNames.end(), p[0]->text) != fillNames.end())
                throw DescriptionError(p[0]->where, "fill '" + p[0]->text + "' is defined twice");
            fills.push_back(readFill(d, p, 1));
            fills.back().name = p[0]->text;
            fillNames.push_back(p[0]->text);
        } else if (d.keyword == "line") {
            d.allowOnly({"width", "color", "caps", "endcaps", "joins", "miter", "noscale", "fill"});
            if (p.empty())
                throw DescriptionError(d.where, "expected the name of the line style");
            LineStyle l;
            l.name = p[0]->text;
            l.where = d.where;
            if (const Word* width = d.attribute("width")) {
                Word a, b;
                splitMorph(*width, morph, a, b);
                // Both ends are checked against 16 bits before the narrowing below. The limit of
                // 65535 twips is 3276.75 pixels.
                int32_t w0 = twipsValue(a), w1 = twipsValue(b);
                if (w0 < 0 || w0 > 65535 || w1 < 0 || w1 > 65535)
                    throw DescriptionError(width->where, "expected a line width from 0 to 3276 pixels");
                l.width = static_cast<uint16_t>(w0);
                l.widthEnd = static_cast<uint16_t>(w1);
            }
            if (const Word* color = d.attribute("color")) {
                Word a, b;
                splitMorph(*color, morph, a, b);
                l.argb = colorValue(a);
                l.argbEnd = colorValue(b);
            }
            // caps= sets both ends, so endcaps= has to be read after it to override the end cap
            // alone.
            if (const Word* caps = d.attribute("caps"))
                l.startCap = l.endCap = choiceValue(*caps, {"round", "none", "square"});
            if (const Word* caps = d.attribute("endcaps"))
                l.endCap = choiceValue(*caps, {"round", "none", "square"});
            if (const Word* joins = d.attribute("joins"))
                l.join = choiceValue(*joins, {"round", "bevel", "miter"});
            if (const Word* miter = d.attribute("miter")) {
                double m = numberValue(*miter);
                if (m < 1 || m > 255)
                    throw DescriptionError(miter->where, "expected a miter limit from 1 to 255");
                // 8.8 fixed point again: a limit of 3 is stored as 768, and 255 as 65280.
                l.miter = static_cast<uint16_t>(std::lround(m * 256));
            }
            if (const Word* noscale = d.attribute("noscale")) {
                int k = choiceValue(*noscale, {"none", "horizontal", "vertical", "both"});
                // The choice works like two bits: 1 locks the horizontal scale, 2 the vertical,
                // and 3 both.
                l.noHorizontalScale = k == 1 || k == 3;
                l.noVerticalScale = k == 2 || k == 3;
            }
            l.pixelHinting = d.hasFlag("pixelhinting");
            l.noClose = d.hasFlag("noclose");
            if (const Word* fill = d.attribute("fill")) {
                l.hasFill = true;
                // Subtracting 1 turns the 1-based style index back into a vector position.
                // `fillNames` holds only the fills read so far, so a line can use only a fill that
                // stands above it in the body.
                l.fill = fills.at(static_cast<size_t>(styleIndex(*fill, fillNames, "fill")) - 1);
            }
            if (std::find(lineNames.begin(), lineNames.end(), l.name) != lineNames.end())
                throw DescriptionError(p[0]->where, "line style '" + l.name + "' is defined twice");
            // The name has to be recorded before the next line moves `l` away.
            lineNames.push_back(l.name);
            lines.push_back(std::move(l));
        }
    }
}

namespace {

// Name lists in the exact order of the parsed styles, so that an index found by name also fits the
// style arrays written to the tag.
struct StyleNames {
    std::vector<std::string> fills, lines;
    StyleNames(const std::vector<FillStyle>& f, const std::vector<LineStyle>& l) {
        for (const FillStyle& x : f)
            fills.push_back(x.name);
        for (const LineStyle& x : l)
            lines.push_back(x.name);
    }
};

// Turns a path directive into edges plus style numbers. A style that isn't named keeps the default
// of `ShapePath`. Requiring quotes ensures that the path data arrives as one word.
ShapePath pathOf(const Directive& d, const StyleNames& names) {
    ShapePath path;
    path.where = d.where;
    std::vector<const Word*> p = d.positional();
    if (p.size() != 1 || !p[0]->quoted)
        throw DescriptionError(d.where, "expected one quoted path \"M x y ...\"");
    path.edges = parsePathText(*p[0]);
    // fill= and fill1= name the two sides of the edges, so two paths' worth of colour can meet
    // along a single outline.
    if (const Word* f = d.attribute("fill"))
        path.fill0 = styleIndex(*f, names.fills, "fill");
    if (const Word* f = d.attribute("fill1"))
        path.fill1 = styleIndex(*f, names.fills, "fill");
    if (const Word* l = d.attribute("line"))
        path.line = styleIndex(*l, names.lines, "line style");
    return path;
}

}  // namespace

// Writes a shape in the lowest DefineShape version that its styles allow, unless version= asks for
// a higher one. Styles are parsed over the whole body before any path is read, so a path may stand
// above the fill it names.
void Compiler::emitShape(const Item& item) {
    const Directive& d = *item.directive;
    d.allowOnly({"id", "class", "base", "version", "winding"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    parseStyles(item.body, fills, lines, ShapeKind::Plain);
    StyleNames names(fills, lines);
    std::vector<ShapePath> paths;
    for (const Directive* line : item.body) {
        if (line->keyword == "path") {
            line->allowOnly({"fill", "fill1", "line"});
            paths.push_back(pathOf(*line, names));
        } else if (line->keyword != "fill" && line->keyword != "line") {
            throw DescriptionError(line->where, "expected fill, line or path in a shape, not '" + line->keyword + "'");
        }
    }
    bool nonZero = d.attribute("winding") && choiceValue(*d.attribute("winding"), {"evenodd", "nonzero"}) == 1;
    // The tests run from lower to higher needs, and a later one overwrites an earlier one. Moving
    // them around could lower the result: a shape with a translucent fill and a focal gradient
    // must end at 4, not 3.
    int needed = 1;
    // A count byte of 255 announces a longer 16-bit count, which the first version doesn't have.
    if (fills.size() >= 255 || lines.size() >= 255)
        needed = 2;
    bool alpha = std::any_of(fills.begin(), fills.end(), [](const FillStyle& f) { return f.hasAlpha(); }) ||
                 std::any_of(lines.begin(), lines.end(), [](const LineStyle& l) { return (l.argb >> 24) != 0xff; });
    // Colours carry an alpha byte only from version 3 on.
    if (alpha)
        needed = 3;
    // The winding flag, the extended line styles, focal gradients and more than 8 stops all exist
    // only in version 4.
    if (nonZero || std::any_of(lines.begin(), lines.end(), [](const LineStyle& l) { return l.needsLineStyle2(); }) ||
        std::any_of(fills.begin(), fills.end(), [](const FillStyle& f) { return f.stops.size() > 8 || f.type == FillStyle::Focal; }))
        needed = 4;
    ShapeFormat format;
    format.version = needed;
    if (const Word* v = d.attribute("version")) {
        format.version = static_cast<int>(integerValue(*v, 1, 4));
        // version= can raise the format but not lower it, since an older tag would have no place
        // for some of the styles.
        if (format.version < needed)
            throw DescriptionError(v->where, "this shape's styles need DefineShape" +
                                                 (needed == 1 ? std::string() : std::to_string(needed)) + " (version=" +
                                                 std::to_string(needed) + ")");
    }
    SRECT bounds = SRECT::empty(), edgeBounds = SRECT::empty();
    pathBounds(paths, lines, bounds, edgeBounds);
    // With nothing drawn the bounds still hold the empty marker, so a zero rectangle is written in
    // its place.
    if (bounds.isEmpty())
        bounds = edgeBounds = SRECT{0, 0, 0, 0};
    static const int kCodes[] = {kTagDefineShape, kTagDefineShape2, kTagDefineShape3, kTagDefineShape4};
    w.beginTag(kCodes[format.version - 1], TagHeader::Long);
    w.putU16(c.id);
    w.putRect(bounds);
    if (format.version == 4) {
        // Version 4 adds the bounds of the bare edges, without line widths, and a flags byte.
        // Lines that scale and lines that don't may occur together, so both of those bits can be
        // set; without lines neither is.
        w.putRect(edgeBounds);
        bool scaling = std::any_of(lines.begin(), lines.end(), [](const LineStyle& l) { return !l.noHorizontalScale && !l.noVerticalScale; });
        bool nonScaling = std::any_of(lines.begin(), lines.end(), [](const LineStyle& l) { return l.noHorizontalScale || l.noVerticalScale; });
        w.putU8((nonZero ? 0x04 : 0) | (nonScaling ? 0x02 : 0) | (scaling ? 0x01 : 0));
    }
    writeFillStyles(w, format, fills);
    writeLineStyles(w, format, lines);
    // The widths must leave room for 0, meaning no style, as well as for the highest 1-based
    // index. The records have to be written with the same two widths that are announced here.
    int fillBits = indexBits(fills.size()), lineBits = indexBits(lines.size());
    w.putBits(static_cast<uint32_t>(fillBits), 4);
    w.putBits(static_cast<uint32_t>(lineBits), 4);
    writeShapeRecords(w, fillBits, lineBits, paths, RecordStyles::Write);
    w.endTag();
}

// Writes a morph as one style list and two edge lists. The from and to paths are matched by their
// order in the body, and `checkMorphPaths` examines them before anything is written.
void Compiler::emitMorph(const Item& item) {
    const Directive& d = *item.directive;
    d.allowOnly({"id", "class", "base", "version"});
    const Character& c = characters[characterByName.at(d.positional()[0]->text)];
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    parseStyles(item.body, fills, lines, ShapeKind::Morph);
    StyleNames names(fills, lines);
    std::vector<ShapePath> start, end;
    for (const Directive* line : item.body) {
        if (line->keyword == "from") {
            line->allowOnly({"fill", "fill1", "line"});
            start.push_back(pathOf(*line, names));
        } else if (line->keyword == "to") {
            // A to path takes no style attributes, since the tag stores styles only with the start
            // edges.
            line->allowOnly({});
            end.push_back(pathOf(*line, names));
        } else if (line->keyword != "fill" && line->keyword != "line") {
            throw DescriptionError(line->where, "expected fill, line, from or to in a morph, not '" + line->keyword + "'");
        }
    }
    checkMorphPaths(start, end, d.where);
    // Only extended line styles call for the second version of the tag.
    int needed = std::any_of(lines.begin(), lines.end(), [](const LineStyle& l) { return l.needsLineStyle2(); }) ? 2 : 1;
    int version = needed;
    if (const Word* v = d.attribute("version")) {
        version = static_cast<int>(integerValue(*v, 1, 2));
        if (version < needed)
            throw DescriptionError(v->where, "this morph's line styles need DefineMorphShape2 (version=2)");
    }
    ShapeFormat format;
    format.morph = true;
    // The style writers are shared with plain shapes and go by shape versions, so morph version 1
    // is passed as 3 and morph version 2 as 4.
    format.version = version == 2 ? 4 : 3;
    // The end paths draw with the start paths' styles.
    for (size_t i = 0; i < end.size() && i < start.size(); ++i)
        end[i].line = start[i].line;
    SRECT startBounds = SRECT::empty(), startEdges = SRECT::empty(), endBounds = SRECT::empty(),
          endEdges = SRECT::empty();
    pathBounds(start, lines, startBounds, startEdges, LineWidth::Start);
    pathBounds(end, lines, endBounds, endEdges, LineWidth::End);
    w.beginTag(version == 2 ? kTagDefineMorphShape2 : kTagDefineMorphShape, TagHeader::Long);
    w.putU16(c.id);
    w.putRect(startBounds);
    w.putRect(endBounds);
    if (version == 2) {
        w.putRect(startEdges);
        w.putRect(endEdges);
        bool scaling = std::any_of(lines.begin(), lines.end(), [](const LineStyle& l) { return !l.noHorizontalScale && !l.noVerticalScale; });
        bool nonScaling = std::any_of(lines.begin(), lines.end(), [](const LineStyle& l) { return l.noHorizontalScale || l.noVerticalScale; });
        w.putU8((nonScaling ? 0x02 : 0) | (scaling ? 0x01 : 0));
    }
    // Remembers where the offset field sits. Its value depends on the size of the styles and start
    // edges, so a zero holds the place until they are written.
    int32_t offsetAt = w.length;
    w.putU32(0);
    writeFillStyles(w, format, fills);
    writeLineStyles(w, format, lines);
    int fillBits = indexBits(fills.size()), lineBits = indexBits(lines.size());
    w.putBits(static_cast<uint32_t>(fillBits), 4);
    w.putBits(static_cast<uint32_t>(lineBits), 4);
    writeShapeRecords(w, fillBits, lineBits, start, RecordStyles::Write);
    // The offset counts from just after its own four bytes to the start of the end edges. With the
    // field at 40 and the end edges at 240, it is 240 - 40 - 4 = 196. It has to be patched before
    // the end edges are added.
    w.patchU32(offsetAt, static_cast<uint32_t>(w.length - offsetAt - 4));
    // The end edges carry no style indices, so both widths are zero, matching the zeros passed to
    // the record writer below.
    w.putBits(0, 4);
    w.putBits(0, 4);
    writeShapeRecords(w, 0, 0, end, RecordStyles::Omit);
    w.endTag();
}

}  // namespace tuvo::moviec
