// The decoding half of the telemetry codec, for what the profiler sends:
// AMF3 values read from a byte run into a small value tree. Strings and
// class descriptors are numbered as they arrive and stay numbered for the
// reader's life (one session); objects within one top-level value.
//
// Errors: 1 malformed input (a bad marker or reference, a length past the
// limits, nesting deeper than kMaxDepth), 2 incomplete (the value runs
// past the bytes at hand: read again when more have arrived; the tables
// are as before the value), 3 an object of a class that is not allowed
// here (an externalizable one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tuvo {

struct TlmReadValue {
    // Other: a reference to a value that is still being read (one of its
    // own ancestors), which the tree does not hold.
    enum class Kind : uint8_t {
        Undefined,
        Null,
        Boolean,
        Integer,
        Double,
        String,
        Array,
        Object,
        Other,
        Date,
        Xml,
        ByteArray,
        IntVector,
        UIntVector,
        DoubleVector,
        ObjectVector,
        Dictionary,
    };
    Kind kind = Kind::Undefined;
    // Boolean: the value; Xml: an XML document (marker 0x07); the vectors:
    // fixed; Dictionary: weak keys.
    bool boolean = false;
    int32_t integer = 0;
    double number = 0;  // Double; Date: milliseconds since 1970 UTC
    // String; Object: the class name; Xml: the text; ByteArray: the bytes;
    // ObjectVector: the element type name.
    std::string text;
    // Array: the dense values; Object: the members in order (with names);
    // ObjectVector: the elements; Dictionary: key, value, key, value...
    std::vector<std::shared_ptr<TlmReadValue>> values;
    std::vector<std::string> names;
    // Array: the associative keys, the values in associativeValues.
    std::vector<std::string> keys;
    std::vector<std::shared_ptr<TlmReadValue>> associativeValues;
    // The number vectors' elements.
    std::vector<double> numbers;
    // The member of that name (null when absent).
    const TlmReadValue* member(const char* name) const;
};

// A number read as the profiler means it: an integer as it is, a double
// truncated toward zero and saturated to the type's range (NaN is 0);
// 0 for any other kind.
int32_t readInt32(const TlmReadValue& value);
uint32_t readUInt32(const TlmReadValue& value);

enum TlmReadError : int32_t {
    kTlmReadOk = 0,
    kTlmReadMalformed = 1,
    kTlmReadIncomplete = 2,
    kTlmReadRefusedClass = 3,
};

// The reader's reference tables: strings and class descriptors numbered
// in the order they arrived, for the session's whole life, and the complex
// values of the top-level value being read. A mark remembers the sizes, so
// that a value that failed (typically for want of its last bytes) leaves
// nothing behind and can be read again.
class TlmReadTables {
public:
    struct Traits {
        std::string className;
        std::vector<std::string> members;
        bool dynamic = false;
    };

    // Strings and descriptors a session may number at most.
    static constexpr size_t kMaxEntries = 1u << 16;

    // False (nothing stored) when the table is full.
    bool addString(const std::string& text);
    bool addTraits(const Traits& traits);
    // The entry of that index, or null.
    const std::string* getString(size_t index) const;
    const Traits* getTraits(size_t index) const;
    // A complex value whose contents are being read; its index.
    size_t addObject(const std::shared_ptr<TlmReadValue>& value);
    // Its contents are all read.
    void closeObject(size_t index) { objectsOpen_[index] = 0; }
    size_t objectCount() const { return objects_.size(); }
    // The value of that index (below objectCount()). A reference to a
    // value still being read (one of the referring value's own ancestors)
    // would make the tree own itself, and it would never be freed: it
    // reads as an opaque value (Other) instead. Requests carry no cyclic
    // arguments.
    std::shared_ptr<TlmReadValue> getObject(size_t index) const;
    void mark();
    void rollback();
    // Objects are referenced within one top-level value only.
    void clearObjects();

private:
    std::vector<std::string> strings_;
    std::vector<Traits> traits_;
    std::vector<std::shared_ptr<TlmReadValue>> objects_;
    std::vector<uint8_t> objectsOpen_;  // per object: its contents are being read
    size_t markStrings_ = 0, markTraits_ = 0, markObjects_ = 0;
};

class TlmReader {
public:
    static constexpr int32_t kMaxDepth = 64;
    // No single string, array or member list the profiler sends is longer.
    static constexpr uint32_t kMaxLength = 1u << 20;
    static constexpr size_t kMaxTableEntries = TlmReadTables::kMaxEntries;

    // Reads one top-level value from bytes[0, length); the bytes it took
    // (0 on an error, which error() says).
    size_t read(const uint8_t* bytes, size_t length, std::shared_ptr<TlmReadValue>* out);
    int32_t error() const { return error_; }

private:
    std::shared_ptr<TlmReadValue> readVariant(int32_t depth);
    // After its marker, each complex kind starts with U29 h: a reference
    // (h even) or the inline value (h odd); these read the inline body.
    bool readArray(TlmReadValue* v, uint32_t h, int32_t depth);
    bool readObject(TlmReadValue* v, uint32_t h, int32_t depth);
    bool readDate(TlmReadValue* v);
    // The bytes of an inline body of h >> 1 bytes, into v->text.
    bool readInlineBytes(TlmReadValue* v, uint32_t h);
    bool readXml(TlmReadValue* v, uint32_t h, bool document);
    bool readByteArray(TlmReadValue* v, uint32_t h);
    // 0x0D and 0x0E: int32 or uint32 elements, as the operation reads
    // them whichever of the two markers came.
    bool readIntVector(TlmReadValue* v, uint32_t h);
    bool readUIntVector(TlmReadValue* v, uint32_t h);
    // kind: IntVector or UIntVector.
    bool readWordVector(TlmReadValue* v, uint32_t h, TlmReadValue::Kind kind);
    bool readDoubleVector(TlmReadValue* v, uint32_t h);
    bool readObjectVector(TlmReadValue* v, uint32_t h, int32_t depth);
    bool readDictionary(TlmReadValue* v, uint32_t h, int32_t depth);
    // A count or length from the peer: within kMaxLength, else malformed.
    bool boundedCount(uint32_t n);
    bool readU29(uint32_t* out);
    bool readStringBody(std::string* out);
    bool bytes(size_t n);
    void fail(int32_t error) {
        if (!error_)
            error_ = error;
    }

    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t pos_ = 0;
    int32_t error_ = kTlmReadOk;
    TlmReadTables tables_;
};

}  // namespace tuvo
