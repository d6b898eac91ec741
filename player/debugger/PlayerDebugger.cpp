/*
 * Answers a remote debugger's requests about a running script and decides when that script stops.
 * handle decodes a request and passes it to a method that writes reply records. enterDebugger
 * marks the player suspended, sends the call stack and hands control to the agent until the stop
 * ends. Objects shown during a stop are entered by idOf in objects_, later requests name them by
 * looking their ids up there, and the table is emptied when the stop ends. Watches outlive stops
 * and hold counted values. Requests that can run script catch what it throws, so an error ends up
 * as a record or is dropped.
 */
#include "player/debugger/PlayerDebugger.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/debugger/DebugEvaluationScope.h"
#include "player/debugger/DebugMessageBuffer.h"
#include "player/debugger/PlayerDebuggerAgent.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcDebugInfo.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodDebugInfo.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

namespace {

// Member flags of a record.
constexpr uint32_t kFlagReadOnly = 0x4;
constexpr uint32_t kFlagDynamic = 0x20000;
// A record whose value is the text of the error a request raised.
constexpr uint32_t kFlagErrorText = 0x40000;
// Accessors are listed with these two bits instead of a value, because producing the value would
// mean running the getter.
constexpr uint32_t kFlagGetter = 0x80000;
constexpr uint32_t kFlagSetter = 0x100000;
constexpr uint32_t kFlagConstant = 0x400000;
// The traits levels listed for one object at most.
constexpr int32_t kMaxTraitsLevels = 64;

// Value-type codes of a variable record.
enum DebugValueType : uint16_t {
    // These numbers go out as the u16 type code of a record, so they must stay as they are.
    // kValueClassName does not come from typeCode; it marks the heading records that
    // MemberRecordWriter::className writes.
    kValueNumber = 0,
    kValueBoolean = 1,
    kValueString = 2,
    kValueObject = 3,
    kValueNull = 5,
    kValueUndefined = 6,
    kValueNamespace = 18,
    kValueClassName = 19,
};

// The namespace-kind bits of a member's flags.
uint32_t namespaceFlags(const Namespace* ns) {
    // An entry without a namespace gets the same 0 as a public member whose namespace has an empty
    // URI.
    if (!ns)
        return 0;
    switch (ns->kind()) {
    // The results are the numbers 1 to 4 shifted left by 23, not independent bits: 0x1800000 for
    // package internal has the bits of both private and protected set. Compare the whole field
    // rather than testing single bits.
    case kNamespacePrivate: return 0x800000;
    case kNamespaceProtected:
    case kNamespaceStaticProtected: return 0x1000000;
    case kNamespacePackageInternal: return 0x1800000;
    case kNamespacePublic: return ns->uri() && ns->uri()->length() > 0 ? 0x2000000 : 0;
    default: return 0;
    }
}

std::string hexWord(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // The loop body runs before the test so that 0 gives "0" and not an empty string. Digits come
    // out lowest first and are put in front: 0x2f inserts "f", then "2", giving "2f".
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

std::string utf8Text(String* s) {
    if (!s)
        return "";
    StringUtf8Copy copy(s);
    // The length is passed along so that a zero character inside the string does not cut the copy
    // short.
    return std::string(copy.c_str(), size_t(copy.length()));
}

std::string asciiLower(std::string s) {
    // Changes A to Z alone and ignores the locale; bytes of multi-byte UTF-8 characters lie
    // outside that range and pass through untouched.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// A member's name as the debugger sees it: the local name for a namespace
// with an empty URI, else the URI, "@", the namespace's script value in
// hexadecimal, "::" and the local name (parseMemberName reads it back).
std::string memberName(Namespace* ns, String* local) {
    String* uri = ns ? ns->uri() : nullptr;
    // For example a member "count" in a namespace with the URI "app" and the script value 0x1a2b
    // becomes "app@1a2b::count", while a public "count" stays "count".
    if (!uri || uri->length() == 0)
        return utf8Text(local);
    return utf8Text(uri) + "@" + hexWord(uint64_t(namespaceToValue(ns))) + "::" + utf8Text(local);
}

uint32_t packLocation(uint32_t script, int32_t line) {
    return (script & 0xFFFF) | (uint32_t(line > 0 ? line : 0) & 0xFFFF) << 16;
}

}  // namespace

PlayerDebugger::PlayerDebugger(PlayerVMCore* core, PlayerDebuggerAgent* agent)
    : VMDebugger(core, kTraceOff), vm_(core), agent_(agent) {}

// The watches own counts on their objects, names and last values, and these have to be given back
// before the vector goes away.
PlayerDebugger::~PlayerDebugger() { clearWatches(); }

namespace {

// Stores value into *slot, holding a count on what it points at (an exact
// root is not counted by the collector).
void countedValueStore(ScriptValue* slot, ScriptValue value) {
    // Numbers, booleans, null and undefined are not counted here, so they are copied without
    // touching a count.
    auto counted = [](ScriptValue v) { return isObjectValue(v) || isStringValue(v) || isNamespaceValue(v); };
    // The new value gains its count before the old one loses its own. When both are the same
    // object with a single count left, the reverse order would free it in between.
    if (counted(value))
        static_cast<RefCountedObject*>(valuePointer(value))->incrementRef();
    if (counted(*slot))
        static_cast<RefCountedObject*>(valuePointer(*slot))->decrementRef();
    *slot = value;
}

// Whether a slot still holds the value: numbers by value (a Number slot
// reads as a new box each time), strings by their text, the rest by
// identity.
bool sameSlotValue(ScriptValue a, ScriptValue b) {
    // Equal words settle the common case without looking at the contents.
    if (a == b)
        return true;
    if (isNumberValue(a) && isNumberValue(b)) {
        double x = numberOf(a), y = numberOf(b);
        // NaN is unequal to itself, so without the second test a watched slot holding NaN would
        // count as changed on each check.
        return x == y || (x != x && y != y);
    }
    // Storing another string with the same characters therefore does not fire a watch.
    if (isStringValue(a) && isStringValue(b))
        return stringOf(a)->equals(stringOf(b));
    return false;
}

}  // namespace

bool PlayerDebugger::trace(GC* gc, size_t cursor) {
    VMDebugger::trace(gc, cursor);
    // Marking keeps the watched values through a collection, while the counts taken by
    // countedValueStore keep them from being released by reference counting. The watches need
    // both.
    for (const Watch& w : watches_) {
        gc->markValue(w.object);
        gc->markValue(w.name);
        gc->markValue(w.last);
    }
    return false;
}

void PlayerDebugger::clearWatches() {
    // Storing null gives back the count a slot holds. Clearing the vector alone would drop the
    // words and leave the counts behind.
    for (Watch& w : watches_) {
        countedValueStore(&w.object, kNullValue);
        countedValueStore(&w.name, kNullValue);
        countedValueStore(&w.last, kNullValue);
    }
    watches_.clear();
}

bool PlayerDebugger::shouldBreak() {
    // While suspended_ is set the answer is no, so script run for the debugger during a stop, such
    // as a getter, does not start a second stop inside the first.
    if (!agent_ || suspended_ || !agent_->isActive())
        return false;
    // A requested break is answered before the watches are read, and the suspend reason is left as
    // it stands.
    if (agent_->breakRequested())
        return true;
    // With no watches set this costs one test; otherwise each watched slot is read, so the time
    // grows with the number of watches.
    if (watches_.empty() || !anyWatchChanged())
        return false;
    // The reason has to be in place before true is returned, because the stop that follows is
    // reported through the agent.
    agent_->setSuspendReason(PlayerDebuggerAgent::kReasonWatch);
    return true;
}

bool PlayerDebugger::anyWatchChanged() {
    // Reads slots and runs no script: setWatch accepts variable and constant slots, not accessors.
    // The stored value is left alone here; refreshWatches moves it on after the stop.
    for (const Watch& w : watches_)
        if (!sameSlotValue(objectOf(w.object)->getSlotValue(w.slot), w.last))
            return true;
    return false;
}

void PlayerDebugger::refreshWatches() {
    // Takes the present values as the new basis for comparison. Without this, a watch that caused
    // a stop would differ from its old value again at the next check and stop the script once
    // more.
    for (Watch& w : watches_)
        countedValueStore(&w.last, objectOf(w.object)->getSlotValue(w.slot));
}

std::vector<PlayerDebugger::Watch>::iterator PlayerDebugger::findWatch(uint64_t id, const std::string& name) {
    // Compares addresses without following the id that came in. The count a watch holds keeps its
    // object alive, so that address cannot pass to another object while the watch exists.
    return std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) {
        return uint64_t(reinterpret_cast<uintptr_t>(valuePointer(w.object))) == id &&
               utf8Text(stringOf(w.name)) == name;
    });
}

void PlayerDebugger::setWatch(uint32_t type, DebugMessageReader& in, DebugMessageBuffer& out) {
    // Types 49 and 50 carry a 64-bit id and the other two a 16-bit one. Types 30 and 50 are
    // removals and have no kind or tag after the name, so reading those fields there would run
    // past the request.
    bool wide = type == 49 || type == 50;
    bool removal = type == 30 || type == 50;
    uint64_t id = wide ? in.u64() : in.u16();
    std::string name = in.cString();
    uint16_t kind = removal ? 0 : in.u16();
    uint16_t tag = removal ? 0 : in.u16();
    // A request cut short gets no reply and changes no watch.
    if (in.error())
        return;
    // Reply: success, the kind and tag the watch had (0 and 0 for a new
    // one; kind 2 and the tag for a removal), the request's kind and tag,
    // the object id and the name.
    uint16_t success = 0, oldKind = 0, oldTag = 0;
    auto existing = findWatch(id, name);
    // Kind 0 removes, whether it comes from a removal request or was sent in a request that sets a
    // watch. If no such watch exists, success stays 0 and the reply still goes out. Removal does
    // not need the object in objects_, so it also works between stops.
    if (kind == 0) {
        if (existing != watches_.end()) {
            success = 1;
            oldKind = 2;
            oldTag = existing->tag;
            // The counts go back before the erase, which by itself just drops the words.
            countedValueStore(&existing->object, kNullValue);
            countedValueStore(&existing->name, kNullValue);
            countedValueStore(&existing->last, kNullValue);
            watches_.erase(existing);
        }
    } else if (!(kind & kWatchRead)) {
        // Only an object shown during this stop can be named (no id from
        // the peer is dereferenced), and only a variable or constant slot
        // of its class: getters, methods and dynamic properties fail.
        auto shown = objects_.find(id);
        // objects_ is emptied at the end of a stop, so a new watch can be set only for an object
        // shown since the current stop began.
        if (shown != objects_.end() && isObjectValue(shown->second)) {
            ScriptValue object = shown->second;
            String* key = core()->internString(core()->newStringFromUTF8CString(name.c_str()));
            Traits* traits = objectOf(object)->traits();
            Binding b = traits && traits->bindings() ? traits->bindings()->findBindingByName(key) : Binding(0);
            if (bindingKind(b) == kBindVar || bindingKind(b) == kBindConst) {
                if (existing == watches_.end()) {
                    // The slots start as null because countedValueStore releases what a slot held
                    // before, so it must find a valid value there. The tag and slot number are
                    // filled in below, together with those of an existing watch.
                    watches_.push_back(Watch{tag, kNullValue, kNullValue, 0, kNullValue});
                    // push_back may move the vector's storage, which makes the iterator from
                    // findWatch unusable, so it is taken anew.
                    existing = watches_.end() - 1;
                    countedValueStore(&existing->object, object);
                    countedValueStore(&existing->name, stringToValue(key));
                } else {
                    oldKind = kind;
                    oldTag = existing->tag;
                }
                existing->tag = tag;
                existing->slot = bindingIndex(b);
                // The present value becomes the basis for comparison, also when an existing watch
                // is set again, so changes made before this request do not fire it.
                countedValueStore(&existing->last, objectOf(object)->getSlotValue(existing->slot));
                success = 1;
            }
        }
    }
    DebugMessageBuffer reply;
    reply.putU16(success);
    reply.putU16(oldKind);
    reply.putU16(oldTag);
    reply.putU16(kind);
    reply.putU16(tag);
    // The id goes back in the width it arrived in, and the reply type below follows the same
    // choice.
    if (wide)
        reply.putU64(id);
    else
        reply.putU16(uint16_t(id));
    reply.putCString(name.c_str());
    out.putMessage(wide ? 55 : 33, reply);
}

// Scripts are numbered from 1 through the source files of one ABC after another, so this count is
// also the highest valid number.
uint32_t PlayerDebugger::scriptCount() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < abcCount(); ++i)
        n += abcAt(i)->sourceCount();
    return n;
}

DebugSourceFile* PlayerDebugger::scriptAt(uint32_t number) const {
    if (number == 0)
        return nullptr;
    // With two ABCs of 2 and 3 source files, number 4 gives n = 3. That is not below 2, so 2 is
    // subtracted and index 1 of the second ABC is returned.
    uint32_t n = number - 1;
    for (uint32_t i = 0; i < abcCount(); ++i) {
        AbcDebugInfo* info = abcAt(i);
        if (n < info->sourceCount())
            return info->sourceAt(n);
        n -= info->sourceCount();
    }
    return nullptr;
}

uint32_t PlayerDebugger::scriptNumberOf(const DebugSourceFile* source) const {
    // The reverse of scriptAt, counting in the same order. The number advances with each source
    // file passed, and 0, which scriptAt treats as no script, stands for a source that is not
    // found.
    uint32_t number = 1;
    for (uint32_t i = 0; i < abcCount(); ++i) {
        AbcDebugInfo* info = abcAt(i);
        for (uint32_t j = 0; j < info->sourceCount(); ++j, ++number)
            if (info->sourceAt(j) == source)
                return number;
    }
    return 0;
}

void PlayerDebugger::reportScripts(DebugMessageBuffer& out, uint32_t from) {
    uint32_t count = scriptCount();
    // Nothing is sent when there is no script at or after the starting number.
    if (from > count)
        return;
    DebugMessageBuffer header;
    // The header tells how many script messages follow. With three scripts announced and two more
    // loaded, from is 4 and count is 5, so it says 2 and the loop sends numbers 4 and 5.
    header.putU32(count - from + 1);
    header.putU32(0);  // the swf index of the root movie
    out.putMessage(20, header);
    for (uint32_t number = from; number <= count; ++number) {
        DebugSourceFile* source = scriptAt(number);
        DebugMessageBuffer script;
        script.putU32(number);
        script.putU32(0);
        script.putCString(utf8Text(source ? source->name() : nullptr).c_str());
        script.putCString("");
        script.putU32(0);
        out.putMessage(14, script);
    }
    // Remembered so that registerSourceFiles announces just the scripts that arrive later.
    announcedScripts_ = count;
}

void PlayerDebugger::processAbc(AbcPool* pool, RefCountedObject* owner) {
    // The base class goes first, since the source files it takes in are what registerSourceFiles
    // then counts.
    VMDebugger::processAbc(pool, owner);
    registerSourceFiles();
}

void PlayerDebugger::registerSourceFiles() {
    // Scripts that arrive after the announcement are announced at once;
    // those announced before are not announced again.
    if (agent_ && agent_->isActive() && scriptCount() > announcedScripts_)
        agent_->announceScripts(announcedScripts_ + 1);
}

bool PlayerDebugger::exceptionThrown(ScriptException* exception, bool caught) {
    // An exception thrown while suspended comes from code run for the debugger. It is shown in the
    // reply to that request, so it is neither reported nor allowed to start another stop.
    if (!agent_ || !agent_->isActive() || !exception || suspended_)
        return false;
    // The report goes out before a possible stop, so the debugger learns of the exception before
    // it receives the call stack.
    agent_->reportException(text(exception->value()).c_str(), caught);
    // With break_on_fault the script stops where it threw, so that the
    // debugger sees the stack and the frames as they were.
    if (agent_->breakOnFault() && !caught) {
        // enterDebugger returns when the stop is over, so a reason set after it would come too
        // late.
        agent_->setSuspendReason(PlayerDebuggerAgent::kReasonFault);
        enterDebugger();
    }
    return true;
}

uint32_t PlayerDebugger::locationOf(DebugFrame* frame, std::string* function) {
    // Both values keep these defaults if the frame knows no location, which yields location 0: no
    // script and no line.
    DebugSourceFile* source = nullptr;
    int32_t line = 0;
    frame->sourceLocation(&source, &line);
    String* name = nullptr;
    frame->methodName(&name);
    *function = utf8Text(name);
    return packLocation(source ? scriptNumberOf(source) : 0, line);
}

void PlayerDebugger::sendCallStack(DebugMessageBuffer& out) {
    uint32_t count = frameCount();
    std::vector<PlayerDebuggerAgent::BreakFrame> frames(count);
    // Frame 0 is the innermost one, and the list keeps that order, so a position in it is the
    // depth getFrame expects.
    for (uint32_t i = 0; i < count; ++i)
        frames[i].location = locationOf(frameAt(int32_t(i)), &frames[i].function);
    PlayerDebuggerAgent::reportBreak(out, frames);
}

void PlayerDebugger::enterDebugger() {
    // The test of suspended_ keeps stops from nesting. A second one inside the first would empty
    // objects_ and clear the flag while the outer stop still needs both.
    if (!agent_ || !agent_->isActive() || suspended_)
        return;
    suspended_ = true;
    // The stop is no part of the script's running time: its timer waits.
    if (vm_)
        vm_->pauseScriptTimer();
    // The stack is written to a buffer of its own and handed to suspend, so the debugger receives
    // it as part of the stop.
    DebugMessageBuffer out;
    sendCallStack(out);
    agent_->suspend(out);
    // Ids are valid for one stop. Once the script runs on, an object may be freed and its address
    // used again, so the old ids must find nothing.
    objects_.clear();
    if (vm_)
        vm_->resumeScriptTimer();
    suspended_ = false;
    // What the debugger changed during the stop fires no watch.
    refreshWatches();
}

std::string PlayerDebugger::text(ScriptValue v) {
    std::string s;
    // Turning a value into text can call a toString written in script, and that may throw. The
    // error ends here, and callers get the text "(error)" instead.
    CatchFrame frame(core());
    try {
        s = utf8Text(core()->valueToString(v));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        s = "(error)";
    }
    return s;
}

uint64_t PlayerDebugger::idOf(ScriptValue object) {
    uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(valuePointer(object)));
    // Entering the object is what allows later requests to name it: the value is taken from this
    // table and the number itself is not followed. The same object gives the same id each time.
    objects_[id] = object;
    return id;
}

uint16_t PlayerDebugger::typeCode(ScriptValue v) {
    // The order matters for the end of the chain alone: whatever no test recognises is treated as
    // a string, and writeMemberRecord then sends its text.
    if (isObjectValue(v))
        return kValueObject;  // functions too
    if (isNamespaceValue(v))
        return kValueNamespace;
    if (isBooleanValue(v))
        return kValueBoolean;
    if (isUndefinedWord(v))
        return kValueUndefined;
    if (isNull(v))
        return kValueNull;
    if (isNumberValue(v))
        return kValueNumber;
    // Strings, and any other kind shown as its text.
    return kValueString;
}

void PlayerDebugger::writeMemberRecord(DebugMessageBuffer& out, uint64_t parent, const char* name, ScriptValue v,
                                   uint32_t flags) {
    // Parent, name, type code and flags come first in each record, and the type code decides what
    // follows. A reader that does not know the layout for a code cannot find the start of the next
    // record.
    out.putU64(parent);
    out.putCString(name);
    uint16_t code = typeCode(v);
    out.putU16(code);
    out.putU32(flags);
    switch (code) {
    case kValueObject: {
        // A function shows as its type; any other object as its type and
        // its identity, the way script's debug output names objects.
        Toplevel* toplevel = objectOf(v)->toplevel();
        ClassClosure* functionClass = toplevel ? toplevel->functionClass() : nullptr;
        Traits* traits = objectOf(v)->traits();
        // The Function class may be missing, in which case the value is shown as an ordinary
        // object.
        bool function = functionClass && traits && traits->isSubtypeOf(functionClass->instanceTraits());
        // Writing the record also enters the object in objects_, which lets the debugger ask for
        // its members afterwards.
        out.putU64(idOf(v));
        out.putU32(0);
        out.putU16(function ? 1 : 0);
        out.putU16(0);
        TextBuffer className(core()->gc());
        TextWriter writer(&className);
        core()->writeClassName(writer, v);
        // An object of class Foo shows as "Foo@" and its value word in hexadecimal, one without a
        // class name as "{}@" and the word. This text is for display; the id to send back is the
        // one written above.
        std::string shown = className.text();
        if (!function)
            shown = (shown.empty() ? std::string("{}") : shown) + "@" + hexWord(uint64_t(v));
        out.putCString(shown.c_str());
        break;
    }
    case kValueNamespace:
        // Shown, not kept: a namespace has no members to ask for.
        out.putU64(uint64_t(v));
        out.putU32(0);
        out.putU16(0);
        out.putU16(0);
        out.putCString(("Namespace@" + std::to_string(uint64_t(v))).c_str());
        break;
    // Booleans travel as one byte, whereas numbers are sent as text, like strings.
    case kValueBoolean: out.putU8(booleanOf(v) ? 1 : 0); break;
    case kValueUndefined:
    case kValueNull: break;
    default: out.putCString(text(v).c_str()); break;
    }
}

// Writes the member records of one listing: each name once (the first
// report wins, so a member a type declares hides what its bases declare
// under the same name).
class PlayerDebugger::MemberRecordWriter {
public:
    MemberRecordWriter(PlayerDebugger& debugger, DebugMessageBuffer& out, uint64_t parent)
        : debugger_(debugger), out_(out), parent_(parent) {}
    void member(const std::string& name, ScriptValue value, uint32_t flags) {
        if (fresh(name))
            debugger_.writeMemberRecord(out_, parent_, name.c_str(), value, flags);
    }
    // A method or an accessor: its identity, marked as a function.
    void function(const std::string& name, uint64_t identity, uint32_t flags, const std::string& shownName) {
        // The name is checked before the first byte is written, as a record cannot be taken back
        // from the buffer once begun.
        if (!fresh(name))
            return;
        out_.putU64(parent_);
        out_.putCString(name.c_str());
        out_.putU16(kValueObject);
        out_.putU32(flags);
        // The identity is a method's address or a binding word and is not entered in objects_. To
        // get at the member, the debugger asks for it by name on the parent.
        out_.putU64(identity);
        out_.putU32(0);
        out_.putU16(1);
        out_.putU16(0);
        out_.putCString(shownName.c_str());
    }
    // A heading that tells which type the following members belong to. It bypasses fresh, so a
    // class name equal to a member's name does not hide that member.
    void className(const std::string& name) {
        out_.putU64(parent_);
        out_.putCString(name.c_str());
        out_.putU16(kValueClassName);
        out_.putU32(0);
    }

private:
    // insert reports false in second when the name was there already, so one call both tests and
    // records it.
    bool fresh(const std::string& name) { return written_.insert(name).second; }

    PlayerDebugger& debugger_;
    DebugMessageBuffer& out_;
    uint64_t parent_;
    // Holds names as memberName writes them, so private members of the same local name in two
    // different namespaces count as two names and are both listed.
    std::unordered_set<std::string> written_;
};

void PlayerDebugger::reportTraitsMembers(MemberRecordWriter& writer, Traits* traits, ScriptValue object,
                                         bool includeMethods) {
    TraitsBindings* bindings = traits ? traits->bindings() : nullptr;
    MultinameBindingTable* names = bindings ? bindings->names() : nullptr;
    if (!names)
        return;
    auto* o = objectOf(object);
    // The table is walked by index, starting after 0, and nextIndex returns 0 at the end.
    for (uint32_t i = names->nextIndex(0); i; i = names->nextIndex(i)) {
        Binding b = Binding(names->valueAt(i));
        // An ambiguous name leads to no single member, so there is no value to read for it.
        if (b == kBindingAmbiguous)
            continue;
        Namespace* ns = names->namespaceAt(i);
        std::string name = memberName(ns, names->keyAt(i));
        uint32_t flags = namespaceFlags(ns);
        switch (bindingKind(b)) {
        case kBindVar:
            // The value comes straight from the slot, without a property lookup that could run
            // script.
            writer.member(name, o->getSlotValue(bindingIndex(b)), flags);
            break;
        case kBindConst:
            writer.member(name, o->getSlotValue(bindingIndex(b)), flags | kFlagConstant | kFlagReadOnly);
            break;
        case kBindMethod:
            // The switch affects methods alone; accessors are listed either way.
            if (includeMethods) {
                MethodInfo* method = bindings->method(bindingIndex(b));
                writer.function(name, uint64_t(reinterpret_cast<uintptr_t>(method)), flags,
                                utf8Text(method ? method->name() : nullptr));
            }
            break;
        case kBindGetter:
            // The getter is not called. The binding word stands in as the identity, and the value
            // is read when the debugger asks for this member by name.
            writer.function(name, uint64_t(b), flags | kFlagGetter | kFlagReadOnly, name);
            break;
        case kBindSetter:
            writer.function(name, uint64_t(b), flags | kFlagSetter, name);
            break;
        case kBindGetSet:
            writer.function(name, uint64_t(b), flags | kFlagGetter | kFlagSetter, name);
            break;
        default:
            break;
        }
    }
}

void PlayerDebugger::enumerateMembers(DebugMessageBuffer& out, uint64_t id, ScriptValue object, bool includeMethods,
                                      bool classNames) {
    // One writer serves the declared and the dynamic members, so a dynamic property with the name
    // of a declared one is left out.
    auto* o = static_cast<ScriptObject*>(valuePointer(object));
    MemberRecordWriter writer(*this, out, id);
    // The members its type and the type's bases declare, the type first.
    int32_t levels = 0;
    // The walk goes from the object's own type to its bases, which is what lets the writer's rule
    // that the first report wins favour the derived member.
    for (Traits* t = o->traits(); t && levels < kMaxTraitsLevels; t = t->base(), ++levels) {
        if (classNames)
            writer.className(utf8Text(t->name()));
        reportTraitsMembers(writer, t, object, includeMethods);
    }
    // Then its dynamic properties.
    CatchFrame frame(core());
    // If the enumeration throws, the records written so far stay in the reply and the listing ends
    // there.
    try {
        int32_t index = 0;
        // kMaxMembers bounds the loop, so an object with a huge number of properties cannot make
        // one reply grow without end.
        for (int32_t n = 0; n < kMaxMembers; ++n) {
            index = o->nextNameIndex(index);
            if (index <= 0)
                break;
            writer.member(text(o->nextName(index)), o->nextValue(index), kFlagDynamic);
        }
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

void PlayerDebugger::getFrame(uint32_t depth, DebugMessageBuffer& out) {
    if (depth >= frameCount()) {
        // This value in place of the depth tells the reader that there is no such frame;
        // getVariable tests for it as well.
        out.putU32(0xFFFFFFFFu);
        return;
    }
    DebugFrame* frame = frameAt(int32_t(depth));
    out.putU32(depth);
    out.putU32(0);
    // Records of a frame have parent 0, because this, the arguments and the locals belong to no
    // object.
    ScriptValue self;
    if (frame->thisValue(&self))
        writeMemberRecord(out, 0, "this", self);
    ScriptValue* values = nullptr;
    uint32_t count = 0;
    if (frame->arguments(&values, &count)) {
        for (uint32_t i = 0; i < count; ++i) {
            String* name = nullptr;
            // Register 0 is this, so argument i sits in register i + 1. Without a name it is shown
            // by position, the first one as "arg1".
            frame->registerName(i + 1, &name);
            std::string n = name ? utf8Text(name) : "arg" + std::to_string(i + 1);
            writeMemberRecord(out, 0, n.c_str(), values[i]);
        }
    }
    // Taken before count is reused for the locals. With two arguments the registers 1 and 2 are
    // theirs, and the first local is register 3.
    uint32_t first = count + 1;
    if (frame->locals(&values, &count)) {
        for (uint32_t i = 0; i < count; ++i) {
            String* name = nullptr;
            // Registers without a name are the compiler's temporaries.
            if (frame->registerName(first + i, &name) && name)
                writeMemberRecord(out, 0, utf8Text(name).c_str(), values[i]);
        }
    }
    // The variables that closures share live in the method's activation:
    // they are its locals too.
    ScriptValue activation;
    if (frame->activation(&activation)) {
        // Parent 0 makes these variables look like the frame's other locals. The activation's
        // methods are left out.
        MemberRecordWriter writer(*this, out, 0);
        reportTraitsMembers(writer, objectOf(activation)->traits(), activation, false);
    }
}

namespace {
ScriptValue memberByName(Toplevel* toplevel, ScriptValue object, const std::string& text);
}  // namespace

void PlayerDebugger::getVariable(uint64_t id, const std::string& name, uint32_t flags, DebugMessageBuffer& out) {
    // Id 0 means a name seen from the innermost frame; another id must be one shown during this
    // stop. In flags, 2 adds the members of the result, 4 leaves methods out of that list, and 8
    // adds the class names.
    if (id == 0) {
        // A name in the innermost frame: its record (this, an argument, a
        // local).
        DebugMessageBuffer frame;
        // The frame is written to a private buffer and searched there. Writing it enters its
        // objects in objects_, so the lookup by id further down finds them.
        getFrame(0, frame);
        DebugMessageReader in(frame.data(), frame.length());
        if (in.u32() == 0xFFFFFFFFu)
            return;
        (void)in.u32();
        // Find the record of that name and answer with it (and its members).
        while (!in.atEnd()) {
            // The position where a record begins is kept, so that its bytes can be copied
            // unchanged into the reply when its name matches.
            size_t start = frame.length() - in.remaining();
            (void)in.u64();
            std::string recordName = in.cString();
            uint16_t type = in.u16();
            (void)in.u32();
            uint64_t object = 0;
            switch (type) {
            case kValueObject:
                object = in.u64();
                (void)in.u32();
                (void)in.u16();
                (void)in.u16();
                (void)in.cString();
                break;
            case kValueBoolean:
                (void)in.u8();
                break;
            case kValueNull:
            case kValueUndefined:
                break;
            default:
                (void)in.cString();
            }
            if (in.error())
                return;
            if (recordName == name) {
                size_t end = frame.length() - in.remaining();
                out.putBytes(frame.data() + start, end - start);
                if (object && (flags & 2))
                    enumerateMembers(out, object, objects_[object], !(flags & 4), flags & 8);
                return;
            }
        }
        // Not an argument or a local: a member of the frame's this, as a
        // name in the method's own code reads it.
        ScriptValue self;
        // The earlier return for a missing frame guarantees that frame 0 exists here. An empty
        // name matches no member, so it ends the search.
        if (name.empty() || !frameAt(0)->thisValue(&self) || !isObjectValue(self))
            return;
        // this now has an id, and the request continues as though the debugger had sent that id
        // with the name.
        id = idOf(self);
    }
    auto found = objects_.find(id);
    // For an unknown id nothing is written, so the reply is empty.
    if (found == objects_.end())
        return;
    ScriptValue object = found->second;
    // An empty name asks for the object itself, written with parent 0 and an empty name.
    if (name.empty()) {
        writeMemberRecord(out, 0, "", object);
        if (flags & 2)
            enumerateMembers(out, id, object, !(flags & 4), flags & 8);
        return;
    }
    CatchFrame frame(core());
    try {
        auto* o = static_cast<ScriptObject*>(valuePointer(object));
        ScriptValue v;
        {
            // Reading the member may run a getter, so it gets a time limit. The inner block ends
            // the limit before the record is written.
            DebugEvaluationScope limit(vm_, agent_, getterTimeoutMs_);
            v = memberByName(o->toplevel(), object, name);
        }
        writeMemberRecord(out, id, name.c_str(), v);
        if ((flags & 2) && isObjectValue(v))
            enumerateMembers(out, idOf(v), v, !(flags & 4), flags & 8);
    } catch (ScriptThrow& thrown) {
        // A getter that threw (or ran out of time) reads as its error.
        frame.beginCatch(thrown);
        // The error text takes the place of the value under the same name, and the flag tells the
        // debugger that it is not the member's real value.
        writeMemberRecord(out, id, name.c_str(), thrownText(frame), kFlagErrorText);
    }
}

ScriptValue PlayerDebugger::parseDebuggerValue(const std::string& type, const std::string& value) {
    // Type names are accepted in any case. An unknown type becomes undefined, and so does an
    // object id that objects_ does not hold.
    std::string t = asciiLower(type);
    if (t == "string")
        return stringToValue(core()->newStringFromUTF8CString(value.c_str()));
    if (t == "number") {
        String* text = core()->newStringFromUTF8CString(value.c_str());
        // Infinity, -Infinity and NaN are number texts of their own.
        return core()->doubleToValue(text->toNumber());
    }
    if (t == "boolean")
        return boolToValue(asciiLower(value) == "true");
    if (t == "null")
        return kNullValue;
    if (t == "object")
        return parseValueText(value, 10);
    return kUndefinedValue;
}

ScriptValue PlayerDebugger::parseValueText(const std::string& text, int radix) {
    size_t start = 0;
    // Refuses overlong text before it is scanned.
    if (text.size() > 64)
        return kUndefinedValue;
    // A leading 0x overrides the radix passed in: "0x1F" starts at the third character and is read
    // as 31.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        start = 2;
        radix = 16;
    }
    // Reached by empty text and by "0x" without digits, neither of which names an object.
    if (start == text.size())
        return kUndefinedValue;
    uint64_t id = 0;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return kUndefinedValue;
        id = id * uint64_t(radix) + uint64_t(digit);  // wraps as a 64-bit word
    }
    // Only an object shown during this stop: the debugger's number is an
    // id to look up, never an address to follow.
    auto found = objects_.find(id);
    return found != objects_.end() ? found->second : kUndefinedValue;
}

namespace {

// A member name as the debugger writes it (memberName): with "::" the
// local name follows it and the namespace precedes it, as its script value
// after an "@" or else as its URI; without, the whole text is the local
// name, of whatever namespace declares it.
struct ParsedMemberName {
    // The name after the "::", or the whole text if there is none.
    std::string local;
    bool qualified = false;
    // Tells which of the next two fields holds the namespace. If it is false for a qualified name,
    // uri is compared.
    bool byValue = false;
    uint64_t namespaceValue = 0;
    std::string uri;
};

ParsedMemberName parseMemberName(const std::string& text) {
    ParsedMemberName parsed;
    // "count" stays unqualified. "app::count" has the URI "app". "app@1a2b::count" is matched by
    // the namespace value 0x1a2b, and its uri is left empty because the value decides.
    size_t colons = text.find("::");
    if (colons == std::string::npos) {
        parsed.local = text;
        return parsed;
    }
    parsed.qualified = true;
    parsed.local = text.substr(colons + 2);
    // Searches backwards from the "::", so a URI that itself contains an "@" still yields the part
    // after the last one.
    size_t at = text.rfind('@', colons);
    if (at == std::string::npos) {
        parsed.uri = text.substr(0, colons);
        return parsed;
    }
    std::string digits = text.substr(at + 1, colons - at - 1);
    // Sixteen hexadecimal digits fill the 64 bits, so a longer text cannot be a namespace value.
    // When the part after the "@" is not such a number, the whole front is a URI: "user@home::x"
    // has the URI "user@home".
    if (digits.empty() || digits.size() > 16 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        parsed.uri = text.substr(0, colons);
        return parsed;
    }
    parsed.byValue = true;
    parsed.namespaceValue = std::strtoull(digits.c_str(), nullptr, 16);
    return parsed;
}

// The binding the name names on the type's chain. A namespace given by its
// value is matched against the namespaces the types declare, never
// followed: the value comes from the debugger.
Binding findMemberBinding(TraitsBindings* bindings, String* local, const ParsedMemberName& name) {
    // Binding 0 tells the callers that the class declares no such member, and they turn to the
    // public property.
    if (!bindings)
        return 0;
    if (!name.qualified)
        return bindings->findBindingByName(local);
    // A names table holds what one type declares, so the bases have to be visited in turn, the
    // nearest first.
    for (TraitsBindings* level = bindings; level; level = level->base()) {
        MultinameBindingTable* names = level->names();
        for (uint32_t i = names ? names->nextIndex(0) : 0; i; i = names->nextIndex(i)) {
            Namespace* ns = names->namespaceAt(i);
            // Keys are compared by address, which is right only if local is interned; the callers
            // get it from internedText.
            if (names->keyAt(i) != local || !ns)
                continue;
            // The low three bits of the value word are ignored on both sides, so 0x1a2b and 0x1a2d
            // both compare as 0x1a28. The URI form compares text instead.
            bool same = name.byValue ? (uint64_t(namespaceToValue(ns)) & ~uint64_t(7)) == (name.namespaceValue & ~uint64_t(7))
                                     : utf8Text(ns->uri()) == name.uri;
            if (same)
                return Binding(names->valueAt(i));
        }
    }
    return 0;
}

String* internedText(Toplevel* toplevel, const std::string& text) {
    ExecCore* core = toplevel->core();
    // Interning gives equal texts one String, which the comparison by address in findMemberBinding
    // relies on.
    return core->internString(core->newStringFromUTF8CString(text.c_str()));
}

// A member of the object by the name the debugger gives (a local name in
// whatever namespace its class declares it, the stopped code's private
// methods included, or a qualified one), else its public property of that
// local name.
ScriptValue memberByName(Toplevel* toplevel, ScriptValue object, const std::string& text) {
    ParsedMemberName parsed = parseMemberName(text);
    String* local = internedText(toplevel, parsed.local);
    DispatchTable* table = toplevel->toDispatchTable(object);
    // A value without a dispatch table gets binding 0 and is read through its public property.
    Binding b = table ? findMemberBinding(table->traits()->bindings(), local, parsed) : Binding(0);
    switch (bindingKind(b)) {
    case kBindMethod:
        // The closure binds the method to this object, so a later call runs with it as this.
        return toplevel->methodClosureClass()->create(table->methodEnv(bindingIndex(b)), object)->toValue();
    case kBindVar:
    case kBindConst:
        return objectOf(object)->getSlotValue(bindingIndex(b));
    case kBindGetter:
    case kBindGetSet: {
        // Slot 0 of the array is the receiver and is not counted, hence the argument count 0. This
        // runs script and may throw, which callers have to catch.
        ScriptValue args[1] = {object};
        return table->methodEnv(bindingIndex(b))->invoke(0, args);
    }
    default:
        return toplevel->getPublicProperty(object, local);
    }
}

// A slot written by the debugger takes a value of its declared type, as a
// script's write would (a TypeError otherwise): code that reads the slot
// trusts its type.
void storeDebuggerSlot(Toplevel* toplevel, ScriptValue object, TraitsBindings* bindings, Binding b, ScriptValue value) {
    // No declared type means the slot takes a value of any kind, so it is stored as it is.
    // Otherwise the conversion may throw, and then the slot keeps its old value.
    Traits* type = bindings->typeOfBinding(b);
    objectOf(object)->setSlotValue(bindingIndex(b), type ? coerceToType(toplevel, value, type) : value);
}

// Assigns a member of the object by its name as memberByName reads it: a
// variable slot of its class directly (a constant too: the debugger may
// change what script cannot), through the setter of an accessor, else its
// public property of that local name.
void setMemberByName(Toplevel* toplevel, ScriptValue object, const std::string& text, ScriptValue value) {
    ParsedMemberName parsed = parseMemberName(text);
    String* local = internedText(toplevel, parsed.local);
    DispatchTable* table = toplevel->toDispatchTable(object);
    // Names are resolved with the same lookup as for reading, so a name the debugger has read
    // leads to the same member when it is written.
    Binding b = table ? findMemberBinding(table->traits()->bindings(), local, parsed) : Binding(0);
    switch (bindingKind(b)) {
    case kBindVar:
    case kBindConst:
        storeDebuggerSlot(toplevel, object, table->traits()->bindings(), b, value);
        return;
    case kBindSetter:
    case kBindGetSet: {
        ScriptValue args[2] = {object, value};
        // The setter's method follows the getter's, so it is at the binding's index plus 1. The
        // count 1 covers the value but not the receiver in slot 0.
        table->methodEnv(bindingIndex(b) + 1)->invoke(1, args);
        return;
    }
    default:
        objectOf(object)->setKeyProperty(stringToValue(local), value);
    }
}

}  // namespace

ScriptValue PlayerDebugger::thrownText(CatchFrame& frame) {
    // Call this after beginCatch, as the callers do, because the exception is taken from the
    // frame. Without one, the text of undefined is used.
    ScriptException* e = frame.exception();
    return stringToValue(core()->newStringFromUTF8CString(text(e ? e->value() : kUndefinedValue).c_str()));
}

void PlayerDebugger::callFunction(uint32_t depth, bool construct, ScriptValue self, const std::string& name,
                                  const std::vector<ScriptValue>& arguments, DebugMessageBuffer& out) {
    // The function is first looked for as a member of the receiver, then in the global scope. The
    // outcome, or the text of the error, is written as one record.
    ScriptValue receiver = self;
    ScriptValue frameThis;
    // If the debugger named no object, the this of the chosen frame is used, so a bare name means
    // what it would in that frame's code.
    if (!isObjectValue(self) && depth < frameCount() && frameAt(int32_t(depth))->thisValue(&frameThis))
        receiver = frameThis;
    ScriptValue result = kUndefinedValue;
    uint32_t flags = 0;
    CatchFrame frame(core());
    try {
        // The call runs under the player's own script time limit, or the default limit when there
        // is no player to ask.
        DebugEvaluationScope limit(vm_, agent_, vm_ && vm_->player() ? vm_->player()->scriptTimeout().limitMs()
                                                            : PlayerScriptTimeout::kDefaultMs);
        Toplevel* toplevel = isObjectValue(receiver) ? objectOf(receiver)->toplevel() : core()->currentToplevel();
        String* key = core()->internString(core()->newStringFromUTF8CString(name.c_str()));
        ScriptValue function = kUndefinedValue;
        if (isObjectValue(receiver))
            function = memberByName(toplevel, receiver, name);
        if (!isObjectValue(function) && toplevel) {
            // Not a member: a definition of the program's global scope.
            function = toplevel->getPublicProperty(objectToValue(toplevel->global()), key);
            // A function found in the global scope is not called on the frame's this, which was
            // just a guess. An object the debugger named itself stays the receiver.
            if (!isObjectValue(self))
                receiver = kUndefinedValue;
        }
        // Raised inside the try block, so calling something that is not a function also comes back
        // as an error record.
        if (!isObjectValue(function))
            toplevel->raiseTypeError(kErrorCallOfNonFunction, key);
        // Slot 0 holds the receiver, and argc leaves it out: two arguments make an array of three
        // and an argc of 2.
        std::vector<ScriptValue> argv(arguments.size() + 1);
        argv[0] = receiver;
        std::copy(arguments.begin(), arguments.end(), argv.begin() + 1);
        int32_t argc = int32_t(arguments.size());
        result = construct ? objectOf(function)->construct(argc, argv.data()) : objectOf(function)->call(argc, argv.data());
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        result = thrownText(frame);
        flags = kFlagErrorText;
    }
    // The record's parent is the receiver, which idOf enters in objects_, or 0 if the receiver is
    // not an object.
    writeMemberRecord(out, isObjectValue(receiver) ? idOf(receiver) : 0, name.c_str(), result, flags);
}

void PlayerDebugger::evaluateTypeOperator(uint8_t op, ScriptValue left, ScriptValue right, DebugMessageBuffer& out) {
    ScriptValue result = kUndefinedValue;
    uint32_t flags = 0;
    CatchFrame frame(core());
    try {
        Toplevel* toplevel = core()->currentToplevel();
        // The right operand is the class in a type test, so its toplevel is preferred over that of
        // the left one.
        if (isObjectValue(right))
            toplevel = objectOf(right)->toplevel();
        else if (isObjectValue(left))
            toplevel = objectOf(left)->toplevel();
        switch (op) {
        case 0:
        case 3: {
            Traits* type = toplevel->classInstanceTraits(right);
            // null and undefined belong to no type, so the test below is false for them.
            Traits* own = isNull(left) || left == kUndefinedValue ? nullptr : toplevel->traitsOfValue(left);
            bool is = own && own->isSubtypeOf(type);
            // Operator 0 answers whether the value has the type. Operator 3 gives the value itself
            // if it does and null if not.
            result = op == 0 ? boolToValue(is) : is ? left : kNullValue;
            break;
        }
        case 1: result = toplevel->instanceOf(left, right); break;
        case 2: result = toplevel->in(left, right); break;
        // An operator number without a case leaves the result undefined, and a record is still
        // written.
        default: break;
        }
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        result = thrownText(frame);
        flags = kFlagErrorText;
    }
    writeMemberRecord(out, 0, "", result, flags);
}

void PlayerDebugger::setVariable(uint64_t id, const std::string& name, const std::string& type,
                                 const std::string& value) {
    ScriptValue v = parseDebuggerValue(type, value);
    CatchFrame frame(core());
    try {
        // Covers the setters and conversions that an assignment may run as script.
        DebugEvaluationScope limit(vm_, agent_, setterTimeoutMs_);
        if (id != 0) {
            // With an id the request concerns that object alone: if it is unknown, nothing is set
            // and the frame is not tried.
            auto found = objects_.find(id);
            if (found != objects_.end() && isObjectValue(found->second))
                setMemberByName(objectOf(found->second)->toplevel(), found->second, name, v);
            return;
        }
        if (frameCount() == 0)
            return;
        DebugFrame* top = frameAt(0);
        ScriptValue* values = nullptr;
        uint32_t arguments = 0, locals = 0;
        // Both calls write to the same pointer because just the two counts are needed; the stores
        // go through setArgument and setLocal.
        top->arguments(&values, &arguments);
        top->locals(&values, &locals);
        // Registers: 0 is this, then the arguments, then the locals.
        for (uint32_t r = 1; r <= arguments + locals; ++r) {
            String* registerName = nullptr;
            if (!top->registerName(r, &registerName) || !registerName || utf8Text(registerName) != name)
                continue;
            // With 2 arguments and 3 locals, register 2 is argument index 1 and register 3 is
            // local index 0.
            if (r <= arguments)
                top->setArgument(r - 1, v);
            else
                top->setLocal(r - 1 - arguments, v);
            return;
        }
        // A variable of the activation (one that closures share), else a
        // member of this.
        ScriptValue activation;
        if (top->activation(&activation)) {
            Traits* traits = objectOf(activation)->traits();
            String* key = core()->internString(core()->newStringFromUTF8CString(name.c_str()));
            Binding b = traits->bindings() ? traits->bindings()->findBindingByName(key) : Binding(0);
            // Other kinds of binding on the activation are passed over, and the search goes on
            // with this.
            if (bindingKind(b) == kBindVar || bindingKind(b) == kBindConst) {
                storeDebuggerSlot(objectOf(activation)->toplevel(), activation, traits->bindings(), b, v);
                return;
            }
        }
        ScriptValue self;
        if (top->thisValue(&self) && isObjectValue(self))
            setMemberByName(objectOf(self)->toplevel(), self, name, v);
    } catch (ScriptThrow& thrown) {
        // The error ends here without being reported, since this request has no reply.
        frame.beginCatch(thrown);
    }
}

void PlayerDebugger::getFunctions(uint32_t script, int32_t line, DebugMessageBuffer& out) {
    // An unknown script number gives null, and the loop is skipped, so the reply goes out with a
    // count of 0.
    DebugSourceFile* source = scriptAt(script);
    // The records are collected apart because the reply puts their count in front of them.
    DebugMessageBuffer records;
    uint32_t count = 0;
    for (uint32_t i = 0; source && i < source->functionCount(); ++i) {
        MethodInfo* method = source->functionAt(i);
        MethodDebugInfo* debug = method ? methodDebugInfo(method) : nullptr;
        // A positive line selects the function whose last line it is, and the first match ends the
        // search. With 0 or less, the script's functions that have debug information are listed.
        if (!debug || (line > 0 && debug->lastLine() != line))
            continue;
        records.putU32(uint32_t(debug->firstLine()));
        records.putU32(uint32_t(debug->lastLine()));
        records.putU32(uint32_t(debug->lowestLine()));
        records.putCString(utf8Text(method->name()).c_str());
        ++count;
        if (line > 0)
            break;
    }
    DebugMessageBuffer reply;
    reply.putU32(script);
    reply.putU32(count);
    reply.putBytes(records.data(), records.length());
    out.putMessage(45, reply);
}

bool PlayerDebugger::handle(uint32_t type, DebugMessageReader& in, DebugMessageBuffer& out) {
    // The result tells whether the type is known here, not whether the request worked: malformed
    // requests and those that need a stop also return true. Fields are read in the order they were
    // sent.
    switch (type) {
    case 11: {
        uint64_t id = in.u64();
        std::string name = in.cString();
        std::string valueType = in.cString();
        std::string value = in.cString();
        // Variables are set during a stop only; while the script runs, the request is dropped
        // without a reply.
        if (suspended_ && !in.error())
            setVariable(id, name, valueType, value);
        return true;
    }
    case 19:
        clearAllBreakpoints();
        return true;
    case 29:
    case 30:
    case 49:
    case 50:
        setWatch(type, in, out);
        return true;
    case 48: {
        uint32_t depth = in.u32();
        bool construct = in.u32() != 0;
        std::string selfType = in.cString();
        std::string selfText = in.cString();
        std::string name = in.cString();
        uint32_t count = in.u32();
        // Every argument takes at least two bytes: a count beyond what
        // arrived is malformed, not an allocation to make.
        if (in.error() || count > in.remaining() / 2)
            return true;
        // The arguments are kept as text until the whole message has been read and a stop is
        // confirmed. Only then are they turned into values, so a bad request creates none.
        std::vector<std::pair<std::string, std::string>> typed;
        for (uint32_t i = 0; i < count && !in.error(); ++i) {
            std::string type = in.cString();
            std::string value = in.cString();
            typed.emplace_back(type, value);
        }
        if (in.error() || !suspended_)
            return true;
        std::vector<ScriptValue> arguments;
        for (const auto& [type, value] : typed)
            arguments.push_back(parseDebuggerValue(type, value));
        DebugMessageBuffer reply;
        // Here a self type such as "undefined", or an object id that is not known, leaves the
        // choice of receiver to callFunction.
        callFunction(depth, construct, parseDebuggerValue(selfType, selfText), name, arguments, reply);
        out.putMessage(54, reply);
        return true;
    }
    case 51: {
        uint8_t flag = in.u8();
        // A request without the byte keeps the old flag, and the reply tells the value in force
        // either way.
        if (!in.error())
            evaluationFlag_ = flag;
        DebugMessageBuffer reply;
        reply.putU8(evaluationFlag_);
        out.putMessage(56, reply);
        return true;
    }
    case 52: {
        uint32_t request = in.u32();
        uint8_t op = in.u8();
        std::string leftType = in.cString();
        std::string leftText = in.cString();
        std::string rightType = in.cString();
        std::string rightText = in.cString();
        if (in.error() || !suspended_)
            return true;
        DebugMessageBuffer reply;
        // The request number is echoed so that the debugger can match the answer to its question.
        reply.putU32(request);
        evaluateTypeOperator(op, parseDebuggerValue(leftType, leftText), parseDebuggerValue(rightType, rightText), reply);
        out.putMessage(57, reply);
        return true;
    }
    case 40: {
        // Needs no stop, because it reads debug information about the code and not the state of a
        // running script.
        uint32_t script = in.u32();
        getFunctions(script, int32_t(in.u32()), out);
        return true;
    }
    case 17:
    case 18: {
        (void)in.u32();
        uint32_t location = in.u32();
        DebugSourceFile* source = scriptAt(location & 0xFFFF);
        int32_t line = int32_t(location >> 16);
        bool done = source && (type == 17 ? breakpointSet(source, line) : breakpointClear(source, line));
        // Clearing a breakpoint gets no reply. Setting one is confirmed with its location, while a
        // failure is told only if the agent asks for such notices.
        if (type == 17) {
            DebugMessageBuffer reply;
            reply.putU32(done ? 1 : 0);
            if (done)
                reply.putU32(location);
            if (done || agent_->notifyOnFailure())
                out.putMessage(19, reply);
        }
        return true;
    }
    case 25:
    case 34: {
        uint64_t id = in.u64();
        std::string name = in.cString();
        // The flags may be missing from the request, and 2 then stands in for them, so members are
        // listed.
        uint32_t flags = in.remaining() >= 4 ? in.u32() : 2;
        if (type == 34)
            flags |= 1;
        // The reply goes out even while the script runs, but is then empty, so the debugger is not
        // left waiting.
        DebugMessageBuffer reply;
        if (suspended_)
            getVariable(id, name, flags, reply);
        out.putMessage(30, reply);
        return true;
    }
    case 26: {
        uint32_t depth = in.u32();
        DebugMessageBuffer reply;
        // Outside a stop the answer is the same marker getFrame writes for a depth that does not
        // exist.
        if (suspended_)
            getFrame(depth, reply);
        else
            reply.putU32(0xFFFFFFFFu);
        out.putMessage(31, reply);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace tuvo
