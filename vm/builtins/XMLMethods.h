// The native methods of XML (the E4X instance methods and the settings of
// the class object). XMLList's one-item methods call these with the item as
// receiver. Natives take (receiver, arguments) in argv; argc counts the
// arguments.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class MethodEnv;

#define TUVO_XML_NATIVE(name) ScriptValue native_XML_##name(MethodEnv* env, int32_t argc, ScriptValue* argv)
TUVO_XML_NATIVE(toString);
TUVO_XML_NATIVE(toXMLString);
TUVO_XML_NATIVE(hasOwnProperty);
TUVO_XML_NATIVE(propertyIsEnumerable);
TUVO_XML_NATIVE(addNamespace);
TUVO_XML_NATIVE(appendChild);
TUVO_XML_NATIVE(attribute);
TUVO_XML_NATIVE(attributes);
TUVO_XML_NATIVE(child);
TUVO_XML_NATIVE(childIndex);
TUVO_XML_NATIVE(children);
TUVO_XML_NATIVE(comments);
TUVO_XML_NATIVE(contains);
TUVO_XML_NATIVE(copy);
TUVO_XML_NATIVE(descendants);
TUVO_XML_NATIVE(elements);
TUVO_XML_NATIVE(hasComplexContent);
TUVO_XML_NATIVE(hasSimpleContent);
TUVO_XML_NATIVE(inScopeNamespaces);
TUVO_XML_NATIVE(insertChildAfter);
TUVO_XML_NATIVE(insertChildBefore);
TUVO_XML_NATIVE(localName);
TUVO_XML_NATIVE(name);
TUVO_XML_NATIVE(_namespace);
TUVO_XML_NATIVE(namespaceDeclarations);
TUVO_XML_NATIVE(nodeKind);
TUVO_XML_NATIVE(normalize);
TUVO_XML_NATIVE(parent);
TUVO_XML_NATIVE(processingInstructions);
TUVO_XML_NATIVE(prependChild);
TUVO_XML_NATIVE(removeNamespace);
TUVO_XML_NATIVE(replace);
TUVO_XML_NATIVE(setChildren);
TUVO_XML_NATIVE(setLocalName);
TUVO_XML_NATIVE(setName);
TUVO_XML_NATIVE(setNamespace);
TUVO_XML_NATIVE(text);
TUVO_XML_NATIVE(notification);
TUVO_XML_NATIVE(setNotification);
TUVO_XML_NATIVE(get_ignoreComments);
TUVO_XML_NATIVE(set_ignoreComments);
TUVO_XML_NATIVE(get_ignoreProcessingInstructions);
TUVO_XML_NATIVE(set_ignoreProcessingInstructions);
TUVO_XML_NATIVE(get_ignoreWhitespace);
TUVO_XML_NATIVE(set_ignoreWhitespace);
TUVO_XML_NATIVE(get_prettyPrinting);
TUVO_XML_NATIVE(set_prettyPrinting);
TUVO_XML_NATIVE(get_prettyIndent);
TUVO_XML_NATIVE(set_prettyIndent);
#undef TUVO_XML_NATIVE

}  // namespace tuvo
