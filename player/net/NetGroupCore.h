// The connection side of a NetGroup, whichever script generation made it:
// what every group core shares is how it closes. A close asked for while
// one of the group's own statuses is being delivered does not tear the
// group down under that delivery: it is marked (closeRequested), and the
// connection's per-frame service runs it (serviceDeferredClose), posting
// the closed status then. Any other close runs at once.
//
// Main thread only.
#pragma once

namespace tuvo {

class NetGroupCore {
public:
    NetGroupCore() = default;
    virtual ~NetGroupCore() = default;
    NetGroupCore(const NetGroupCore&) = delete;
    NetGroupCore& operator=(const NetGroupCore&) = delete;

    // The group's close (command 0): postClosedStatus now, or, while a
    // status of the group is being delivered, at the connection's next
    // per-frame service.
    void close();
    bool closeRequested() const { return closeRequested_; }
    bool inStatusDispatch() const { return statusDepth_ > 0; }

    // The connection's per-frame service, once per group of the
    // connection: a close that waited runs now (its mark is cleared
    // first, so that a close the closed status's own handler asks for is
    // a new one). Nothing happens without one.
    void serviceDeferredClose();

    // The group leaves (its handle at the connection's RTMFP host is
    // closed) and the connection reports "NetGroup.Connect.Closed" with the
    // group, when the group had joined.
    virtual void postClosedStatus() = 0;

protected:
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
    bool closeRequested_ = false;
    int statusDepth_ = 0;
};

}  // namespace tuvo
