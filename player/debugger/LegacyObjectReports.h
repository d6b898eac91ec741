// What the remote debugger sees of legacy (first-generation) content. No
// legacy byte code runs in this player, so legacy content has no frames,
// registers, constant pools or source files to show; what it has are its
// objects: the clips of the display lists, each with its legacy object,
// and the objects their members hold.
//
// When a debugger connects to a player whose root movie is legacy content,
// every clip is reported (type 13: the id of its object and its target
// path with '/', then its members), then "_global" (type 13 whose id is the
// 4-byte -2) with the global object's members. After each frame the clips
// placed since are reported the same way and the objects of the clips that
// left the display lists as removed (type 4). A member is type 28 {parent
// id, name, u16 value-type code, u32 attributes, then 8-byte double for a
// number, u64 id for an object or clip, a byte for a boolean}, or type 10
// with the value's text for strings; so is every later store into a member
// of an object the debugger was shown, and a deleted member is type 11
// {parent id, name}.
//
// A get-variable (types 25 and 34) for the id of a reported object answers
// reply 30: the object's variable record (or its member's, by name) and,
// with flags bit 2, one record per member, for a clip also its child clips,
// its display properties ("_x" ... "_ymouse") and "_parent"; a
// set-variable (type 11) for such an id sets the member.
//
// Ids are the objects' addresses and the table holds ids only: an id is
// looked up by walking from the live clips and the global object through
// members holding objects (bounded), never by following it, so the id of
// an object that is gone, or that was never reported, finds nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class DebugMessageBuffer;
class DisplayNode;
class Raz1Object;
struct Raz1Property;

class LegacyObjectReports {
public:
    // Message types, player to debugger.
    enum : uint32_t {
        kOutMemberText = 10,
        kOutDeletedMember = 11,
        kOutRemovedObject = 4,
        kOutPlacedClip = 13,
        kOutMember = 28,
        kReplyVariable = 30,
    };
    // The id "_global" is announced with.
    static constexpr uint32_t kGlobalId = 0xFFFFFFFEu;
    // How far an id lookup walks from the clips through members.
    static constexpr int32_t kMaxLookupDepth = 16;
    static constexpr size_t kMaxLookupObjects = 100000;

    explicit LegacyObjectReports(CorePlayer* player) : player_(player) {}

    // Whether the player's root movie is legacy content (then these
    // reports are the debugger's view of it).
    static bool servesPlayer(CorePlayer* player);

    // The snapshot a new debugger gets.
    void reportDisplayTree(DebugMessageBuffer& out);
    // After a frame: clips placed since the last report, clips gone (the
    // snapshot when there was none yet: the debugger came first).
    void reportChanges(DebugMessageBuffer& out);
    // Reply 30's records for a reported object; false (nothing written)
    // for an id this table does not hold.
    bool getVariable(uint64_t id, const std::string& name, uint32_t flags, DebugMessageBuffer& out);
    // Type 11 for a reported object: its member of that name set to the
    // typed value ("string", "number": "Infinity", "-Infinity", "NaN" or a
    // literal, other text NaN; "boolean": true for "true" in any case;
    // "null"; any other type undefined), and the change reported. False
    // (nothing set) for an id this table does not hold.
    bool setVariable(uint64_t id, const std::string& name, const std::string& type, const std::string& value,
                     DebugMessageBuffer& out);
    // A member of an object stored into or deleted: reported (type 28 or
    // 10; type 11 {parent id, name}) when the object was shown.
    void memberSet(Raz1Object* object, const Raz1Property* property, DebugMessageBuffer& out);
    void memberDeleted(Raz1Object* object, const char* name, DebugMessageBuffer& out);
    // The connection ended: nothing is reported any more.
    void reset();
    // While squelched only "$version" changes are reported.
    void setSquelched(bool on) { squelched_ = on; }

    // Value-type codes: number 0, boolean 1, string 2, object 3, clip 4,
    // null 5, undefined (and any other kind) 6.
    static uint16_t typeCode(Raz1Value v);

private:
    void reportClips(DisplayNode* node, int32_t depth, std::unordered_set<uint64_t>& seen, DebugMessageBuffer& out);
    void reportPlacedClip(DisplayNode* node, DebugMessageBuffer& out);
    // Type 4; the id leaves the table.
    void reportRemovedObject(uint64_t id, DebugMessageBuffer& out);
    void reportObjectMembers(Raz1Object* object, DebugMessageBuffer& out);
    void reportMember(uint64_t parent, const std::string& name, Raz1Value value, uint32_t flags,
                      DebugMessageBuffer& out);
    void putValue(DebugMessageBuffer& out, Raz1Value v);
    void putVariable(DebugMessageBuffer& out, uint64_t parent, const std::string& name, Raz1Value value,
                     uint32_t flags);
    void putMembers(DebugMessageBuffer& out, uint64_t id, Raz1Object* object);
    std::string valueText(Raz1Value v);
    std::string className(Raz1Object* object);
    Raz1Object* find(uint64_t id);

    CorePlayer* player_;
    bool squelched_ = true;
    bool announced_ = false;  // the snapshot was sent
    bool settingVariable_ = false;  // setVariable reports its own store
    // The objects reported (the clips' and the global's), by id.
    std::unordered_set<uint64_t> reported_;
    // The clips' objects among them.
    std::unordered_set<uint64_t> clips_;
};

}  // namespace tuvo
