/*
 * Reads an application's XML descriptor and turns it into the fields of AppDescriptor.
 * AppDescriptor::read loads the file under a size limit and hands its text to parse, which has a
 * small recursive reader build a tree of XmlElement and then picks the known children out by name.
 * The tree and the text stay in the result beside the fields. Failures come back as false or a
 * null pointer with a message in error; by then parse may already have filled part of its output,
 * so callers must go by the return value.
 */
#include "platform/linux/player/AppDescriptor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tuvo {

namespace {

// The descriptor is small; a larger file is not a descriptor.
constexpr size_t kMaxDescriptorBytes = 1 << 20;
// Bounds the recursion of element(), and so the stack a descriptor can use. The root has depth 0,
// so 65 nested levels pass and the next one fails.
constexpr int kMaxDepth = 64;

// Strips the ends only; blanks inside stay, and text of nothing but blanks becomes empty.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Drops a namespace prefix: "x:icon" becomes "icon". Element names go through this, attribute
// names do not, so "xmlns" and "xmlns:x" stay apart.
std::string localName(const std::string& qualified) {
    size_t colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

// A recursive-descent reader with one cursor, p_, that all its methods advance. It holds
// references to the text and the error string, so both must outlive it, and it serves for one
// document.
class Reader {
public:
    Reader(const std::string& text, std::string& error) : s_(text), error_(error) {}

    // Exactly one root is accepted: before and after it only blanks, comments, processing
    // instructions and a DOCTYPE may stand.
    std::unique_ptr<XmlElement> document() {
        skipMisc();
        if (!at('<'))
            return fail("no root element");
        auto root = element(0);
        if (!root)
            return nullptr;
        skipMisc();
        if (p_ != s_.size())
            return fail("text after the root element");
        return root;
    }

private:
    // Keeps the first message only, which is why parseXmlDocument clears the string beforehand. It
    // returns null so that callers can fail and return in one statement.
    std::unique_ptr<XmlElement> fail(const char* why) {
        if (error_.empty())
            error_ = std::string(why) + " at byte " + std::to_string(p_);
        return nullptr;
    }
    bool at(char c) const { return p_ < s_.size() && s_[p_] == c; }
    // compare() cuts the range at the end of the text, so a token broken off there is just no
    // match. p_ may equal the size but must not exceed it.
    bool startsWith(const char* t) const { return s_.compare(p_, std::strlen(t), t) == 0; }
    void skipSpace() {
        while (p_ < s_.size() && std::strchr(" \t\r\n", s_[p_]))
            ++p_;
    }
    // Leaves the cursor alone when the end mark is missing, so the error in element() gives the
    // byte where the open construct starts.
    bool skipUntil(const char* end) {
        size_t q = s_.find(end, p_);
        if (q == std::string::npos)
            return false;
        p_ = q + std::strlen(end);
        return true;
    }
    // The prolog, comments and processing instructions between elements.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<?")) {
                if (!skipUntil("?>"))
                    return;
            } else if (startsWith("<!--")) {
                if (!skipUntil("-->"))
                    return;
            } else if (startsWith("<!DOCTYPE")) {
                if (!skipUntil(">"))
                    return;
            } else {
                return;
            }
        }
    }
    // Gives an empty string when the cursor already stands on a delimiter; element() checks for
    // that after an opening '<' and before an attribute.
    std::string name() {
        size_t b = p_;
        while (p_ < s_.size() && !std::strchr(" \t\r\n/>=", s_[p_]))
            ++p_;
        return s_.substr(b, p_ - b);
    }
    // Appends to out without clearing it, which lets element() gather text in several pieces. An
    // '&' without a ';' or with an unknown name makes it fail.
    bool decode(const std::string& raw, std::string& out) {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out.push_back(raw[i]);
                continue;
            }
            size_t semi = raw.find(';', i);
            if (semi == std::string::npos)
                return false;
            // In "a&lt;b" the '&' is at 1 and the ';' at 4, so the two characters from 2 on, "lt",
            // are the entity.
            std::string entity = raw.substr(i + 1, semi - i - 1);
            if (entity == "lt")
                out.push_back('<');
            else if (entity == "gt")
                out.push_back('>');
            else if (entity == "amp")
                out.push_back('&');
            else if (entity == "quot")
                out.push_back('"');
            else if (entity == "apos")
                out.push_back('\'');
            else if (!entity.empty() && entity[0] == '#') {
                unsigned long cp = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                                       ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                       : std::strtoul(entity.c_str() + 1, nullptr, 10);
                // Zero is also what strtoul gives when there are no digits, as in "&#;", so this
                // refuses those too. The upper bound is the last Unicode code point, and a number
                // too large for strtoul comes back as its maximum and fails here as well.
                if (cp == 0 || cp > 0x10FFFF)
                    return false;
                // UTF-8 in one to four bytes, without a terminator, hence the append by length.
                // For example 0xE9 takes the two-byte form: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is
                // 0xA9.
                char buf[4];
                int n;
                if (cp < 0x80) {
                    buf[0] = char(cp);
                    n = 1;
                } else if (cp < 0x800) {
                    buf[0] = char(0xC0 | (cp >> 6));
                    buf[1] = char(0x80 | (cp & 0x3F));
                    n = 2;
                } else if (cp < 0x10000) {
                    buf[0] = char(0xE0 | (cp >> 12));
                    buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
                    buf[2] = char(0x80 | (cp & 0x3F));
                    n = 3;
                } else {
                    buf[0] = char(0xF0 | (cp >> 18));
                    buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
                    buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
                    buf[3] = char(0x80 | (cp & 0x3F));
                    n = 4;
                }
                out.append(buf, size_t(n));
            } else {
                return false;
            }
            // Continues at the ';', which the loop's increment then steps over.
            i = semi;
        }
        return true;
    }
    // Must be entered with the cursor on '<'; on success it leaves it just past the element's end,
    // where the parent goes on reading.
    std::unique_ptr<XmlElement> element(int depth) {
        if (depth > kMaxDepth)
            return fail("elements nested too deeply");
        ++p_;  // '<'
        auto e = std::make_unique<XmlElement>();
        std::string qualified = name();
        if (qualified.empty())
            return fail("an element without a name");
        e->name = localName(qualified);
        for (;;) {
            skipSpace();
            if (startsWith("/>")) {
                p_ += 2;
                return e;
            }
            if (at('>')) {
                ++p_;
                break;
            }
            std::string attr = name();
            skipSpace();
            if (attr.empty() || !at('='))
                return fail("a malformed attribute");
            ++p_;
            skipSpace();
            if (!at('"') && !at('\''))
                return fail("an unquoted attribute value");
            // The value ends at the same kind of quote that opened it, so the other kind may stand
            // inside. Entities are decoded only after the end is found, so &quot; can't close the
            // value early.
            char quote = s_[p_++];
            size_t end = s_.find(quote, p_);
            if (end == std::string::npos)
                return fail("an unterminated attribute value");
            std::string value;
            if (!decode(s_.substr(p_, end - p_), value))
                return fail("a malformed entity");
            e->attributes.emplace_back(attr, value);
            p_ = end + 1;
        }
        // Collects the element's own text around its children, trimmed only at the closing tag: "
        // x ", a child, then " y " become "x  y".
        std::string text;
        for (;;) {
            if (p_ >= s_.size())
                return fail("an unterminated element");
            // The special forms are tested before the plain '<' below, which would otherwise read
            // them as a child element.
            if (startsWith("</")) {
                p_ += 2;
                std::string closing = name();
                skipSpace();
                if (localName(closing) != e->name || !at('>'))
                    return fail("a closing tag that does not match");
                ++p_;
                e->text = trim(text);
                return e;
            }
            if (startsWith("<!--")) {
                if (!skipUntil("-->"))
                    return fail("an unterminated comment");
            } else if (startsWith("<![CDATA[")) {
                // Steps over the nine characters of the opening mark. The content is taken as it
                // is, so an '&' in it needs no entity.
                p_ += 9;
                size_t end = s_.find("]]>", p_);
                if (end == std::string::npos)
                    return fail("an unterminated CDATA section");
                text += s_.substr(p_, end - p_);
                p_ = end + 3;
            } else if (startsWith("<?")) {
                if (!skipUntil("?>"))
                    return fail("an unterminated processing instruction");
            } else if (at('<')) {
                auto child = element(depth + 1);
                if (!child)
                    return nullptr;
                e->children.push_back(std::move(child));
            } else {
                // Without another '<' the text runs to the end, and the next round reports the
                // element as unterminated.
                size_t end = s_.find('<', p_);
                if (end == std::string::npos)
                    end = s_.size();
                if (!decode(s_.substr(p_, end - p_), text))
                    return fail("a malformed entity");
                p_ = end;
            }
        }
    }

    const std::string& s_;
    std::string& error_;
    size_t p_ = 0;
};

}  // namespace

// Looks at direct children only and returns the first of that name. The tree keeps ownership, so
// the pointer is good only as long as the tree.
const XmlElement* XmlElement::child(const char* n) const {
    for (const auto& c : children)
        if (c->name == n)
            return c.get();
    return nullptr;
}

// A missing child and an empty one both give an empty string; use child() where the difference
// matters.
std::string XmlElement::childText(const char* n) const {
    const XmlElement* c = child(n);
    return c ? c->text : std::string();
}

// Matches the name as written, prefix included; of duplicates the first one counts.
const std::string* XmlElement::attribute(const char* n) const {
    for (const auto& a : attributes)
        if (a.first == n)
            return &a.second;
    return nullptr;
}

std::unique_ptr<XmlElement> parseXmlDocument(const std::string& text, std::string& error) {
    error.clear();
    Reader reader(text, error);
    return reader.document();
}

namespace {

// A window side of the descriptor: a whole number of pixels of at most
// seven digits (the window's limit fits it later); 0 for anything else.
int32_t windowSide(const std::string& text) {
    // Signs, points and blanks are refused along with letters, and seven digits (at most 9999999)
    // stay well within the range of atoi.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::atoi(text.c_str());
}

}  // namespace

std::string descriptorPath(const std::string& applicationDirectory) {
    std::string dir = applicationDirectory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "META-INF/TUVO/application.xml";
}

bool AppDescriptor::parse(const std::string& text, AppDescriptor& out, std::string& error) {
    out.root = parseXmlDocument(text, error);
    if (!out.root)
        return false;
    out.text = text;
    const XmlElement& app = *out.root;
    if (app.name != "application") {
        error = "the root element is not <application>";
        return false;
    }
    if (const std::string* ns = app.attribute("xmlns"))
        out.namespaceUri = *ns;
    // The version is whatever follows the last slash of the namespace: one ending in "/4.2" gives
    // "4.2". Without a slash the field keeps its value.
    size_t slash = out.namespaceUri.rfind('/');
    if (slash != std::string::npos)
        out.runtimeVersion = out.namespaceUri.substr(slash + 1);
    out.id = app.childText("id");
    out.filename = app.childText("filename");
    out.versionNumber = app.childText("versionNumber");
    if (const XmlElement* window = app.child("initialWindow")) {
        out.hasInitialWindow = true;
        out.content = window->childText("content");
        out.renderMode = window->childText("renderMode");
        out.depthAndStencil = window->childText("depthAndStencil") == "true";
        out.windowWidth = windowSide(window->childText("width"));
        out.windowHeight = windowSide(window->childText("height"));
        // A negative result means the text named no known chrome, and the record's own value
        // stays.
        if (int32_t chrome = WindowInitRecord::systemChromeOf(window->childText("systemChrome").c_str()); chrome >= 0)
            out.initialWindow.systemChrome = chrome;
        // Only the exact words change a field, so a missing or misspelt flag keeps the record's
        // default. depthAndStencil and debug differ: there anything but "true" means false.
        auto flag = [&](const char* name, bool* field) {
            std::string text = window->childText(name);
            if (text == "true" || text == "false")
                *field = text == "true";
        };
        flag("transparent", &out.initialWindow.transparent);
        flag("minimizable", &out.initialWindow.minimizable);
        flag("maximizable", &out.initialWindow.maximizable);
        flag("resizable", &out.initialWindow.resizable);
    }
    out.debug = app.childText("debug") == "true";
    if (const XmlElement* icon = app.child("icon"))
        for (const auto& image : icon->children) {
            // The trailing %c catches leftovers: "image48x48" fills two values and passes,
            // "image48x48a" fills three and is skipped, as is "image48x32" for not being square.
            // An unusable icon is passed over without failing the descriptor.
            int side = 0, other = 0;
            char end = 0;
            if (std::sscanf(image->name.c_str(), "image%dx%d%c", &side, &other, &end) != 2 || side != other ||
                side <= 0 || side > 4096 || image->text.empty())
                continue;
            const std::string& path = image->text;
            // Skips absolute paths and those with a ".." step at the start, in the middle or at
            // the end. "icons/../x.png" is dropped, while "icons/a..b.png" stays, as its dots are
            // part of a name.
            if (path[0] == '/' || path == ".." || path.rfind("../", 0) == 0 || path.find("/../") != std::string::npos ||
                (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0))
                continue;
            out.icons.emplace_back(side, path);
        }
    std::string maxSwf = app.childText("maxSWFMajorVersion");
    if (!maxSwf.empty()) {
        // Saturates at the int range (atoi's result beyond it is undefined).
        long version = std::strtol(maxSwf.c_str(), nullptr, 10);
        out.maxSwfMajorVersion = int32_t(std::clamp<long>(version, INT32_MIN, INT32_MAX));
    }
    // An id is the one child element that must be present with text; the others may be missing.
    if (out.id.empty()) {
        error = "the descriptor names no <id>";
        return false;
    }
    return true;
}

bool AppDescriptor::read(const std::string& applicationDirectory, AppDescriptor& out, std::string& error) {
    std::ifstream in(descriptorPath(applicationDirectory), std::ios::binary);
    if (!in) {
        error = "cannot read " + descriptorPath(applicationDirectory);
        return false;
    }
    std::string text;
    // Asks for one byte more than allowed, which tells a file of exactly 1048576 bytes, still
    // accepted, from a larger one without reading the rest.
    text.resize(kMaxDescriptorBytes + 1);
    in.read(&text[0], std::streamsize(text.size()));
    // A shorter file sets the stream's fail state, which is expected here; gcount() tells how much
    // really arrived.
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxDescriptorBytes) {
        error = "the descriptor is larger than 1 MiB";
        return false;
    }
    // Removes a UTF-8 byte order mark, since the reader would otherwise find no '<' at the start
    // and report a missing root. The casts matter where char is signed: 0xEF would compare as -17.
    if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        text.erase(0, 3);
    return parse(text, out, error);
}

}  // namespace tuvo
