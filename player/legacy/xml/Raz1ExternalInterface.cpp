// Legacy native class 14: ExternalInterface for ActionScript 1 and 2
// content, by method number. Evaluation and calls out go to the page host
// the shell installed (player/core/ExternalHost.h; none on the desktop,
// where they answer null). The page cannot call legacy functions here, so
// registering one answers false rather than promise calls that never come.
#include <cstdlib>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/ExternalHost.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/legacy/xml/Raz1XmlNode.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

enum LegacyExternalMethod : uintptr_t {
    kLegacyExternalInitJS = 0,
    kLegacyExternalObjectId = 1,
    kLegacyExternalAddCallback = 2,
    kLegacyExternalEvaluate = 3,
    kLegacyExternalCallOut = 4,
    kLegacyExternalEscape = 5,
    kLegacyExternalUnescape = 6,
    kLegacyExternalQuote = 7,
    kLegacyExternalIsActiveX = 8,
    kLegacyExternalNothing = 100,
};

std::u16string unitsOf(CorePlayer* player, Raz1Value v) {
    WideString* s = player->raz1()->toStringValue(v).string();
    return s ? std::u16string(s->chars(), size_t(s->length())) : std::u16string();
}

std::string utf8Of(CorePlayer* player, Raz1Value v) {
    WideString* s = player->raz1()->toStringValue(v).string();
    if (!s)
        return std::string();
    char* utf8 = s->toUtf8Copy();
    std::string out = utf8 ? utf8 : "";
    systemFree(utf8);
    return out;
}

// The escape, unescape and quote methods answer null for an empty result
// in content of SWF 8 and older.
Raz1Value textResult(CorePlayer* player, const std::u16string& text) {
    if (text.empty() && player->runningSwfVersion() <= 8)
        return Raz1Value::null();
    return Raz1Value::fromString(WideString::make(player->collector(), text.data(), int32_t(text.size()),
                                                  StringOrigin::Unicode));
}

// Exactly the five entities; any other "&" stays.
std::u16string unescaped(const std::u16string& in) {
    static const struct {
        const char16_t* entity;
        char16_t c;
    } kEntities[] = {{u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&lt;", u'<'}, {u"&gt;", u'>'}};
    std::u16string out;
    for (size_t i = 0; i < in.size();) {
        bool matched = false;
        if (in[i] == u'&') {
            for (const auto& e : kEntities) {
                std::u16string_view name(e.entity);
                if (in.compare(i, name.size(), name) == 0) {
                    out.push_back(e.c);
                    i += name.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            out.push_back(in[i++]);
    }
    return out;
}

// The text inside a JavaScript string literal (no quotes around it). The
// backslash and the line and paragraph separators are escaped too: left
// as they are, a string could end the page's literal early.
std::u16string quoted(const std::u16string& in) {
    std::u16string out;
    for (char16_t c : in) {
        switch (c) {
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case 0x2028: out += u"\\u2028"; break;
        case 0x2029: out += u"\\u2029"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The host's answer as a string value; null without one.
Raz1Value hostAnswer(CorePlayer* player, bool answered, const std::string& answer) {
    return answered ? player->raz1()->newString(answer.c_str()) : Raz1Value::null();
}

}  // namespace

void raz1DispatchXmlEscape(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    uintptr_t method = call.methodNumber;
    if (method >= kLegacyExternalAddCallback && method <= kLegacyExternalQuote && call.argc >= 1)
        player->raz1()->objectToStringValue(&call.args[0]);
    ExternalInterfaceHost* host = player->isRootPlayer() ? externalInterfaceHost() : nullptr;
    switch (method) {
    case kLegacyExternalInitJS: break;
    case kLegacyExternalObjectId: call.result = Raz1Value::null(); break;
    case kLegacyExternalAddCallback: call.result = Raz1Value::fromBool(false); break;
    case kLegacyExternalEvaluate:
    case kLegacyExternalCallOut: {
        call.result = Raz1Value::null();
        if (call.argc < 1 || !host)
            break;
        std::string text = utf8Of(player, call.args[0]);
        if (text.empty())
            break;
        std::string answer;
        bool answered =
            method == kLegacyExternalEvaluate ? host->evaluate(text, &answer) : host->callOut(text, &answer);
        call.result = hostAnswer(player, answered, answer);
        break;
    }
    case kLegacyExternalEscape: {
        WideString* text = escapeXmlEntities(player, player->raz1()->toStringValue(call.arg(0)).string());
        call.result = textResult(player, text ? std::u16string(text->chars(), size_t(text->length())) : u"");
        break;
    }
    case kLegacyExternalUnescape: call.result = textResult(player, unescaped(unitsOf(player, call.arg(0)))); break;
    case kLegacyExternalQuote: call.result = textResult(player, quoted(unitsOf(player, call.arg(0)))); break;
    case kLegacyExternalIsActiveX:
    case kLegacyExternalNothing: call.result = Raz1Value::fromBool(false); break;
    default: break;
    }
}

}  // namespace tuvo
