// NetConnection's remote calls over HTTP (AMF remoting). The gateway
// (RemotingResponder) is the legacy NetConnection object's connection's,
// whose call and addHeader take what this object writes: the values in
// its encoding; here too is its gateway client
// (ScriptRemotingResponder), which reads and delivers the gateway's
// response envelope: headers to the client's methods, bodies
// "/ID/onResult" and "/ID/onStatus" to the Responder of call ID.
#include "PlayerClassNumbers.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/api/net/ScriptRemotingResponder.h"
#include "player/api/events/ErrorDelivery.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/url/ResponderObject.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// "Security sandbox violation: %1 cannot load data from %2."
constexpr int32_t kErrorCannotLoadRemotingData = 2048;

}  // namespace

std::shared_ptr<RemotingClient> ScriptNetConnectionCore::createRemotingClient(LegacyRemotingHost* host) {
    if (!peer)
        return nullptr;
    return std::make_shared<ScriptRemotingResponder>(peer->scriptCore_, host);
}

void NetConnectionObject::remotingValue(ScriptValue value, std::vector<uint8_t>* out) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    RazAMF0Writer writer(top, legacyEncoding_, Amf0Arrays::StrictWhenDense);
    writer.writeOwnedValue(value);
    AMF0OutputBuffer& b = writer.buffer();
    out->assign(b.bytes(), b.bytes() + b.position());
}

// ---- the remoting responder ----

double ScriptRemotingResponder::httpIdleTimeout() const { return peer() ? peer()->httpIdleTimeout() : 0; }

void ScriptRemotingResponder::reportStatus(const char* level, const char* code, const char* description,
                                           const char* details) {
    if (NetConnectionObject* p = peer())
        p->dispatchNetStatus(code, level, description, details);
}

void ScriptRemotingResponder::remotingFailed(int32_t httpStatus) {
    RemotingResponder* gateway = host_->remotingResponder();
    if (!gateway)
        return;
    reportStatus("error", "NetConnection.Call.Failed", remotingFailureText(httpStatus).c_str(),
                 gateway->url().c_str());
}

void ScriptRemotingResponder::remotingRefused(const char* url) {
    NetConnectionObject* p = peer();
    if (!p)
        return;
    PlayerVMCore* core = p->playerCore();
    RemotingResponder* gateway = host_->remotingResponder();
    SecurityContext* context = gateway ? gateway->context() : nullptr;
    const char* contentUrl = context ? context->effectiveUrl().text() : "";
    dispatchSecurityErrorEvent(p, kErrorCannotLoadRemotingData, core->newStringFromUTF8CString(contentUrl),
                               core->newStringFromUTF8CString(url ? url : ""));
}

void ScriptRemotingResponder::readRemotingEnvelope(const std::vector<uint8_t>& bytes) {
    // A handler may close the connection, which lets go of this client.
    std::shared_ptr<ScriptRemotingResponder> keep = shared_from_this();
    NetConnectionObject* p = peer();
    auto* top = p ? static_cast<PlayerTopScope*>(p->toplevel()) : nullptr;
    RemotingResponder* gateway = host_->remotingResponder();
    if (!gateway || !top || bytes.size() <= 6)
        return;
    uint16_t version = uint16_t(bytes[0] << 8 | bytes[1]);
    if (version > gateway->version()) {
        reportStatus("error", "NetConnection.Call.BadVersion");
        return;
    }
    PlayerVMCore* core = p->playerCore();
    // What the envelope holds, read first (held by an array the collector
    // sees), then delivered: [name, value, must understand, is body]...
    ArrayObject* parts = newArray(top);
    bool underflow = false;
    {
        PlayerVMCore::ScriptRunScope run(core);
        CatchFrame frame(core);
        try {
            RazAMF0Reader reader(top, bytes.data(), bytes.size());
            AMF0OutputBuffer& b = reader.buffer();
            b.seek(2);
            auto keep = [&](const std::string& name, bool mustUnderstand, bool body) {
                ScriptValue v = reader.readScriptValue();
                if (b.error())
                    return;
                ScriptValue entry[4] = {stringToValue(core->newStringFromUTF8CString(name.c_str())), v,
                                        mustUnderstand ? kTrueValue : kFalseValue, body ? kTrueValue : kFalseValue};
                parts->push(entry, 4);
            };
            underflow = walkRemotingResponse(
                b, [&](const std::string& name, bool mustUnderstand) { keep(name, mustUnderstand, false); },
                [&](const std::string& target) { keep(target, false, true); });
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            underflow = true;
        }
    }
    uint32_t n = parts->getLength();
    for (uint32_t i = 0; i + 3 < n; i += 4) {
        std::string name = utf8Text(core->valueToString(parts->get(i)));
        ScriptValue value = parts->get(i + 1);
        bool mustUnderstand = parts->get(i + 2) == kTrueValue;
        bool body = parts->get(i + 3) == kTrueValue;
        if (!deliver(name, value, body) && mustUnderstand)
            reportStatus("error", "Client.Header.MustUnderstand", name.c_str());
        if (host_->remotingResponder() != gateway || !peer())
            return;  // a handler closed the connection, or connected it again
    }
    if (underflow)
        reportStatus("error", "Client.Data.UnderFlow");
}

bool ScriptRemotingResponder::deliver(const std::string& name, ScriptValue value, bool body) {
    NetConnectionObject* p = peer();
    if (!p)
        return false;
    PlayerVMCore* core = p->playerCore();
    std::string method;
    int64_t call = remotingResponseId(name, &method);
    if (call < 0) {
        // A method of the client (a header, or a body without a path).
        if (name.empty())
            return false;
        return p->bridgeCallback(core->internString(core->newStringFromUTF8CString(name.c_str())), 1, &value,
                                 kUndefinedValue, nullptr);
    }
    // "/ID/method": the responder of call ID.
    auto id = uint32_t(call);
    if (id == 0 || !body)
        return false;
    // Only a call made with a Responder takes an answer.
    std::unique_ptr<PendingCall> kept = host_->takePendingCall(id);
    ResponderObject* responder = NetConnectionObject::responderOf(kept.get());
    if (!responder)
        return kept != nullptr;
    ScriptObject* function = method == "onResult" ? responder->result() : method == "onStatus" ? responder->status() : nullptr;
    if (function)
        ResponderObject::invokeResponder(responder, function, value);
    return true;
}

}  // namespace tuvo
