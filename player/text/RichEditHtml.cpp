// Setting a field's whole text, plain or as HTML, and writing it back as
// HTML. The import reads the markup through the tag tokenizer and keeps a
// stack of element frames, each remembering the formats in effect before
// its element so that the element's close restores them; the characters
// are collected with their interned formats and replace the text at once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "player/text/HtmlTokenizer.h"
#include "player/text/LineBreakRules.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecord.h"
#include "player/text/Utf16Buffer.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// The largest size the HTML size attribute gives with the cap: 127 pixels.
constexpr int32_t kCappedSizeTwips = 2540;
// Font sizes are held in twentieths of a pixel, hence the factor 20. This larger cap replaces
// kCappedSizeTwips in font() from SWF 12.
constexpr int32_t kLargestSizeTwips = kMaxFontSizePixels * 20;
// Bounds the list of open FONT formats that getHtmlText searches when a run's format changes.
constexpr int32_t kLargestFontFrames = 256;
// The largest image size and space an img element gives, in pixels.
constexpr int64_t kLargestImagePixels = 8192;
// A field holds at most this many images; later img elements add nothing
// (every wrapped line looks at every image).
constexpr size_t kMostInlineObjects = 1000;

bool isWhite(uint16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Joins a surrogate pair into one code point before encoding; a half without its partner becomes
// U+FFFD, so the result is well-formed UTF-8. For D83D DE00, c becomes 0x10000 + 0xF400 + 0x200 =
// 0x1F600 and the bytes are F0 9F 98 80.
std::string utf8Of(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The empty literal stands in when the buffer has no units, because the string constructor needs a
// valid pointer even for a length of 0.
std::u16string utf16Of(const std::string& s) {
    Utf16Buffer buffer;
    buffer.fromUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    return std::u16string(buffer.units ? buffer.units : u"", size_t(buffer.length));
}

// The player's integer reading: leading white space, an optional sign, then
// digits up to the first other character; saturated to int32. False without
// digits.
bool parseInteger(const std::u16string& text, int64_t* out, bool* explicitSign = nullptr) {
    size_t i = 0;
    while (i < text.size() && isWhite(text[i]))
        ++i;
    bool negative = false, sign = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        sign = true;
        ++i;
    }
    int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // Stopping at 2^32 keeps a long run of digits from overflowing int64 while leaving the
        // value outside int32, so the clamp below still sees it as too large: "99999999999" ends
        // as INT32_MAX, and with a minus sign as INT32_MIN.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 32);
    }
    // Neither output is written on failure, so a caller's default survives an attribute without
    // digits.
    if (!digits)
        return false;
    value = negative ? -value : value;
    *out = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    // font() needs this to tell "+2", a step from the current size, from "2", a size of its own;
    // the value alone is the same.
    if (explicitSign)
        *explicitSign = sign;
    return true;
}

// Pixels of an attribute as twips, saturated to int32.
int32_t twipsOfPixels(int64_t pixels) { return int32_t(std::clamp<int64_t>(pixels * 20, INT32_MIN, INT32_MAX)); }

// Going through uint8_t keeps a byte above 0x7F from being sign-extended into a unit of 0xFF80 or
// more.
void appendAscii(std::u16string& out, const char* text) {
    for (; *text; ++text)
        out.push_back(char16_t(uint8_t(*text)));
}

void appendNumber(std::u16string& out, int64_t value) { appendAscii(out, std::to_string(value).c_str()); }

// A number as script writes it: integers without a fraction, others in the
// shortest form that reads back.
void appendScriptNumber(std::u16string& out, double value) {
    // Below 1e15 a whole double is exact and fits int64, so the cast loses nothing; infinities and
    // NaN must not reach it.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        appendNumber(out, int64_t(value));
        return;
    }
    char buffer[32];
    // Tries more digits until the text reads back as the same double: 2.55 fails with one and two
    // digits and stops at "2.55" with three. Seventeen significant digits are enough for a finite
    // double, and the longest such text fits the buffer.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    appendAscii(out, buffer);
}

// The six characters written as entities.
const char* entityOf(char16_t c) {
    switch (c) {
        case '&': return "amp";
        case '"': return "quot";
        case '\'': return "apos";
        case '<': return "lt";
        case '>': return "gt";
        case 0xA0: return "nbsp";
        default: return nullptr;
    }
}

// Attribute values (faces, links, targets) are written escaped, so that a
// quote or bracket in them cannot end the attribute or the tag.
void appendEscaped(std::u16string& out, const std::u16string& value) {
    for (char16_t c : value) {
        if (const char* name = entityOf(c)) {
            out.push_back('&');
            appendAscii(out, name);
            out.push_back(';');
        } else {
            out.push_back(c);
        }
    }
}

// The name carries all that stands before the value, such as " FACE=" with its leading space or
// "<A HREF=" with the start of the tag; only the quotes are added here.
void appendAttribute(std::u16string& out, const char* name, const std::u16string& value) {
    appendAscii(out, name);
    out.push_back('"');
    appendEscaped(out, value);
    out.push_back('"');
}

// Folds ASCII letters only; other bytes of the UTF-8 names must match exactly. getHtmlText uses it
// to leave out a FACE that differs just in case.
bool sameFaceIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Import

class RichEdit::HtmlImport {
public:
    // Holds a reference to the field and uses its charFormat and paraFormat as the current formats
    // of the parse. The characters wait in chars_ and reach the field's lines only at the end of
    // run.
    explicit HtmlImport(RichEdit& edit) : e_(edit) {}

    void run(const char16_t* units, int64_t count) {
        // Fields before SWF 8, and those defined by a tag, start each import from the tag's
        // formats; others start from the formats now current in the field, so earlier changes to
        // these carry into the new text.
        if (e_.definedByTag || e_.swfVersion() < 8) {
            e_.charFormat = e_.tagCharFormat;
            e_.paraFormat = e_.tagParaFormat;
            if (e_.swfVersion() < 8)
                e_.paraFormat.align = kAlignLeft;
        }
        // Must come before the parse: image() adds to this list and counts it against
        // kMostInlineObjects.
        e_.clearInlineObjects();
        // The base frame. pop() leaves it in place, so frames_.back() is valid throughout the
        // parse however many stray closing tags come.
        push(u"");
        styledFormat_ = e_.charFormat;
        HtmlTokenizer tokens(units, count, e_.condenseWhite ? WhiteSpace::Condense : WhiteSpace::Keep);
        HtmlToken t;
        while (tokens.next(t)) {
            if (t.kind == HtmlToken::Kind::Text)
                text(t.text);
            else
                tag(t);
        }
        // Elements still open here are not unwound, so the field's current formats stay as the
        // last of them set them.
        e_.replaceAllChars(chars_);
    }

private:
    // Decides how a styled element closes: Block ends with a paragraph break, Inline only hands
    // its format on, and None hides the text inside it and closes without a break.
    enum class Display : uint8_t { Inline, Block, None, Unstyled };
    struct Frame {
        std::u16string name;
        ECharFormat charFormat;
        EParaFormat paraFormat;
        Display display = Display::Block;
    };

    // Saves the formats as they are now, so a caller must push before it changes them; otherwise
    // the close would restore the element's own formats.
    void push(const std::u16string& name) { frames_.push_back({name, e_.charFormat, e_.paraFormat, Display::Block}); }
    void pop() {
        // Keeps the base frame, whose formats are therefore not restored by a surplus close.
        if (frames_.size() <= 1)
            return;
        e_.charFormat = frames_.back().charFormat;
        e_.paraFormat = frames_.back().paraFormat;
        frames_.pop_back();
    }
    // Pops the top frame when it is named `name`.
    void popNamed(const char* name) {
        // Looks at the top frame only. In "<b><i>x</b>y</i>" the </b> finds "i" on top and does
        // nothing, so y is still bold and italic, and the </i> then takes back just the italic.
        if (frames_.size() > 1 && equalsAsciiNoCase(frames_.back().name, name))
            pop();
    }
    // Checks the whole stack because an element inside a hidden one stays hidden, whatever its own
    // display says.
    bool hidden() const {
        for (const Frame& f : frames_)
            if (f.display == Display::None)
                return true;
        return false;
    }
    // Before SWF 7 even a single-line field takes the breaks of the markup.
    bool multilineRule() const { return (e_.flags & kEditMultiline) || e_.swfVersion() < 7; }
    // No text yet counts as ending in a break, so a first p or li does not put an empty paragraph
    // in front of itself.
    bool endsWithBreak() const { return chars_.empty() || isParagraphBreak(chars_.back().code); }

    void insert(const std::u16string& s) {
        if (s.empty())
            return;
        // All units of one call share one pair of interned formats, so the formats must be set
        // before the call. Units 13 are stored as 10.
        uint16_t cf = e_.internCharFormat(e_.charFormat);
        uint16_t pf = e_.internParaFormat(e_.paraFormat);
        for (char16_t c : s)
            chars_.push_back({uint16_t(c == 13 ? 10 : c), cf, pf});
    }
    // A paragraph break in the format of the closing element.
    void insertBreak(char16_t code = 10) {
        if (hidden())
            return;
        insert(std::u16string(1, code));
    }

    void text(std::u16string s) {
        if (hidden())
            return;
        // Cleared before the trimming below, so text that is nothing but white space also ends the
        // start of the field, which image() records in atStart.
        atStart_ = false;
        // Handles white space that meets across tags, which one text token cannot show: in "a <b>
        // b</b>" the second token loses its leading space because chars_ already ends in one.
        // Leading white space of the whole field goes too.
        if (e_.condenseWhite && e_.swfVersion() >= 8 && (chars_.empty() || isWhite(chars_.back().code))) {
            size_t i = 0;
            while (i < s.size() && isWhite(s[i]))
                ++i;
            s.erase(0, i);
        }
        insert(s);
    }

    // Takes the closing element's format for the coming break, but only if the sheet had a style
    // for the element; otherwise styledFormat_ stays as an inner close left it.
    void endStyled() {
        if (styled_)
            styledFormat_ = e_.charFormat;
    }

    // The close of a paragraph-like element: a break in the styled format.
    void closeParagraph(bool insertLf) {
        if (!paragraphOpen_)
            return;
        // The break is inserted in this format, and it stays the current one after the inner pop,
        // until the caller pops the element's own frame.
        e_.charFormat = styledFormat_;
        push(u"");
        if (insertLf)
            insertBreak();
        pop();
    }

    void tag(const HtmlToken& t) {
        const std::u16string& n = t.name;
        if (t.is("p")) {
            // A break before the paragraph is added only if text precedes it on the same
            // paragraph, so "a<p>b</p>" separates a from b while "<p>a</p><p>b</p>" gets no extra
            // empty one in a multiline field.
            if (e_.htmlParagraphBehavior && (e_.flags & kEditMultiline) && !endsWithBreak())
                insertBreak();
            push(n);
            // The style of body is looked up only when there is none for p. The class is applied
            // after either and so wins where both set a property.
            styled_ = applyStyle("p", StyleKey::Tag) || applyStyle("body", StyleKey::Tag);
            if (const std::u16string* c = t.attribute("class"))
                styled_ |= applyStyle(utf8Of(*c), StyleKey::Class);
            // Read after the styles, so the attribute overrides an alignment from the sheet. The
            // value is the index of the matching name; an unknown word gives left.
            if (const std::u16string* align = t.attribute("align")) {
                int32_t value = kAlignLeft;
                for (int32_t i = 0; i < 4; ++i)
                    if (equalsAsciiNoCase(*align, kPlayerStringTexts[kTextAlignNames[i]]))
                        value = i;
                e_.paraFormat.align = value;
            }
            paragraphOpen_ = true;
        } else if (t.is("/p")) {
            // The order matters: endStyled reads the element's format, closeParagraph writes the
            // break with it, and only then may popNamed bring back the outer formats.
            endStyled();
            closeParagraph(multilineRule());
            popNamed("p");
            paragraphOpen_ = styled_ = false;
        } else if (t.is("br")) {
            if (multilineRule())
                insertBreak();
        } else if (t.is("sbr")) {
            insertBreak(13);
        } else if (t.is("tab")) {
            if (!hidden())
                insert(u"\t");
        } else if (t.is("a")) {
            // Styles come first and attributes last, so the link and target are set on top of
            // whatever the sheet gives. A link with a class takes that class instead of the a:link
            // style.
            push(n);
            applyStyle("a", StyleKey::Tag);
            if (const std::u16string* c = t.attribute("class"))
                applyStyle(utf8Of(*c), StyleKey::Class);
            else
                applyStyle("a:link", StyleKey::Tag);
            if (const std::u16string* href = t.attribute("href")) {
                std::string url = utf8Of(*href);
                // The limit counts UTF-8 bytes, not characters.
                if (e_.swfVersion() < 8 && url.size() > 128)
                    url.resize(128);
                e_.charFormat.url = url;
            }
            if (const std::u16string* target = t.attribute("target"))
                e_.charFormat.setTarget(utf8Of(*target).c_str());
        } else if (t.is("font")) {
            push(n);
            font(t);
        } else if (t.is("b") || t.is("i") || t.is("u")) {
            // The push comes before the flag is set, so the matching close returns to the earlier
            // flags; nested elements add their flags together.
            push(n);
            e_.charFormat.flags |= t.is("b") ? kCharBold : t.is("i") ? kCharItalic : kCharUnderline;
        } else if (t.is("/b") || t.is("/i") || t.is("/a") || t.is("/u") || t.is("/textformat")) {
            popNamed(utf8Of(n.substr(1)).c_str());
        } else if (t.is("/font") || t.is("/span")) {
            // Remembers the inner format before it is taken back, so that a paragraph ending later
            // can give its break that format: in "<p><font size='20'>A</font></p>" without a style
            // sheet the break is 20 pixels high like the A.
            styledFormat_ = e_.charFormat;
            popNamed(utf8Of(n.substr(1)).c_str());
        } else if (t.is("li")) {
            // Starts the item on a paragraph of its own if the text before it has not ended one.
            if (!endsWithBreak() && multilineRule())
                insertBreak();
            push(n);
            styled_ = applyStyle("li", StyleKey::Tag);
            if (const std::u16string* c = t.attribute("class"))
                styled_ |= applyStyle(utf8Of(*c), StyleKey::Class);
            // Set after the push, so the close of the item takes the bullet away again.
            e_.paraFormat.bullet = 1;
        } else if (t.is("/li")) {
            endStyled();
            // The break goes in before the pop, so it still carries the item's bullet. A </li>
            // whose item is not on top adds no break and pops nothing.
            if (frames_.size() > 1 && equalsAsciiNoCase(frames_.back().name, "li")) {
                if (multilineRule())
                    insertBreak();
                pop();
            }
            styled_ = false;
        } else if (t.is("textformat")) {
            push(n);
            textFormat(t);
        } else if (t.is("span")) {
            push(n);
            if (const std::u16string* c = t.attribute("class"))
                applyStyle(utf8Of(*c), StyleKey::Class);
        } else if (t.is("img")) {
            image(t);
        } else if (!n.empty() && n[0] == '/' && frames_.size() > 1 && frames_.back().name == n.substr(1)) {
            // Reached for elements without a branch of their own. These stay on the stack only if
            // the sheet had a style for their name, so this frame's display came from applyStyle.
            Frame& top = frames_.back();
            if (top.display == Display::Inline) {
                // An inline element adds no break; its format is kept for the break of the
                // paragraph around it.
                styledFormat_ = e_.charFormat;
            } else {
                endStyled();
                closeParagraph(top.display != Display::None);
            }
            pop();
            paragraphOpen_ = styled_ = false;
        } else {
            // Another element takes the style of its name, if the sheet has
            // one; without one it changes nothing.
            push(n);
            // The frame has to be there first, as applyStyle writes the display into the top
            // frame.
            if (applyStyle(utf8Of(n), StyleKey::Tag)) {
                paragraphOpen_ = styled_ = true;
            } else {
                // Drops the frame without restoring: applyStyle changes no format when it returns
                // false.
                frames_.pop_back();
            }
        }
    }

    enum class StyleKey : uint8_t { Tag, Class };

    // Applies the sheet's style of a tag or class to the formats and sets
    // the open element's display from it; false without such a style.
    bool applyStyle(const std::string& name, StyleKey kind) {
        // Without a style sheet every lookup fails here, and elements then work through their
        // attributes alone.
        if (!e_.hasStyleSheet || !e_.styleSource)
            return false;
        // Classes are looked up with a leading dot and all keys in lower case: class "Title"
        // becomes ".title", tag "P" becomes "p".
        std::string key = kind == StyleKey::Class ? "." + name : name;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        TextFormatRecord style;
        if (!e_.styleSource->findStyle(key, &style))
            return false;
        style.applyToCharFormat(e_.charFormat, e_.swfVersion() >= 12 ? FontSizeCap::Uncapped : FontSizeCap::Cap127,
                                 e_.swfVersion());
        style.applyToParaFormat(e_.paraFormat);
        // Writes to the top frame, so the element must have been pushed. A later style on the same
        // element, such as its class after its tag, replaces the display set here.
        frames_.back().display = style.display == kDisplayInline ? Display::Inline
                                 : style.display == kDisplayNone ? Display::None
                                                                 : Display::Block;
        return true;
    }

    void font(const HtmlToken& t) {
        ECharFormat& f = e_.charFormat;
        if (const std::u16string* face = t.attribute("face"))
            f.setFontName(*face, int32_t(e_.swfVersion()));
        // Only a value beginning with '#' is read as a color; a color name leaves the current one.
        if (const std::u16string* color = t.attribute("color"); color && !color->empty() && (*color)[0] == '#') {
            uint32_t value = 0;
            bool any = false;
            for (size_t i = 1; i < color->size(); ++i) {
                char16_t c = (*color)[i];
                // Setting bit 32 folds A-F onto a-f; 16 marks a character that is no hex digit and
                // ends the number.
                uint32_t digit = c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : 16;
                if (digit == 16)
                    break;
                value = (value << 4) | digit;
                any = true;
            }
            // The digits form a plain number, whatever their count: "#F80" gives 0x000F80, and
            // "#12345678" keeps its low 24 bits, 0x345678. A lone "#" changes nothing.
            if (any)
                f.setColor(value & 0xFFFFFF);
        }
        int64_t n = 0;
        bool relative = false;
        // A signed size is a step from the current one. With a size of -240 (12 pixels), "+2"
        // gives 40 + 240 = 280, stored as -280 or 14 pixels, while "2" gives -40. The absolute
        // value is taken because sizes set here are negative.
        if (const std::u16string* size = t.attribute("size"); size && parseInteger(*size, &n, &relative)) {
            int64_t twips = n * 20;
            if (relative)
                twips += std::abs(int64_t(f.size));
            int64_t cap = e_.swfVersion() >= 12 ? kLargestSizeTwips : kCappedSizeTwips;
            // At least one pixel remains, so a large negative step cannot turn the size to zero or
            // flip its sign.
            f.size = -int32_t(std::clamp<int64_t>(twips, 20, cap));
        }
        if (e_.swfVersion() >= 8) {
            if (const std::u16string* spacing = t.attribute("letterspacing")) {
                std::string text = utf8Of(*spacing);
                char* end = nullptr;
                double v = std::strtod(text.c_str(), &end);
                // The value is pixels with a fraction: "1.5" becomes 30 twips. Text without a
                // number leaves the spacing, NaN gives 0, and the clamp comes before the cast
                // because converting a double outside int32 is undefined.
                if (end != text.c_str())
                    f.letterSpacing = std::isnan(v) ? 0 : int32_t(std::clamp(std::nearbyint(v * 20), -2147483648.0, 2147483647.0));
            }
            if (const std::u16string* kerning = t.attribute("kerning")) {
                int64_t k = 0;
                // "true" or a nonzero integer turns kerning on, "false" or 0 turns it off, and
                // anything else leaves what the outer element had.
                bool on = equalsAsciiNoCase(*kerning, "true") || (parseInteger(*kerning, &k) && k != 0);
                bool off = !on && (parseInteger(*kerning, &k) || equalsAsciiNoCase(*kerning, "false"));
                if (on)
                    f.flags |= kCharKerning;
                else if (off)
                    f.flags &= ~uint32_t(kCharKerning);
            }
        }
        // Comes last, after the face and size have taken their final values.
        f.invalidateMetrics();
    }

    // An img element (from SWF 7): an inline object anchored at a
    // placeholder space of 2 pixels whose format keeps the element's markup
    // (values escaped, so that a quote or bracket in them cannot end the
    // attribute or the tag) for the HTML writer.
    void image(const HtmlToken& t) {
        if (e_.swfVersion() < 7)
            return;
        const std::u16string* src = t.attribute("src");
        // Past the limit, or when the host refuses the source, the element leaves neither an
        // object nor a placeholder. A field without a host refuses none.
        if (!src || e_.inlineObjects_.size() >= kMostInlineObjects ||
            (e_.objectHost && !e_.objectHost->allowsImage(*src)))
            return;
        auto object = std::make_unique<InlineObject>();
        InlineObject& o = *object;
        // The index the placeholder space will get, so it has to be taken before that space is
        // inserted.
        o.anchor = int64_t(chars_.size());
        o.atStart = atStart_;
        o.src = *src;
        std::u16string lower = *src;
        for (char16_t& c : lower)
            c = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
        // The ending may stand anywhere in the source and in any case, so "A.PNG?x=1" counts as
        // loadable.
        for (const char16_t* ending : {u".jpg", u".swf", u".png", u".gif"})
            o.loadable = o.loadable || lower.find(ending) != std::u16string::npos;
        // Sizes and spaces in pixels, clamped to what a field can show; a
        // negative space is refused (the default stays).
        auto pixels = [&](const char* name, int32_t* out, int32_t low) {
            int64_t v = 0;
            if (const std::u16string* a = t.attribute(name); a && parseInteger(*a, &v) && v >= low)
                *out = int32_t(std::min<int64_t>(v, kLargestImagePixels));
        };
        pixels("width", &o.width, 0);
        pixels("height", &o.height, 0);
        pixels("hspace", &o.hspace, 0);
        pixels("vspace", &o.vspace, 0);
        if (const std::u16string* a = t.attribute("alt"))
            o.alt = *a;
        if (const std::u16string* a = t.attribute("id"))
            o.id = *a;
        if (const std::u16string* a = t.attribute("align"))
            o.align = equalsAsciiNoCase(*a, "right") ? 1 : 0;
        if (const std::u16string* a = t.attribute("checkpolicyfile"))
            o.checkPolicyFile = equalsAsciiNoCase(*a, "true");
        // An image inside an open link takes over the link and target now in effect.
        o.linkUrl = e_.charFormat.url;
        o.linkTarget = e_.charFormat.target;
        // Margins are in twips and the offset in pixels: a left margin of 400 gives 20.
        o.offset = (o.align == 1 ? e_.paraFormat.rightMargin : e_.paraFormat.leftMargin) / 20;

        // Rebuilds the tag from the values as read, with only the attributes the element had. A
        // width of "9000" is therefore written back as 8192, and one without digits as the
        // object's default.
        std::u16string markup;
        appendAttribute(markup, "<IMG SRC=", o.src);
        auto number = [&](const char* name, const char* attribute, int32_t value) {
            if (t.attribute(name))
                appendAttribute(markup, attribute, utf16Of(std::to_string(value)));
        };
        number("width", " WIDTH=", o.width);
        number("height", " HEIGHT=", o.height);
        if (t.attribute("alt"))
            appendAttribute(markup, " ALT=", o.alt);
        if (t.attribute("id"))
            appendAttribute(markup, " ID=", o.id);
        if (t.attribute("align"))
            appendAttribute(markup, " ALIGN=", o.align == 1 ? u"right" : u"left");
        number("vspace", " VSPACE=", o.vspace);
        number("hspace", " HSPACE=", o.hspace);
        if (t.attribute("checkpolicyfile") && o.checkPolicyFile)
            appendAscii(markup, " CHECKPOLICYFILE=\"true\"");
        markup.push_back('>');

        // The size and markup below are meant for the placeholder alone; the pop after it returns
        // to the text's own format.
        push(u"img");
        e_.charFormat.size = -40;
        // getHtmlText writes this string in place of the placeholder space, which is how the image
        // survives the export.
        e_.charFormat.linkExtra = utf8Of(markup);
        e_.charFormat.invalidateMetrics();
        if (!hidden())
            insert(u" ");
        pop();
        atStart_ = false;
        e_.inlineObjects_.push_back(std::move(object));
    }

    // An attribute that is absent or has no digits leaves the value the outer element set. Numbers
    // are whole pixels turned into twips, so a leftmargin of "20" is stored as 400 and one of "-5"
    // as 0.
    void textFormat(const HtmlToken& t) {
        EParaFormat& p = e_.paraFormat;
        int64_t v = 0;
        // Margins and block indents cannot be negative; indent and leading
        // can.
        if (const std::u16string* a = t.attribute("leftmargin"); a && parseInteger(*a, &v))
            p.leftMargin = std::max(twipsOfPixels(v), 0);
        if (const std::u16string* a = t.attribute("rightmargin"); a && parseInteger(*a, &v))
            p.rightMargin = std::max(twipsOfPixels(v), 0);
        if (const std::u16string* a = t.attribute("indent"); a && parseInteger(*a, &v))
            p.indent = twipsOfPixels(v);
        if (const std::u16string* a = t.attribute("blockindent"); a && parseInteger(*a, &v))
            p.blockIndent = uint32_t(std::max(twipsOfPixels(v), 0));
        if (const std::u16string* a = t.attribute("leading"); a && parseInteger(*a, &v))
            p.leading = twipsOfPixels(v);
        // Tab stops keep the numbers of the markup without a change to twips; getHtmlText likewise
        // writes them without dividing.
        if (const std::u16string* a = t.attribute("tabstops"))
            p.tabStops = parseTabStops(*a);
    }

    RichEdit& e_;
    // Gathered here while the field still holds its old text; an image's anchor is an index into
    // this list.
    std::vector<EChar> chars_;
    std::vector<Frame> frames_;
    // The format the next closeParagraph gives its break: that of the last closed font, span or
    // inline element, or of the paragraph itself if a style applied to it.
    ECharFormat styledFormat_;
    // Set by an opening p or styled element and cleared by its close; without it closeParagraph
    // does nothing, so a stray </p> adds no break.
    bool paragraphOpen_ = false;
    bool styled_ = false;
    bool atStart_ = true;
};

// The loop runs one step past the end so that the last number, which no comma follows, is stored
// too. An empty entry counts as 0: "10,,30" gives 10, 0 and 30. Characters other than digits and
// commas are skipped, and numbers saturate at INT32_MAX.
std::vector<int32_t> parseTabStops(const std::u16string& text) {
    std::vector<int32_t> stops;
    if (text.empty())
        return stops;
    int64_t value = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',') {
            stops.push_back(int32_t(value));
            value = 0;
        } else if (text[i] >= '0' && text[i] <= '9') {
            value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
        }
    }
    return stops;
}

// Puts all characters, breaks included, on a single line and leaves it to the full relayout to
// divide them. The formats in them must already be interned in this field's tables.
void RichEdit::replaceAllChars(const std::vector<EChar>& chars) {
    lines_.clear();
    length_ = 0;
    // The line list was just emptied, and lines_[0] below needs a line to exist.
    ensureOneLine();
    int32_t count = int32_t(std::min<size_t>(chars.size(), INT32_MAX));
    lines_[0]->insertChars(0, chars.data(), count, InsertMode::Insert);
    cachedTextWidth_ = -1;
    fullRelayout();
}

// Returns true when the text was replaced and false when it was left alone. Changes are looked for
// first, since everything after that discards the old text and its formats.
bool RichEdit::setText(const char16_t* units, int64_t count, TextMarkup markup) {
    TelemetrySpan span(".rend.text.set", telemetry ? telemetry() : nullptr);
    if (count < 0)
        count = 0;
    // HTML is parsed only by a field that is HTML or has a style sheet; otherwise the tags go in
    // as plain characters. With a style sheet, text set as plain is parsed as well.
    bool html = markup == TextMarkup::Html ? ((flags & kEditHtml) || hasStyleSheet) : hasStyleSheet;
    // Refuses a second HTML text while an import is running, because the outer import still works
    // with this field's formats and will replace its characters.
    if (markup == TextMarkup::Html && html && htmlImportActive_)
        return false;
    // Unchanged text changes nothing.
    if (markup == TextMarkup::Html) {
        // Cleared even if the text turns out unchanged, so a link left in the current format does
        // not spread over the new text.
        charFormat.url.clear();
        std::u16string current = htmlText();
        if (current.size() == size_t(count) && std::equal(current.begin(), current.end(), units))
            return false;
    } else if (selectionStart == 0 && selectionEnd == 0 && length_ == count) {
        std::u16string current = getTextUtf16(0, length_);
        bool same = true;
        for (int64_t i = 0; same && i < count; ++i) {
            char16_t a = current[size_t(i)], b = units[i];
            // Units 10 and 13 count as equal here, since a 13 is stored as 10 and would otherwise
            // make the same text look changed.
            same = a == b || (isParagraphBreak(a) && isParagraphBreak(b));
        }
        if (same)
            return false;
    }
    // Kept aside so the selection can be put back, cut to the new length, once the text is
    // replaced.
    int64_t start = selectionStart, end = selectionEnd;
    resetLinkHover();
    // From here until replaceAllChars the old characters refer to entries of emptied tables, so
    // nothing in between may look up their formats. The comparison above, which exports the old
    // text, has to come first.
    charFormats_.clear();
    paraFormats_.clear();
    if (html) {
        // Keeps the markup as given: htmlText returns it for a field with a style sheet, and
        // reapplyStyleSheet parses it again.
        if (hasStyleSheet)
            styleSheetSource.assign(units, size_t(count));
        htmlImportActive_ = true;
        HtmlImport(*this).run(units, count);
        htmlImportActive_ = false;
    } else {
        std::vector<EChar> chars(static_cast<size_t>(count));
        uint16_t cf = internCharFormat(charFormat);
        uint16_t pf = internParaFormat(paraFormat);
        for (int64_t i = 0; i < count; ++i)
            chars[size_t(i)] = {uint16_t(units[i] == 13 ? 10 : units[i]), cf, pf};
        replaceAllChars(chars);
    }
    // The limits depend on the new layout, so these clamps must follow the replacement.
    scrollV = std::clamp(scrollV, 0, maxScrollV());
    scrollH = std::clamp(scrollH, 0, maxScrollH());
    selectionStart = std::clamp<int64_t>(start, 0, length_);
    selectionEnd = std::clamp<int64_t>(end, 0, length_);
    return true;
}

void RichEdit::reapplyStyleSheet() {
    if (!hasStyleSheet)
        return;
    // The source is taken (the field's HTML is compared with it to find an
    // unchanged text, which this must not be).
    std::u16string source = std::move(styleSheetSource);
    // A string that was moved from has an unspecified value; the comparison in setText needs it to
    // be truly empty.
    styleSheetSource.clear();
    // With no markup kept, as when the sheet came after the text, the current text is exported and
    // read back with the styles. setText then stores this as the new source.
    if (source.empty())
        source = getHtmlText(0, length_);
    setText(source.data(), int64_t(source.size()), TextMarkup::Html);
}

// ---------------------------------------------------------------------------
// Export

std::u16string RichEdit::htmlText() {
    // Three forms: the markup last set for a field with a style sheet, markup generated from the
    // formats for an HTML field, and the bare characters for the rest.
    if (hasStyleSheet)
        return styleSheetSource;
    if (flags & kEditHtml)
        return getHtmlText(0, length_);
    return getTextUtf16(0, length_);
}

std::u16string RichEdit::getHtmlText(int64_t start, int64_t end) {
    std::u16string out;
    uint32_t v = swfVersion();
    std::vector<const ECharFormat*> fonts;  // open FONT elements, outermost first
    const ECharFormat* run = nullptr;
    bool paragraphOpen = false, listItem = false, textFormatOpen = false, atParagraphStart = true;
    auto closeRun = [&](const ECharFormat* f) {
        if (!f)
            return;
        // The reverse of the opening order A, B, I, U. FONT elements lie outside these and may
        // stay open for the next run.
        if (f->flags & kCharUnderline)
            appendAscii(out, "</U>");
        if (f->flags & kCharItalic)
            appendAscii(out, "</I>");
        if (f->flags & kCharBold)
            appendAscii(out, "</B>");
        if (!f->url.empty())
            appendAscii(out, "</A>");
    };
    auto closeFonts = [&] {
        for (size_t i = 0; i < fonts.size(); ++i)
            appendAscii(out, "</FONT>");
        fonts.clear();
    };
    auto closeParagraph = [&] {
        // Inner elements go first. The run is reset, so the next paragraph writes all its font
        // attributes again.
        closeRun(run);
        run = nullptr;
        closeFonts();
        if (paragraphOpen)
            appendAscii(out, listItem ? "</LI>" : "</P>");
        paragraphOpen = false;
    };
    start = std::clamp<int64_t>(start, 0, length_);
    // Limited from below by start, so a reversed range gives an empty string.
    end = std::clamp<int64_t>(end, start, length_);
    LinePosition at = positionToLine(start);
    for (int64_t position = start; position < end && at.line < lineCount(); ++position) {
        const ELine& l = line(at.line);
        // Moving to the next line uses up no character, so the step back cancels the loop's
        // increment. Empty lines are passed the same way.
        if (at.offset >= l.count()) {
            ++at.line;
            at.offset = 0;
            --position;
            continue;
        }
        const EChar& ch = l.at(at.offset);
        ++at.offset;
        const EParaFormat& para = paraFormatAt(ch.paraFormat);
        if (atParagraphStart) {
            atParagraphStart = false;
            listItem = false;
            if (v > 5) {
                // The TEXTFORMAT of the previous paragraph is closed only here, after its P or LI,
                // or at the very end for the last one.
                if (textFormatOpen)
                    appendAscii(out, "</TEXTFORMAT>");
                textFormatOpen = false;
                if (!para.isDefault()) {
                    appendAscii(out, "<TEXTFORMAT");
                    auto number = [&](const char* name, int64_t value) {
                        if (value == 0)
                            return;
                        appendAscii(out, name);
                        out.push_back('"');
                        // Back from twips to whole pixels, dropping any rest: 400 gives 20, 30
                        // gives 1.
                        appendNumber(out, value / 20);
                        out.push_back('"');
                    };
                    number(" LEFTMARGIN=", para.leftMargin);
                    number(" RIGHTMARGIN=", para.rightMargin);
                    number(" INDENT=", para.indent);
                    number(" LEADING=", para.leading);
                    number(" BLOCKINDENT=", int64_t(para.blockIndent));
                    if (!para.tabStops.empty()) {
                        appendAscii(out, " TABSTOPS=\"");
                        for (size_t i = 0; i < para.tabStops.size(); ++i) {
                            if (i)
                                out.push_back(',');
                            appendNumber(out, para.tabStops[i]);
                        }
                        out.push_back('"');
                    }
                    out.push_back('>');
                    textFormatOpen = true;
                }
            }
            // Before SWF 6 a bulleted paragraph is written as an ordinary P.
            if (v > 5 && para.bullet) {
                appendAscii(out, "<LI>");
                listItem = true;
            } else {
                static const char* const kAlign[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};
                appendAscii(out, "<P ALIGN=\"");
                if (para.align >= 0 && para.align <= 3)
                    appendAscii(out, kAlign[para.align]);
                appendAscii(out, "\">");
            }
            paragraphOpen = true;
        }
        if (isParagraphBreak(ch.code)) {
            // The break itself is written as nothing but the paragraph's closing tag, and its own
            // format does not appear. Two breaks in a row give an empty P element.
            closeParagraph();
            atParagraphStart = true;
            continue;
        }
        const ECharFormat& format = charFormatAt(ch.charFormat);
        // Comparing the pointers first is cheap and settles most characters; the link is compared
        // separately, so a change of link also starts a new run.
        if (run != &format && (!run || !run->sameFormat(format) || run->url != format.url)) {
            // At the start of a paragraph no run is open and every attribute is written; later
            // runs write only those that differ from the run before.
            bool face = true, size = true, color = true, spacing = true, kerning = true;
            if (run) {
                closeRun(run);
                face = !sameFaceIgnoringCase(run->font.faceName(), format.font.faceName());
                size = run->size != format.size;
                color = (run->color & 0xFFFFFF) != (format.color & 0xFFFFFF);
                spacing = run->letterSpacing != format.letterSpacing;
                kerning = (run->flags & kCharKerning) != (format.flags & kCharKerning);
            }
            // False when just the link or the bold, italic or underline flags changed; the FONT
            // elements then stay as they are.
            bool differs = face || size || color || spacing || kerning;
            if (differs) {
                // A format already open further out: close down to it.
                size_t found = fonts.size();
                for (size_t i = fonts.size(); i-- > 0;) {
                    if (fonts[i]->sameFormat(format)) {
                        found = i;
                        break;
                    }
                }
                if (found < fonts.size()) {
                    // k elements are open and j of them are to remain. With four open and the
                    // match outermost, k - j is 3: SWF 8 closes three, while older versions close
                    // (3 + 2) / 2 = 2. Older versions also close one when the match is already
                    // innermost.
                    size_t k = fonts.size(), j = found + 1;
                    size_t closing = v >= 8 ? k - j : std::max<size_t>(1, (k - j + 2) / 2);
                    closing = std::min(closing, k);
                    for (size_t i = 0; i < closing; ++i)
                        appendAscii(out, "</FONT>");
                    fonts.resize(k - closing);
                } else {
                    if (fonts.size() < size_t(kLargestFontFrames))
                        fonts.push_back(&format);
                    appendAscii(out, "<FONT");
                    if (face)
                        appendAttribute(out, " FACE=", format.fontNameUnits());
                    if (size) {
                        appendAscii(out, " SIZE=\"");
                        // A negative size is in twips and is divided by 20, so -240 gives 12; a
                        // positive one is divided by 10.
                        appendNumber(out, format.size < 0 ? -int64_t(format.size) / 20 : int64_t(format.size) / 10);
                        out.push_back('"');
                    }
                    if (color) {
                        // Exactly enough for '#', six digits and the ending 0; the mask to 24 bits
                        // keeps the number from being longer.
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "#%06X", unsigned(format.color & 0xFFFFFF));
                        appendAscii(out, " COLOR=\"");
                        appendAscii(out, hex);
                        out.push_back('"');
                    }
                    if (spacing) {
                        appendAscii(out, " LETTERSPACING=\"");
                        // Divided as a double to keep the fraction: 30 twips are written as 1.5.
                        appendScriptNumber(out, format.letterSpacing / 20.0);
                        out.push_back('"');
                    }
                    if (kerning)
                        appendAscii(out, (format.flags & kCharKerning) ? " KERNING=\"1\"" : " KERNING=\"0\"");
                    out.push_back('>');
                }
            }
            // An image's markup: before the link before SWF 8, after it from
            // SWF 8; it stands for the image's placeholder character.
            if (swfVersion_ < 8 && !format.linkExtra.empty())
                out += utf16Of(format.linkExtra);
            if (!format.url.empty()) {
                appendAttribute(out, "<A HREF=", utf16Of(format.url));
                appendAttribute(out, " TARGET=", utf16Of(format.target));
                out.push_back('>');
            }
            if (swfVersion_ >= 8 && !format.linkExtra.empty())
                out += utf16Of(format.linkExtra);
            if (format.flags & kCharBold)
                appendAscii(out, "<B>");
            if (format.flags & kCharItalic)
                appendAscii(out, "<I>");
            if (format.flags & kCharUnderline)
                appendAscii(out, "<U>");
            run = &format;
        }
        if (ch.code == ' ' && !charFormats_[ch.charFormat].linkExtra.empty()) {
            // The placeholder of an image, which its markup stands for.
        } else if (const char* name = entityOf(ch.code)) {
            out.push_back('&');
            appendAscii(out, name);
            out.push_back(';');
        } else if (ch.code >= 0xD800 && ch.code <= 0xDBFF) {
            // The second half must be on the same line and inside the range; otherwise the first
            // half counts as unpaired and U+FFFD is written.
            const EChar* next = at.offset < l.count() && position + 1 < end ? &l.at(at.offset) : nullptr;
            if (next && next->code >= 0xDC00 && next->code <= 0xDFFF) {
                out.push_back(char16_t(ch.code));
                out.push_back(char16_t(next->code));
                // Offset and position move on together, so the second half is not met again as an
                // unpaired one and the loop still ends at the right place.
                ++at.offset;
                ++position;
            } else {
                out.push_back(0xFFFD);
            }
        } else if (ch.code >= 0xDC00 && ch.code <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(char16_t(ch.code));
        }
    }
    // Closes a last paragraph that has no break at its end; after a final break nothing is open
    // and no tag is written.
    closeParagraph();
    if (textFormatOpen)
        appendAscii(out, "</TEXTFORMAT>");
    return out;
}

}  // namespace tuvo
