/*
 * Turns a failed command's result code and detail into a script error object and sends it to one
 * receiver. dispatchSQLError looks up the id, builds the error under runReportingScriptErrors, and
 * then picks the route: the responder first, then a throw, then an event on the target. The error
 * is built before the route is chosen, so each route carries the same object.
 */
#include "player/storage/sql/SqlErrors.h"

#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/url/ResponderObject.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"

namespace tuvo {

// The ids do not run in step with the codes, so the table cannot become an addition: 8 gives 3122
// and 11 gives 3123, but 10 gives 3128. Codes 9 and 12 have no entry and end at -1.
int32_t sqliteResultToErrorId(int resultCode) {
    switch (resultCode) {
    case 1: return 3115;
    case 2: return 3116;
    case 3: return 3117;
    case 4: return 3118;
    case 5: return 3119;
    case 6: return 3120;
    case 7: return 3121;
    case 8: return 3122;
    case 10: return 3128;
    case 11: return 3123;
    case 13: return 3124;
    case 14: return 3125;
    case 15: return 3126;
    case 16: return 3127;
    case 17: return 3129;
    case 18: return 3130;
    case 19: return 3131;
    case 20: return 3132;
    case 21: return 3133;
    case 22: return 3134;
    case 23: return 3135;
    case 24: return 3136;
    case 25: return 3137;
    case 26: return 3138;
    case 102: return 3143;
    default: return -1;
    }
}

ScriptObject* detailArgumentsToArray(PlayerTopScope* scope, const std::vector<std::string>& arguments) {
    PlayerVMCore* core = scope->playerCore();
    ArrayObject* array = newArray(scope, uint32_t(arguments.size()));
    for (const std::string& a : arguments)
        array->push(stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()))));
    return array;
}

void dispatchSQLError(EventDispatcherObject* target, int resultCode, const char* commandName, const ErrorDetail& detail,
                      ErrorDelivery delivery, ResponderObject* responder) {
    PlayerVMCore* core = target->playerCore();
    auto* scope = static_cast<PlayerTopScope*>(target->toplevel());
    int32_t id = sqliteResultToErrorId(resultCode);
    // Stays undefined until construct() has returned, which is how the check after the block knows
    // that there is an error to deliver.
    ScriptValue error = kUndefinedValue;
    String* operation = nullptr;
    String* message = nullptr;
    String* details = nullptr;
    runReportingScriptErrors(core, [&] {
        ClassClosure* operations = scope->playerClass(kPlayerSQLErrorOperation);
        // The operation's text is read from the class's public property named like the command, so
        // a command name needs a property of the same name there.
        operation = core->valueToString(
            scope->getPublicProperty(objectToValue(operations), core->internStringLatin1(commandName)));
        // An id of -1 has no message to look up; an empty String keeps the constructor's argument
        // a String.
        message = id == -1 ? core->newStringLatin1("") : core->errorMessage(id);
        details = core->newStringUTF8(reinterpret_cast<const uint8_t*>(detail.message.data()),
                                      int32_t(detail.message.size()));
        ClassClosure* errorClass = scope->playerClass(kPlayerSQLError);
        // The first slot holds the class itself and is not counted: construct() is told 6 for an
        // array of 7.
        ScriptValue argv[7] = {objectToValue(errorClass),
                               stringToValue(operation),
                               stringToValue(details),
                               stringToValue(message),
                               intToValue(id),
                               intToValue(detail.id),
                               objectToValue(detailArgumentsToArray(scope, detail.arguments))};
        error = errorClass->construct(6, argv);
    });
    if (!isObjectValue(error))
        return;
    // Tested before the delivery, so a synchronous caller that gave a responder gets a status call
    // and no exception.
    if (responder) {
        ResponderObject::invokeResponder(responder, responder->status(), error);
        return;
    }
    if (delivery == ErrorDelivery::Throw)
        core->throwValue(error);
    dispatchSQLErrorEvent(target, static_cast<ScriptObject*>(valuePointer(error)), id, operation, message, details);
}

}  // namespace tuvo
