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
#include "player/base/XmlTokenizer.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace Raz1XmlNatives {

void tokenize(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.argc != 3 || !call.args[1].isObject())
        return;
    Raz1Object* list = call.args[1].object();
    bool ignoreWhite = player->raz1()->toBoolean(call.args[2]);
    Raz1Object* self = player->raz1()->toObject(call.thisValue);
    std::optional<SecurityContextScope> context;
    if (self && self->securityContext())
        context.emplace(player, self->securityContext());
    int32_t version = player->runningSwfVersion();
    OwnedCString source(player->raz1()->toCString(call.args[0]));
    XmlTokenizer tokenizer;
    tokenizer.setSource(source.get(), version, player->contentContexts().useCodePage(), false, ignoreWhite);
    XmlTag token;
    XmlTokenizer::Result result;
    auto string = [&](const std::string& s) { return player->raz1()->stringFromBytes(s.c_str(), version); };
    for (int32_t i = 0; (result = tokenizer.next(token)) == XmlTokenizer::kToken; ++i) {
        Raz1Object* o = player->raz1()->newObject();
        Raz1Object* attrs = player->raz1()->newObject();
        if (!o || !attrs)
            return;
        o->setMemberByName("type", player->raz1()->newNumber(token.type), 0);
        o->setMemberByName("value", string(token.text), 0);
        o->setMemberByName("empty", Raz1Value::fromBool(token.empty), 0);
        for (const XmlAttribute& a : token.attributes)
            attrs->setMember(string(a.name), string(a.value), 0);
        o->setMemberByName("attrs", Raz1Value::fromObject(attrs), 0);
        list->setMember(string(std::to_string(i)), Raz1Value::fromObject(o), 0);
    }
    call.result = player->raz1()->newNumber(result == XmlTokenizer::kEnd ? 0 : result);
}

}  // namespace Raz1XmlNatives

}  // namespace tuvo
