#include "player/api/net/ServerStreamHandler.h"

#include "player/api/net/NetStreamObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

bool ServerStreamHandler::play2(StreamCall&) {
    // The server gets the options as they are.
    stream_->core()->playServer();
    return false;
}

bool ServerStreamHandler::play(StreamCall& call) {
    if (stream_->groupStream()) {
        // A stream of the group's members.
        stream_->playFromGroup(call.core, call.arg(3));
        return true;
    }
    // The server plays: what it sends feeds the engine; a smart pause
    // ends with the new play.
    stream_->core()->playServer();
    stream_->endSmartPause();
    return false;
}

bool ServerStreamHandler::seek(StreamCall& call) {
    if (stream_->groupStream() || stream_->peerPublisher() || call.argc <= 3)
        return false;
    // What the server sends after the seek replaces what was buffered.
    stream_->serverSeek(call.argc, call.args);
    return true;
}

bool ServerStreamHandler::pause(StreamCall& call) {
    if (stream_->groupStream() || stream_->peerPublisher() || call.argc <= 3)
        return false;
    stream_->serverPause(call.argc, call.args);
    return true;
}

bool ServerStreamHandler::publish(StreamCall& call) {
    if (stream_->groupStream()) {
        stream_->publishToGroup(call.arg(3));
        return true;
    }
    if (stream_->peerPublisher()) {
        // Published to peers: no server takes the name.
        stream_->publishToPeers(call.arg(3));
        return true;
    }
    ScriptValue name = call.arg(3);
    stream_->publishing_ = isStringValue(name) && call.core->valueToString(name)->length() > 0;
    return false;
}

void ServerStreamHandler::close() { stream_->leaveServer(); }

void ServerStreamHandler::onFrame() { stream_->checkPauseBuffer(); }

void ServerStreamHandler::setTransmit(bool on) { stream_->setTransmit(on); }

}  // namespace tuvo
