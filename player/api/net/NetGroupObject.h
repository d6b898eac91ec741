// The native half of NetGroup: the group joined through the RTMFP
// NetConnection's group service (player/net/rtmp/RtmfpGroupService.h). It
// runs the script half's numbered commands (messages and objects written
// as AMF0; a post's message id is the SHA-256 of those bytes), and turns
// the group's events into "netStatus" events: on the connection the join's
// outcome (with info.group), on the group everything after.
//
// The group and its connection may be collected in any order: the group
// reaches the connection only through the link they share, and is told
// when the connection's transport goes (its handle is gone with it).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/net/NetBridgeObject.h"
#include "player/api/net/NetConnectionLink.h"
#include "player/net/rtmp/RtmfpGroupService.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class NetGroupObject final : public NetBridgeObject {
public:
    static void* create(void* classObject);
    NetGroupObject(DispatchTable* vt, ScriptObject* proto);
    ~NetGroupObject() override;

    // The constructor: checks the connection, then joins.
    void bind(MethodEnv* env, ScriptValue connection, ScriptValue specifier);
    ScriptValue invoke(MethodEnv* env, uint32_t command, int32_t argc, ScriptValue* args);
    ScriptValue info(MethodEnv* env);
    ScriptValue coverage(MethodEnv* env, bool from);
    ScriptValue peerIdToAddress(MethodEnv* env, ScriptValue peerId);

    // The connection's transport went: the handle went with it.
    void transportGone();

    void groupEvent(const RtmfpGroupEvent& event);
    // What names the group in its connection's status records: taken from
    // a process-wide count at construction, never 0.
    uint64_t groupId() const { return groupId_; }

private:
    // The service's view of the object.
    class Events final : public RtmfpGroupSink {
    public:
        explicit Events(NetGroupObject* owner) : owner_(owner) {}
        void rtmfpGroupEvent(const RtmfpGroupEvent& event) override { owner_->groupEvent(event); }

    private:
        NetGroupObject* owner_;
    };

    // The service while the connection carries the group (else null).
    RtmfpGroupService* service() const;
    // Raises the errors of a group that is not (or no longer) usable.
    void requireConnected(MethodEnv* env) const;
    void leave();
    // close(): a joined group leaves and its connection reports
    // NetGroup.Connect.Closed with the group.
    void postClosedStatus();
    void dispatchInfo(ScriptObject* info);
    ScriptValue decodeAmf0(const RtmfpBytes& bytes);

    Events events_;
    std::shared_ptr<NetConnectionLink> link_;
    RtmfpGroupService* service_ = nullptr;
    uint32_t handle_ = 0;
    bool bound_ = false;
    uint64_t groupId_;
};

class NetGroupClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetGroupClass(DispatchTable* vt);
};

void nativeClass_NetGroupClass(NativeClassEntry& e);

}  // namespace tuvo
