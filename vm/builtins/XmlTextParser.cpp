/*
 * Turns XML text into a tree in two stages. XmlTextParser copies the source into UTF-16 units and
 * moves one cursor over them, and each call to next fills a caller-owned token or returns a
 * negative result code. parseXmlTree pulls tokens in a loop, keeps the innermost open element as
 * its current node, and links new nodes below it. Namespace declarations on a tag are registered
 * before its names are resolved, because a prefix may be declared after its first use in the same
 * tag. Tokenizer codes become TypeErrors only after the loop ends, while structural errors are
 * raised inside it.
 */
#include "vm/builtins/XmlTextParser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Tab, line feed, carriage return and space count as white; a no-break space does not, so it is
// neither skipped nor trimmed.
bool isWhite(char16_t c) {
    return c == 9 || c == 10 || c == 13 || c == 32;
}

// Folds ASCII letters only. That is enough for the markup keywords and "xmlns" it is used on, and
// leaves every other unit as it is.
char16_t lower(char16_t c) {
    return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
}

// Texts shorter than this are interned so that repeated short texts share
// storage.
constexpr size_t kInternTextBelow = 32;

struct EntityName {
    const char* name;
    char16_t code;
};
// decodeEntities looks here only for names of 2 to 4 units, so a longer or shorter name added to
// this table also needs that range widened.
constexpr EntityName kEntities[] = {
    {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}, {"lt", u'<'}, {"gt", u'>'}, {"nbsp", char16_t(0xA0)},
};

// Returns -1 for a unit that is not a digit in the base. Letters count only in base 16, in either
// case.
int digitValue(char16_t c, int base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace {

// Null starting contents for heldNames_, so that every cache slot already exists when internName
// sets it by index.
RefCountedObject* const kNoNames[256] = {};

}  // namespace

XmlTextParser::XmlTextParser(VMCore* core, String* source, bool keepAfterNul)
    : core_(core), heldNames_(core->gc(), kNameCacheSize, kNoNames) {
    static_assert(std::size(kNoNames) == kNameCacheSize);
    // A null source is treated like an empty one: src_ stays empty and the first call to next
    // returns kXmlEnd.
    size_t n = source ? size_t(source->length()) : 0;
    if (n == 0)
        return;
    // The text ends at its first NUL unless kept past it.
    if (source->is8Bit()) {
        const uint8_t* chars = source->chars8();
        if (!keepAfterNul) {
            if (const void* nul = std::memchr(chars, 0, n))
                n = size_t(static_cast<const uint8_t*>(nul) - chars);
        }
        // Each 8-bit character widens to one UTF-16 unit, so everything after the constructor
        // deals with a single representation and offsets match the source's.
        src_.resize(n);
        for (size_t i = 0; i < n; i++)
            src_[i] = chars[i];
    } else {
        const char16_t* units = source->chars16();
        if (!keepAfterNul) {
            size_t end = 0;
            while (end < n && units[end] != 0)
                end++;
            n = end;
        }
        src_.assign(units, n);
    }
    // Comes after the last read through the raw character pointers, which do not themselves keep
    // the source string in use.
    source->keepAlive();
}

// Returns false when the input ran out. Callers read src_[pos_] without a bounds check only after
// a true result.
bool XmlTextParser::skipWhitespace() {
    while (pos_ < src_.size() && isWhite(src_[pos_]))
        pos_++;
    return pos_ < src_.size();
}

// Tests at the cursor without moving it. A literal that would run past the end of the source is a
// mismatch, not an out-of-range read.
bool XmlTextParser::startsWith(const char* literal, LetterCase letters) const {
    size_t i = 0;
    for (; literal[i]; i++) {
        if (pos_ + i >= src_.size())
            return false;
        char16_t c = src_[pos_ + i];
        if (letters == LetterCase::Ignored ? lower(c) != lower(char16_t(literal[i])) : c != char16_t(literal[i]))
            return false;
    }
    return true;
}

// Returns an absolute offset into src_, or npos, which callers turn into the matching
// "unterminated" result.
size_t XmlTextParser::find(const char* literal, size_t from) const {
    std::u16string pattern;
    for (const char* p = literal; *p; p++)
        pattern.push_back(char16_t(*p));
    return src_.find(pattern, from);
}

// Takes the half-open range [start, end) as written, with no entity decoding. CDATA, comments and
// the other "<?" and "<!" tokens come through here directly.
String* XmlTextParser::makeString(size_t start, size_t end, Strings strings) {
    const char16_t* units = src_.data() + start;
    int32_t length = int32_t(end - start);
    return finishString(units, size_t(length), strings);
}

String* XmlTextParser::finishString(const char16_t* units, size_t length, Strings strings) {
    switch (strings) {
    case Strings::Interned: return internName(units, length);
    case Strings::InternedText: return core_->internStringUTF16(units, int32_t(length));
    case Strings::Plain: break;
    }
    return core_->newStringUTF16(units, int32_t(length));
}

// A direct-mapped cache in front of the VM's intern table: each name hashes to one slot, and a
// different name landing there simply replaces the earlier one. A collision therefore costs
// another table lookup, never a wrong result, since length and units are both compared.
String* XmlTextParser::internName(const char16_t* units, size_t length) {
    // Longer names would not fit in NameEntry::units, so they go straight to the VM's table, as
    // does the empty name.
    if (length == 0 || length > kNameCacheUnits)
        return core_->internStringUTF16(units, int32_t(length));
    uint32_t h = 2166136261u ^ uint32_t(length);
    for (size_t i = 0; i < length; i++)
        h = (h ^ units[i]) * 16777619u;
    // Uses the top bits of the hash: with 8 cache bits the shift is 24, giving a slot from 0 to
    // 255.
    const uint32_t slot = h >> (32 - kNameCacheBits);
    NameEntry& entry = names_[slot];
    // The null check comes first because the units of an unused entry are uninitialized; the
    // length check then bounds the comparison to units that were stored.
    if (entry.name && entry.length == length && std::memcmp(entry.units, units, length * sizeof(char16_t)) == 0)
        return entry.name;
    String* name = core_->internStringUTF16(units, int32_t(length));
    // heldNames_ and names_ must change together for a slot. The entry holds a bare pointer, so
    // the string it names has to be the one the list keeps alive.
    heldNames_.set(slot, reinterpret_cast<RefCountedObject*>(name));
    entry.name = name;
    entry.length = uint32_t(length);
    std::memcpy(entry.units, units, length * sizeof(char16_t));
    return name;
}

// Replaces numeric references and the names in kEntities, and copies anything else between "&" and
// ";" through unchanged. The output is not scanned again, so "&amp;lt;" yields "&lt;" and not "<".
String* XmlTextParser::decodeEntities(size_t start, size_t end, Strings strings) {
    if (start >= end)
        return core_->emptyString();
    // Searches stay inside [start, end): a scan past it would make parsing
    // quadratic in the document size.
    auto findIn = [&](char16_t c, size_t from) -> size_t {
        for (size_t k = from; k < end; k++) {
            if (src_[k] == c)
                return k;
        }
        return end;
    };
    // Most ranges hold no reference and need no intermediate buffer.
    if (findIn(u'&', start) == end)
        return makeString(start, end, strings);
    std::u16string out;
    size_t i = start;
    while (i < end) {
        size_t a = findIn(u'&', i);
        if (a == end)
            break;
        // With no ";" left nothing further can be a reference. i still stands before the "&", so
        // the final append copies that "&" and the rest literally.
        size_t semi = findIn(u';', a);
        if (semi == end)
            break;
        out.append(src_, i, a - i);
        // Counts the units between "&" and ";": 3 for "&#65;", 2 for "&lt;".
        size_t n = semi - a - 1;
        bool replaced = false;
        char16_t code = 0;
        if (n >= 2 && src_[a + 1] == '#') {
            // Only a lower-case "x" with something after it selects base 16. In "&#x;" n is 2, so
            // the "x" is read as a decimal digit, fails, and the text stays as written.
            int base = (src_[a + 2] == 'x' && n > 2) ? 16 : 10;
            size_t d = a + (base == 16 ? 3 : 2);
            uint32_t v = 0;
            bool ok = d < semi;
            for (; ok && d < semi; d++) {
                int dv = digitValue(src_[d], base);
                if (dv < 0) {
                    ok = false;
                    break;
                }
                v = v * uint32_t(base) + uint32_t(dv);
                // Checking after every digit keeps v from overflowing: it is at most 65535 before
                // a step, so at most 65535 * 16 + 15 after it. References of 65536 and up do not
                // fit one unit and are left as text, for example "&#x10000;".
                if (v >= 65536)
                    ok = false;
            }
            if (ok) {
                code = char16_t(v);
                replaced = true;
            }
        } else if (n >= 2 && n <= 4) {
            for (const EntityName& e : kEntities) {
                size_t len = std::char_traits<char>::length(e.name);
                if (len != n)
                    continue;
                bool eq = true;
                for (size_t k = 0; k < len && eq; k++)
                    eq = src_[a + 1 + k] == char16_t(e.name[k]);
                if (eq) {
                    code = e.code;
                    replaced = true;
                    break;
                }
            }
        }
        if (replaced)
            out.push_back(code);
        else
            out.append(src_, a, semi + 1 - a);
        i = semi + 1;
    }
    out.append(src_, i, end - i);
    return finishString(out.data(), out.size(), strings);
}

// The token is cleared first, so nothing from the previous call survives, even when this one
// returns an end or error code. The first unit, and after "<" the second, decide which kind of
// token is read.
int32_t XmlTextParser::next(XmlTextToken& token) {
    token.clear();
    size_t size = src_.size();
    if (pos_ >= size)
        return kXmlEnd;
    // White space left at the end of the source gives kXmlEnd here rather than a blank text token.
    if (ignoreWhitespace && !skipWhitespace())
        return kXmlEnd;
    if (src_[pos_] != '<') {
        size_t end = src_.find(u'<', pos_ + 1);
        if (end == std::u16string::npos)
            end = size;
        size_t start = pos_;
        pos_ = end;
        // Trims the source units before entities are decoded, so white space written as a
        // reference, such as "&#32;", survives at the edges. trimText has no effect unless
        // ignoreWhitespace is also set.
        if (ignoreWhitespace && trimText) {
            while (start < end && isWhite(src_[start]))
                start++;
            while (end > start && isWhite(src_[end - 1]))
                end--;
        }
        token.text = decodeEntities(start, end, end - start < internTextBelow ? Strings::InternedText : Strings::Plain);
        token.kind = kXmlTokenText;
        return kXmlToken;
    }
    // Declarations, processing instructions, comments, CDATA and doctypes
    // all begin "<?" or "<!"; anything else is a tag.
    const char16_t second = pos_ + 1 < size ? src_[pos_ + 1] : 0;
    if (second == '?' || second == '!')
        return nextMarkup(token);
    return nextTag(token);
}

// The order of the tests matters: "<?xml " also begins with "<?", so the declaration has to be
// tried before the general processing instruction. On success the cursor moves past the closing
// delimiter.
int32_t XmlTextParser::nextMarkup(XmlTextToken& token) {
    size_t size = src_.size();
    // The trailing space is part of the match, so "<?xml-stylesheet ...?>" is not taken for a
    // declaration and comes out as a processing instruction.
    if (startsWith("<?xml ", LetterCase::Ignored)) {
        size_t end = find("?>", pos_ + 6);
        if (end == std::u16string::npos)
            return kXmlUnterminatedDeclaration;
        token.text = makeString(pos_ + 2, end, Strings::Plain);
        token.kind = kXmlTokenDeclaration;
        pos_ = end + 2;
        return kXmlToken;
    }
    if (startsWith("<!DOCTYP", LetterCase::Ignored)) {
        // Counts nested angle brackets so that an internal subset does not end the token early. In
        // "<!DOCTYPE a [<!ELEMENT a ANY>]>" the inner "<" raises depth to 1, the first ">" lowers
        // it to 0, and the last one ends the token. Its text keeps the outer brackets, unlike that
        // of the other kinds.
        int depth = 0;
        for (size_t i = pos_ + 1; i < size; i++) {
            if (src_[i] == '<') {
                depth++;
            } else if (src_[i] == '>') {
                if (depth == 0) {
                    token.text = makeString(pos_, i + 1, Strings::Plain);
                    token.kind = kXmlTokenDoctype;
                    pos_ = i + 1;
                    return kXmlToken;
                }
                depth--;
            }
        }
        return kXmlUnterminatedDoctype;
    }
    if (startsWith("<![CDATA[", LetterCase::Ignored)) {
        size_t end = find("]]>", pos_ + 9);
        if (end == std::u16string::npos)
            return kXmlUnterminatedCData;
        token.text = makeString(pos_ + 9, end, Strings::Plain);
        token.kind = kXmlTokenCData;
        pos_ = end + 3;
        return kXmlToken;
    }
    if (startsWith("<?", LetterCase::Exact)) {
        size_t end = find("?>", pos_ + 2);
        if (end == std::u16string::npos)
            return kXmlUnterminatedProcessingInstruction;
        token.text = makeString(pos_ + 2, end, Strings::Plain);
        token.kind = kXmlTokenProcessingInstruction;
        pos_ = end + 2;
        return kXmlToken;
    }
    if (startsWith("<!--", LetterCase::Exact)) {
        // The search starts after the four opening units, so the dashes of "<!-->" cannot serve as
        // both opening and closing.
        size_t end = find("-->", pos_ + 4);
        if (end == std::u16string::npos)
            return kXmlUnterminatedComment;
        token.text = makeString(pos_ + 4, end, Strings::Plain);
        token.kind = kXmlTokenComment;
        pos_ = end + 3;
        return kXmlToken;
    }
    // Any other "<!" is read as a tag whose name begins with "!".
    return nextTag(token);
}

// Reads a start, end or empty tag together with its attributes. An end tag is recognized only by
// the "/" that stays at the front of its name; the caller interprets it.
int32_t XmlTextParser::nextTag(XmlTextToken& token) {
    size_t size = src_.size();
    size_t i = pos_ + 1;
    size_t nameStart = i;
    // A "/" ends the name only when ">" follows directly. "<a/>" therefore gives "a", while "</a>"
    // gives "/a".
    while (i < size && src_[i] != '>' && !isWhite(src_[i]) && !(src_[i] == '/' && i + 1 < size && src_[i + 1] == '>'))
        i++;
    // Rejects an empty name, as in "<>", "< a>" and "</>", and a name that runs to the end of the
    // source.
    if (i == nameStart || i >= size)
        return kXmlMalformedElement;
    token.kind = kXmlTokenTag;
    // End tags are only compared with the open element's name: no string.
    if (src_[nameStart] == '/' && std::find(src_.begin() + std::ptrdiff_t(nameStart), src_.begin() + std::ptrdiff_t(i), u'&') ==
                                      src_.begin() + std::ptrdiff_t(i)) {
        token.endTag = src_.data() + nameStart;
        token.endTagLength = i - nameStart;
    } else {
        token.text = decodeEntities(nameStart, i, Strings::Interned);
    }
    pos_ = i;
    if (!skipWhitespace())
        return kXmlMalformedElement;
    // At the top of each pass the cursor is inside the source and on a unit that is not white;
    // each skipWhitespace check before it guarantees that, so src_[pos_] needs no test here.
    for (;;) {
        char16_t c = src_[pos_];
        if (c == '/' && pos_ + 1 < size && src_[pos_ + 1] == '>') {
            token.empty = true;
            pos_ += 2;
            return kXmlToken;
        }
        if (c == '>') {
            pos_++;
            return kXmlToken;
        }
        size_t an = pos_;
        while (pos_ < size && src_[pos_] != '=' && src_[pos_] != '>' && !isWhite(src_[pos_]))
            pos_++;
        // The name is empty when "=" comes first, as in "<a =\"1\">".
        if (pos_ == an || pos_ >= size)
            return kXmlMalformedElement;
        String* name = decodeEntities(an, pos_, Strings::Interned);
        if (!skipWhitespace() || src_[pos_] != '=')
            return kXmlMalformedElement;
        pos_++;
        if (!skipWhitespace())
            return kXmlMalformedElement;
        char16_t quote = src_[pos_];
        if (quote != '"' && quote != '\'')
            return kXmlMalformedElement;
        size_t vs = ++pos_;
        while (pos_ < size && src_[pos_] != quote) {
            // A raw "<" in a value reports the missing quote at once instead of searching on for
            // one. "&lt;" is unaffected, because the value is decoded only afterwards.
            if (src_[pos_] == '<')
                return kXmlUnterminatedAttribute;
            pos_++;
        }
        if (pos_ >= size)
            return kXmlUnterminatedAttribute;
        String* value = decodeEntities(vs, pos_, Strings::Plain);
        pos_++;
        // Name and value are added together, after both have been read, which keeps the list in
        // the pairs that attributeName and attributeValue index.
        token.attributes.add(reinterpret_cast<RefCountedObject*>(name));
        token.attributes.add(reinterpret_cast<RefCountedObject*>(value));
        // White space between attributes is optional: "a=\"1\"b=\"2\"" gives two.
        if (!skipWhitespace())
            return kXmlMalformedElement;
    }
}

// kXmlToken and kXmlEnd fall to the default, so a normal end of the source raises nothing.
VMErrorId xmlParseErrorId(int32_t result) {
    switch (result) {
    case kXmlUnterminatedCData: return kErrorXmlUnterminatedCData;
    case kXmlUnterminatedDeclaration: return kErrorXmlUnterminatedDeclaration;
    case kXmlUnterminatedDoctype: return kErrorXmlUnterminatedDoctype;
    case kXmlUnterminatedComment: return kErrorXmlUnterminatedComment;
    case kXmlMalformedElement: return kErrorXmlMalformedElement;
    case kXmlUnterminatedAttribute: return kErrorXmlUnterminatedAttribute;
    case kXmlUnterminatedProcessingInstruction: return kErrorXmlUnterminatedProcessingInstruction;
    default: return kErrorNone;
    }
}

// ---------------------------------------------------------------------------
// Tree building

namespace {

// Ignores case and checks only the first five units. "xmlnsfoo" passes too, so the caller has to
// look at what follows.
bool startsWithXmlns(String* name) {
    static const char kWord[] = "xmlns";
    if (name->length() < 5)
        return false;
    for (int32_t i = 0; i < 5; i++) {
        if (lower(char16_t(name->charAt(i))) != char16_t(kWord[i]))
            return false;
    }
    return true;
}

// Key of an attribute name for duplicate detection: interned local name and
// interned URI compare by identity, so one hash probe per attribute.
struct AttributeKey {
    String* local;
    String* uri;
    bool operator==(const AttributeKey& o) const { return local == o.local && uri == o.uri; }
};
struct AttributeKeyHash {
    size_t operator()(const AttributeKey& k) const {
        return std::hash<const void*>()(k.local) * 31 + std::hash<const void*>()(k.uri);
    }
};

// Makes two passes over the pairs. The first registers namespace declarations on the element, the
// second resolves the remaining names, so "<a p:x=\"1\" xmlns:p=\"u\"/>" finds p although it is
// declared last.
void setAttributesFromTag(VMCore* core, Toplevel* toplevel, XmlElementNode* element, const XmlTextToken& token,
                          String* tagName, Namespace* publicNamespace,
                          const std::vector<XmlElementNode*>& declaringAncestors) {
    element->clearAttributes();
    element->clearNamespaces();
    size_t pairs = token.attributeCount();
    auto isDeclaration = [](String* name) {
        return name->length() > 4 && startsWithXmlns(name) && (name->length() == 5 || name->charAt(5) == ':');
    };
    size_t counted = 0;
    for (size_t p = 0; p < pairs; p++) {
        String* name = token.attributeName(uint32_t(p));
        if (isDeclaration(name)) {
            // "xmlns:" with nothing after the colon names no prefix.
            if (name->length() == 6)
                toplevel->raiseTypeError(kErrorXmlBadQName, name);
            // Plain "xmlns" declares the empty prefix; for "xmlns:ab" the prefix starts at unit 6
            // and is "ab".
            ScriptValue prefix = name->length() == 5 ? core->emptyString()->toValue()
                                                     : core->internSubstring(name, 6, name->length())->toValue();
            Namespace* ns = core->newNamespaceFromPrefixAndUri(prefix, token.attributeValue(uint32_t(p))->toValue(), 0);
            // A prefix that is not an XML name leaves the namespace without
            // one, which declares nothing.
            if (ns)
                element->addInScopeNamespace(core, ns);
        } else {
            counted++;
        }
    }
    if (!counted)
        return;
    // Duplicates: a few attributes are compared in turn, more through a set.
    constexpr size_t kScannedAttributes = 8;
    // Used only when counted is at most kScannedAttributes, so fewCount cannot run past the array.
    // Larger tags fill the set instead.
    AttributeKey few[kScannedAttributes];
    size_t fewCount = 0;
    std::unordered_set<AttributeKey, AttributeKeyHash> seen;
    if (counted > kScannedAttributes)
        seen.reserve(counted);
    for (size_t p = 0; p < pairs; p++) {
        String* name = token.attributeName(uint32_t(p));
        if (isDeclaration(name))
            continue;
        auto* attribute = new (core->gc()) XmlValueNode(kXmlAttribute, element, token.attributeValue(uint32_t(p)));
        Namespace* ns = resolvePrefixedName(core, toplevel, element, name, XmlNameKind::Attribute, &declaringAncestors);
        if (!ns)
            ns = publicNamespace;
        // The key compares URIs by address, so a URI that is not interned yet must be interned
        // here. Otherwise two prefixes bound to equal URIs would hide a duplicate attribute.
        String* uri = !ns->uri() ? core->emptyString() : ns->uri()->isInterned() ? ns->uri() : core->internString(ns->uri());
        AttributeKey key{name, uri};
        bool duplicate;
        if (counted > kScannedAttributes) {
            duplicate = !seen.insert(key).second;
        } else {
            duplicate = std::find(few, few + fewCount, key) != few + fewCount;
            few[fewCount++] = key;
        }
        if (duplicate)
            toplevel->raiseTypeError(kErrorXmlDuplicateAttribute, name, tagName);
        attribute->setQName(core, name, ns);
        element->addAttribute(attribute);
    }
}

// An empty string counts as white space.
bool isWhitespaceText(String* s) {
    for (int32_t i = 0, n = s->length(); i < n; i++) {
        if (!isWhite(char16_t(s->charAt(i))))
            return false;
    }
    return true;
}

}  // namespace

XmlTreeNode* parseXmlTree(VMCore* core, Toplevel* toplevel, String* source, const XmlSettings& settings,
                          Namespace* defaultNamespace, Namespace* publicNamespace) {
    XmlTextParser parser(core, source);
    parser.internTextBelow = kInternTextBelow;
    parser.ignoreWhitespace = settings.ignoreWhitespace;
    parser.trimText = true;
    GC* gc = core->gc();

    // root is the first node made and the eventual result, and current is the innermost open
    // element. Once root is set and rootDone is false, current is not null, which the appendChild
    // calls below depend on.
    XmlTreeNode* root = nullptr;
    XmlElementNode* current = nullptr;
    XmlElementNode* wrapper = nullptr;
    // Without a wrapper: set once the single root is complete; what follows
    // may only be comments, processing instructions and white space.
    bool rootDone = false;
    // Whether each open element declares namespaces, and the open elements
    // that do (outermost first): prefix lookups visit only those, never the
    // whole (possibly very deep) chain of open elements.
    std::vector<bool> openDeclares;
    std::vector<XmlElementNode*> declaring;
    if (defaultNamespace) {
        wrapper = new (gc) XmlElementNode(nullptr);
        Namespace* ns = core->internNamespace(core->newNamespaceFromPrefixAndUri(
            core->emptyString()->toValue(), defaultNamespace->uri() ? defaultNamespace->uri()->toValue()
                                                                     : core->emptyString()->toValue(),
            0));
        wrapper->addInScopeNamespace(core, ns);
        wrapper->setQName(core, core->constant(VMCore::kStrParent), ns);
        root = wrapper;
        current = wrapper;
        // The wrapper counts as an open element that declares a namespace, so prefix lookups in
        // the top-level nodes reach the default namespace through it.
        openDeclares.push_back(true);
        declaring.push_back(wrapper);
    }

    // Places a finished text, CDATA, comment or processing instruction node. Without a wrapper,
    // such a node coming first becomes the whole tree and sets rootDone, so a tag after it is an
    // error.
    auto attach = [&](XmlTreeNode* node) {
        if (!root) {
            root = node;
            if (node->isElement())
                current = static_cast<XmlElementNode*>(node);
            else
                rootDone = true;
            return;
        }
        if (rootDone) {
            uint32_t k = node->kind();
            // Blank text gets this far only when ignoreWhitespace is off. A CDATA section is
            // rejected here even if blank.
            bool harmless = k == kXmlComment || k == kXmlProcessingInstruction ||
                            (k == kXmlText && isWhitespaceText(node->value()));
            if (!harmless)
                toplevel->raiseTypeError(kErrorXmlMarkupAfterRoot);
            return;  // nothing to attach it to: dropped
        }
        current->appendChild(toplevel, node);
    };

    // One token serves the whole loop, so its attribute storage is reused from tag to tag.
    XmlTextToken token(gc);
    int32_t result;
    while ((result = parser.next(token)) == kXmlToken) {
        switch (token.kind) {
        case kXmlTokenTag: {
            String* tag = token.text;
            // An end tag's name ("/" first) as units: the source's, or those
            // of its text when entities were decoded in it.
            std::u16string decoded;
            const char16_t* endTag = token.endTag;
            size_t endTagLength = token.endTagLength;
            if (!endTag && tag->length() > 0 && tag->charAt(0) == '/') {
                for (int32_t i = 0, n = tag->length(); i < n; i++)
                    decoded.push_back(char16_t(tag->charAt(i)));
                endTag = decoded.data();
                endTagLength = decoded.size();
            }
            if (endTag) {
                // The lines below dereference current, so they rely on raiseTypeError not
                // returning.
                if (!current || rootDone)
                    toplevel->raiseTypeError(kErrorXmlMarkupAfterRoot);
                String* local = current->localName();
                Namespace* ns = current->nameNamespace();
                bool prefixed = ns && isStringValue(ns->prefix()) && !stringOf(ns->prefix())->isEmpty();
                auto equalsTag = [&](const std::u16string& t) {
                    return t.size() == endTagLength && std::equal(t.begin(), t.end(), endTag);
                };
                // "/" then the prefix and ":" when the element has one, then
                // its local name: compared in place.
                auto matchesOpenTag = [&]() {
                    String* prefix = prefixed ? stringOf(ns->prefix()) : nullptr;
                    size_t at = 1;
                    // For an element p:a this is 1 + 2 + 1 = 4, the length of "/p:a". Comparing
                    // lengths first keeps every later read of endTag in bounds.
                    size_t expected = 1 + (prefix ? size_t(prefix->length()) + 1 : 0) + size_t(local->length());
                    if (endTagLength != expected)
                        return false;
                    if (prefix) {
                        if (!prefix->equalsUTF16(endTag + at, prefix->length()))
                            return false;
                        at += size_t(prefix->length());
                        if (endTag[at++] != ':')
                            return false;
                    }
                    return local->equalsUTF16(endTag + at, local->length());
                };
                // A second form is accepted: the local name without its prefix, provided the
                // element's URI equals that of the default XML namespace. If that URI is "u",
                // "<p:a xmlns:p=\"u\">" may be closed by "</a>".
                if (!matchesOpenTag()) {
                    std::u16string plain = u"/";
                    for (int32_t i = 0, n = local->length(); i < n; i++)
                        plain.push_back(char16_t(local->charAt(i)));
                    Namespace* dxns = core->defaultXmlNamespace();
                    if (!dxns)
                        toplevel->raiseTypeError(kErrorNoDefaultNamespace);
                    String* u1 = ns && ns->uri() ? ns->uri() : core->emptyString();
                    String* u2 = dxns->uri() ? dxns->uri() : core->emptyString();
                    if (!equalsTag(plain) || !u1->equals(u2)) {
                        if (current == root)
                            toplevel->raiseTypeError(kErrorXmlMarkupAfterRoot);
                        toplevel->raiseTypeError(kErrorXmlUnmatchedEndTag, local, local);
                    }
                }
                // The wrapper is not part of the source, so even a matching "</parent>" must not
                // close it.
                if (current == wrapper)
                    toplevel->raiseTypeError(kErrorXmlMarkupAfterRoot);
                // current stays on the root after it closes; rootDone alone tells a closed root
                // from one still open.
                if (current == root) {
                    rootDone = true;
                } else {
                    current = current->parent();
                    if (!openDeclares.empty()) {
                        // openDeclares has one entry per open element and says whether that
                        // element also has an entry in declaring. Both must be popped together, or
                        // later prefixes would resolve against closed elements.
                        if (openDeclares.back())
                            declaring.pop_back();
                        openDeclares.pop_back();
                    }
                }
                break;
            }
            if (rootDone)
                toplevel->raiseTypeError(kErrorXmlMarkupAfterRoot);
            auto* e = new (gc) XmlElementNode(nullptr);
            if (root)
                current->appendChild(toplevel, e);
            else
                root = e;
            // Must run before the tag's own name is resolved, since it registers the element's
            // declarations: in "<p:a xmlns:p=\"u\">" the prefix p comes from the same tag.
            setAttributesFromTag(core, toplevel, e, token, tag, publicNamespace, declaring);
            String* name = tag;
            Namespace* ns = resolvePrefixedName(core, toplevel, e, name, XmlNameKind::Element, &declaring);
            e->setQName(core, name, ns ? ns : publicNamespace);
            // An empty element has no end tag to undo these steps, so it never becomes current and
            // is never pushed.
            if (!token.empty) {
                current = e;
                bool declares = e->numNamespaces() > 0;
                openDeclares.push_back(declares);
                if (declares)
                    declaring.push_back(e);
            }
            else if (e == root)
                rootDone = true;
            break;
        }
        case kXmlTokenText: {
            String* text = token.text;
            // The tokenizer measured source units before decoding. Seven "&amp;" take 35 units and
            // come back plain, yet decode to 7 characters, so the length is tested again here.
            if (text->length() < int32_t(kInternTextBelow) && !text->isInterned())
                text = core->internString(text);
            attach(new (gc) XmlValueNode(kXmlText, nullptr, text));
            break;
        }
        case kXmlTokenCData:
            attach(new (gc) XmlValueNode(kXmlCData, nullptr, token.text));
            break;
        case kXmlTokenProcessingInstruction: {
            if (settings.ignoreProcessingInstructions)
                break;
            String* content = token.text;
            int32_t n = content->length();
            int32_t blank = 0;
            // The target ends at the first space, and white space after it is dropped: "t  a b"
            // gives target "t" and value "a b". Without a space the whole content is the target
            // and the value is empty.
            while (blank < n && content->charAt(blank) != ' ')
                blank++;
            String* target = core->internSubstring(content, 0, blank);
            int32_t v = blank;
            while (v < n && isWhite(char16_t(content->charAt(v))))
                v++;
            String* value = v < n ? content->substring(core, v, n) : core->emptyString();
            auto* pi = new (gc) XmlValueNode(kXmlProcessingInstruction, nullptr, value);
            pi->setQName(core, target, publicNamespace);
            attach(pi);
            break;
        }
        case kXmlTokenComment:
            if (!settings.ignoreComments)
                attach(new (gc) XmlValueNode(kXmlComment, nullptr, token.text));
            break;
        default:
            break;  // declarations and DOCTYPEs
        }
    }
    if (VMErrorId id = xmlParseErrorId(result))
        toplevel->raiseTypeError(id);
    // The source ended inside an element below the root or the wrapper.
    if (current && current != root && !rootDone)
        toplevel->raiseTypeError(kErrorXmlUnmatchedEndTag, current->localName(), current->localName());
    // The root itself was never closed. A wrapper is excluded because it stays open to the end by
    // design.
    if (!wrapper && root && root->isElement() && !rootDone && current == root)
        toplevel->raiseTypeError(kErrorXmlUnmatchedEndTag, current->localName(), current->localName());
    return root;
}

}  // namespace tuvo
