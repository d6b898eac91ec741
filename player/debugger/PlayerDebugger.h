// The player's side of the VM's debugger: where ActionScript 3 code stops
// (breakpoints on source lines, steps), what the remote debugger sees of
// it (the source files as numbered scripts, the call stack, the frames'
// this, arguments and locals, objects and their members), and the stop
// itself: the script waits on the player's thread while the agent
// handles the debugger's requests, until it continues or steps.
//
// Scripts are numbered from 1 over the loaded blocks' source files, in
// load order. A location on the wire is the script number in the low 16
// bits and the line in the high 16 bits. Object ids are the objects'
// addresses, valid until the script goes on.
//
// A watch names a variable slot of an object; it is checked at each source
// line (while any watch is set) against the value the slot held when the
// watch was set or the script last resumed, so property writes themselves
// carry no hook. A change stops the script with the watch reason.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/exec/VMDebugger.h"

namespace tuvo {

class CatchFrame;
class Traits;
class PlayerVMCore;

class DebugMessageBuffer;
class DebugMessageReader;
class DebugSourceFile;
class PlayerDebuggerAgent;

class PlayerDebugger final : public VMDebugger {
public:
    // Members listed for one object at most.
    static constexpr int32_t kMaxMembers = 4096;
    // How long a getter the debugger reads through, and a setter it writes
    // through, may run (ms) before it is interrupted.
    static constexpr int32_t kDefaultGetterTimeoutMs = 1500;
    static constexpr int32_t kDefaultSetterTimeoutMs = 5000;

    PlayerDebugger(PlayerVMCore* core, PlayerDebuggerAgent* agent);
    ~PlayerDebugger() override;

    // VMDebugger
    bool trace(GC* gc, size_t cursor) override;
    void enterDebugger() override;
    bool shouldBreak() override;
    void processAbc(AbcPool* pool, RefCountedObject* owner) override;
    bool exceptionThrown(ScriptException* exception, bool caught) override;

    // The scripts from number `from` on, as types 20 and 14.
    void reportScripts(DebugMessageBuffer& out, uint32_t from);
    uint32_t scriptCount() const;
    bool suspended() const { return suspended_; }
    size_t watchCount() const { return watches_.size(); }
    int32_t getterTimeout() const { return getterTimeoutMs_; }
    void setGetterTimeout(int32_t ms) { getterTimeoutMs_ = ms; }
    int32_t setterTimeout() const { return setterTimeoutMs_; }
    void setSetterTimeout(int32_t ms) { setterTimeoutMs_ = ms; }
    // Forgets every watch (the connection ended).
    void clearWatches();

    // The debugger's requests (while stopped, or between frames for the
    // breakpoints); false for a type this class does not serve.
    bool handle(uint32_t type, DebugMessageReader& in, DebugMessageBuffer& out);

private:
    // Watch kinds: bit 0 a read (not served: reads are not seen), bit 1 a
    // write.
    static constexpr uint16_t kWatchRead = 1;
    struct Watch {
        uint16_t tag;
        ScriptValue object;  // counted by hand, like every value below
        ScriptValue name;    // the interned member name
        uint32_t slot;
        ScriptValue last;    // the slot's value when set or last resumed
    };
    // Types 29, 30, 49 and 50: the reply (33 or 55) into out.
    void setWatch(uint32_t type, DebugMessageReader& in, DebugMessageBuffer& out);
    // The watch on the member name of the object of that id, or end().
    std::vector<Watch>::iterator findWatch(uint64_t id, const std::string& name);
    bool anyWatchChanged();
    void refreshWatches();
    // After a block with debug information arrived: announces the source
    // files that are new since the last announcement.
    void registerSourceFiles();
    DebugSourceFile* scriptAt(uint32_t number) const;
    uint32_t scriptNumberOf(const DebugSourceFile* source) const;
    uint32_t locationOf(DebugFrame* frame, std::string* function);
    void sendCallStack(DebugMessageBuffer& out);
    // Reply 45: the methods of a script, each its debug record's first,
    // last and lowest lines and its name; a positive line asks for the
    // one whose last line it is.
    void getFunctions(uint32_t script, int32_t line, DebugMessageBuffer& out);
    void getFrame(uint32_t depth, DebugMessageBuffer& out);
    // A variable record; flags 0x40000 marks a value that is the text of
    // the error a debugger request raised.
    void writeMemberRecord(DebugMessageBuffer& out, uint64_t parent, const char* name, ScriptValue value,
                       uint32_t flags = 0);
    // The object's members: those its type and bases declare (methods only
    // with includeMethods; with classNames a class-name entry before each
    // level), then its dynamic properties.
    class MemberRecordWriter;
    void enumerateMembers(DebugMessageBuffer& out, uint64_t id, ScriptValue object, bool includeMethods = true,
                          bool classNames = false);
    void reportTraitsMembers(MemberRecordWriter& writer, Traits* traits, ScriptValue object, bool includeMethods);
    // Reply 30: a member of a shown object (id not 0), or of the innermost
    // frame this, an argument or a local by its name, else a member of its
    // this; with flags 2 the value's members follow.
    void getVariable(uint64_t id, const std::string& name, uint32_t flags, DebugMessageBuffer& out);
    // Type 11: a member of a shown object (id not 0), or an argument or
    // local of the innermost frame by its name, then a member of its this.
    void setVariable(uint64_t id, const std::string& name, const std::string& type, const std::string& value);
    // A value as the debugger types it: "string", "number" ("Infinity",
    // "-Infinity", "NaN" or a literal; other text gives NaN), "boolean"
    // (true for "true" in any case), "null", "object" (the decimal id of an
    // object shown during this stop); any other type undefined.
    ScriptValue parseDebuggerValue(const std::string& type, const std::string& value);
    // An object id as text (at most 64 characters; "0x" or "0X" first
    // reads it in radix 16; the digits 0-9, a-f and A-F): the object of
    // that id shown during this stop, else undefined.
    ScriptValue parseValueText(const std::string& text, int radix);
    // The value-type code of a variable record: number 0, boolean 1,
    // string 2 (and kinds shown as their text), object 3 (functions too),
    // null 5, undefined 6, namespace 18.
    static uint16_t typeCode(ScriptValue v);
    // Type 48: calls (or constructs) the function of that name, a member of
    // self, or without one of the frame's this, else a global; one record
    // with the result (or the error's text) into out.
    void callFunction(uint32_t depth, bool construct, ScriptValue self, const std::string& name,
                      const std::vector<ScriptValue>& arguments, DebugMessageBuffer& out);
    // Type 52: 0 is, 1 instanceof, 2 in, 3 as; one record with parent 0
    // and an empty name.
    void evaluateTypeOperator(uint8_t op, ScriptValue left, ScriptValue right, DebugMessageBuffer& out);
    // The record of an error raised for the debugger: its text, 0x40000.
    ScriptValue thrownText(CatchFrame& frame);
    std::string text(ScriptValue v);
    uint64_t idOf(ScriptValue object);

    PlayerVMCore* vm_;
    PlayerDebuggerAgent* agent_;
    bool suspended_ = false;
    int32_t getterTimeoutMs_ = kDefaultGetterTimeoutMs;
    int32_t setterTimeoutMs_ = kDefaultSetterTimeoutMs;
    uint32_t announcedScripts_ = 0;
    // The objects shown during this stop, by id.
    std::unordered_map<uint64_t, ScriptValue> objects_;
    std::vector<Watch> watches_;
    // The evaluation flag the debugger stores (type 51).
    uint8_t evaluationFlag_ = 0;
};

}  // namespace tuvo
