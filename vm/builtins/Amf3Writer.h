// Writes script values in AMF3 (see Amf3Format.h) to a data sink: the
// object coder behind ByteArray.writeObject and ObjectOutput.writeObject.
//
// One writer serves one top-level write: its three reference tables
// (strings by content, objects by identity, classes by Traits) start empty
// and give indexes in order of first appearance. Every object entered in a
// table is held by the writer, so that script code run meanwhile (getters,
// writeExternal) cannot free it and let a new object reuse its identity.
// Errors are raised as script errors; bytes already written stay written.
//
// While a value is written its bytes gather in the writer's own buffer and
// reach the destination in blocks: before any script code runs on the
// writer's behalf (getters, writeExternal, a dynamic property writer, a
// proxy's enumeration), before the bytes of a ByteArray are copied (it may
// be the destination itself), when the buffer is full, when an error
// leaves the write and when the outermost value is done. Script code thus
// always sees the destination as it would with every byte written at once,
// and writes made meanwhile through an ObjectOutput go straight through.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vm/builtins/DataReader.h"
#include "vm/builtins/DynamicPropertySink.h"
#include "vm/builtins/FirstAppearanceTable.h"
#include "vm/gc/GC.h"
#include "vm/gc/RootedFields.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class ExecCore;
class ScriptObject;
class String;
class Traits;

class Amf3Writer : public DataWriter, public DynamicPropertySink {
public:
    // Writes to destination, big-endian, object encoding 3.
    Amf3Writer(Toplevel* toplevel, DataWriter& destination);
    ~Amf3Writer() override;

    Toplevel* toplevel() const override { return toplevel_; }
    void write(const void* source, uint32_t n) override {
        if (buffering_ && n <= kBufferBytes - buffered_) {
            std::memcpy(buffer_ + buffered_, source, n);
            buffered_ += n;
            return;
        }
        writeAround(source, n);
    }

    // One value with its marker; every byte is at the destination on
    // return, also when an error leaves it.
    void writeValue(ScriptValue value);
    // The first step of each value: true when the hook wrote the value (the
    // player's coders write their own types here). It writes through this
    // writer and runs no script code: the buffer is open while it runs.
    virtual bool writeSpecial(ScriptValue value);
    // A dynamic member written by a dynamicPropertyWriter: the name as a
    // string, then the value. TypeError 2007 for a null name.
    void writeDynamicProperty(String* name, ScriptValue value) override;

    // RangeError 2006 past 2^29 - 1.
    void writeU29(uint64_t value);
    // A string without marker: 0x01 for the empty string, else a reference
    // to an equal earlier string or the inline UTF-8.
    void writeString(String* s);

private:
    struct ClassRecord {
        String* alias;
        bool dynamic;
        bool externalizable;
        std::vector<String*> members;
        // Per member: an accessor (a getter may run script code) rather
        // than a variable.
        std::vector<bool> accessors;
    };

    static constexpr uint32_t kBufferBytes = 4096;
    // The slow half of write: the buffer is full, the block is larger than
    // the buffer, or the writer is not buffering.
    void writeAround(const void* source, uint32_t n);
    // Hands the buffered bytes to the destination.
    void flush();
    // Runs body with buffering on (unless it is already) and everything
    // flushed at its end, also when an error leaves it.
    template <class Body>
    void buffered(Body&& body);
    // Runs work with the buffer flushed and buffering off: work may run
    // script code or read the destination.
    template <class Work>
    decltype(auto) unbuffered(Work&& work);
    // writeValue without the buffering of the outermost call.
    void putValue(ScriptValue value);

    void writeMarker(uint8_t marker) { writeByte(marker); }
    // The marker and a U29 in one write (RangeError 2006 past 2^29 - 1,
    // after the marker).
    void writeMarkedU29(uint8_t marker, uint64_t value);
    // The marker and a double in the writer's byte order, in one write.
    void writeMarkedDouble(uint8_t marker, double d);
    // A string's U29 header after the marker (none when marker < 0).
    void writeStringHeader(int marker, uint64_t value);
    // writeString after the marker (none when marker < 0).
    void writeMarkedString(int marker, String* s);
    // The inline form of a string not written before, through its
    // separate UTF-8 form.
    void writeMarkedText(int marker, String* s);
    void writeObject(ScriptObject* o);
    // True when o was written before (its reference is written); otherwise
    // enters it.
    bool writeReference(ScriptObject* o);
    void writeXmlText(String* text);
    void writeArray(ArrayObject* a);
    void writeDictionary(ScriptObject* d);
    void writeVector(ScriptObject* v);
    void writePlainObject(ScriptObject* o);
    const ClassRecord& classRecord(Traits* t, uint32_t* index, bool* known);
    void writeDynamicMembers(ScriptObject* o);
    // The values to write are taken from the object before any of them is
    // written: script code run by a later write cannot change the count
    // already in the stream. They wait on a stack shared by the nested
    // writes, in the collector's scratch memory (scanned as a root and
    // pinned in every reap, as the machine stack is, so a value that script
    // code drops from its object meanwhile stays alive): each level opens a
    // PendingLevel, pushes above the top it found, and sets the top back
    // when it closes. A level that outgrows the stack's block copies the
    // stack into a larger block of its own, which it gives back when it
    // closes (also when an error unwinds it); the levels below it never see
    // their entries change, so they read them from the block they knew.
    struct PendingBlock {
        ScriptValue* values = nullptr;
        uint32_t capacity = 0;
    };
    class PendingLevel {
    public:
        explicit PendingLevel(Amf3Writer& writer);
        ~PendingLevel();
        PendingLevel(const PendingLevel&) = delete;
        PendingLevel& operator=(const PendingLevel&) = delete;
        uint32_t base() const { return base_; }

    private:
        friend class Amf3Writer;
        Amf3Writer& writer_;
        PendingLevel* outer_;
        uint32_t base_;
        PendingBlock block_;
        // Where the blocks this level made begin (gc null: none made).
        ScratchMark grown_;
    };
    void pushPending(ScriptValue v) {
        if (pendingTop_ == pending_.capacity)
            growPending();
        pending_.values[pendingTop_++] = v;
    }
    void growPending();
    ScriptValue pendingAt(uint32_t i) const { return pending_.values[i]; }
    // Pushes the enumerable members of o from enumeration index start on
    // (0: from the first), name then value, skipping functions and empty
    // names; returns how many pairs.
    uint32_t pushMembers(ScriptObject* o, int32_t start);
    // pushMembers through the object's own enumeration (nextNameIndex,
    // nextName, nextValue).
    uint32_t pushEnumerated(ScriptObject* o, int32_t start);
    bool isFunction(ScriptValue v);

    Toplevel* toplevel_;
    ExecCore* core_;
    DataWriter& destination_;
    bool buffering_ = false;
    uint32_t buffered_ = 0;
    uint8_t buffer_[kBufferBytes];
    // Strings are told apart by content: equal texts share an index without
    // being interned (interning every value string would fill the VM's
    // table for one write).
    struct SameText {
        bool operator()(const String* a, const String* b) const;
    };
    // Objects and classes by identity.
    struct SameAddress {
        bool operator()(const void* a, const void* b) const { return a == b; }
    };

    // Holds every object and string entered in a table: in a root, so that
    // they stay alive wherever the writer lives (the AMF0 writer keeps its
    // AMF3 part on the system heap) and script code run by getters cannot
    // free one and let another object take its address.
    struct Tables {
        RCMember<ArrayObject> held;
    };
    RootedFields<Tables> tables_;
    PendingBlock pending_;
    uint32_t pendingTop_ = 0;
    PendingLevel* level_ = nullptr;
    FirstAppearanceTable<String*, SameText> strings_;
    FirstAppearanceTable<ScriptObject*, SameAddress> objects_;
    FirstAppearanceTable<Traits*, SameAddress> classIndexes_;
    std::vector<ClassRecord> classes_;
    Traits* objectTraits_;
    Traits* arrayTraits_;
    Traits* dateTraits_;
    Traits* byteArrayTraits_;
    Traits* dictionaryTraits_;
    Traits* xmlTraits_;
    Traits* externalizableTraits_;
};

// The object encoding entry of a data sink: AMF3 for encoding 3,
// ArgumentError 1508 for the encodings this VM does not write.
void writeObjectValue(Toplevel* toplevel, DataWriter& destination, ScriptValue value);

}  // namespace tuvo
