// What the server and datagram sockets share: a core bound to a local
// address (ServerSocketCore, DatagramSocketCore), closed for good once it
// goes, and the one "close" event owed when it goes without the script
// closing it. A socket the script dropped closes without events when it
// is collected.
#pragma once

#include <cstdint>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "platform/linux/port/SocketAddress.h"

namespace tuvo {

class MethodEnv;

// The checks of a bind (IOError 2002 unless the socket may still bind,
// RangeError 2003 for a port above 65535) and the numeric addresses of the
// local address (null or empty: "0.0.0.0"; ArgumentError 2004 for none).
std::vector<SocketAddress> checkedBindAddresses(MethodEnv* env, bool mayBind, int32_t port, String* address,
                                                int socketType);
// "close" on the target when one is owed, unless the player is closing.
void dispatchOwedClose(EventDispatcherObject* target, bool owed);

template <class Core>
class BoundSocketObject : public EventDispatcherObject {
public:
    BoundSocketObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) { captureCreationStack(); }
    ~BoundSocketObject() override {
        if (Core* c = core_) {
            core_ = nullptr;
            c->closeForOwner();
        }
    }
    Core* core() const { return core_; }
    bool bound() const { return bound_; }

protected:
    std::vector<SocketAddress> bindAddresses(MethodEnv* env, int32_t port, String* address, int socketType) {
        return checkedBindAddresses(env, !bound_ && !closed_ && !core_, port, address, socketType);
    }
    // The core goes (released by the owner) and the socket is closed for
    // good.
    void closeCore() {
        Core* c = core_;
        bool owed = markClosed();
        if (!c)
            return;
        c->closeForOwner();
        dispatchOwedClose(this, owed);
    }
    // The registry deletes the core while the socket still held it.
    void coreGone() { dispatchOwedClose(this, markClosed()); }
    // The subclass's own state of an open core (connected, listening).
    virtual void resetOpenState() {}

    Core* core_ = nullptr;
    bool bound_ = false;
    bool closed_ = false;
    bool closeEventPending_ = true;

private:
    bool markClosed() {
        bool owed = closeEventPending_;
        core_ = nullptr;
        bound_ = false;
        closed_ = true;
        closeEventPending_ = false;
        resetOpenState();
        return owed;
    }
};

}  // namespace tuvo
