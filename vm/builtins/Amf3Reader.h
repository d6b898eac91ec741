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
#pragma once

#include <cstdint>
#include <vector>

#include "vm/builtins/DataReader.h"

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
    uint32_t available() override { return source_.available(); }
    void read(void* destination, uint32_t n) override { source_.read(destination, n); }

    // One marker and its payload.
    ScriptValue readValue();
    // Offered every marker first: true when the hook made the value (the
    // player's coders read their own types here).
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
    ScriptValue construct(ClassClosure* cls, int32_t argc, ScriptValue* args);

    Toplevel* toplevel_;
    ExecCore* core_;
    DataReader& source_;
    ArrayObject* strings_;
    ArrayObject* objects_;
    // Holds the classes of the class records.
    ArrayObject* held_;
    std::vector<ClassRecord> classes_;
    Traits* externalizableTraits_;
};

// The object encoding entry of a data source: AMF3 for encoding 3,
// ArgumentError 1508 for the encodings this VM does not read.
ScriptValue readObjectValue(Toplevel* toplevel, DataReader& source);

}  // namespace tuvo
