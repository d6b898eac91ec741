// What a player keeps for the legacy object model: the interned-string table
// and the fixed names, the shared default extension record, the current movie
// rule, the legacy value stack, the action queues, the player flags of
// legacy work, the native class cache, the timer list and the privacy
// settings store. Made with the
// player's first legacy work (inside a heap entry) and owned by the player.
//
// Lives outside the collected heap (FixedMalloc, through RootRegion's
// operator new) as a conservatively scanned root of the player's collector:
// the fixed names, the default record and the timer list stay alive through
// it. The string table is weak (see LegacyStringTable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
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
class SecurityRealm;
class SettingsStore;
class String;
class ZarvelString;
struct FilterRecord;
struct Raz1NativeCall;
struct SMATRIX;
struct SPOINT;
struct SRECT;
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

    // Whether the running legacy code follows the rules of SWF 7 and later
    // (names compare with case).
    bool usesModernRules();
    // The root movie's version (set when the root movie is known).
    void setRootSwfVersion(int32_t version);
    // Whether the running frame's movie (or the root movie) follows the
    // SWF 8 rules.
    bool usesSwf8Rules();
    // Strings (LegacyStrings.cpp): every result is an interned string value.
    Raz1Value internUtf16(const char16_t* units, int32_t length);
    Raz1Value internWideString(const WideString* s);
    // Text in the current movie's version (UTF-8 from 6, else the system
    // code page); the empty text gives the empty string.
    Raz1Value newString(const char* text);
    Raz1Value stringFromBytes(const char* text, int32_t swfVersion);
    Raz1Value stringFromVmString(String* s);
    Raz1Value integerString(int32_t n);
    Raz1Value numberString(double x);
    Raz1Value fixedName(int32_t name);
    Raz1Value eventName(int32_t index);
    // The index of a name in the event-handler table (case ignored; only
    // entries 0 to 16 and 18), or -1.
    int32_t eventIndexOf(Raz1Value name);
    // The index of a string among the fixed names (Raz1Name, in their
    // order; the text compared exactly), or -1 for another value.
    int32_t builtinNameIndex(Raz1Value value);
    // A number value: an integer word when x fits 29 bits, else a box.
    Raz1Value newNumber(double x);

    // Conversions (LegacyConversions.cpp, LegacyToNumber.cpp).
    bool toBoolean(Raz1Value v);
    Raz1Object* toObject(Raz1Value v);
    Raz1Object* toObjectStrict(Raz1Value v);
    // New C strings (systemMalloc), never null.
    char* toCString(Raz1Value v);
    char* toCStringStrict(Raz1Value v);
    Raz1Value toStringValue(Raz1Value v);
    Raz1Value toInternedString(Raz1Value v);
    void toZarvelString(Raz1Value v, ZarvelString& out);
    // Replaces an object value by its string (or number) value in place;
    // other kinds are left.
    void objectToStringValue(Raz1Value* v);
    void objectToNumberValue(Raz1Value* v);
    // hint: 0 default (Dates: string), 1 number, 2 string.
    bool toPrimitive(Raz1Value v, Raz1Value* out, int32_t hint);
    bool looseEquals(Raz1Value a, Raz1Value b);
    bool toObjectByConstructor(Raz1Value v, Raz1Value* out);
    bool toObjectValue(Raz1Value v, Raz1Value* out);
    // What undefined and null become as numbers: 0 before version 7 and NaN
    // from it, or NaN always.
    enum class UndefinedNumber : uint8_t { ByVersion, NaN };
    double toNumberMode(Raz1Value v, UndefinedNumber undefinedAs);
    double toNumber(Raz1Value v);
    int32_t toInteger(Raz1Value v);
    // An object's "x", "y", "width" and "height" as a rectangle of whole
    // numbers (members converted as numbers, objects through valueOf; the
    // free safeToRect refuses them instead), and its "x" and "y" as a point.
    bool toRectangle(Raz1Value v, SRECT* out);
    bool toPoint(Raz1Value v, SPOINT* out);
    bool toMatrix(Raz1Value v, SMATRIX* out);
    bool toColorTransform(Raz1Value v, double out[8]);

    // Objects and members (LegacyMembers.cpp).
    Raz1Object* newObject();
    Raz1Object* newArray();
    // Whether the running content may reach a legacy object: at once for
    // an object of its own context or realm, else raz1TargetAccess.
    bool raz1CanAccess(Raz1Object* object);
    // The access test between two different contexts: content of SWF 5 and
    // before knew no domain boundaries (running such content, or reaching
    // an object of it, passes); otherwise the contexts' domain rules,
    // reporting a refusal.
    bool raz1TargetAccess(Raz1Object* object);
    // Reads a member along the prototype chain: flags bit 0 uses __resolve,
    // bit 1 reports the holder through owner.
    bool getMember(Raz1Object* object, Raz1Value name, Raz1Value* result, uint32_t flags, Raz1Object** owner);
    bool getMemberByIdentity(Raz1Object* object, Raz1Value name, Raz1Value* result, uint32_t flags, Raz1Object** owner);
    bool getMemberByName(Raz1Object* object, const char* name, Raz1Value* result, uint32_t flags, Raz1Object** owner);
    // Whether the prototype link a native object gets stays hidden from
    // movies before version 6.
    enum class ProtoLink : uint8_t { Visible, HiddenBefore6 };
    // Gives a native object the class of a global constructor.
    void attachGlobalClass(Raz1Object* object, const char* className, ProtoLink link);
    // The legacy global object of the current realm (made on first use, with
    // ASnative, ASconstructor and System.capabilities).
    Raz1Object* currentGlobalObject();
    // Gives a new global object its System.capabilities
    // (LegacyCapabilities.cpp).
    void buildSystemCapabilities(Raz1Object* global);
    // The build of a realm's global object (none: the global object of work
    // outside any security context), registered as the realm's before its
    // members are made (LegacyGlobalObject.cpp).
    Raz1Object* buildGlobalObject(SecurityRealm* realm);
    // The classes the player provides: Date, System, NetConnection and
    // SharedObject.
    void installLegacySystemClasses(Raz1Object* global);
    // A class: a function with the native initializer (and method number)
    // whose "prototype" is a new object of the Object class (given back
    // through prototype when that is not null).
    Raz1Object* createLegacyClass(void (*initializer)(Raz1NativeCall&), uintptr_t methodNumber, Raz1Object** prototype);
    // Calls a legacy function (a native function object) with the arguments
    // and this; the result, or undefined. Called as a constructor, the
    // answer is the this value the function leaves.
    enum class CallKind : uint8_t { Call, Construct };
    Raz1Value callMethod(Raz1Object* function, Raz1Value thisValue, int32_t argc, const Raz1Value* argv,
                         CallKind kind = CallKind::Call);
    // Calls the method named name of object (the object itself for an empty
    // name); false when there is nothing callable.
    bool callMethodByName(Raz1Object* object, Raz1Value name, int32_t argc, const Raz1Value* argv, Raz1Value* result);
    void pushValue(Raz1Value v);
    Raz1Value popValue();
    // Legacy broadcasts (LegacyBroadcasts.cpp).
    // Calls the broadcaster's "broadcastMessage" with the event name and the
    // arguments; true only when it answered the boolean true. Each
    // argument passes pushBroadcastArgument.
    bool broadcastMessage(Raz1Object* broadcaster, Raz1Value eventName, int32_t argc, const Raz1Value* argv);
    bool broadcastMessageByName(Raz1Object* broadcaster, const char* eventName, int32_t argc, const Raz1Value* argv);
    // Pushes a broadcast's argument on the value stack: a clip reference
    // that no longer finds its clip, and an object the running content may
    // not access, as null.
    void pushBroadcastArgument(Raz1Value value);
    // The legacy class registered for a symbol name in the current security
    // context (LegacyClassRegistry.cpp): registering removes the class bound
    // to the name and binds cls (none with null); false without a current
    // context. The lookup answers null for an unregistered name.
    bool registerClass(Raz1Value symbolName, Raz1Object* cls);
    Raz1Object* registeredClass(Raz1Value symbolName);
    // A new native function object of a legacy class and method (the result
    // is untouched when the class number is unknown). A constructor also
    // gets a prototype whose "constructor" is the function.
    enum class NativeFunctionKind : uint8_t { Plain, Constructor };
    void makeNativeFunction(uint32_t classNumber, uint32_t methodNumber, NativeFunctionKind kind, Raz1Value* result);
    // Stores a new native function of that class and method as the member
    // name of object, with the attributes; the function, or null when the
    // class number is unknown (nothing is stored).
    Raz1Object* defineLegacyNativeFunction(Raz1Object* object, const char* name, uint32_t classNumber,
                                           uint32_t methodNumber, uint32_t attributes);
    // A legacy filter object of the filter's class (its own copy of the
    // filter), or a plain Object when the global object lacks the class
    // under zarvel.filters (Raz1FilterClasses.cpp).
    void wrapNativeFilter(const FilterRecord& filter, Raz1Value& result);
    // Player services for legacy work (LegacyServices.cpp).
    // Empties the four action queues (nothing is executed).
    void processActionQueues(int32_t flag);
    void clearActionQueues();
    void requestActionBreak();
    void releaseActionBreak(int32_t flag);
    Raz1Value classNameOf(Raz1Object* object);
    // The timer list that fires every script and legacy timer.
    PlayerTimerList* timers();
    // One member of the object per "name=value" pair of text, decoded with
    // the SWF version's rules (UrlEncodedVariables.h), after the player's
    // noticeClickTags. Answers the count of pairs set.
    int32_t decodeVariables(Raz1Object* object, const char* text, size_t length, int32_t swfVersion);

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
    PlayerTimerList* timerList = nullptr;
    // The global object of work that runs in no security context.
    RCMember<Raz1Object> contextFreeGlobal;
    // The settings and privacy interface (fixed answers), made on first use.
    std::unique_ptr<PlayerSettings> settings;
    // The privacy settings store (SettingsStore.cpp), made on first use,
    // and the one made so far (or none). A root player's reset empties it;
    // it goes first when the state goes.
    SettingsStore* settingsStore();
    SettingsStore* existingSettingsStore() const { return settingsStore_.get(); }
    // The node of a loaded legacy movie whose RAZ1Movie is being
    // constructed (the native constructor takes it), and the player's
    // RAZ1Movie objects.
    DisplayNode* pendingMovieNode = nullptr;
    std::unique_ptr<RAZ1MovieList> movieObjects;
    // The text fields bound to variables, by canonical variable path.
    BoundVariableTable boundVariables;

    // The objects whose native data a release handler frees, kept by
    // Raz1Object::setNativeHandler. The collector runs an object's handler
    // when it sweeps the object; the collector's own teardown comes after
    // the player is gone, so the player's close runs the handlers of those
    // still alive (releaseLiveNatives) while the player, its contexts and
    // the nodes the peers hold all exist. Not a root: the set keeps no
    // object alive, and an object leaves it when its handler runs.
    void keepNativeRelease(Raz1Object* object) { nativeReleases_.insert(object); }
    void forgetNativeRelease(Raz1Object* object) { nativeReleases_.erase(object); }
    void releaseLiveNatives();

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
    std::unique_ptr<SettingsStore> settingsStore_;
    std::unordered_set<Raz1Object*> nativeReleases_;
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

// An event of a legacy global object ("Key", "Mouse", "Selection", or a
// dotted path such as "System.capabilities") to its listeners in every
// realm, each inside its realm's context; true when any broadcast answered
// true. Nothing happens before the first legacy work (the player has no
// legacy state yet, and none is made).
bool broadcastLegacyEvent(CorePlayer* player, const char* globalPath, const char* eventName, int32_t argc = 0,
                          const Raz1Value* argv = nullptr);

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
