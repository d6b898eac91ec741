/*
 * Turns script lookups into NameLookupCore objects and their answers into events. lookup() puts an
 * entry in pending_ and starts the core; the answer comes back under the core's id, and
 * onLookupAnswer takes the entry out and dispatches one event with the records or an error event.
 * The id ties the two halves together, so lookups may finish in any order. A null host, a negative
 * kind or a core that does not start throws at the caller, while an unsupported kind or a failed
 * lookup arrives as an event.
 */
#include "player/api/net/DNSResolverObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/api/net/SocketObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorLookupUnavailable = 2014;

DNSResolverObject* resolverOf(ScriptValue* argv) { return static_cast<DNSResolverObject*>(valuePointer(argv[0])); }

}  // namespace

void* DNSResolverObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) DNSResolverObject(it, c->prototype());
}

// Each core was given this object as its listener, so those still in flight are detached before
// the object goes.
DNSResolverObject::~DNSResolverObject() {
    for (Pending& p : pending_)
        p.core->detach();
}

// Drops the entry without an event. An id that is no longer in the list is ignored.
void DNSResolverObject::onLookupGone(uint32_t lookupId) {
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].id == lookupId) {
            pending_.erase(pending_.begin() + long(i));
            return;
        }
}

void DNSResolverObject::lookup(MethodEnv* env, String* host, int32_t kind) {
    if (!host)
        env->toplevel()->raiseNullArgumentError("host");
    PlayerVMCore* core = playerCore();
    if (kind < kDnsRecordUnsupported)
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    // This case and the next one end in an event rather than an exception, and return before a
    // core exists, so pending_ stays as it was.
    if (kind == kDnsRecordUnsupported) {
        // Mail and service records are not what the system resolver
        // answers.
        EventKind error;
        error.type = core->internStringLatin1("error");
        dispatchErrorEventById(this, error, kErrorLookupUnavailable);
        return;
    }
    if (host->indexOfChar(0) >= 0) {
        // A NUL would cut the name the system resolver is asked short of
        // the one given: a name that holds one finds nothing.
        EventKind error;
        error.type = core->internStringLatin1("error");
        dispatchErrorEvent(this, error, core->internStringLatin1("Invalid host name"), 0);
        return;
    }
    NameQuestion question = kind == kDnsRecordA      ? NameQuestion::IPv4
                            : kind == kDnsRecordAAAA ? NameQuestion::IPv6
                                                     : NameQuestion::NameOfAddress;
    std::string text = utf8TextOf(host);
    auto* lookup = new NameLookupCore(core->player(), this, text, question);
    // The entry goes in before start(), so an answer cannot come for an id the list does not know.
    // If the start fails, pop_back takes this same entry off again before the core is detached and
    // the error is raised.
    pending_.push_back({lookup, lookup->id(), kind, text});
    if (!lookup->start()) {
        pending_.pop_back();
        lookup->detach();
        raiseSocketError(env, kClassIOError, kErrorSocketError);
    }
}

void DNSResolverObject::onLookupAnswer(uint32_t lookupId, const std::vector<std::string>& answers,
                                       const std::string& failure) {
    // A null core marks "not found". The entry is copied out and erased before anything is
    // dispatched, because a handler may call lookup() again and grow pending_, which would leave a
    // reference into it dangling.
    Pending found{nullptr, 0, 0, {}};
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].id == lookupId) {
            found = pending_[i];
            pending_.erase(pending_.begin() + long(i));
            break;
        }
    if (!found.core)
        return;
    PlayerVMCore* core = playerCore();
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    String* host = core->newStringFromUTF8CString(found.host.c_str());
    if (!failure.empty() || answers.empty()) {
        EventKind error;
        error.type = core->internStringLatin1("error");
        // An empty answer list without a failure text counts as an error too: for the host
        // "printer" the message is "No records: printer".
        std::string text = (failure.empty() ? std::string("No records") : failure) + ": " + found.host;
        dispatchErrorEvent(this, error, core->newStringFromUTF8CString(text.c_str()), 0);
        return;
    }
    // Constructing the records can run script code and no script caller waits for this answer, so
    // the building and the delivery both run inside the error reporter.
    runReportingScriptErrors(core, [&] {
        uint32_t recordClass = found.kind == kDnsRecordA      ? kPlayerARecord
                               : found.kind == kDnsRecordAAAA ? kPlayerAAAARecord
                                                              : kPlayerPTRRecord;
        // A PTR answer is a name, an A or AAAA answer is an address, and the record classes keep
        // them in different properties. "name" is the host that was asked in either case.
        const char* field = found.kind == kDnsRecordPTR ? "ptrdName" : "address";
        ArrayObject* records = newArray(scope, uint32_t(answers.size()));
        for (const std::string& answer : answers) {
            ScriptValue none[1] = {kUndefinedValue};
            ScriptValue record = scope->playerClass(recordClass)->construct(0, none);
            scope->setPublicProperty(record, core->internStringLatin1("name"), stringToValue(host));
            scope->setPublicProperty(record, core->internStringLatin1(field),
                                     stringToValue(core->newStringFromUTF8CString(answer.c_str())));
            records->push(record);
        }
        String* type = core->internStringLatin1("lookup");
        deliverGuarded(this, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
            // Slot 0 is the receiver and is not counted, hence six slots and a count of 5: type,
            // bubbles, cancelable, host, records. The array and the count must change together.
            ScriptValue args[6] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, stringToValue(host),
                                   objectToValue(records)};
            return constructPlayerEvent(this, kPlayerDNSResolverEvent, args, 5);
        });
    });
}

// ---- class ----

void* DNSResolverClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) DNSResolverClass(t);
}

DNSResolverClass::DNSResolverClass(DispatchTable* vt) : ClassClosure(vt, &DNSResolverObject::create) {
    createPrototype();
}

void nativeClass_DNSResolverClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&DNSResolverClass::createClass);
    // The slots start right behind the C++ object, so size and offset are the same number and
    // follow the class when fields are added.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(DNSResolverClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(DNSResolverObject));
}

// ---- natives ----

ScriptValue native_DNSResolver_internalLookup(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A host that is not a string becomes null here, and lookup() answers that with the null
    // argument error.
    resolverOf(argv)->lookup(env, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr,
                             int32_t(integerPayload(argv[2])));
    return kUndefinedValue;
}

}  // namespace tuvo
