// The gateway client of a script NetConnection connected to an HTTP
// gateway: the gateway itself (RemotingResponder) and the calls waiting
// for an answer are the legacy NetConnection object's connection's (its
// call and addHeader send them); what the gateway answers is read here in script
// values and delivered to the connection's client and the calls'
// Responders, and the calls' failures are reported as the connection's
// "netStatus" (NetConnectionRemoting.cpp).
//
// Main thread; the legacy object's connection owns it. Once the script
// object went, it delivers nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/api/net/NetConnectionObject.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/RemotingResponder.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class ScriptRemotingResponder final : public RemotingClient,
                                      public std::enable_shared_from_this<ScriptRemotingResponder> {
public:
    // caller: what names the script object (its peer is null once the
    // object went).
    ScriptRemotingResponder(std::shared_ptr<ScriptNetConnectionCore> caller, LegacyRemotingHost* host)
        : caller_(std::move(caller)), host_(host) {}

    double httpIdleTimeout() const override;
    // The envelope's headers go to the client's methods of their names,
    // its bodies "/ID/onResult" and "/ID/onStatus" to the Responder of call
    // ID; a header the client must understand and nobody took, a newer
    // version than the connection's and a short envelope are statuses.
    void readRemotingEnvelope(const std::vector<uint8_t>& bytes) override;
    // "NetConnection.Call.Failed" described by the answer's HTTP status
    // ("HTTP: Status 404"), or by "HTTP: Failed" when no status came (0).
    void remotingFailed(int32_t httpStatus) override;
    // The caller's content may not read the gateway's URL:
    // SecurityErrorEvent 2048 with the content's URL and the gateway's; no
    // call was sent.
    void remotingRefused(const char* url) override;

    // A status of the connection's calls ("netStatus" on the connection,
    // inside its status dispatch).
    void reportStatus(const char* level, const char* code, const char* description = nullptr,
                      const char* details = nullptr);
    // A header or body of the response to its handler: a target without a
    // path is a method of the client, "/ID/method" the Responder of call
    // ID (only a body reaches it). Whether one took it.
    bool deliver(const std::string& target, ScriptValue value, bool body);

private:
    NetConnectionObject* peer() const { return caller_->peer; }

    std::shared_ptr<ScriptNetConnectionCore> caller_;
    LegacyRemotingHost* host_;
};

}  // namespace tuvo
