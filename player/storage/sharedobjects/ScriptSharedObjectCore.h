// The core of a shared object opened by script: its members are the
// dynamic properties of the peer's data object, written in the peer's
// object encoding (AMF0 script values for 0, AMF3 for 3). Script code
// changes them without any hook, so changes are found by comparing file
// images (SharedObjectCore::refreshSnapshot).
//
// The core refers to its peer weakly: scripts keep the peer, the peer
// keeps its face and data. When the collector finds the peer unreachable
// the list's sweeper revives it for that sweep and defers the close.
#pragma once

#include "player/storage/sharedobjects/SharedObjectCore.h"

namespace tuvo {

class GCWeakRef;

class ScriptSharedObjectCore final : public SharedObjectCore {
public:
    ScriptSharedObjectCore(SharedObjectList* list, SharedObjectObject* peer);
    ~ScriptSharedObjectCore() override;

    SharedObjectObject* scriptPeer() const override;
    // The peer without keeping it alive (the sweeper's test).
    SharedObjectObject* peekPeer() const;
    // Revives an unmarked peer during the collector's presweep; true when
    // it had not been marked.
    bool reviveIfUnreached() override;
    PlayerTopScope* toplevel() const override;
    uint32_t objectEncoding() const override;
    void clearData() override;
    bool writeData(RazAMF0Writer& writer) override;
    void readData(RazAMF0Reader& reader, size_t end) override;
    void onStatus(const char* code, const char* level, const char* description) override;

private:
    GCWeakRef* peer_;
};

}  // namespace tuvo
