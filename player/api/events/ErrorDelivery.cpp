/*
 * Turns failures and status changes in the player into script events, and writes a trace line when
 * an error nobody listens for deserves one. Most dispatchers here prepare the message text, then
 * hand deliverOrReport callbacks that decide whether an unheard event is reported, build the event
 * and finish the report's text. The two routes exclude each other: with listeners on the target's
 * path the event is dispatched, otherwise it goes to the uncaught-error listeners, if there are
 * any, and then to the trace. HTTP status events take deliverGuarded instead and write no
 * unhandled report here. The callbacks run late and inside the guarded frame, so work that may
 * throw or run script belongs in them rather than before the call.
 */
#include "player/api/events/ErrorDelivery.h"

#include <string_view>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/UncaughtErrors.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kUnhandledMessage = 2044;
constexpr int32_t kCallbackFailedMessage = 2095;

String* latin1(PlayerVMCore* core, const char* s) { return core->internStringLatin1(s); }

String* concat(PlayerVMCore* core, String* a, const char* b) { return core->concatStrings(a, latin1(core, b)); }

// A null second part leaves the text as it is, so report tails can append optional strings such as
// a missing code or message without checking them first.
String* concat(PlayerVMCore* core, String* a, String* b) { return b ? core->concatStrings(a, b) : a; }

// All three argument slots are passed every time, and those the caller leaves out go through as
// null.
String* messageOf(PlayerVMCore* core, int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr) {
    String* args[3] = {a1, a2, a3};
    return core->formatPlayerMessage(id, args, 3);
}

// An optional string has to become the typed null string here; call sites that use stringToValue
// directly rely on a non-null pointer.
ScriptValue valueOf(String* s) { return s ? stringToValue(s) : kNullString; }

// Builds and dispatches with listeners; without, writes the unhandled text
// (the event class named, then `tail()`) when the report applies. The
// frame covers the listener check too: reading a status's info may throw.
template <class Reportable, class Build, class Tail>
bool deliverOrReport(EventDispatcherObject* target, String* type, const char* className, Reportable&& reportable,
                     Build&& build, Tail&& tail) {
    // Returns before anything is built or traced, so a target that may not dispatch to script
    // leaves no unhandled report either.
    if (!type || !target->scriptDispatchAllowed())
        return false;
    PlayerVMCore* core = target->playerCore();
    type = core->internString(type);
    // Stays false on every way out except a completed dispatch: no listeners, no event built, or a
    // script error that ends the body before the assignment.
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        WeakPointerList path(gcOf(target));
        // The check fills path and the dispatch below uses the same list, so the event goes along
        // the path that was tested.
        if (target->hasListenersOnPath(type, OwnerCheck::Off, path)) {
            // A builder may return null. Nothing is sent then, and the return below still skips
            // the report, because listeners do exist.
            if (EventObject* event = build(type))
                prevented = target->dispatchWithPath(event, path);
            return;
        }
        if (!reportable())
            return;
        // The event is built only when someone listens for uncaught errors.
        if (core->hasUncaughtErrorListeners()) {
            EventObject* event = build(type);
            // A false result means the trace is unwanted, as when an uncaught-error listener
            // prevents the default. If no event could be built, control falls through and the
            // trace is written all the same.
            if (event && !reportUncaughtError(target, event))
                return;
        }
        // The tail is computed only at this point, so its string building and property reads cost
        // nothing when the event was heard or cancelled.
        String* text = messageOf(core, kUnhandledMessage, latin1(core, className));
        core->traceOutput(target->withCreationStack(tail(text)));
    });
    return prevented;
}

// Slot 0 of args is the receiver and argc does not count it: a six-slot array goes with 5, a
// five-slot one with 4. Adding an event argument means changing both the array and the count.
EventObject* construct(EventDispatcherObject* target, uint32_t classNumber, ScriptValue* args, int32_t argc) {
    return constructPlayerEvent(target, classNumber, args, argc);
}

}  // namespace

bool dispatchErrorEvent(EventDispatcherObject* target, const EventKind& kind, String* text, int32_t errorId) {
    PlayerVMCore* core = target->playerCore();
    return deliverOrReport(
        target, kind.type, "ErrorEvent", [] { return true; },
        [&](String* type) -> EventObject* {
            // Without text there is no event: listeners get nothing and the call returns false,
            // while an unheard error is still traced, just without the " text=" part.
            if (!text)
                return nullptr;
            ScriptValue args[6] = {kUndefinedValue, stringToValue(type), boolToValue(kind.bubbles),
                                   boolToValue(kind.cancelable), stringToValue(text), intToValue(errorId)};
            return construct(target, kPlayerErrorEvent, args, 5);
        },
        [&](String* report) { return text ? concat(core, concat(core, report, " text="), text) : report; });
}

bool dispatchErrorEventById(EventDispatcherObject* target, const EventKind& kind, int32_t errorId) {
    return dispatchErrorEvent(target, kind, target->playerCore()->errorMessage(errorId), errorId);
}

bool dispatchIOErrorEvent(EventDispatcherObject* target, const EventKind& kind, int32_t errorId, String* resource,
                          FailedResource form) {
    PlayerVMCore* core = target->playerCore();
    // Two texts are kept apart: plain is the bare message, while text may also name the resource
    // and is what the event carries.
    String* plain = messageOf(core, errorId);
    String* text = plain;
    // The failed URL (or file) joins the text where the VM keeps what
    // locates a fault: with a debugger attached, and in debug mode, where
    // the report of an event nobody listens for carries it too.
    bool locate = core->debuggerAttached() || core->debugMode();
    if (resource && resource->length() > 0 && locate)
        text = concat(core, concat(core, plain, form == FailedResource::Url ? " URL: " : " file: "), resource);
    // The trace is stricter than the event. With a debugger attached but debug mode off, a failed
    // a.png gives the event the message plus " URL: a.png", while the trace shows only the
    // message.
    String* reported = core->debugMode() ? text : plain;
    return deliverOrReport(
        target, kind.type, "IOErrorEvent", [] { return true; },
        [&](String* type) {
            ScriptValue args[6] = {kUndefinedValue, stringToValue(type), boolToValue(kind.bubbles),
                                   boolToValue(kind.cancelable), valueOf(text), intToValue(errorId)};
            return construct(target, kPlayerIOErrorEvent, args, 5);
        },
        [&](String* report) { return concat(core, concat(core, report, " text="), reported); });
}

bool dispatchSecurityErrorEvent(EventDispatcherObject* target, int32_t errorId, String* a1, String* a2, String* a3) {
    PlayerVMCore* core = target->playerCore();
    String* text = messageOf(core, errorId, a1, a2, a3);
    return deliverOrReport(
        target, core->constantString(kPlayerStrSecurityError), "SecurityErrorEvent", [] { return true; },
        [&](String* type) {
            ScriptValue args[6] = {kUndefinedValue, stringToValue(type), boolToValue(false), boolToValue(false),
                                   valueOf(text), intToValue(errorId)};
            return construct(target, kPlayerSecurityErrorEvent, args, 5);
        },
        [&](String* report) { return concat(core, concat(core, report, " text="), text); });
}

// The error number of the AsyncErrorEvent the player is constructing, read
// (and cleared) by the event's constructor, so that an event a listener
// makes inside it does not take it too. Per thread: construction runs on
// the thread of the player that delivers.
thread_local int32_t deliveredAsyncErrorId = 0;

ScriptValue native_AsyncErrorEvent__deliveredErrorID(MethodEnv*, int32_t, ScriptValue*) {
    int32_t id = deliveredAsyncErrorId;
    deliveredAsyncErrorId = 0;
    return intToValue(id);
}

bool dispatchAsyncErrorEvent(EventDispatcherObject* target, const EventKind& kind, int32_t errorId, String* arg,
                             ScriptValue error) {
    // An undefined error means there is nothing to deliver, so neither an event nor a report
    // results.
    if (isUndefinedWord(error) || !target->scriptDispatchAllowed())
        return false;
    PlayerVMCore* core = target->playerCore();
    // This one message takes two arguments, the name of the target's traits and then arg; every
    // other id gets arg as its first.
    String* text = errorId == kCallbackFailedMessage
                       ? messageOf(core, errorId, core->formatTraitsName(target->traits()), arg)
                       : messageOf(core, errorId, arg);
    return deliverOrReport(
        target, kind.type, "AsyncErrorEvent", [] { return true; },
        [&](String* type) {
            // A thrown primitive travels as an Error with its text: the
            // event's error is typed Error, and an application must not
            // stop over what an asynchronous call threw.
            ScriptValue carried = error;
            // A thrown 'plain' reaches listeners as an Error whose message is "plain" and whose id
            // is 0. The Error is made before the id below is set, so nothing that runs while
            // making it can take that id.
            if (!isObjectValue(error)) {
                ClassClosure* errorClass = target->toplevel()->builtinClass(kClassError);
                carried = core->constructError(errorClass, core->valueToString(error), 0);
            }
            ScriptValue args[6] = {kUndefinedValue, stringToValue(type), boolToValue(kind.bubbles),
                                   boolToValue(kind.cancelable), valueOf(text), carried};
            struct Delivered {
                explicit Delivered(int32_t id) { deliveredAsyncErrorId = id; }
                // Clears the id even if the event's constructor throws or never reads it;
                // otherwise the next AsyncErrorEvent made on this thread would pick up a stale
                // number.
                ~Delivered() { deliveredAsyncErrorId = 0; }
            } delivered(errorId);
            return construct(target, kPlayerAsyncErrorEvent, args, 5);
        },
        [&](String* report) {
            report = concat(core, concat(core, report, " text="), text);
            // Reports the value as it was thrown, not the Error wrapped around it for listeners.
            return concat(core, concat(core, report, " error="), core->valueToString(error));
        });
}

bool dispatchStatusEvent(EventDispatcherObject* target, const EventKind& kind, String* code, String* level) {
    PlayerVMCore* core = target->playerCore();
    // Listeners hear every level, but only a level whose text equals the error constant is
    // reported when nobody listens. A null level is never reported.
    return deliverOrReport(
        target, kind.type, "StatusEvent", [&] { return level && level->equals(core->constantString(kPlayerStrError)); },
        [&](String* type) {
            ScriptValue args[6] = {kUndefinedValue, stringToValue(type), boolToValue(kind.bubbles),
                                   boolToValue(kind.cancelable), valueOf(code), valueOf(level)};
            return construct(target, kPlayerStatusEvent, args, 5);
        },
        [&](String* report) { return concat(core, concat(core, report, " level=error, code="), code); });
}

bool dispatchHTTPStatusEvent(EventDispatcherObject* target, const EventKind& kind, int32_t status, bool redirected,
                             String* responseURL) {
    return deliverGuarded(target, kind.type, DeliveryForm::WithPath, nullptr, [&](String* type) {
        ScriptValue args[6] = {kUndefinedValue,     stringToValue(type), boolToValue(kind.bubbles),
                               boolToValue(kind.cancelable), intToValue(status), boolToValue(redirected)};
        EventObject* event = construct(target, kPlayerHTTPStatusEvent, args, 5);
        // The URL is not a constructor argument, so it is set as a property before the event is
        // returned for delivery; with a null URL the property is left untouched.
        if (event && responseURL)
            target->toplevel()->setPublicProperty(objectToValue(event),
                                                  target->playerCore()->internStringLatin1("responseURL"),
                                                  stringToValue(responseURL));
        return event;
    });
}

// Strips spaces and tabs from both ends: for a space, "text/html" and a tab (length 11), start
// stops at 1 and end at 10. An all-blank value gives an empty string, because the first loop runs
// start up to end and the second then has nothing to do. A value with nothing to strip is returned
// itself, without a new string.
String* trimHeaderValue(StringCore* core, String* value) {
    auto blank = [value](int32_t i) {
        uint32_t c = value->charAt(i);
        return c == ' ' || c == '\t';
    };
    int32_t start = 0, end = value->length();
    while (start < end && blank(start))
        ++start;
    while (end > start && blank(end - 1))
        --end;
    return start == 0 && end == value->length() ? value : value->substring(core, start, end);
}

bool dispatchHttpStatusEvent(EventDispatcherObject* target, int32_t status, bool redirected, String* responseURL,
                             String* headers) {
    PlayerVMCore* core = target->playerCore();
    auto* scope = static_cast<PlayerTopScope*>(target->toplevel());
    return deliverGuarded(target, core->internStringLatin1("httpResponseStatus"), DeliveryForm::WithPath, nullptr,
                          [&](String* type) -> EventObject* {
        ScriptValue args[6] = {kUndefinedValue, stringToValue(type), kFalseValue, kFalseValue, intToValue(status),
                               boolToValue(redirected)};
        EventObject* event = construct(target, kPlayerHTTPStatusEvent, args, 5);
        if (!event)
            return nullptr;
        ScriptValue e = objectToValue(event);
        if (responseURL)
            scope->setPublicProperty(e, core->internStringLatin1("responseURL"), stringToValue(responseURL));
        ArrayObject* list = newArray(scope);
        ClassClosure* headerClass = scope->playerClass(kPlayerURLRequestHeader);
        int32_t n = headers ? headers->length() : 0;
        // Splits the header block into lines. For "A: b\r\nC: d" the first pass finds lineEnd 5,
        // valueEnd 4 and colon 1, giving "A" and "b"; the next starts at 6 and runs to the end of
        // the text, giving "C" and "d". Null headers give an empty array.
        for (int32_t line = 0; line < n;) {
            int32_t lineEnd = line;
            while (lineEnd < n && headers->charAt(lineEnd) != '\n')
                ++lineEnd;
            // Header lines end in CR LF: the CR ends the line, not the value.
            int32_t valueEnd = lineEnd > line && headers->charAt(lineEnd - 1) == '\r' ? lineEnd - 1 : lineEnd;
            int32_t colon = line;
            while (colon < valueEnd && headers->charAt(colon) != ':')
                ++colon;
            // Lines without a colon, such as a status line or the blank line that ends the
            // headers, are skipped. Only the first colon splits, so a value may contain more of
            // them.
            if (colon < valueEnd) {
                String* name = headers->substring(core, line, colon);
                String* value = trimHeaderValue(core, headers->substring(core, colon + 1, valueEnd));
                ScriptValue pair[3] = {objectToValue(headerClass), stringToValue(name), stringToValue(value)};
                list->push(headerClass->construct(2, pair));
            }
            line = lineEnd + 1;
        }
        scope->setPublicProperty(e, core->internStringLatin1("responseHeaders"), objectToValue(list));
        return event;
    });
}

bool callDispatchHttpStatusEvent(EventDispatcherObject* target, int32_t status, const char* requestURL,
                                 const char* responseURL, const char* headers) {
    auto withoutQuery = [](const char* url) {
        std::string_view v(url);
        return v.substr(0, v.find('?'));
    };
    // Only the part before '?' is compared, as exact text: "/a?x=1" and "/a?x=2" count as the same
    // place, "/a" and "/b" as a redirect. If either URL is null, the result is not a redirect.
    bool redirected = requestURL && responseURL && withoutQuery(requestURL) != withoutQuery(responseURL);
    PlayerVMCore* core = target->playerCore();
    return dispatchHttpStatusEvent(target, status, redirected,
                                   core->newStringFromUTF8CString(responseURL ? responseURL : ""),
                                   core->newStringFromUTF8CString(headers ? headers : ""));
}

bool dispatchNetStatusEvent(EventDispatcherObject* target, const EventKind& kind, ScriptObject* info) {
    PlayerVMCore* core = target->playerCore();
    // Reads one property of info and gives undefined when info is null or its getter throws. The
    // throw is caught here, so a bad info object cannot turn a status into a script error of its
    // own.
    auto read = [&](PlayerStringIndex name) -> ScriptValue {
        if (!info)
            return kUndefinedValue;
        ScriptValue v = kUndefinedValue;
        CatchFrame frame(core);
        try {
            v = info->toplevel()->getPublicProperty(objectToValue(info), core->constantString(name));
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);  // a throwing getter means no report
        }
        return v;
    };
    // The info object is read only when nobody listens.
    auto isError = [&] {
        ScriptValue level = read(kPlayerStrLevel);
        // An undefined or non-string level fails this test, so a missing info object or a throwing
        // getter ends without a report.
        return isPlayerString(core, level, kPlayerStrError);
    };
    return deliverOrReport(
        target, kind.type, "NetStatusEvent", isError,
        [&](String* type) {
            ScriptValue args[5] = {kUndefinedValue, stringToValue(type), boolToValue(kind.bubbles),
                                   boolToValue(kind.cancelable), info ? objectToValue(info) : kNullObject};
            return construct(target, kPlayerNetStatusEvent, args, 4);
        },
        [&](String* report) {
            report = concat(core, report, " level=error, code=");
            ScriptValue code = read(kPlayerStrCode);
            // A code that is not a string is left out, and the line then ends at "code=".
            return isStringValue(code) ? concat(core, report, stringOf(code)) : report;
        });
}

bool dispatchSQLErrorEvent(EventDispatcherObject* target, ScriptObject* error, int32_t errorId, String* operation,
                           String* message, String* details) {
    PlayerVMCore* core = target->playerCore();
    return deliverOrReport(
        target, core->constantString(kPlayerStrError), "SQLErrorEvent", [] { return true; },
        [&](String* type) {
            // Only the error object goes into the event; the id, operation, message and details
            // passed alongside it serve the trace text alone.
            ScriptValue args[5] = {kUndefinedValue, stringToValue(type), kFalseValue, kFalseValue, objectToValue(error)};
            return construct(target, kPlayerSQLErrorEvent, args, 4);
        },
        [&](String* report) {
            report = concat(core, concat(core, report, " errorID="), core->internInt(errorId));
            // Null parts leave their label with nothing after it, so the line keeps the same
            // labels in the same order.
            report = concat(core, concat(core, report, ", operation="), operation);
            report = concat(core, concat(core, report, " , message="), message);
            return concat(core, concat(core, report, " , details="), details);
        });
}

}  // namespace tuvo
