// The package-level functions of the builtin block whose bodies are native:
// the URI coding functions, escape and unescape, parseInt and parseFloat,
// isNaN, isFinite and isXMLName. String arguments may be null (they then
// read as the text "null"). Failures raise URIError 1052 naming the
// function.
//
// Surrogate pairs are encoded by the standard rule in every content
// version: the older combination of a pair wrote escapes of a code point
// that was never in the text.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class String;
class Toplevel;

namespace globals {

String* encodeURI(Toplevel* toplevel, String* s);
String* encodeURIComponent(Toplevel* toplevel, String* s);
String* decodeURI(Toplevel* toplevel, String* s);
String* decodeURIComponent(Toplevel* toplevel, String* s);
String* escape(Toplevel* toplevel, String* s);
String* unescape(Toplevel* toplevel, String* s);
double parseInt(Toplevel* toplevel, String* s, int32_t radix);
double parseFloat(Toplevel* toplevel, String* s);
bool isNaN(double d);
bool isFinite(double d);
bool isXMLName(Toplevel* toplevel, ScriptValue v);

}  // namespace globals
}  // namespace tuvo
