// The script NetGroup a legacy NetGroup object stands behind
// (LegacyNetGroup.cpp): the native entry's join (203) with the script
// object as its script caller makes the object a bound group (kind 41) and
// hands the join to the script group (groupCommand, code 203), which makes
// its group core; the object's later commands the script group runs in its
// own values, on the group it joined. The script object owns the peer; the legacy object keeps it, and
// once the script object went it answers nothing.
#pragma once

#include <cstdint>

#include "player/legacy/Raz1NativeTable.h"

namespace tuvo {

class ScriptNetGroupPeer : public Raz1ScriptCaller {
public:
    // The bound group kind byte.
    static constexpr int32_t kKind = kRaz1KindNetGroup;
    int32_t callerKind() const override { return kKind; }
    // One of the group's commands: call.result as the group sets it.
    virtual void groupCommand(Raz1NativeCall& call) = 0;
};

}  // namespace tuvo
