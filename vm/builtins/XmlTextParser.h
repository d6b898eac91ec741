// XML text to node trees: a lenient tokenizer (tags, text, CDATA, comments,
// processing instructions, declarations, DOCTYPEs; entity references
// decoded) and the tree builder over it, which resolves namespace prefixes
// and reports failures as TypeErrors.
//
// The builder is iterative: nesting depth costs heap, not native stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/builtins/XmlTreeNode.h"
#include "vm/core/ErrorMessages.h"

namespace tuvo {

class String;
class Toplevel;
class VMCore;

enum XmlTokenKind : int32_t {
    kXmlTokenTag = 1,
    kXmlTokenText = 3,
    kXmlTokenCData = 4,
    kXmlTokenProcessingInstruction = 7,
    kXmlTokenComment = 8,
    kXmlTokenDoctype = 10,
    kXmlTokenDeclaration = 13,
};

// Result codes of XmlTextParser::next.
enum XmlParseResult : int32_t {
    kXmlToken = 0,
    kXmlEnd = -1,
    kXmlUnterminatedCData = -2,
    kXmlUnterminatedDeclaration = -3,
    kXmlUnterminatedDoctype = -4,
    kXmlUnterminatedComment = -5,
    kXmlMalformedElement = -6,
    kXmlUnterminatedAttribute = -8,
    kXmlUnterminatedProcessingInstruction = -11,
};

// Lives on the stack, where the collector's scan finds its list storage.
struct XmlTextToken {
    explicit XmlTextToken(GC* gc) : attributes(gc, 8) {}
    void clear() {
        text = nullptr;
        endTag = nullptr;
        endTagLength = 0;
        kind = 0;
        empty = false;
        // One by one: a clear gives the list's storage back, and the next
        // tag's attributes would take new storage again.
        while (attributes.length())
            attributes.removeLast();
    }
    uint32_t attributeCount() const { return attributes.length() / 2; }
    String* attributeName(uint32_t i) const { return reinterpret_cast<String*>(attributes.get(2 * i)); }
    String* attributeValue(uint32_t i) const { return reinterpret_cast<String*>(attributes.get(2 * i + 1)); }

    String* text = nullptr;
    // A tag whose name begins "/" and holds no entity reference: its name's
    // units in the source (text stays null; they last until the next call).
    const char16_t* endTag = nullptr;
    size_t endTagLength = 0;
    int32_t kind = 0;
    bool empty = false;
    // name, value, name, value ... in source order.
    CountedPointerList attributes;
};

class XmlTextParser {
public:
    // keepAfterNul: parse the whole source; otherwise it ends at its first
    // NUL character.
    XmlTextParser(VMCore* core, String* source, bool keepAfterNul = false);

    int32_t next(XmlTextToken& token);
    bool skipWhitespace();
    // Interned: names (compared by address), remembered for the names that
    // follow; InternedText: interned, not remembered (text that seldom
    // repeats); Plain: text and values.
    enum class Strings { Plain, Interned, InternedText };
    String* decodeEntities(size_t start, size_t end, Strings strings);

    bool ignoreWhitespace = false;
    bool trimText = false;
    // Text runs shorter than this (in source units) come back interned.
    size_t internTextBelow = 0;

private:
    enum class LetterCase { Exact, Ignored };
    bool startsWith(const char* literal, LetterCase letters) const;
    size_t find(const char* literal, size_t from) const;
    String* makeString(size_t start, size_t end, Strings strings);
    String* finishString(const char16_t* units, size_t length, Strings strings);

    // next past a "<?" or "<!", and past a "<" that opens a tag.
    int32_t nextMarkup(XmlTextToken& token);
    int32_t nextTag(XmlTextToken& token);

    // An interned name, remembered by its units: the names of a document
    // repeat, and most are looked up in the VM's table once.
    String* internName(const char16_t* units, size_t length);

    static constexpr int kNameCacheBits = 8;
    static constexpr uint32_t kNameCacheSize = 1u << kNameCacheBits;
    static constexpr size_t kNameCacheUnits = 16;
    struct NameEntry {
        String* name = nullptr;
        uint32_t length = 0;
        char16_t units[kNameCacheUnits];
    };

    VMCore* core_;
    NameEntry names_[kNameCacheSize];
    // Holds the remembered names (the intern table holds them weakly); the
    // parser lives on the stack, where the collector finds the storage.
    CountedPointerList heldNames_;
    std::u16string src_;
    size_t pos_ = 0;
};

// The TypeError id a tokenizer result code raises (kErrorNone for none).
VMErrorId xmlParseErrorId(int32_t result);

// Builds the tree of source. With a default namespace the top-level nodes
// become the children of a wrapper element named "parent" in it (the root
// returned); without one the document must have a single root: after it
// only comments, processing instructions and white space may follow
// (TypeError 1088 otherwise). Returns null for a source with no node.
XmlTreeNode* parseXmlTree(VMCore* core, Toplevel* toplevel, String* source, const XmlSettings& settings,
                          Namespace* defaultNamespace, Namespace* publicNamespace);

}  // namespace tuvo
