/*
 * Lets script open, close and send over named local connections by tying a script object to a
 * LocalConnectionManager. The native functions at the end unpack script arguments and call the
 * object, whose connect, close and send return an error id as a plain integer instead of throwing.
 * Traffic the other way enters through deliverLocalMessage and reportLocalPost, which call the
 * script functions stored by bind, so bind has to run before a message can be handed over. The
 * flag perUser_ selects the manager and is frozen by the first connect, send or close, while
 * connected_ and listenerContext_ are set and cleared together and gate delivery.
 */
#include "player/api/net/LocalConnectionObject.h"

#include <algorithm>
#include <new>
#include <string>

#include "player/api/net/SocketObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/localconnection/LocalConnectionDomainCheck.h"
#include "player/net/localconnection/LocalConnectionHeader.h"
#include "player/net/localconnection/LocalConnectionParties.h"
#include "player/net/localconnection/LocalMailboxBlock.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlClassification.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

constexpr int32_t kLocalErrorAlreadyConnected = 2082;
constexpr int32_t kLocalErrorNotConnected = 2083;
constexpr int32_t kLocalErrorSendFailed = 2084;
constexpr int32_t kLocalErrorEmptyParameter = 2085;

LocalConnectionObject* localConnectionOf(ScriptValue* argv) {
    return static_cast<LocalConnectionObject*>(valuePointer(argv[0]));
}

// A value that is not a string becomes a null pointer, so stringOf is never applied to the wrong
// kind of value.
String* stringArgumentOf(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }

}  // namespace

void* LocalConnectionObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) LocalConnectionObject(it, c->prototype());
}

// Uses existing rather than of, so destroying an object that never needed a manager does not
// create one. The forget call matters because the manager is handed a raw pointer to this object
// and would otherwise be left with a dangling one.
LocalConnectionObject::~LocalConnectionObject() {
    auto* core = static_cast<PlayerVMCore*>(this->core());
    if (CorePlayer* player = core ? core->player() : nullptr)
        if (LocalConnectionManager* m = LocalConnectionManager::existing(player, perUser_))
            m->forget(this);
}

bool LocalConnectionObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(deliver_.get());
    gc->markObject(ask_.get());
    gc->markObject(report_.get());
    gc->markObject(listenerContext_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void LocalConnectionObject::bind(ScriptObject* deliver, ScriptObject* ask, ScriptObject* report) {
    deliver_.set(this, deliver);
    ask_.set(this, ask);
    report_.set(this, report);
}

SecurityContext* LocalConnectionObject::callerContext() {
    auto* core = static_cast<PlayerVMCore*>(this->core());
    PlayerCodeContext* cc = PlayerCodeContext::fromCodeContext(core->currentCodeContext());
    return cc ? cc->securityContext() : nullptr;
}

LocalConnectionManager* LocalConnectionObject::manager() {
    auto* core = static_cast<PlayerVMCore*>(this->core());
    CorePlayer* player = core->player();
    return player ? LocalConnectionManager::of(player, perUser_) : nullptr;
}

// Registers with the manager first and sets listenerContext_ and connected_ only on success, so a
// failed connect leaves the object closed and free to try again. It still sets used_, which fixes
// the mailbox choice.
int32_t LocalConnectionObject::connect(String* name) {
    used_ = true;
    if (connected_)
        return kLocalErrorAlreadyConnected;
    std::string text = utf8TextOf(name);
    if (text.empty())
        return kLocalErrorEmptyParameter;
    // The calling code's context supplies the sandbox and the full name, and is kept for judging
    // senders later. A name with a colon, such as "a:b", is refused here, whereas send has no such
    // check on its target.
    SecurityContext* context = callerContext();
    // A NUL would cut the name short of the one given.
    if (!context || text.find(':') != std::string::npos || name->indexOfChar(0) >= 0)
        return kErrorInvalidParameter;
    std::string full = localConnectionFullName(text, context);
    LocalConnectionManager* m = manager();
    // An empty full name, no manager and a refused listen all give the same id as a second connect
    // on this object.
    if (full.empty() || !m || !m->listen(this, full, context->sandboxType()))
        return kLocalErrorAlreadyConnected;
    listenerContext_.set(this, context);
    connected_ = true;
    return 0;
}

int32_t LocalConnectionObject::close() {
    used_ = true;
    if (!connected_)
        return kLocalErrorNotConnected;
    // State is cleared before the manager is told, so a delivery that arrives from here on stops
    // at the first check of deliverLocalMessage.
    connected_ = false;
    listenerContext_.set(this, nullptr);
    if (LocalConnectionManager* m = LocalConnectionManager::existing(static_cast<PlayerVMCore*>(core())->player(),
                                                                     perUser_))
        m->stopListening(this);
    return 0;
}

// Does not need a prior connect: an object that only sends never sets connected_. Empty names are
// reported before reserved or malformed ones, and those before a failed send.
int32_t LocalConnectionObject::send(String* name, String* method, ArrayObject* args) {
    used_ = true;
    std::string target = utf8TextOf(name);
    std::string methodName = utf8TextOf(method);
    if (target.empty() || methodName.empty())
        return kLocalErrorEmptyParameter;
    if (isReservedLocalConnectionMethod(methodName) || name->indexOfChar(0) >= 0 || method->indexOfChar(0) >= 0)
        return kErrorInvalidParameter;
    SecurityContext* context = callerContext();
    if (!context)
        return kErrorInvalidParameter;
    std::string full = localConnectionFullName(target, context);
    LocalConnectionManager* m = manager();
    if (full.empty() || !m)
        return kLocalErrorSendFailed;
    LocalConnectionSender sender = localConnectionSenderOf(context);
    // Asked before anything is written, because the header layout depends on this value. The same
    // value goes to the manager with the bytes, so the two must not diverge.
    int32_t protocol = m->listenerVersion(full, sender.sandboxType);

    auto* top = static_cast<PlayerTopScope*>(toplevel());
    RazAMF0Writer writer(top, 0, Amf0Arrays::Ecma);
    writeLocalConnectionHeader(writer.buffer(), full, sender, protocol, methodName);
    uint32_t count = args ? args->getLength() : 0;
    // Counting from count down to 1 and reading i - 1 keeps the unsigned index from wrapping at
    // zero. Arguments a, b, c are written as c, b, a; with a null or empty array only the header
    // is sent.
    for (uint32_t i = count; i > 0; --i)
        writer.writeScriptValue(args->get(i - 1));
    const AMF0OutputBuffer& out = writer.buffer();
    // The limit covers header and arguments together, and a message of exactly kMailboxMaxMessage
    // bytes still passes.
    if (out.position() > kMailboxMaxMessage)
        return kLocalErrorSendFailed;
    // Copied because the writer's buffer ends with this call, while the manager takes over the
    // vector.
    std::vector<uint8_t> bytes(out.bytes(), out.bytes() + out.position());
    // A result of 0 means only that the manager took the message; reportLocalPost tells script
    // whether it was posted.
    return m->send(this, std::move(bytes), protocol, sender.swfVersion, sender.sandboxType) ? 0 : kLocalErrorSendFailed;
}

String* LocalConnectionObject::domain() {
    auto* core = static_cast<PlayerVMCore*>(this->core());
    SecurityContext* context = callerContext();
    return core->newStringFromUTF8CString(localConnectionOwnDomain(context).c_str());
}

// A late change is ignored silently. Were it honoured, close and the destructor would look up the
// manager of the other kind and leave this object registered with the first.
void LocalConnectionObject::setPerUser(bool value) {
    // The mailbox is chosen by the first connect, send or close.
    if (!used_)
        perUser_ = value;
}

// Runs in order: parse the header, decide on the sender's domain, decode the arguments, call
// script. Nothing is decoded from the argument part until the sender has been allowed.
void LocalConnectionObject::deliverLocalMessage(const std::vector<uint8_t>& message) {
    SecurityContext* listener = listenerContext_.get();
    if (!connected_ || !listener || !deliver_.get() || !ask_.get())
        return;
    AMF0OutputBuffer in(message.data(), message.size());
    LocalConnectionHeader header;
    if (!readLocalConnectionHeader(in, &header))
        return;
    auto* core = static_cast<PlayerVMCore*>(this->core());
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    LocalConnectionListenerFacts facts = localConnectionListenerOf(listener);

    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        // Puts a domain question to script, naming the handler to try. The number that comes back
        // is read by sign: -1 means there is no such method, 1 means yes, and 0 or NaN means no,
        // since NaN fails both comparisons.
        auto ask = [&](const char* method, const std::string& domain) {
            ScriptValue argv[3] = {kNullObject, stringToValue(core->newStringFromUTF8CString(method)),
                                   stringToValue(core->newStringFromUTF8CString(domain.c_str()))};
            ScriptValue answer = callFunctionWithJitter(ask_.get(), 2, argv);
            double n = core->valueToNumber(answer);
            return n < 0 ? AllowAnswer::NoMethod : n > 0 ? AllowAnswer::Yes : AllowAnswer::No;
        };
        auto legacyDomainOf = [](const std::string& url) {
            return std::string(securityDomainOfUrl(url.c_str(), DomainMatching::Legacy).c_str());
        };
        DomainDecision decision = checkLocalConnectionDomain(header, facts, ask, legacyDomainOf);
        // Reporting and allowing are separate flags, so the report is made before the early return
        // below.
        if (decision.report)
            reportLocalConnectionDenial(listener, header);
        // The check may have run script through ask, and that script can call close, so connected_
        // is tested again.
        if (!decision.allowed || !connected_)
            return;
        // Reading the header moved the position of in to its end, so the arguments start there and
        // run to the end of the message.
        RazAMF0Reader reader(top, message.data() + in.position(), message.size() - in.position());
        ArrayObject* args = newArray(top);
        // A read error ends the loop but not the call: values read up to then are still delivered.
        while (reader.buffer().remaining() && !reader.buffer().error())
            args->push(reader.readScriptValue());
        // The arguments came last first.
        uint32_t n = args->getLength();
        ArrayObject* ordered = newArray(top, n);
        for (uint32_t i = n; i > 0; --i)
            ordered->push(args->get(i - 1));
        // Slot 0 is the receiver and is not counted, hence three values with a count of 2.
        ScriptValue argv[3] = {kNullObject, stringToValue(core->newStringFromUTF8CString(header.methodName.c_str())),
                               objectToValue(ordered)};
        callFunctionWithJitter(deliver_.get(), 2, argv);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        // Script errors stop here instead of unwinding into the manager, and are reported against
        // the listener's context.
        core->reportScriptError(frame.exception(), listener);
    }
}

// Does not look at connected_, because an object that only sends must hear the outcome too.
void LocalConnectionObject::reportLocalPost(bool posted) {
    if (!report_.get())
        return;
    auto* core = static_cast<PlayerVMCore*>(this->core());
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        ScriptValue argv[2] = {kNullObject, posted ? kTrueValue : kFalseValue};
        callFunctionWithJitter(report_.get(), 1, argv);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
}

// ---- class ----

void* LocalConnectionClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) LocalConnectionClass(t);
}

LocalConnectionClass::LocalConnectionClass(DispatchTable* vt) : ClassClosure(vt, &LocalConnectionObject::create) {
    createPrototype();
}

void nativeClass_LocalConnectionClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&LocalConnectionClass::createClass);
    // Slot offsets equal the C++ sizes, so script slots begin right after the native fields.
    // Fields added to either class are picked up through sizeof.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(LocalConnectionClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(LocalConnectionObject));
}

// ---- natives ----

ScriptValue native_LocalConnection_bind(MethodEnv*, int32_t, ScriptValue* argv) {
    // Null, undefined or a non-object clears the callback, and the delivery and report methods
    // test for that before calling.
    auto functionOf = [](ScriptValue v) {
        return isObjectValue(v) && !isNullOrUndefined(v) ? static_cast<ScriptObject*>(valuePointer(v)) : nullptr;
    };
    localConnectionOf(argv)->bind(functionOf(argv[1]), functionOf(argv[2]), functionOf(argv[3]));
    return kUndefinedValue;
}

ScriptValue native_LocalConnection_internalConnect(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(localConnectionOf(argv)->connect(stringArgumentOf(argv[1])));
}

ScriptValue native_LocalConnection_internalClose(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(localConnectionOf(argv)->close());
}

ScriptValue native_LocalConnection_internalSend(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* args = isObjectValue(argv[3]) && !isNullOrUndefined(argv[3])
                     ? static_cast<ArrayObject*>(valuePointer(argv[3]))
                     : nullptr;
    return intToValue(localConnectionOf(argv)->send(stringArgumentOf(argv[1]), stringArgumentOf(argv[2]), args));
}

ScriptValue native_LocalConnection_get_domain(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(localConnectionOf(argv)->domain());
}

ScriptValue native_LocalConnection_get_isPerUser(MethodEnv*, int32_t, ScriptValue* argv) {
    return localConnectionOf(argv)->isPerUser() ? kTrueValue : kFalseValue;
}

ScriptValue native_LocalConnection_set_isPerUser(MethodEnv*, int32_t, ScriptValue* argv) {
    // Only the exact true value turns the flag on; no conversion is made, so a number such as 1
    // counts as false.
    localConnectionOf(argv)->setPerUser(argv[1] == kTrueValue);
    return kUndefinedValue;
}

}  // namespace tuvo
