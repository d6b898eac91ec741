// What a legacy data load gives its object at the end. The object's own
// "onData" hears the text (undefined when the load failed). An object
// without one gets what the legacy class library's "onData" does for its
// class: a LoadVars object decodes the text into its variables, an XML
// object parses it; either then has "loaded" true and hears "onLoad" with
// true, or, when the load failed, "onLoad" with false.
#include "player/legacy/xml/Raz1LoadedData.h"
#include "player/legacy/Raz1PlayerState.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/xml/Raz1XmlClass.h"
#include "player/legacy/xml/Raz1XmlDocument.h"

namespace tuvo {

bool callWithOneArgument(CorePlayer* player, Raz1Object* object, const char* method, Raz1Value argument) {
    player->raz1()->pushValue(argument);
    Raz1Value result;
    bool ran = player->raz1()->callMethodByName(object, player->raz1()->newString(method), 1, &argument, &result);
    if (ran)
        player->raz1()->processActionQueues(0);
    player->raz1()->popValue();
    return ran;
}

void deliverLoadedData(CorePlayer* player, Raz1Object* target, Raz1Value text) {
    if (!player || !target)
        return;
    if (callWithOneArgument(player, target, "onData", text))
        return;
    bool loadVars = target->kind() == kRaz1KindLoadVars;
    Raz1XmlDocument* document = target->kind() == kRaz1KindXML ? raz1XmlDocumentOf(Raz1Value::fromObject(target))
                                                                 : nullptr;
    if (!loadVars && !document)
        return;
    // The handlers may drop every other reference to the object.
    target->incrementRef();
    bool success = !text.isUndefined();
    if (success) {
        player->raz1()->pushValue(text);
        if (loadVars) {
            OwnedCString bytes(player->raz1()->toCString(text));
            player->raz1()->decodeVariables(target, bytes.get(), std::strlen(bytes.get()), player->runningSwfVersion());
            target->setMemberByName("loaded", Raz1Value::fromBool(true), 0);
        } else {
            document->parse(player->raz1()->toStringValue(text).string());
            document->setLoaded(true);
            target->setMemberByName("loaded", Raz1Value::fromBool(true), 0);
        }
        player->raz1()->popValue();
    }
    callWithOneArgument(player, target, "onLoad", Raz1Value::fromBool(success));
    target->decrementRef();
}

}  // namespace tuvo
