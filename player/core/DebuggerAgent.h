// What the player core tells a connected debugger: faults (security
// violations, the legacy call-depth and prototype-chain limits), messages of
// the player's message table and trace output. The debugger subsystem
// implements it; a player without an agent reports nothing.
#pragma once

#include <cstdint>

namespace tuvo {

class Raz1Object;
struct Raz1Property;

// Fault kinds of reportFault.
enum DebuggerFault : int32_t {
    kFaultTargetNotFound = 0,
    kFaultCallDepth = 1,
    kFaultSecurity = 3,       // also the legacy prototype-chain limit
    kFaultException = 5,
};

class DebuggerAgent {
public:
    virtual ~DebuggerAgent() = default;
    virtual bool isConnected() = 0;
    // A fault notice: its kind, a code and up to two texts (null when absent).
    virtual void reportFault(int32_t kind, int32_t code, const char* first, const char* second) = 0;
    // A message of the player's table (id) with its arguments substituted.
    virtual void sendNotice(int32_t id, const char* text) = 0;
    // One line of trace output.
    virtual void sendTrace(const char* text) = 0;
    // A legacy member with these watch flags is being written (mask: the
    // kind of access); a watch of that kind stops the script at its next
    // line.
    virtual void checkWatchOnWrite(uint16_t flags, uint16_t mask) {
        (void)flags;
        (void)mask;
    }
    // After each processed frame: a debugger that was told something
    // during the frame may hold the player until it acknowledges.
    virtual void endOfFrame() {}
    // Forgets every watch the debugger set (the content they watch goes).
    virtual void clearWatches() {}
    // A legacy object's member was stored into (the record after the
    // store), or deleted (its name as UTF-8): the debugger hears of the
    // members of the objects it was shown.
    virtual void legacyMemberSet(Raz1Object* object, const Raz1Property* property) {
        (void)object;
        (void)property;
    }
    virtual void legacyMemberDeleted(Raz1Object* object, const char* name) {
        (void)object;
        (void)name;
    }
};

}  // namespace tuvo
