// How every failed SQL operation reaches script, on statements and
// connections alike: the engine's result code becomes the errorID of an
// SQLError that carries the details, detail id and detail arguments, and
// the error goes, in this order of preference, to the responder's status
// function, thrown to the caller of a synchronous connection, to the
// target's "error" listeners as an SQLErrorEvent, to the content's
// uncaught-error listeners, or into one trace line.
#pragma once

#include <cstdint>

#include "player/storage/sql/engine/ErrorDetail.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class EventDispatcherObject;
class PlayerTopScope;
class ResponderObject;
class ScriptObject;

// The errorID of an engine result code (3115 to 3143); -1 for the codes
// that have none (an interrupt among them).
int32_t sqliteResultToErrorId(int resultCode);

// A new Array of the detail arguments as Strings.
ScriptObject* detailArgumentsToArray(PlayerTopScope* scope, const std::vector<std::string>& arguments);

// Whether the delivery throws the error to the caller (a synchronous
// connection) or sends it on.
enum class ErrorDelivery : uint8_t { Throw, Send };

// Builds the SQLError of a failed command (its name, "EXECUTE", "OPEN"...,
// gives the operation) and delivers it. Throws the script error when
// delivery is Throw and no responder takes it.
void dispatchSQLError(EventDispatcherObject* target, int resultCode, const char* commandName, const ErrorDetail& detail,
                      ErrorDelivery delivery, ResponderObject* responder);

}  // namespace tuvo
