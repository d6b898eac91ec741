// The state a button tracker keeps for the display list it tracks in: the
// transitions a button makes, the states it shows, and the tracker record
// (the object it follows and that object's identity, so that a button that
// placement makes again in the same place keeps its state). The state
// machine that runs the trackers is the stage's (player/stage/
// ButtonTracking.h).
#pragma once

#include <cstdint>

#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayNode;
struct CharacterDef;

// The transitions, numbered as the condition bits of a button's condition
// actions.
enum ButtonTransitionCode : int32_t {
    kIdleToOverUp = 0,
    kOverUpToIdle = 1,
    kOverUpToOverDown = 2,
    kOverDownToOverUp = 3,
    kOverDownToOutDown = 4,
    kOutDownToOverDown = 5,
    kOutDownToIdle = 6,
    kIdleToOverDown = 7,  // menu tracking
    kOverDownToIdle = 8,  // menu tracking
    kButtonTransitionCount = 9,
};

// Tracker states (also the states a button shows).
enum ButtonTrackState : int32_t {
    kTrackIdle = 1,
    kTrackOverUp = 2,
    kTrackOverDown = 3,
    kTrackOutDown = 4,
};

enum class ButtonTrackerKind : uint8_t { Mouse, Focus };

struct ButtonTracker {
    GCMember<DisplayNode> object;
    int32_t state = kTrackIdle;
    // The identity of the followed object; none while idle.
    bool hasIdentity = false;
    const DisplayNode* identityParent = nullptr;
    const CharacterDef* identityDef = nullptr;
    int32_t identityDepth = 0;
    uint16_t identityRatio = 0;

    void reset() {
        object = nullptr;
        state = kTrackIdle;
        hasIdentity = false;
    }
    // Whether `node` stands where the followed object stood (a tracker whose
    // object went keeps its identity until its next step).
    bool matches(const DisplayNode* node) const;
};

}  // namespace tuvo
