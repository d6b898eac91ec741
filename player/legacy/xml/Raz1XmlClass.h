// The legacy XML and XMLNode classes: native class 253 of the legacy table
// (the two constructors and the node and document methods) and the native
// properties of node and document objects; and how native code attaches a
// document or node to a legacy object.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;
class WideString;
class Raz1XmlDocument;
class Raz1XmlNode;
struct Raz1NativeCall;

// The methods of class 253, by number.
enum Raz1XmlMethod : uintptr_t {
    kXmlNodeConstructor = 0,
    kXmlCloneNode = 1,
    kXmlRemoveNode = 2,
    kXmlInsertBefore = 3,
    kXmlAppendChild = 4,
    kXmlHasChildNodes = 5,
    kXmlToString = 6,
    kXmlNamespaceForPrefix = 7,
    kXmlPrefixForNamespace = 8,
    kXmlConstructor = 9,
    kXmlCreateElement = 10,
    kXmlCreateTextNode = 11,
    kXmlParse = 12,
    kXmlLoadVarsConstructor = 13,
};

// The node becomes the object's native data, and the object's kind XMLNode
// (11), respectively XML (10).
void attachRaz1XmlNode(Raz1Value object, Raz1XmlNode* node);
void attachRaz1XmlDocument(Raz1Value object, Raz1XmlDocument* document);
// The node of an object of kind 10 or 11, the document of one of kind 10.
Raz1XmlNode* raz1XmlNodeOf(Raz1Value value);
Raz1XmlDocument* raz1XmlDocumentOf(Raz1Value value);
// The properties of the lists on the object's prototype (once each).
void installXmlNodeProperties(Raz1Object* object);
void installXmlDocumentProperties(Raz1Object* object);

// A new legacy XML value of the text (the AMF0 reader's): an object of the
// global "XML" class holding a document parsed from it.
Raz1Value newRaz1XmlValue(CorePlayer* player, WideString* text);

void xmlDocumentPropertyHandler(Raz1NativeCall& call);
void xmlNodePropertyHandler(Raz1NativeCall& call);

}  // namespace tuvo
