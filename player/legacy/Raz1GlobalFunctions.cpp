// The legacy global functions (native class 100): escape and unescape,
// the integer and float parses, the debugger trace and the decoding of XML
// character entities.
//
// The integer parse keeps the legacy rules, which differ from ECMAScript's:
// without a radix a text that is "0" followed only by octal digits is read
// in radix 8, a "0x" prefix is taken only at the very start (after a sign
// the digits start behind the "0", so the "x" ends the parse: NaN), and no
// white space is skipped before a prefix.
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/base/LegacyNumberFormat.h"
#include "player/base/NumericHelpers.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/legacy/LegacyValueHelpers.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/legacy/xml/Raz1XmlNode.h"

namespace tuvo {

namespace {

enum GlobalFunction : uintptr_t {
    kEscape = 0,
    kUnescape = 1,
    kParseInt = 2,
    kParseFloat = 3,
    kDebuggerTrace = 4,
    kDecodeEntities = 5,
};

// "%XX" escapes become their bytes; everything else (a "+" included) stays.
std::string decodeUrlEscape(const char* text) {
    std::string out;
    for (const char* p = text; *p;) {
        if (p[0] == '%' && p[1] && p[2]) {
            int32_t hi = hexDigitValue(uint8_t(p[1])), lo = hexDigitValue(uint8_t(p[2]));
            if (hi >= 0 && lo >= 0) {
                out += char(hi << 4 | lo);
                p += 3;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

double parseInteger(CorePlayer* player, const char* text, Raz1NativeCall& call) {
    bool hex = isHexNumberString(text);
    if (call.argc >= 2) {
        double r = player->raz1()->toNumber(call.args[1]);
        int32_t radix = r >= 2 && r < 37 ? int32_t(r) : 0;
        return parseIntegerInRadix(hex ? text + 2 : text, radix);
    }
    if (hex)
        return parseIntegerInRadix(text + 2, 16);
    return parseIntegerInRadix(text, isOctalNumberString(text) ? 8 : 10);
}

}  // namespace

void raz1DispatchGlobalFunctions(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    call.args[0] = player->raz1()->toStringValue(call.args[0]);
    switch (call.methodNumber) {
    case kEscape: {
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        ZarvelString out;
        out.appendEscaped(text.get(), player->runningSwfVersion(), 0, ZarvelString::EscapedBytes::Utf8);
        call.result = player->raz1()->newString(out.c_str());
        return;
    }
    case kUnescape: {
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        call.result = player->raz1()->newString(decodeUrlEscape(text.get()).c_str());
        return;
    }
    case kParseInt: {
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        call.result = player->raz1()->newNumber(parseInteger(player, text.get(), call));
        return;
    }
    case kParseFloat: {
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        double x;
        if (!parseLegacyDecimal(text.get(), &x, NumberText::Lenient))
            x = getNaN();
        call.result = player->raz1()->newNumber(x);
        return;
    }
    case kDebuggerTrace: {
        DebuggerAgent* agent = player->debuggerAgent();
        if (agent && agent->isConnected()) {
            OwnedCString text(player->raz1()->toCString(call.args[0]));
            agent->sendTrace(text.get());
        }
        return;
    }
    case kDecodeEntities:
        if (WideString* decoded = decodeXmlEntities(player, call.args[0].string()))
            call.result = Raz1Value::fromString(decoded);
        return;
    default:
        return;
    }
}

}  // namespace tuvo
