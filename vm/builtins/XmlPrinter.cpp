#include "vm/builtins/XmlPrinter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

bool isWhite(uint32_t c) {
    return c == 9 || c == 10 || c == 13 || c == 32;
}

// The printed text becomes one String, which holds fewer than 2^30 16-bit
// units: a text that could not become one is refused before it is built
// (MemoryError 1000 where script code runs), so that no deep or wide tree
// makes the printer ask the system for more memory than any result needs.
constexpr uint64_t kMaxTextUnits = uint64_t(1) << 30;

void ensureRoom(const std::u16string& out, uint64_t more) {
    if (uint64_t(out.size()) + more >= kMaxTextUnits)
        abortOnTooLargeAllocation(GC::current());
}

void appendAscii(std::u16string& out, const char* text) {
    for (; *text; text++)
        out.push_back(char16_t(*text));
}

void appendString(std::u16string& out, const String* s) {
    if (!s)
        return;
    ensureRoom(out, uint64_t(s->length()));
    for (int32_t i = 0, n = s->length(); i < n; i++)
        out.push_back(char16_t(s->charAt(i)));
}

std::u16string toU16(const String* s) {
    std::u16string r;
    appendString(r, s);
    return r;
}

void appendEscapedText(std::u16string& out, const String* s, bool trim) {
    int32_t start = 0;
    int32_t end = s ? s->length() : 0;
    if (trim) {
        while (start < end && isWhite(s->charAt(start)))
            start++;
        while (end > start && isWhite(s->charAt(end - 1)))
            end--;
    }
    ensureRoom(out, 5 * uint64_t(end - start));
    for (int32_t i = start; i < end; i++) {
        char16_t c = char16_t(s->charAt(i));
        switch (c) {
        case 0: appendAscii(out, "&#x0;"); break;
        case '&': appendAscii(out, "&amp;"); break;
        case '<': appendAscii(out, "&lt;"); break;
        case '>': appendAscii(out, "&gt;"); break;
        default: out.push_back(c);
        }
    }
}

void appendEscapedAttribute(std::u16string& out, const std::u16string& s) {
    ensureRoom(out, 6 * uint64_t(s.size()));
    for (char16_t c : s) {
        switch (c) {
        case 0: appendAscii(out, "&#x0;"); break;
        case 9: appendAscii(out, "&#x9;"); break;
        case 10: appendAscii(out, "&#xA;"); break;
        case 13: appendAscii(out, "&#xD;"); break;
        case '"': appendAscii(out, "&quot;"); break;
        case '&': appendAscii(out, "&amp;"); break;
        case '<': appendAscii(out, "&lt;"); break;
        default: out.push_back(c);
        }
    }
}

// CDATA content cannot hold "]]>": each one ends the section after "]]"
// and opens a new one for the ">".
void appendCData(std::u16string& out, const String* s) {
    appendAscii(out, "<![CDATA[");
    std::u16string v = toU16(s);
    ensureRoom(out, 5 * uint64_t(v.size()) + 12);
    size_t from = 0;
    for (size_t at; (at = v.find(u"]]>", from)) != std::u16string::npos; from = at + 2) {
        out.append(v, from, at + 2 - from);
        appendAscii(out, "]]><![CDATA[");
    }
    out.append(v, from, std::u16string::npos);
    appendAscii(out, "]]>");
}

// Comment text cannot hold "--" nor end with "-": a blank goes between such
// hyphens and after a final one, so the comment ends where it should.
void appendComment(std::u16string& out, const String* s) {
    appendAscii(out, "<!--");
    std::u16string v = toU16(s);
    ensureRoom(out, 2 * uint64_t(v.size()) + 3);
    for (size_t i = 0; i < v.size(); i++) {
        out.push_back(v[i]);
        if (v[i] == '-' && (i + 1 == v.size() || v[i + 1] == '-'))
            out.push_back(' ');
    }
    appendAscii(out, "-->");
}

// Processing-instruction text cannot hold "?>": a blank goes between them.
void appendPIValue(std::u16string& out, const String* s) {
    std::u16string v = toU16(s);
    ensureRoom(out, 2 * uint64_t(v.size()));
    for (size_t i = 0; i < v.size(); i++) {
        out.push_back(v[i]);
        if (v[i] == '?' && i + 1 < v.size() && v[i + 1] == '>')
            out.push_back(' ');
    }
}

bool emptyUri(const String* uri) {
    return !uri || uri->isEmpty();
}

bool sameText(const String* a, const String* b) {
    if (a == b)
        return true;
    if (!a || !b)
        return emptyUri(a) && emptyUri(b);
    return a->equals(b);
}

// A declared namespace while printing. prefix null: none yet.
struct Declared {
    String* prefix;
    String* uri;
};

constexpr int kPrefixLetters = 3;
constexpr uint32_t kThreeLetterPrefixes = 26 * 26 * 26;

}  // namespace

void XmlPrinter::print(const XmlTreeNode* top, std::u16string& out, Extent extent) {
    bool withChildren = extent == Extent::Whole;
    const bool pretty = settings_.prettyPrinting && settings_.prettyIndent >= 0;
    std::vector<Declared> declared;
    // Generated prefix strings, held where the collector sees them while the
    // output is built.
    CountedPointerList keepAlive(core_->gc(), 4);
    CountedPointerList inScope(core_->gc(), 8);

    auto blanks = [&](int32_t n) {
        if (pretty) {
            ensureRoom(out, uint64_t(n));
            out.append(size_t(n), u' ');
        }
    };
    // An entry of `declared` is hidden when a later entry binds its prefix.
    // One pass from the top marks the visible entries.
    std::vector<bool> shown;
    auto markVisible = [&]() {
        shown.assign(declared.size(), false);
        std::unordered_set<std::u16string> bound;
        for (size_t i = declared.size(); i-- > 0;)
            shown[i] = !declared[i].prefix || bound.insert(toU16(declared[i].prefix)).second;
    };
    auto findByUri = [&](const String* uri) -> int64_t {
        markVisible();
        for (size_t i = 0; i < declared.size(); i++) {
            if (shown[i] && sameText(declared[i].uri, uri))
                return int64_t(i);
        }
        return -1;
    };
    // A prefix no visible declaration uses: the empty one when free and
    // allowed, else the first free run of three letters, then (when all
    // of those are taken) longer runs. The candidates are finite per length
    // and the used set is finite, so the search always ends.
    auto generateNamespace = [&](String* uri, bool allowEmpty) -> String* {
        std::unordered_set<std::u16string> used;
        markVisible();
        for (size_t i = 0; i < declared.size(); i++) {
            if (declared[i].prefix && shown[i])
                used.insert(toU16(declared[i].prefix));
        }
        String* prefix = nullptr;
        if (allowEmpty && !used.count(std::u16string()))
            prefix = core_->emptyString();
        for (uint64_t n = 0; !prefix; n++) {
            std::u16string candidate;
            int letters = kPrefixLetters;
            uint64_t index = n;
            for (uint64_t span = kThreeLetterPrefixes; index >= span; span *= 26) {
                index -= span;
                letters++;
            }
            candidate.assign(size_t(letters), u'a');
            for (int k = letters - 1; k >= 0; k--, index /= 26)
                candidate[size_t(k)] = char16_t(u'a' + index % 26);
            if (!used.count(candidate)) {
                prefix = core_->internStringUTF16(candidate.data(), int32_t(candidate.size()));
                keepAlive.add(prefix);
            }
        }
        declared.push_back({prefix, uri});
        return prefix;
    };
    // The prefix of the namespace to print a name in namespace ns with: the
    // visible declaration of its URI, else a generated one.
    auto namespaceForPrinting = [&](Namespace* ns, NameKind kind) -> String* {
        bool isAttribute = kind == NameKind::Attribute;
        String* uri = ns ? ns->uri() : nullptr;
        int64_t at = findByUri(uri);
        if (at >= 0)
            return declared[size_t(at)].prefix;
        if (emptyUri(uri))
            return core_->emptyString();
        // An unprefixed attribute is in no namespace: an attribute in a
        // namespace always gets a real prefix.
        return generateNamespace(uri, !isAttribute);
    };
    auto appendQualified = [&](String* prefix, const XmlTreeNode* n) {
        if (prefix && !prefix->isEmpty()) {
            appendString(out, prefix);
            out.push_back(':');
        }
        appendString(out, n->localName());
    };

    struct Frame {
        const XmlTreeNode* node;
        uint32_t next;
        size_t mark;
        int32_t indent;
        int32_t childIndent;
        bool indentChildren;
        String* prefix;
    };
    std::vector<Frame> frames;

    // Writes one node; an element with children to print gets a frame.
    auto printNode = [&](const XmlTreeNode* n, int32_t indent) {
        blanks(indent);
        switch (n->kind()) {
        case kXmlText:
            appendEscapedText(out, n->value(), pretty);
            return;
        case kXmlCData:
            appendCData(out, n->value());
            return;
        case kXmlAttribute:
            appendEscapedAttribute(out, toU16(n->value()));
            return;
        case kXmlComment:
            appendComment(out, n->value());
            return;
        case kXmlProcessingInstruction:
            appendAscii(out, "<?");
            if (n->hasName()) {
                appendString(out, n->localName());
                out.push_back(' ');
            }
            appendPIValue(out, n->value());
            appendAscii(out, "?>");
            return;
        default:
            break;
        }
        size_t mark = declared.size();
        inScope.clear();
        // The printed ancestors' namespaces are in `declared` already: below
        // the top only the element's own declarations can add any (a walk
        // up the chain per element would make deep trees quadratic).
        if (n == top) {
            collectInScopeNamespaces(n, inScope);
        } else {
            for (uint32_t i = 0, c = n->numNamespaces(); i < c; i++)
                inScope.add(n->namespaceAt(i));
        }
        if (inScope.length() > 0) {
            // Visible (prefix, URI) pairs already declared by what was printed.
            markVisible();
            std::unordered_set<std::u16string> present;
            for (size_t j = 0; j < declared.size(); j++) {
                if (shown[j] && declared[j].prefix)
                    present.insert(toU16(declared[j].prefix) + u'\n' + toU16(declared[j].uri));
            }
            for (uint32_t i = 0; i < inScope.length(); i++) {
                auto* ns = static_cast<Namespace*>(inScope.get(i));
                String* p = isStringValue(ns->prefix()) ? stringOf(ns->prefix()) : nullptr;
                if (p && present.insert(toU16(p) + u'\n' + toU16(ns->uri())).second)
                    declared.push_back({p, ns->uri()});
            }
        }
        Namespace* own = n->nameNamespace();
        String* prefix = namespaceForPrinting(own ? own : publicNamespace_, NameKind::Element);
        std::vector<String*> attributePrefixes;
        for (uint32_t i = 0, c = n->numAttributes(); i < c; i++) {
            const XmlTreeNode* a = n->attributeAt(i);
            attributePrefixes.push_back(a->hasName() ? namespaceForPrinting(a->nameNamespace(), NameKind::Attribute)
                                                     : nullptr);
        }
        out.push_back('<');
        appendQualified(prefix, n);
        for (uint32_t i = 0, c = n->numAttributes(); i < c; i++) {
            const XmlTreeNode* a = n->attributeAt(i);
            if (!a->hasName())
                continue;
            out.push_back(' ');
            appendQualified(attributePrefixes[i], a);
            appendAscii(out, "=\"");
            appendEscapedAttribute(out, toU16(a->value()));
            out.push_back('"');
        }
        for (size_t i = mark; i < declared.size(); i++) {
            if (emptyUri(declared[i].uri))
                continue;
            appendAscii(out, " xmlns");
            if (!declared[i].prefix->isEmpty()) {
                out.push_back(':');
                appendString(out, declared[i].prefix);
            }
            appendAscii(out, "=\"");
            appendEscapedAttribute(out, toU16(declared[i].uri));
            out.push_back('"');
        }
        uint32_t count = n->numChildren();
        if (count == 0) {
            appendAscii(out, "/>");
            declared.resize(mark);
            return;
        }
        out.push_back('>');
        if (!withChildren) {
            declared.resize(mark);
            return;
        }
        const XmlTreeNode* only = n->childAt(0);
        bool indentChildren = count > 1 || (only && only->kind() != kXmlText && only->kind() != kXmlCData);
        // Deep trees indent far: the sum saturates (any indent that large is
        // refused when it is written).
        int64_t deeper = int64_t(indent) + settings_.prettyIndent;
        int32_t childIndent = settings_.prettyPrinting && indentChildren ? int32_t(std::min<int64_t>(deeper, INT32_MAX)) : 0;
        frames.push_back({n, 0, mark, indent, childIndent, indentChildren, prefix});
    };

    printNode(top, 0);
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next < f.node->numChildren()) {
            const XmlTreeNode* child = f.node->childAt(f.next++);
            if (!child)
                continue;
            if (pretty && f.indentChildren)
                out.push_back('\n');
            int32_t indent = f.childIndent;
            printNode(child, indent);
            continue;
        }
        if (pretty && f.indentChildren) {
            out.push_back('\n');
            blanks(f.indent);
        }
        appendAscii(out, "</");
        appendQualified(f.prefix, f.node);
        out.push_back('>');
        declared.resize(f.mark);
        frames.pop_back();
    }
}

String* XmlPrinter::toXMLString(const XmlTreeNode* node, Extent extent) {
    std::u16string out;
    print(node, out, extent);
    return core_->newStringUTF16(out.data(), int32_t(out.size()));
}

String* XmlPrinter::toString(const XmlTreeNode* node) {
    uint32_t k = node->kind();
    if (k == kXmlAttribute || k == kXmlText || k == kXmlCData)
        return node->value() ? node->value() : core_->emptyString();
    if (!node->hasSimpleContent())
        return toXMLString(node);
    std::u16string out;
    for (uint32_t i = 0, n = node->numChildren(); i < n; i++) {
        const XmlTreeNode* c = node->childAt(i);
        if (c && (c->kind() == kXmlText || c->kind() == kXmlCData))
            appendString(out, c->value());
    }
    return core_->newStringUTF16(out.data(), int32_t(out.size()));
}

}  // namespace tuvo
