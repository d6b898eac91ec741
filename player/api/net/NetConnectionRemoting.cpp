// NetConnection's remote calls over HTTP (AMF remoting): the calls and
// headers it hands its gateway (RemotingResponder), and its remoting
// responder (ScriptRemotingResponder), which reads and delivers the
// gateway's response envelope: headers to the client's methods, bodies
// "/ID/onResult" and "/ID/onStatus" to the responder of call ID.
#include "player/api/net/NetConnectionObject.h"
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

void NetConnectionObject::createRemoting(MethodEnv* env, const std::string& url, uint32_t encoding) {
    close();
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    CorePlayer* player = playerCore()->player();
    SecurityContext* caller = top->callerSecurityContext();
    std::string resolved = caller ? player->resolveUrlForContext(url.c_str(), caller).c_str() : url;
    core_.reset(encoding, NetConnectionCore::Calls::FromOne);
    remoting_ = std::make_unique<RemotingResponder>(player, remotingLink_, resolved, uint16_t(encoding >= 3 ? 3 : 0), caller);
}

std::vector<uint8_t> NetConnectionObject::remotingValue(PlayerTopScope* top, ScriptValue value) {
    RazAMF0Writer writer(top, core_.encoding(), Amf0Arrays::StrictWhenDense);
    writer.writeOwnedValue(value);
    AMF0OutputBuffer& b = writer.buffer();
    return std::vector<uint8_t>(b.bytes(), b.bytes() + b.position());
}

void NetConnectionObject::remotingCall(MethodEnv* env, String* command, ScriptObject* responder, ArrayObject* args) {
    if (!remoting_)
        return;
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    RemotingCall call;
    call.target = utf8Text(command);
    call.response = "/";
    if (responder) {
        call.response += std::to_string(uint64_t(keepPendingCall(responder)));
    }
    // The arguments travel as one array.
    ArrayObject* values = args ? args : newArray(top);
    call.value = remotingValue(top, values->toValue());
    remoting_->addCall(std::move(call));
}

void NetConnectionObject::remotingHeader(MethodEnv* env, String* name, bool mustUnderstand, ScriptValue value) {
    if (!remoting_ || !name)
        return;
    auto* top = static_cast<PlayerTopScope*>(env->toplevel());
    std::vector<uint8_t> bytes = remotingValue(top, value);
    remoting_->addHeader(utf8Text(name), mustUnderstand, &bytes);
}

// ---- the remoting responder ----

double ScriptRemotingResponder::httpIdleTimeout() const { return peer_->httpIdleTimeout(); }

void ScriptRemotingResponder::reportStatus(const char* level, const char* code, const char* description,
                                           const char* details) {
    peer_->dispatchStatus(code, level, description, details);
}

void ScriptRemotingResponder::remotingFailed(int32_t httpStatus) {
    if (!peer_->remoting_)
        return;
    reportStatus("error", "NetConnection.Call.Failed", remotingFailureText(httpStatus).c_str(),
                 peer_->remoting_->url().c_str());
}

void ScriptRemotingResponder::remotingRefused(const char* url) {
    PlayerVMCore* core = peer_->playerCore();
    SecurityContext* context = peer_->remoting_ ? peer_->remoting_->context() : nullptr;
    const char* contentUrl = context ? context->effectiveUrl().text() : "";
    dispatchSecurityErrorEvent(peer_, kErrorCannotLoadRemotingData, core->newStringFromUTF8CString(contentUrl),
                               core->newStringFromUTF8CString(url ? url : ""));
}

void ScriptRemotingResponder::readRemotingEnvelope(const std::vector<uint8_t>& bytes) {
    auto* top = static_cast<PlayerTopScope*>(peer_->toplevel());
    if (!peer_->remoting_ || !top || bytes.size() <= 6)
        return;
    uint16_t version = uint16_t(bytes[0] << 8 | bytes[1]);
    if (version > peer_->remoting_->version()) {
        reportStatus("error", "NetConnection.Call.BadVersion");
        return;
    }
    PlayerVMCore* core = peer_->playerCore();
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
        if (!peer_->remoting_)
            return;  // a handler closed the connection
    }
    if (underflow)
        reportStatus("error", "Client.Data.UnderFlow");
}

bool ScriptRemotingResponder::deliver(const std::string& name, ScriptValue value, bool body) {
    PlayerVMCore* core = peer_->playerCore();
    std::string method;
    int64_t call = remotingResponseId(name, &method);
    if (call < 0) {
        // A method of the client (a header, or a body without a path).
        if (name.empty())
            return false;
        return peer_->bridgeCallback(core->internString(core->newStringFromUTF8CString(name.c_str())), 1, &value,
                                     kUndefinedValue, nullptr);
    }
    // "/ID/method": the responder of call ID.
    auto id = uint32_t(call);
    if (id == 0 || !body)
        return false;
    std::unique_ptr<ScriptPendingCall> pending = peer_->takePendingCall(id);
    if (!pending)
        return false;
    // The script half types the argument: it is a Responder.
    auto* responder = static_cast<ResponderObject*>(pending->responder.get());
    ScriptObject* function = method == "onResult" ? responder->result() : method == "onStatus" ? responder->status() : nullptr;
    if (function)
        ResponderObject::invokeResponder(responder, function, value);
    return true;
}

}  // namespace tuvo
