// The legacy XML tokens (native class 300): an XML text cut into a flat
// list of token objects for the legacy XML parser, each with its "type"
// (1 element tag, 3 text, 4 XML declaration, 5 DOCTYPE, 6 CDATA), its
// "value" (the element's name, "/" first for an end tag; the text; the
// whole declaration), "empty" (a tag closed by "/>") and "attrs" (one
// string member per attribute, the last attribute of the tag first). The
// answer is 0 when the text ended cleanly, else the scanner's failure code.
//
// The text is the C string of the running content (UTF-8 from version 6,
// bytes before): names, values and texts have their entity references
// decoded here, in those bytes.
#include <cstring>
#include <optional>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/xml/Raz1XmlScanner.h"
#include "player/security/SecurityContextTable.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

namespace {

// The named references the legacy XML knows, with their code points.
struct NamedEntity {
    const char* name;
    uint32_t code;
};
constexpr NamedEntity kNamedEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'},
                                         {"apos", '\''}, {"nbsp", 0xA0}};

bool sameNoCase(const char* a, size_t length, const char* name) {
    size_t i = 0;
    for (; name[i]; ++i)
        if (i >= length || lowerAscii(a[i]) != name[i])
            return false;
    return i == length;
}

// The number of a character reference ("#" and decimal digits, or "#x" and
// hexadecimal digits, up to the first other character); false without a
// digit. Values beyond the code points stop growing.
bool referenceCode(const char* ref, size_t length, uint32_t* out) {
    if (length < 2 || ref[0] != '#')
        return false;
    bool hex = ref[1] == 'x';
    size_t i = hex ? 2 : 1, first = i;
    uint32_t value = 0;
    for (; i < length; ++i) {
        char c = ref[i];
        int32_t d = c >= '0' && c <= '9'                ? c - '0'
                    : hex && c >= 'a' && c <= 'f'       ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                                        : -1;
        if (d < 0)
            break;
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + uint32_t(d);
    }
    *out = value;
    return i > first;
}

// A character in the text's bytes: below version 6 one byte below 256, else
// two (high byte first); from version 6 UTF-8. False for what no text can
// hold (0, surrogates, beyond the code points): the reference then stays.
bool appendCode(std::string& out, uint32_t code, int32_t version) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    if (version <= 5) {
        if (code > 0xFFFF)
            return false;
        if (code >= 256)
            out.push_back(char(code >> 8));
        out.push_back(char(code & 0xFF));
        return true;
    }
    uint8_t bytes[6];
    int n = encodeUtf8(code, bytes);
    out.append(reinterpret_cast<const char*>(bytes), size_t(n));
    return true;
}

// The span with its entity references decoded: a reference runs from "&"
// to the next ";"; one that does not decode stays as written.
std::string decoded(const char* text, XmlSpan span, int32_t version) {
    const char* p = text + span.start;
    size_t n = span.length;
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != '&') {
            out.push_back(p[i]);
            continue;
        }
        const void* semi = std::memchr(p + i + 1, ';', n - i - 1);
        if (!semi) {
            out.push_back('&');
            continue;
        }
        const char* ref = p + i + 1;
        size_t length = size_t(static_cast<const char*>(semi) - ref);
        uint32_t code = 0;
        bool found = referenceCode(ref, length, &code);
        for (const NamedEntity& e : kNamedEntities)
            if (!found && sameNoCase(ref, length, e.name)) {
                code = e.code;
                found = true;
            }
        if (found && appendCode(out, code, version))
            i += length + 1;
        else
            out.push_back('&');
    }
    return out;
}

std::string raw(const char* text, XmlSpan span) { return std::string(text + span.start, span.length); }

}  // namespace

namespace Raz1XmlNatives {

void tokenize(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.argc != 3 || !call.args[1].isObject())
        return;
    Raz1Object* list = call.args[1].object();
    bool ignoreWhite = player->toBoolean(call.args[2]);
    Raz1Object* self = player->toObject(call.thisValue);
    std::optional<SecurityContextScope> context;
    if (self && self->securityContext())
        context.emplace(player, self->securityContext());
    int32_t version = player->currentSwfVersion();
    OwnedCString source(player->toCString(call.args[0]));
    const char* text = source.get();
    XmlScanner<char> scanner(text, std::strlen(text), version, ignoreWhite);
    XmlScannedToken token;
    int32_t result = 0;
    auto string = [&](const std::string& s) { return player->stringFromBytes(s.c_str(), version); };
    for (int32_t i = 0; (result = scanner.next(token)) == kXmlToken; ++i) {
        Raz1Object* o = player->newObject();
        Raz1Object* attrs = player->newObject();
        if (!o || !attrs)
            return;
        bool decodes = token.kind == kXmlElementToken || token.kind == kXmlTextToken;
        o->setMemberByName("type", player->newNumber(token.kind), 0);
        o->setMemberByName("value", string(decodes ? decoded(text, token.span, version) : raw(text, token.span)), 0);
        o->setMemberByName("empty", Raz1Value::fromBool(token.empty), 0);
        for (auto a = token.attributes.rbegin(); a != token.attributes.rend(); ++a)
            attrs->setMember(string(decoded(text, a->name, version)), string(decoded(text, a->value, version)), 0);
        o->setMemberByName("attrs", Raz1Value::fromObject(attrs), 0);
        list->setMember(string(std::to_string(i)), Raz1Value::fromObject(o), 0);
    }
    call.result = player->newNumber(result == kXmlEnd ? 0 : result);
}

}  // namespace Raz1XmlNatives

}  // namespace tuvo
