// The DOM-like XML document model of the zarvel.xml package: nodes are
// script objects linked through their public fields, parsed from the
// tokens of the VM's XML tokenizer (XMLParser); parse errors are thrown.
package zarvel.xml {
    public final class XMLNodeType {
        public static const ELEMENT_NODE:uint = 1;
        public static const TEXT_NODE:uint = 3;
        public static const CDATA_NODE:uint = 4;
        public static const PROCESSING_INSTRUCTION_NODE:uint = 7;
        public static const COMMENT_NODE:uint = 8;
        public static const DOCUMENT_TYPE_NODE:uint = 10;
        public static const XML_DECLARATION:uint = 13;
    }

    public class XMLNode {
        public var nodeType:uint;
        public var previousSibling:XMLNode;
        public var nextSibling:XMLNode;
        public var parentNode:XMLNode;
        public var firstChild:XMLNode;
        public var lastChild:XMLNode;
        public var nodeName:String;
        public var nodeValue:String;
        private var _childNodes:Array;
        private var _attributes:Object;

        public function XMLNode(type:uint, value:String) {
            _attributes = null;
            init(type, value);
        }

        private function init(type:uint, value:String):void {
            nodeType = type;
            if (type == XMLNodeType.ELEMENT_NODE)
                nodeName = value;
            else
                nodeValue = value;
        }

        public function get childNodes():Array {
            if (_childNodes == null) {
                _childNodes = [];
                for (var n:XMLNode = firstChild; n != null; n = n.nextSibling)
                    _childNodes.push(n);
            }
            return _childNodes;
        }

        public function get attributes():Object {
            if (_attributes == null)
                _attributes = {};
            return _attributes;
        }

        public function set attributes(value:Object):void { _attributes = value; }

        public function get prefix():String {
            if (nodeName == null)
                return null;
            var colon:int = nodeName.indexOf(":");
            return colon < 0 ? "" : nodeName.substring(0, colon);
        }

        public function get localName():String {
            if (nodeName == null)
                return null;
            var colon:int = nodeName.indexOf(":");
            return colon < 0 ? nodeName : nodeName.substring(colon + 1);
        }

        public function get namespaceURI():String {
            if (nodeName == null)
                return null;
            return getNamespaceForPrefix(prefix);
        }

        public function hasChildNodes():Boolean { return firstChild != null; }

        public function cloneNode(deep:Boolean):XMLNode {
            var c:XMLNode = new XMLNode(nodeType, nodeType == XMLNodeType.ELEMENT_NODE ? nodeName : nodeValue);
            if (_attributes != null) {
                var copy:Object = {};
                for (var name:String in _attributes)
                    copy[name] = _attributes[name];
                c.attributes = copy;
            }
            if (deep)
                for (var n:XMLNode = firstChild; n != null; n = n.nextSibling)
                    c.appendChild(n.cloneNode(true));
            return c;
        }

        public function removeNode():void {
            var parent:XMLNode = parentNode;
            if (parent == null)
                return;
            if (previousSibling != null)
                previousSibling.nextSibling = nextSibling;
            else
                parent.firstChild = nextSibling;
            if (nextSibling != null)
                nextSibling.previousSibling = previousSibling;
            else
                parent.lastChild = previousSibling;
            if (parent._childNodes != null) {
                var i:int = parent._childNodes.indexOf(this);
                if (i >= 0)
                    parent._childNodes.splice(i, 1);
            }
            parentNode = null;
            previousSibling = null;
            nextSibling = null;
        }

        private function isSelfOrAncestor(node:XMLNode):Boolean {
            for (var n:XMLNode = this; n != null; n = n.parentNode)
                if (n == node)
                    return true;
            return false;
        }

        public function insertBefore(node:XMLNode, before:XMLNode):void {
            if (before == null) {
                appendChild(node);
                return;
            }
            if (before.parentNode != this || node.parentNode == this)
                Error.throwError(Error, 2102);
            if (node == this || (node.firstChild != null && isSelfOrAncestor(node)))
                Error.throwError(Error, 2103);
            node.removeNode();
            var i:int = -1;
            if (_childNodes != null) {
                i = _childNodes.indexOf(before);
                if (i < 0)
                    Error.throwError(Error, 2102);
            }
            if (before.previousSibling != null)
                before.previousSibling.nextSibling = node;
            else
                firstChild = node;
            node.previousSibling = before.previousSibling;
            node.nextSibling = before;
            before.previousSibling = node;
            node.parentNode = this;
            if (_childNodes != null)
                _childNodes.splice(i, 0, node);
        }

        // Only a node with children can be an ancestor: a new node is
        // taken without walking up the tree (a parse appends every node so).
        public function appendChild(node:XMLNode):void {
            if (node == this || (node.firstChild != null && isSelfOrAncestor(node)))
                Error.throwError(Error, 2103);
            if (node.parentNode == this)
                return;
            node.removeNode();
            if (lastChild != null)
                lastChild.nextSibling = node;
            else
                firstChild = node;
            node.previousSibling = lastChild;
            node.nextSibling = null;
            node.parentNode = this;
            lastChild = node;
            if (_childNodes != null)
                _childNodes.push(node);
        }

        // Written without recursion: a tree as deep as its text allows.
        public function toString():String {
            if (nodeType != XMLNodeType.ELEMENT_NODE)
                return escapeXML(nodeValue);
            var out:Array = [];
            var stack:Array = [];
            var n:XMLNode = this;
            for (;;) {
                if (n.nodeType != XMLNodeType.ELEMENT_NODE) {
                    out.push(escapeXML(n.nodeValue));
                } else if (n is XMLDocument && n != this) {
                    out.push(n.toString());
                } else {
                    out.push(n.openTag());
                    if (n.firstChild != null) {
                        stack.push(n);
                        n = n.firstChild;
                        continue;
                    }
                }
                // Closes the elements whose children are all written.
                while (n != this && n.nextSibling == null) {
                    n = stack.pop();
                    if (n.nodeName != null)
                        out.push("</" + n.nodeName + ">");
                }
                if (n == this)
                    break;
                n = n.nextSibling;
            }
            return out.join("");
        }

        // "<name attributes>" or "<name attributes />"; without a name only
        // the attributes.
        private function openTag():String {
            var s:String = "";
            if (nodeName != null)
                s += "<" + nodeName;
            if (_attributes != null)
                for (var name:String in _attributes)
                    s += " " + name + "=\"" + escapeXML(String(_attributes[name])) + "\"";
            if (nodeName != null)
                s += firstChild != null ? ">" : " />";
            return s;
        }

        public function getNamespaceForPrefix(prefix:String):String {
            for (var n:XMLNode = this; n != null; n = n.parentNode) {
                if (n._attributes == null)
                    continue;
                for (var name:String in n._attributes) {
                    if (name.indexOf("xmlns") != 0)
                        continue;
                    if (name.charAt(5) != ":") {
                        if (prefix.length == 0)
                            return String(n._attributes[name]);
                    } else if (name.substring(6) == prefix) {
                        return String(n._attributes[name]);
                    }
                }
            }
            return null;
        }

        public function getPrefixForNamespace(ns:String):String {
            for (var n:XMLNode = this; n != null; n = n.parentNode) {
                if (n._attributes == null)
                    continue;
                for (var name:String in n._attributes) {
                    if (name.indexOf("xmlns") != 0 || n._attributes[name] != ns)
                        continue;
                    return name.charAt(5) != ":" ? "" : name.substring(6);
                }
            }
            return null;
        }

        public static function escapeXML(value:String):String {
            if (value == null)
                return "";
            return value.split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;")
                .split("\"").join("&quot;").split("'").join("&apos;");
        }
    }

    public class XMLDocument extends XMLNode {
        public static const kNoError:int = 0;
        public static const kEndOfDocument:int = -1;
        public static const kUnterminatedCdata:int = -2;
        public static const kUnterminatedXmlDeclaration:int = -3;
        public static const kUnterminatedDoctypeDeclaration:int = -4;
        public static const kUnterminatedComment:int = -5;
        public static const kMalformedElement:int = -6;
        public static const kOutOfMemory:int = -7;
        public static const kUnterminatedAttributeValue:int = -8;
        public static const kUnterminatedElement:int = -9;
        public static const kElementNeverBegun:int = -10;

        public var xmlDecl:Object = null;
        public var docTypeDecl:Object = null;
        public var idMap:Object = {};
        public var ignoreWhite:Boolean = false;

        public function XMLDocument(source:String = null) {
            super(XMLNodeType.ELEMENT_NODE, "");
            nodeName = null;
            if (source != null)
                parseXML(source);
        }

        public function createElement(name:String):XMLNode { return new XMLNode(XMLNodeType.ELEMENT_NODE, name); }

        public function createTextNode(text:String):XMLNode { return new XMLNode(XMLNodeType.TEXT_NODE, text); }

        override public function toString():String {
            var s:String = "";
            if (xmlDecl != null)
                s += xmlDecl;
            if (docTypeDecl != null)
                s += docTypeDecl;
            if (firstChild == null)
                return s + "<>";
            for (var n:XMLNode = firstChild; n != null; n = n.nextSibling)
                s += n.toString();
            return s;
        }

        public function parseXML(source:String):void {
            firstChild = null;
            lastChild = null;
            childNodes.splice(0);
            attributes = null;
            xmlDecl = null;
            docTypeDecl = null;
            var parser:XMLParser = new XMLParser();
            parser.startParse(source, ignoreWhite);
            var tag:XMLTag = new XMLTag();
            var current:XMLNode = this;
            var pending:int = kNoError;
            var code:int;
            while ((code = parser.getNext(tag)) == kNoError) {
                switch (tag.type) {
                case XMLNodeType.ELEMENT_NODE:
                    var element:XMLNode = new XMLNode(XMLNodeType.ELEMENT_NODE, tag.value);
                    if (tag.attrs != null) {
                        if ("id" in tag.attrs)
                            idMap[tag.attrs.id] = element;
                        element.attributes = tag.attrs;
                    }
                    if (tag.value.charCodeAt(0) == 47) {
                        if (tag.value.substring(1) == current.nodeName)
                            current = current.parentNode;
                        else
                            pending = kElementNeverBegun;
                    } else {
                        current.appendChild(element);
                        if (!tag.empty)
                            current = element;
                    }
                    break;
                case XMLNodeType.TEXT_NODE:
                case XMLNodeType.CDATA_NODE:
                    current.appendChild(new XMLNode(XMLNodeType.TEXT_NODE, tag.value));
                    break;
                case XMLNodeType.DOCUMENT_TYPE_NODE:
                    docTypeDecl = tag.value;
                    break;
                case XMLNodeType.XML_DECLARATION:
                    if (xmlDecl == null)
                        xmlDecl = "";
                    xmlDecl += "<?" + tag.value + "?>";
                    break;
                }
            }
            var status:int = code;
            if (code == kEndOfDocument)
                status = current != this ? kUnterminatedElement : pending;
            if (status == kNoError)
                return;
            nodeType = XMLNodeType.ELEMENT_NODE;
            previousSibling = nextSibling = parentNode = firstChild = lastChild = null;
            childNodes.splice(0);
            attributes = null;
            nodeName = "";
            nodeValue = null;
            switch (status) {
            case kMalformedElement: Error.throwError(Error, 1090); break;
            case kUnterminatedCdata: Error.throwError(Error, 1091); break;
            case kUnterminatedXmlDeclaration: Error.throwError(Error, 1092); break;
            case kUnterminatedDoctypeDeclaration: Error.throwError(Error, 1093); break;
            case kUnterminatedComment: Error.throwError(Error, 1094); break;
            case kOutOfMemory: Error.throwError(Error, 1000); break;
            case kUnterminatedAttributeValue: Error.throwError(Error, 1095); break;
            case kUnterminatedElement: Error.throwError(Error, 1096); break;
            case kElementNeverBegun:
                // The ids stay what content checks; the texts say what
                // went wrong with the XML (the ids' own texts are the
                // Stage's).
                throw new Error("XML parser failure: end tag without a start tag.", 2070);
            }
            throw new Error("XML parser failure: unterminated processing instruction.", 2071);
        }
    }

    public class XMLTag {
        public var type:uint;
        public var empty:Boolean;
        public var value:String;
        public var attrs:Object;
    }

    // The tokens of a text, read one at a time into an XMLTag.
    [native(cls="XMLParserClass", methods="auto")]
    public class XMLParser {
        // Four entries a token (type, value, empty, attributes), then the
        // code the text ended with.
        private var _tokens:Array;
        private var _at:int;

        private static native function _tokenize(source:String, ignoreWhite:Boolean):Array;

        public function startParse(source:String, ignoreWhite:Boolean):void {
            if (source == null)
                throw new TypeError("Parameter source must be non-null.", 2007);
            _tokens = _tokenize(source, ignoreWhite);
            _at = 0;
        }

        public function getNext(tag:XMLTag):int {
            if (tag == null)
                throw new TypeError("Parameter tag must be non-null.", 2007);
            if (_tokens == null)
                throw new TypeError("Parameter parser must be non-null.", 2007);
            if (_at + 4 >= _tokens.length)
                return int(_tokens[_tokens.length - 1]);
            tag.type = _tokens[_at];
            tag.value = _tokens[_at + 1];
            tag.empty = _tokens[_at + 2];
            tag.attrs = _tokens[_at + 3];
            _at += 4;
            return XMLDocument.kNoError;
        }
    }
}
