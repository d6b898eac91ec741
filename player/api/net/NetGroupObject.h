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
// The group owns a legacy NetGroup object (class 2108), joined on the
// connection's legacy object with the group as its script caller
// (LegacyPeer): the script half's commands reach the group through that
// object's natives, and come back here in script values.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/net/NetBridgeObject.h"
#include "player/api/net/NetConnectionLink.h"
#include "player/net/LegacyNetGroup.h"
#include "player/net/rtmp/RtmfpGroupService.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class NetGroupObject final : public NetBridgeObject {
public:
    // The legacy class whose natives the group's commands call.
    static constexpr int32_t kLegacyClass = 2108;

    static void* create(void* classObject);
    NetGroupObject(DispatchTable* vt, ScriptObject* proto);
    ~NetGroupObject() override;

    // The constructor: checks the connection, then joins.
    void bind(MethodEnv* env, ScriptValue connection, ScriptValue specifier);
    // A command of the script half through the legacy object's natives
    // (undefined without the legacy object); ArgumentError 2126 when the
    // group's connection is no longer connected (close is always taken).
    ScriptValue invoke(MethodEnv* env, uint32_t command, int32_t argc, ScriptValue* args);
    ScriptValue info(MethodEnv* env);
    ScriptValue coverage(MethodEnv* env, bool from);
    ScriptValue peerIdToAddress(MethodEnv* env, ScriptValue peerId);

    // The connection's transport went: the handle went with it.
    void transportGone();

    void groupEvent(const RtmfpGroupEvent& event);

private:
    // What the legacy object's natives ask of the group; it forgets the
    // group when the group goes.
    class LegacyPeer final : public ScriptNetGroupPeer {
    public:
        explicit LegacyPeer(NetGroupObject* g) : group(g) {}
        bool dispatchStatus(const char* code, const char* level, const char* description,
                            const char* details) override {
            return group && group->dispatchNetStatus(code, level, description, details);
        }
        void groupCommand(Raz1NativeCall& call) override {
            if (group)
                group->legacyCommand(call);
        }
        NetGroupObject* group;
    };
    // A command the legacy object's natives hand over, in script values.
    void legacyCommand(Raz1NativeCall& call);
    ScriptValue runCommand(uint32_t command, int32_t argc, ScriptValue* args);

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
    // Error 2154 for a group whose legacy object could not be made.
    void needLegacyObject(MethodEnv* env) const;
    void leave();
    // close(): a joined group leaves and its connection reports
    // NetGroup.Connect.Closed with the group.
    void postClosedStatus();
    void dispatchInfo(ScriptObject* info);
    ScriptValue decodeAmf0(const RtmfpBytes& bytes);

    Events events_;
    std::shared_ptr<LegacyPeer> legacyPeer_;
    std::shared_ptr<NetConnectionLink> link_;
    RtmfpGroupService* service_ = nullptr;
    uint32_t handle_ = 0;
    bool bound_ = false;
};

class NetGroupClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetGroupClass(DispatchTable* vt);
};

void nativeClass_NetGroupClass(NativeClassEntry& e);

}  // namespace tuvo
