// The native half of NetGroup: its natives (the constructor, info, the
// local coverage, convertPeerIDToGroupAddress) and its legacy NetGroup
// object (class 2108). The constructor makes the legacy object and joins
// it on the connection's legacy object (command 203) with the group as its
// script caller (LegacyPeer); the join makes the group's core
// (NetGroupObjectCore), which holds the group joined through the RTMFP
// connection's group service, runs the script half's numbered commands
// (they reach it through the legacy object's natives, in script values,
// whether the script or legacy code calls them) and posts its statuses.
//
// The group and its connection may be collected in any order: the core
// reaches the connection only through the link they share.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/api/net/NetBridgeObject.h"
#include "player/api/net/NetGroupObjectCore.h"
#include "player/net/LegacyNetGroup.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
class NetConnectionObject;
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
    // One end of the span of group addresses this member covers.
    enum class CoverageEnd : uint8_t { From, To };
    ScriptValue coverage(MethodEnv* env, CoverageEnd end);
    ScriptValue peerIdToAddress(MethodEnv* env, ScriptValue peerId);

    // The group's core: made by the join, null before it and when the
    // join could not be made.
    NetGroupObjectCore* core() const { return core_.get(); }
    // The connection's transport went: the handle went with it.
    void transportGone() {
        if (core_)
            core_->transportGone();
    }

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
    // A command the legacy object's natives hand over, in script values:
    // the join (203, while the constructor joins) makes the core, every
    // other command is the core's (undefined without one).
    void legacyCommand(Raz1NativeCall& call);

    // Raises the errors of a group that is not (or no longer) usable.
    void requireConnected(MethodEnv* env) const;
    // Error 2154 for a group whose legacy object could not be made.
    void needLegacyObject(MethodEnv* env) const;

    std::shared_ptr<LegacyPeer> legacyPeer_;
    std::unique_ptr<NetGroupObjectCore> core_;
    // The connection the constructor joins the group on, while it does.
    NetConnectionObject* joining_ = nullptr;
};

class NetGroupClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetGroupClass(DispatchTable* vt);
};

void nativeClass_NetGroupClass(NativeClassEntry& e);

}  // namespace tuvo
