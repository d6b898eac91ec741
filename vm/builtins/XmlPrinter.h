// Node trees back to XML text: toXMLString and toString of XML values.
//
// The printer walks the tree with an explicit stack, so any depth prints
// without native recursion. It declares the namespaces an element needs
// where it first needs them, generating prefixes for namespaces that have
// none. The output is always well-formed where the tree allows it: CDATA
// content holding "]]>" is split over two sections, and comment and
// processing-instruction text that would end the markup early is broken up.
#pragma once

#include <cstdint>
#include <string>

#include "vm/builtins/XmlTreeNode.h"

namespace tuvo {

class String;
class VMCore;

class XmlPrinter {
public:
    XmlPrinter(VMCore* core, const XmlSettings& settings, Namespace* publicNamespace)
        : core_(core), settings_(settings), publicNamespace_(publicNamespace) {}

    // Whole: a node and its subtree; StartTagOnly: an element's start tag
    // alone.
    enum class Extent { Whole, StartTagOnly };
    // The XML text of node.
    String* toXMLString(const XmlTreeNode* node, Extent extent = Extent::Whole);
    // Appends the XML text of node to out.
    void print(const XmlTreeNode* node, std::u16string& out, Extent extent = Extent::Whole);
    // The string conversion: the raw value of attributes and texts, the
    // text content of an element with simple content, else the XML text.
    String* toString(const XmlTreeNode* node);

private:
    VMCore* core_;
    XmlSettings settings_;
    Namespace* publicNamespace_;
};

}  // namespace tuvo
