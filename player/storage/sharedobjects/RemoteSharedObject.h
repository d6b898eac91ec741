// The remote side of a SharedObject that getRemote made: the values a
// media server keeps for every client of an application, mirrored over a
// NetConnection to that server with the shared-object messages (type 19
// with AMF0 values, type 16 with the AMF3 lead byte for object encoding 3).
//
// A message body: [type 16: a zero byte] the object's name (u16 string),
// its version, flags and header word (u32 each, big-endian), then events,
// each a type byte, a u32 length and its data:
//   1 Use, 2 Release (no data)            to the server
//   3 Request Change: name, value         to the server
//   10 Request Remove: name               to the server
//   4 Change: name, value                 from the server
//   5 Success: names to the end           from the server
//   6 Send Message: handler and arguments both ways (AMF0 values)
//   7 Status: code and level (u16 strings) from the server
//   8 Clear, 11 Use Success (no data)     from the server
//   9 Remove: name                        from the server
//
// A member's state is in the script object's change map: bit 0 changed
// here, bit 1 sent and not yet confirmed. connect sends Use; nothing but
// Use Success is taken before it; the changes go at most once a send
// interval (the frame period, or 1000 / fps), one message at a time until
// the server answers. What the server reports reaches script as a "sync"
// event with the list of changes, status as "netStatus", and its messages
// as calls of the client's methods (the script half, SharedObject.as).
//
// Everything runs on the player's thread; a message only queues bytes on
// the connection's transport.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "player/net/NetConnectionCore.h"
#include "player/net/PlayerNetState.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class ArrayObject;
class String;
class CorePlayer;
class MediaMessage;
class NetConnectionObject;
class SharedObjectObject;
struct NetConnectionLink;

class RemoteSharedObject final : public NetTickStep, private NetMessageTarget {
public:
    RemoteSharedObject(SharedObjectObject* peer, CorePlayer* player, std::string name, std::string remotePath,
                       bool persistence, bool secure);
    ~RemoteSharedObject() override;
    RemoteSharedObject(const RemoteSharedObject&) = delete;
    RemoteSharedObject& operator=(const RemoteSharedObject&) = delete;

    const std::string& name() const { return name_; }
    // The connection the object is bound to (null when none, or gone).
    NetConnectionObject* connection() const;

    // Binds the object to the connection and sends Use (with "?" and the
    // parameters after the name when there are any); false when the
    // connection's URI is not the object's path (reported as
    // "SharedObject.UriMismatch").
    bool connect(NetConnectionObject* connection, ScriptValue parameters);
    // A Send Message event: the handler's name and the arguments.
    void send(ArrayObject* values);
    // Updates per second: negative the frame rate, 0 none, else at most
    // that many; then the changes go.
    void setFps(double fps);
    // Sends what is pending and Release, and unbinds. Asked while a
    // handler of the object runs (a server's message, a status, a sync),
    // the close waits for the next network step: the events of the
    // message being applied still reach a bound object, and a send after
    // it is dropped.
    void close();
    // The script changed a member.
    void markChanged() { changesPending_ = true; }
    // The changes (state 1) as Request Change and Request Remove events,
    // unless a message waits for its answer, or (not forced) the send
    // interval has not passed.
    // Whether pending changes wait for the send interval or go now.
    enum class Send { AtInterval, Now };
    void sendChanges(Send when);
    // A message of the server for this object.
    void receive(const MediaMessage& message);
    // The connection lost its server: unbound.
    void disconnect();
    // The automatic send pass, every network step.
    void netTick() override;

private:
    // A server's message: the client's method of that name, through the
    // script half.
    void callMethod(String* name, ArrayObject* args) override;
    // A message of this object with the events' bytes.
    void post(const std::vector<uint8_t>& events);
    // Appends a Request Change or Request Remove event for each changed
    // member (state 1, which becomes sent); whether any was written.
    bool writeSharedObjectChanges(std::vector<uint8_t>& events);
    void handleSync(const uint8_t* bytes, size_t length, bool amf3);
    void closeNow();

    SharedObjectObject* peer_;
    CorePlayer* player_;
    std::string name_;
    std::string remotePath_;
    std::shared_ptr<NetConnectionLink> link_;
    uint32_t version_ = 0;
    uint32_t headerWord_ = 0;
    uint32_t flags_ = 0;
    double sendInterval_;
    double lastSendTime_ = -std::numeric_limits<double>::infinity();
    bool awaitingReply_ = false;
    bool awaitingUse_ = false;
    bool changesPending_ = false;
    // Handlers of the object running (nested handlers count each), and a
    // close asked meanwhile.
    int32_t inCallback_ = 0;
    bool closeDeferred_ = false;
};

}  // namespace tuvo
