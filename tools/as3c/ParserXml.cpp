// XML literals: the text of an element (or list) is read character by
// character from the source, with the expressions in braces parsed as
// expressions and kept apart by their context (name, attribute, content).

#include "tools/as3c/ParserContext.h"

#include <cstring>
#include <functional>

namespace tuvo::as3c {

// Reads an XML literal straight from the source text, past the tokenizer, into a list of parts:
// runs of literal text, and expressions tagged with where they stood. The helpers share one
// offset, p, which moves past whatever they have read, and append to the same expression node.
// Tokens come into play only inside braces, so resumeAt sets the lexer's position on the way into
// them and once more at the end.
Expr* Parser::parseXml() {
    SourceLoc loc = cur_.loc;
    Expr* e = arena_.expr(EK::Xml, loc);
    size_t p = cur_.start;
    const std::string& s = lex().source();
    // Neighbouring text joins into one part, so only an expression splits it: <a b={x}/> gives
    // three parts, <a b=" then x then "/>.
    auto text = [&](const std::string& t) {
        if (!e->xml.empty() && !e->xml.back().expr)
            e->xml.back().text += t;
        else
            e->xml.push_back(XmlPart{t, nullptr, XmlPart::Text});
    };
    auto embedded = [&](XmlPart::Context ctx) {
        // s[p] == '{': parse an expression, then resume after its '}'.
        resumeAt(p + 1);
        bool saved = noIn_;
        // The braces hold an expression of their own, so the flag set for the surrounding one must
        // not reach into it.
        noIn_ = false;
        Expr* x = parseExpr();
        noIn_ = saved;
        if (!is(Tok::RBrace))
            unexpected("'}'");
        // The '}' stays the current token: stepping past it would lex the XML text behind it as
        // code.
        p = cur_.end;
        e->xml.push_back(XmlPart{"", x, ctx});
    };
    auto failAt = [&](size_t at, const char* msg) { fail(lex().locAt(at), msg); };
    auto skipTo = [&](const char* end) {
        size_t q = s.find(end, p);
        if (q == std::string::npos)
            failAt(p, "unterminated XML literal");
        text(s.substr(p, q + strlen(end) - p));
        p = q + strlen(end);
    };
    auto name = [&]() {
        if (p < s.size() && s[p] == '{') {
            embedded(XmlPart::Name);
            return;
        }
        size_t q = p;
        while (q < s.size() && (isalnum(uint8_t(s[q])) || strchr("_:.-", s[q]) || uint8_t(s[q]) >= 0x80))
            q++;
        if (q == p)
            failAt(p, "XML name expected");
        text(s.substr(p, q - p));
        p = q;
    };
    auto spaces = [&]() {
        size_t q = p;
        while (q < s.size() && isspace(uint8_t(s[q])))
            q++;
        text(s.substr(p, q - p));
        p = q;
    };
    // element: returns after its end tag.
    std::function<void(int)> element = [&](int level) {
        if (level > kMaxParseDepth)
            failAt(p, "XML nesting too deep");
        // s[p] == '<'
        if (s.compare(p, 4, "<!--") == 0) {
            // Braces in a comment stay text, since the search goes straight to the end mark; the
            // same holds for the two forms below.
            skipTo("-->");
            return;
        }
        if (s.compare(p, 9, "<![CDATA[") == 0) {
            skipTo("]]>");
            return;
        }
        if (s.compare(p, 2, "<?") == 0) {
            skipTo("?>");
            return;
        }
        text("<");
        p++;
        bool list = p < s.size() && s[p] == '>';
        if (!list)
            name();
        while (true) {
            spaces();
            if (p >= s.size())
                failAt(p, "unterminated XML literal");
            if (s.compare(p, 2, "/>") == 0) {
                text("/>");
                p += 2;
                return;
            }
            if (s[p] == '>') {
                text(">");
                p++;
                break;
            }
            if (s[p] == '{') {
                embedded(XmlPart::Name); // {attrs}
                continue;
            }
            name();
            spaces();
            if (p >= s.size() || s[p] != '=')
                failAt(p, "'=' expected in XML attribute");
            text("=");
            p++;
            spaces();
            if (p < s.size() && s[p] == '{') {
                // The source has no quotes around the braces, so they are added to the text here.
                text("\"");
                embedded(XmlPart::Attribute);
                text("\"");
            } else if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
                size_t q = s.find(s[p], p + 1);
                if (q == std::string::npos)
                    failAt(p, "unterminated XML attribute value");
                text(s.substr(p, q + 1 - p));
                p = q + 1;
            } else {
                failAt(p, "XML attribute value expected");
            }
        }
        // content
        while (true) {
            if (p >= s.size())
                failAt(p, "unterminated XML literal");
            if (s[p] == '{') {
                embedded(XmlPart::Element);
                continue;
            }
            // Tested before the plain '<', which would take the end tag for a child element.
            if (s.compare(p, 2, "</") == 0) {
                text("</");
                p += 2;
                // At the end of the source s[p] is the string's closing null character, so name()
                // is called and reports the error.
                if (!list && s[p] != '>')
                    name();
                spaces();
                if (p >= s.size() || s[p] != '>')
                    failAt(p, "'>' expected after XML end tag");
                text(">");
                p++;
                return;
            }
            if (s[p] == '<') {
                element(level + 1);
                continue;
            }
            size_t q = p;
            // Both stop characters were handled above, so the run holds at least one character and
            // the loop moves on.
            while (q < s.size() && s[q] != '<' && s[q] != '{')
                q++;
            text(s.substr(p, q - p));
            p = q;
        }
    };
    // Must be read first, as element() moves p off the opening.
    e->xmlList = s.compare(p, 2, "<>") == 0;
    element(0);
    resumeAt(p);
    return e;
}

} // namespace tuvo::as3c
