// The encoding half of the telemetry codec: an abstract output stream, the
// reference tables it numbers strings, class descriptors and objects with,
// and the write operations every telemetry record puts its members out
// with. The stream is the plain concatenation of top-level AMF3 values: no
// magic, no lengths, no separators.
//
// Reference scope: string and traits indices run for as long as the
// tables live (a session's whole life); object indices are cleared by the
// session's writer after every top-level value. Every inline complex value
// takes the next object index, whether it is stored or only reserved, so a
// decoder that numbers every inline object stays in step.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tuvo {

class TlmByteArray;
class TlmDate;
class TlmDoubleVector;
class TlmIntVector;
class TlmTraits;
class TlmUIntVector;
class TlmValue;
class TlmXml;

// The writer's three reference tables. An index once given is never
// reused until its table is cleared.
class TlmWriteTables {
public:
    int32_t addStringN(const char* text, uint32_t length);
    int32_t addTraits(const TlmTraits* traits);
    int32_t addObject(const void* object);
    void reserveString() { nextString_ += 1; }
    void reserveTraits() { nextTraits_ += 1; }
    void reserveObject() { nextObject_ += 1; }
    // The index of the key, or -1.
    int32_t findString(const char* text, uint32_t length) const;
    int32_t findTraits(const TlmTraits* traits) const;
    int32_t findObject(const void* object) const;
    void clearStrings();
    void clearTraits();
    void clearObjects();
    void clearAll();
    // An estimate of the tables' memory in bytes.
    uint64_t memoryUsed() const;

private:
    std::unordered_map<std::string, int32_t> strings_;
    std::unordered_map<const void*, int32_t> traits_;
    std::unordered_map<const void*, int32_t> objects_;
    int32_t nextString_ = 0;
    int32_t nextTraits_ = 0;
    int32_t nextObject_ = 0;
};

// What a writer encodes against (not owned): its reference tables.
struct TlmCodecContext {
    TlmWriteTables* writeTables = nullptr;
};

class TlmWriter {
public:
    explicit TlmWriter(TlmCodecContext* context) : context_(context) {}
    virtual ~TlmWriter() = default;
    TlmWriter(const TlmWriter&) = delete;
    TlmWriter& operator=(const TlmWriter&) = delete;

    virtual void write(const uint8_t* bytes, uint32_t count) = 0;
    // After a top-level value that may have entered objects in the tables.
    virtual void valueComplete() {}

    TlmCodecContext* context() const { return context_; }
    TlmWriteTables* tables() const { return context_ ? context_->writeTables : nullptr; }
    int32_t depth = 0;       // nesting of the complex value being written
    int32_t valueCount = 0;  // top-level values completed

private:
    TlmCodecContext* context_;
};

// AMF3 markers.
enum TlmMarker : uint8_t {
    kTlmUndefined = 0x00,
    kTlmNull = 0x01,
    kTlmFalse = 0x02,
    kTlmTrue = 0x03,
    kTlmInteger = 0x04,
    kTlmDouble = 0x05,
    kTlmString = 0x06,
    kTlmXmlDocument = 0x07,
    kTlmDate = 0x08,
    kTlmArray = 0x09,
    kTlmObject = 0x0A,
    kTlmXml = 0x0B,
    kTlmByteArrayMarker = 0x0C,
    kTlmIntVectorMarker = 0x0D,
    kTlmUIntVectorMarker = 0x0E,
    kTlmDoubleVectorMarker = 0x0F,
    kTlmObjectVectorMarker = 0x10,
    kTlmDictionary = 0x11,
};

// Raises the writer's depth for the extent of one complex value; the value
// that brings it back to 0 completes a top-level value.
class TlmComplexScope {
public:
    explicit TlmComplexScope(TlmWriter& w) : w_(w) { w_.depth += 1; }
    ~TlmComplexScope();
    TlmComplexScope(const TlmComplexScope&) = delete;
    TlmComplexScope& operator=(const TlmComplexScope&) = delete;

private:
    TlmWriter& w_;
};

// After a complex value's marker: writes the reference when the object was
// written before in this top-level value (true), else gives it the next
// object index (entered under its address, or only reserved when
// transient) and returns false: the inline value follows.
bool writeReferenceOrEnterObject(TlmWriter& w, const void* object, bool transient);

void writeU29(TlmWriter& w, uint32_t value);
void writeBool(TlmWriter& w, bool value);
void writeInt32(TlmWriter& w, int32_t value);
void writeUInt32(TlmWriter& w, uint32_t value);
void writeInt64(TlmWriter& w, int64_t value);
void writeUInt64(TlmWriter& w, uint64_t value);
// 0x05 and the IEEE value big-endian; integral values stay doubles.
void writeDouble(TlmWriter& w, double value);
// A string value (null: 0x01).
void writeString(TlmWriter& w, const char* text);
void writeStringN(TlmWriter& w, const char* text, uint32_t length);
// A string body without marker: names, keys and string values share the
// one string table.
void writeStringBody(TlmWriter& w, const char* text);
void writeStringBodyN(TlmWriter& w, const char* text, uint32_t length);
void writeObject(TlmWriter& w, TlmValue* object);
void writeByteArray(TlmWriter& w, TlmByteArray* bytes);
void writeIntVector(TlmWriter& w, TlmIntVector* vector);
void writeUIntVector(TlmWriter& w, TlmUIntVector* vector);
void writeDoubleVector(TlmWriter& w, TlmDoubleVector* vector);
// 0x08, then the time inline (U29 1 and the big-endian double).
void writeDate(TlmWriter& w, TlmDate* date);
// 0x07 for an XML document, 0x0B otherwise, then the text.
void writeXml(TlmWriter& w, TlmXml* xml);

}  // namespace tuvo
