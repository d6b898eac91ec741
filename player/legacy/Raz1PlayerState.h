// What a player keeps for the legacy object model: the interned-string table
// and the fixed names, the shared default extension record, the current movie
// rule, the legacy value stack, the action queues, the player flags of
// legacy work, the native class cache and the timer list. Made with the
// player's first legacy work (inside a heap entry) and owned by the player.
//
// Lives outside the collected heap (FixedMalloc, through RootRegion's
// operator new) as a conservatively scanned root of the player's collector:
// the fixed names, the default record and the timer list stay alive through
// it. The string table is weak (see LegacyStringTable).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/ChainedHashTable.h"
#include "player/base/FloorHook.h"
#include "player/base/NumericHelpers.h"
#include "player/legacy/ActionQueueModes.h"
#include "player/legacy/BoundVariableTable.h"
#include "player/legacy/LegacyStringTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1Value.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CorePlayer;
class PlayerSettings;
class PlayerTimerList;
class DisplayNode;
class Raz1Extension;
struct RAZ1MovieList;
class SecurityContext;

// The player's fixed interned names.
enum Raz1Name : int32_t {
    kNameEmpty,
    kNameUndefined,
    kNameNull,
    kNameTrue,
    kNameFalse,
    kNameProto,           // "__proto__"
    kNameConstructor,     // "constructor"
    kNamePrototype,       // "prototype"
    kNameResolve,         // "__resolve"
    kNameLength,          // "length"
    kNameCtorLink,        // "__constructor__"
    kNameGlobal,          // "_global"
    kNameParent,          // "_parent"
    kNameRoot,            // "_root"
    kNameScroll,          // "scroll"
    kNameMaxscroll,       // "maxscroll"
    kNameToString,        // "toString"
    kNameValueOf,         // "valueOf"
    kNameObject,          // "Object"
    kNameFunction,        // "Function"
    kNameNumber,          // "Number"
    kNameString,          // "String"
    kNameBoolean,         // "Boolean"
    kNameArguments,       // "arguments"
    kNameListeners,       // "_listeners"
    kNameVersion,         // "$version"
    kNameCount,
};

// The event-handler names: bit n of an object's event bits is set while it
// has a property named by entry n.
constexpr int32_t kRaz1EventNameCount = 26;

// One queued legacy action block (nothing ever runs it: the system has no
// interpreter for legacy byte code, so the queues are only emptied): action
// bytes (kind -1, their offset in the movie file), or the handler index of a
// clip event (kind >= 0, no bytes, length 0x7fffffff).
struct Raz1QueuedAction {
    const void* timeline;
    const uint8_t* actions;
    int32_t length;
    SecurityContext* context;
    int32_t kind = -1;
    int32_t filePosition = 0;
};

// A queue of legacy actions.
class ActionQueue {
public:
    static constexpr int32_t kHandlerLength = 0x7fffffff;

    void enqueue(const void* timeline, const uint8_t* actions, int32_t length, SecurityContext* context,
                 int32_t filePosition = 0) {
        items_.push_back({timeline, actions, length, context, -1, filePosition});
    }
    // The handler of a clip event, by its index in the handler table.
    void enqueueHandler(const void* timeline, int32_t handlerIndex, SecurityContext* context) {
        items_.push_back({timeline, nullptr, kHandlerLength, context, handlerIndex, 0});
    }
    void append(const Raz1QueuedAction& action) { items_.push_back(action); }
    // Moves the entries of one timeline to the end of `into`, in order.
    void moveEntriesOf(const void* timeline, ActionQueue& into, QueueHead head) {
        size_t kept = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].timeline == timeline && !(head == QueueHead::Keep && i == 0))
                into.items_.push_back(items_[i]);
            else
                items_[kept++] = items_[i];
        }
        items_.resize(kept);
    }
    // Drops the entries of one timeline (a clip that unloads) among the
    // first `before` entries; kept own actions are those whose bytes lie in
    // [ownStart, ownEnd) (the clip's own movie).
    void cancelEntriesOf(const void* timeline, size_t before, OwnActions own, const uint8_t* ownStart,
                         const uint8_t* ownEnd) {
        size_t kept = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            const Raz1QueuedAction& a = items_[i];
            bool inOwn = a.actions && a.actions >= ownStart && a.actions < ownEnd;
            if (i >= before || a.timeline != timeline || (own == OwnActions::Keep && inOwn))
                items_[kept++] = a;
        }
        items_.resize(kept);
    }
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }
    const std::vector<Raz1QueuedAction>& items() const { return items_; }

private:
    std::vector<Raz1QueuedAction> items_;
};

// The four action queues in order.
enum Raz1Queue : int32_t {
    kQueueInitialize = 0,
    kQueueSecond = 1,
    kQueueNormal = 2,
    kQueueSelected = 3,
    kQueueCount = 4,
};

class Raz1PlayerState : public RootRegion {
public:
    explicit Raz1PlayerState(CorePlayer* player);
    ~Raz1PlayerState() override;

    CorePlayer* player;
    LegacyStringTable strings;
    WideString* names[kNameCount] = {};
    WideString* eventNames[kRaz1EventNameCount] = {};
    Raz1Extension* defaultExtension = nullptr;
    // Interned texts of 0, 1, 2 ... (weak, like the table).
    std::vector<WideString*> integerStrings;

    // The SWF version of the root movie (case-sensitive from 7) and of the
    // current movie (the root's, except inside a target scope).
    int32_t rootVersion = 51;
    int32_t currentVersion = 51;
    const void* currentMovie = nullptr;
    const void* currentTarget = nullptr;
    int32_t currentActionIndex = -1;
    // The running legacy frame: its movie's version (0: no frame runs) and
    // whether it runs in slash syntax.
    int32_t frameVersion = 0;
    bool slashSyntax = false;

    // Player flags of legacy work.
    bool abortActions = false;
    bool eventHandlersPresent = false;
    bool updateAfterEvent = false;
    bool buildingGlobal = false;
    bool timersRunning = false;
    bool timerLimit = false;
    bool timingJitter = false;
    bool actionBreak = false;
    bool settingsRead = false;

    // The stream of Math.random (seeded from the clock on first use).
    NoiseRandom random;
    ActionQueue queues[kQueueCount];
    // The legacy value stack (values counted while on it).
    std::vector<uint64_t> valueStack;
    // Class numbers to their index in the native class table (-1 unknown).
    ChainedHashTable nativeClassIndexCache{64};
    PlayerTimerList* timers = nullptr;
    // The global object of work that runs in no security context.
    RCMember<Raz1Object> contextFreeGlobal;
    // The settings and privacy interface (fixed answers), made on first use.
    std::unique_ptr<PlayerSettings> settings;
    // The node of a loaded legacy movie whose RAZ1Movie is being
    // constructed (the native constructor takes it), and the player's
    // RAZ1Movie objects.
    DisplayNode* pendingMovieNode = nullptr;
    std::unique_ptr<RAZ1MovieList> movieObjects;
    // The text fields bound to variables, by canonical variable path.
    BoundVariableTable boundVariables;

private:
    // Tombstones the strings the collector did not mark.
    class Sweeper final : public GCObserver {
    public:
        Sweeper(GC* gc, Raz1PlayerState* state) : GCObserver(gc), state_(state) {}
        void presweep() override;

    private:
        Raz1PlayerState* state_;
    };
    std::unique_ptr<Sweeper> sweeper_;
};

// A running legacy frame of a movie of the given version: names, property
// visibility and conversions follow its rules for the scope.
class Raz1FrameScope {
public:
    Raz1FrameScope(CorePlayer* player, int32_t swfVersion);
    ~Raz1FrameScope();
    Raz1FrameScope(const Raz1FrameScope&) = delete;
    Raz1FrameScope& operator=(const Raz1FrameScope&) = delete;

private:
    Raz1PlayerState* state_;
    int32_t savedFrame_;
    int32_t savedCurrent_;
};

// What the movie's clips answer for the legacy objects (set by
// player/movie). clipMember: what a clip's object answers besides its
// members ("_global", "_parent" and "_root", level names, its children by
// instance name and its numbered properties by name); 1: answered, 0: the
// read ends with nothing (a missing level, a refused one), 2: the name is
// none of these. boundVariableChanged: a store into a variable of a clip
// or of the global object (value), or its deletion (null), reaches the text
// fields bound to the holder's path joined with the name; nothing while no
// field is bound.
inline FloorHook<int32_t(CorePlayer*, Raz1Object*, Raz1Value, Raz1Value*)> clipMember;
inline FloorHook<void(CorePlayer*, Raz1Object*, Raz1Value, const Raz1Value*)> boundVariableChanged;

}  // namespace tuvo
