// The connection side of a NetGroup, whichever script generation made it:
// what every group core shares is how it closes. A close asked for while
// one of the group's own statuses is being delivered does not tear the
// group down under that delivery: it is marked (closeRequested), and the
// connection core's service pass (NetConnectionCore::serviceAll) runs it
// through postClosedStatus, which posts the closed status then. Any other
// close runs at once.
//
// The core is one of its connection core's groups from its making until it
// goes, or until the connection core goes first (connectionCoreGone).
//
// Main thread only.
#pragma once

#include "player/net/NetConnectionCore.h"

namespace tuvo {

class NetGroupCore : public NetConnectionGroup {
public:
    // connection: the connection core whose service pass runs the group's
    // deferred close (null: none does).
    explicit NetGroupCore(NetConnectionCore* connection);
    virtual ~NetGroupCore();
    NetGroupCore(const NetGroupCore&) = delete;
    NetGroupCore& operator=(const NetGroupCore&) = delete;

    // The group's close (command 0): postClosedStatus now, or, while a
    // status of the group is being delivered, at the connection core's
    // next service pass.
    void close();
    bool closeRequested() const override { return closeRequested_; }
    bool inStatusDispatch() const { return statusDepth_ > 0; }

    // The close: the request is cleared (a close the closed status's own
    // handler asks for is a new one), then the group leaves and reports it
    // (closeGroup). What the connection core's service pass runs for a
    // group whose closeRequested is set.
    void postClosedStatus() override;
    void connectionCoreGone() override { connection_ = nullptr; }

protected:
    // The group leaves (its handle at the connection's RTMFP host is
    // closed) and the connection reports "NetGroup.Connect.Closed" with the
    // group, when the group had joined.
    virtual void closeGroup() = 0;

    // Set while a status of the group is being delivered (nested
    // deliveries keep it until the outermost one ends).
    class StatusDelivery {
    public:
        explicit StatusDelivery(NetGroupCore* core) : core_(core) { ++core_->statusDepth_; }
        ~StatusDelivery() { --core_->statusDepth_; }
        StatusDelivery(const StatusDelivery&) = delete;
        StatusDelivery& operator=(const StatusDelivery&) = delete;

    private:
        NetGroupCore* core_;
    };

private:
    NetConnectionCore* connection_;
    bool closeRequested_ = false;
    int statusDepth_ = 0;
};

}  // namespace tuvo
