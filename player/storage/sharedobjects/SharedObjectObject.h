// The script class SharedObject (zarvel.net) and its class object: the
// natives of SharedObject.as. getLocal makes a local one, getRemote a
// remote one (its RemoteSharedObject talks to the server). A local one's data
// object holds the members; its legacy face (a legacy object of kind 19
// whose native data is the core) is what the shared-object dispatcher
// (legacy native class 2106) works on, so that every operation goes
// through one command table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class Raz1Object;
class RemoteSharedObject;
class SharedObjectCore;
struct NativeClassEntry;

class SharedObjectObject final : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    SharedObjectObject(DispatchTable* vt, ScriptObject* proto);
    ~SharedObjectObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // The face; null for an object getLocal did not make (an invalid one).
    Raz1Object* face() const { return face_.get(); }
    void setFace(Raz1Object* face) { face_.set(this, face); }
    // The core while the object is open (cleared when the core goes).
    SharedObjectCore* core() const { return core_; }
    void setCore(SharedObjectCore* core) { core_ = core; }

    ScriptObject* data() const { return data_.get(); }
    void setData(ScriptObject* data) { data_.set(this, data); }
    uint32_t objectEncoding() const { return objectEncoding_; }
    void setObjectEncoding(uint32_t e) { objectEncoding_ = e; }
    ScriptObject* client() const { return client_.get(); }
    void setClient(ScriptObject* c) { client_.set(this, c); }
    // The synchronisation state of remote members by name.
    std::unordered_map<std::string, int32_t>& changeMap() { return changeMap_; }

    // ---- a remote object ----
    RemoteSharedObject* remote() const { return remote_.get(); }
    void setRemote(std::unique_ptr<RemoteSharedObject> remote);
    // The script half's handlers of what the server reports: the list of
    // changes, a status (code, level), a message (handler, arguments).
    void setRemoteHandlers(ScriptObject* sync, ScriptObject* status, ScriptObject* call);
    ScriptObject* remoteSyncHandler() const { return syncHandler_.get(); }
    ScriptObject* remoteStatusHandler() const { return statusHandler_.get(); }
    ScriptObject* remoteCallHandler() const { return callHandler_.get(); }

private:
    RCMember<Raz1Object> face_;
    RCMember<ScriptObject> data_;
    RCMember<ScriptObject> client_;
    SharedObjectCore* core_ = nullptr;
    uint32_t objectEncoding_ = 3;
    std::unordered_map<std::string, int32_t> changeMap_;
    std::unique_ptr<RemoteSharedObject> remote_;
    RCMember<ScriptObject> syncHandler_;
    RCMember<ScriptObject> statusHandler_;
    RCMember<ScriptObject> callHandler_;
};

class SharedObjectClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SharedObjectClass(DispatchTable* vt);
    // A new SharedObject, whose script constructor runs as for new.
    ScriptValue makeInstance();
    uint32_t defaultObjectEncoding = 3;
    bool preventBackup = false;
};

void nativeClass_SharedObjectClass(NativeClassEntry& e);

}  // namespace tuvo
