// Reads script values in AMF3 (see Amf3Format.h) from a data source: the
// object coder behind ByteArray.readObject and ObjectInput.readObject.
//
// One reader serves one top-level read; its string, object and class tables
// start empty and are dropped with it. The input is untrusted: every count
// is checked against the bytes left before anything is made for it (count
// times the least bytes an element takes must be available, else EOFError
// 2030), capacity hints are capped, every reference index is checked
// (RangeError 2006), and each nested value checks the native stack, so deep
// nesting raises the VM's stack-overflow error.
//
// From a ByteArray the reader takes its bytes a block at a time into a
// window of its own and gives back what it has not used (the array's
// position moves back) before any script code runs on its behalf
// (constructors, setters, readExternal), when an error leaves the read and
// when the outermost value is done: script code sees the position just
// past the bytes read so far, and reads made meanwhile through an
// ObjectInput come straight from the array.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vm/builtins/DataReader.h"
#include "vm/gc/RootedFields.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class ClassClosure;
class ExecCore;
class ScriptObject;
class String;
class Traits;

class Amf3Reader : public DataReader {
public:
    // Reads from source, big-endian, object encoding 3.
    Amf3Reader(Toplevel* toplevel, DataReader& source);
    ~Amf3Reader() override;

    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return (end_ - at_) + source_.available(); }
    void read(void* destination, uint32_t n) override {
        if (n <= end_ - at_) {
            std::memcpy(destination, window_ + at_, n);
            at_ += n;
            return;
        }
        readAround(destination, n);
    }

    // One marker and its payload; on return (also when an error leaves)
    // the source is just past the bytes used.
    ScriptValue readValue();
    // Offered every marker first: true when the hook made the value (the
    // player's coders read their own types here). It reads through this
    // reader and runs no script code: the window is open while it runs.
    virtual bool readSpecial(uint8_t marker, ScriptValue* value);

    uint32_t readU29();
    // A string without marker (reference or inline).
    String* readString();
    // A string read as a property name: interned.
    String* readName();
    // n bytes of UTF-8 as a String (EOFError 2030 when fewer are left).
    String* readUtf8(uint32_t n);
    // Entry index of the object table (RangeError 2006 when absent).
    ScriptValue objectAt(uint32_t index);

private:
    struct ClassRecord {
        ClassClosure* cls;
        bool dynamic;
        bool externalizable;
        std::vector<String*> members;
    };

    static constexpr uint32_t kWindowBytes = 2048;
    // The slow half of read: the window holds fewer than n bytes.
    void readAround(void* destination, uint32_t n);
    // The window's unused bytes go back to the source.
    void giveBack();
    // Runs work with the window given back and reading ahead off: work may
    // run script code or read the source.
    template <class Work>
    decltype(auto) direct(Work&& work);
    // readValue within the outermost call.
    ScriptValue readOne();
    uint8_t byte() { return at_ < end_ ? window_[at_++] : readUnsignedByte(); }
    double number();

    // EOFError 2030 unless count elements of at least perElement bytes
    // each can still be in the input.
    void checkCount(uint64_t count, uint32_t perElement);
    // Reads a reference header: true with *value set for a reference,
    // false with *count set for an inline value.
    bool readHeader(ScriptValue* value, uint32_t* count);
    void enter(ScriptValue object);
    ScriptValue readXml(uint32_t count);
    ScriptValue readArray(uint32_t count);
    ScriptValue readObject();
    ScriptValue readVector(uint8_t marker, uint32_t count);
    ScriptValue readDictionary(uint32_t count);
    // A public-property write whose errors are written to the console and
    // dropped.
    void loggedSet(ScriptValue object, String* name, ScriptValue value);
    void loggedSetNow(ScriptValue object, String* name, ScriptValue value);
    ScriptValue construct(ClassClosure* cls, int32_t argc, ScriptValue* args);

    Toplevel* toplevel_;
    ExecCore* core_;
    DataReader& source_;
    // Whether the source can take bytes back; nothing is read ahead from
    // one that cannot.
    bool rewindable_ = false;
    bool readingAhead_ = false;
    // window_[at_, end_) are read from the source and not used yet.
    uint32_t at_ = 0;
    uint32_t end_ = 0;
    uint8_t window_[kWindowBytes];
    // The string and object tables, and what holds the classes and member
    // names of the class records: in a root, so that they stay alive
    // wherever the reader lives (the AMF0 reader keeps its AMF3 part on
    // the system heap), through every collection of a long read.
    struct Tables {
        RCMember<ArrayObject> strings;
        RCMember<ArrayObject> objects;
        RCMember<ArrayObject> held;
    };
    RootedFields<Tables> tables_;
    std::vector<ClassRecord> classes_;
    Traits* externalizableTraits_;
};

// Stores a member a coder read as a public property of object; an error the
// store raises (a sealed class, a setter that throws) is not passed on: its
// text and a line feed go to the VM's console. Uncatchable errors pass.
void setPublicPropertyLogged(Toplevel* toplevel, ScriptValue object, String* name, ScriptValue value);

// The object encoding entry of a data source: AMF3 for encoding 3,
// ArgumentError 1508 for the encodings this VM does not read.
ScriptValue readObjectValue(Toplevel* toplevel, DataReader& source);

}  // namespace tuvo
