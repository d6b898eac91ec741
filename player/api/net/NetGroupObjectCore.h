// The connection side of a script NetGroup (NetGroupObject): made by the
// join (command 203 on the group's legacy object), it holds the group
// joined through the RTMFP connection's group service, runs the script
// half's numbered commands (messages and objects written as AMF0; a post's
// message id is the SHA-256 of those bytes) and posts the group's
// statuses: the join's outcome and the close on the connection (with
// info.group), every later event of the group on the NetGroup, with the
// in-dispatch mark set around it (a close the group's own handler asks for
// waits for the connection core's next service pass, NetGroupCore).
//
// The group owns its core; the core reaches the connection only through
// the link they share, and is told when the connection's transport goes
// (its handle is gone with it).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/net/NetConnectionLink.h"
#include "player/net/NetGroupCore.h"
#include "player/net/transport/rtmfp/RtmfpGroupService.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class NetConnectionObject;
class NetGroupObject;
class ScriptObject;

class NetGroupObjectCore final : public NetGroupCore, private RtmfpGroupSink {
public:
    // The core of group on the connection, joined to the group of the
    // specifier (null: none, which fails); a join the connection refuses
    // at once is its "NetGroup.Connect.Failed" with the group.
    static std::unique_ptr<NetGroupObjectCore> create(NetGroupObject* group, NetConnectionObject* connection,
                                                      const std::string* specifier);
    ~NetGroupObjectCore() override;

    NetGroupObject* netGroupObject() const { return group_; }
    // The connection while it is there (null once it went).
    NetConnectionObject* connection() const { return link_ ? link_->connection : nullptr; }
    // The service while the connection carries the joined group (else null).
    RtmfpGroupService* service() const { return handle_ ? service_ : nullptr; }
    uint32_t handle() const { return handle_; }

    // One of the script half's numbered commands (0 closes, 344 to 362);
    // what it answers.
    ScriptValue command(uint32_t command, int32_t argc, ScriptValue* args);
    // The connection's transport went: the handle went with it.
    void transportGone();
    // A status of the group on the NetGroup, the in-dispatch mark set
    // around its delivery.
    void postStatus(ScriptObject* info);

private:
    NetGroupObjectCore(NetGroupObject* group, NetConnectionObject* connection);
    void join(const std::string* specifier);
    void closeGroup() override;
    void leave();
    void rtmfpGroupEvent(const RtmfpGroupEvent& event) override;
    ScriptValue decodeAmf0(const RtmfpBytes& bytes);

    NetGroupObject* group_;
    std::shared_ptr<NetConnectionLink> link_;
    RtmfpGroupService* service_ = nullptr;
    uint32_t handle_ = 0;
};

}  // namespace tuvo
