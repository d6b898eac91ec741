// Error and status events handed to script: failed loads, refused
// accesses, errors of asynchronous calls and status reports. Each is a
// guarded delivery (see InputDelivery.h) with one addition: an error that
// nobody on the path listens for does not vanish. Its "Unhandled" text
// (message 2044 naming the event class, then what the event carried) is
// written to the trace output. Status events take that path only at level
// "error". Each answers whether a listener prevented the default; false
// whenever nothing was dispatched.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class EventDispatcherObject;
class ScriptObject;
class String;

// The type and flags of an error or status event.
struct EventKind {
    String* type = nullptr;
    bool bubbles = false;
    bool cancelable = false;
};

// ErrorEvent with its text; a null text dispatches nothing (but is still
// reported when nobody listens).
bool dispatchErrorEvent(EventDispatcherObject* target, const EventKind& kind, String* text, int32_t errorId);
// ErrorEvent with the player's text of the id.
bool dispatchErrorEventById(EventDispatcherObject* target, const EventKind& kind, int32_t errorId);

// IOErrorEvent with the text of the id; while error texts are kept a URL
// (or a file path) is appended to the event's text, never to the report.
enum class FailedResource : uint8_t { Url, File };
bool dispatchIOErrorEvent(EventDispatcherObject* target, const EventKind& kind, int32_t errorId, String* resource,
                          FailedResource form = FailedResource::Url);

// SecurityErrorEvent "securityError" with the text of the id and up to
// three message arguments.
bool dispatchSecurityErrorEvent(EventDispatcherObject* target, int32_t errorId, String* a1 = nullptr,
                                String* a2 = nullptr, String* a3 = nullptr);

// AsyncErrorEvent for an error an asynchronous call raised; `error` is the
// thrown value (kUndefinedValue: none, nothing is delivered). A value that
// is no object (a thrown number or string) is carried as an Error whose
// message is that value. For id 2095 the text names the target's class and
// `arg` (the callback); otherwise `arg` fills the message.
bool dispatchAsyncErrorEvent(EventDispatcherObject* target, const EventKind& kind, int32_t errorId, String* arg,
                             ScriptValue error);

// StatusEvent: reported unheard only at level "error".
bool dispatchStatusEvent(EventDispatcherObject* target, const EventKind& kind, String* code, String* level);
// HTTPStatusEvent with the status and, when given, the response URL (an
// unheard status is no error and is not reported).
bool dispatchHTTPStatusEvent(EventDispatcherObject* target, const EventKind& kind, int32_t status, bool redirected,
                             String* responseURL);
// The response of an HTTP request as script sees it: HTTPStatusEvent
// "httpResponseStatus" with the status, whether the request was redirected,
// the response URL (when given) and the response headers, one
// URLRequestHeader for every line of `headers` (split at line feeds, a
// carriage return ending a line dropped) that holds a colon: the name
// before the first colon as it stands, the value after it trimmed
// (trimHeaderValue). Unheard, nothing is built.
bool dispatchHttpStatusEvent(EventDispatcherObject* target, int32_t status, bool redirected, String* responseURL,
                             String* headers);
// The same, redirected when both URLs are given and differ once each is cut
// at its first "?" (compared as they stand, case included).
bool callDispatchHttpStatusEvent(EventDispatcherObject* target, int32_t status, const char* requestURL,
                                 const char* responseURL, const char* headers);
// A header value without its leading and trailing blanks and tabs; other
// white space (a carriage return, a line feed) stays.
String* trimHeaderValue(StringCore* core, String* value);
// NetStatusEvent: reported unheard only when info.level is "error".
bool dispatchNetStatusEvent(EventDispatcherObject* target, const EventKind& kind, ScriptObject* info);

// SQLErrorEvent "error" carrying the SQLError; unheard, its report names
// the error's id, operation, message and details.
bool dispatchSQLErrorEvent(EventDispatcherObject* target, ScriptObject* error, int32_t errorId, String* operation,
                           String* message, String* details);

}  // namespace tuvo
