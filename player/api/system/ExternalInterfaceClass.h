// The native half of zarvel.external.ExternalInterface: the host's
// evaluate and call-out operations, the helper script given to the page
// once, the registered callbacks' entry for calls from the page, and the
// JavaScript string quoting of the script half.
#pragma once

#include <string>

namespace tuvo {

class CorePlayer;

// The page calls a function content registered: request is the XML invoke
// element, answer the value element (or "<exception>") the callback gave.
// False when no content registered a callback or the call failed with a
// script error. Runs inside a player entry.
bool externalInterfaceCallIn(CorePlayer* player, const std::string& request, std::string* answer);

// The text a JavaScript parser reads as the string: in double quotes, with
// the quote, the backslash, "/", the control characters and the line and
// paragraph separators (U+2028, U+2029) escaped.
std::u16string quoteForJavaScript(const char16_t* units, size_t length);

// The helper functions the page is given (__zarvel__toXML and its four
// helpers), which write a page value in the XML call format.
extern const char kExternalInterfaceHelperScript[];

}  // namespace tuvo
