// The telemetry values that hold other values: arrays (a dense part and
// an associative part), vectors of objects and dictionaries. What they
// hold is kept encoded: each holder is a run of AMF3 values written with
// the holder's own string and class tables (numbers, booleans and nulls in
// place, strings once and then as references), and writing the holder
// copies those values into the stream, renumbered to the stream's tables.
// A value written into a holder is copied at once, so the holder keeps no
// pointer to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/telemetry/TlmValue.h"
#include "player/telemetry/TlmValueCopy.h"

namespace tuvo {

// A run of values written with tables of its own. Object references do
// not reach from one value of the run to the next (each value clears the
// object table when it is complete), so no value keeps the address of an
// object that may be gone.
class TlmHeldValues final : public TlmWriter {
public:
    TlmHeldValues();
    void write(const uint8_t* bytes, uint32_t count) override;
    void valueComplete() override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    TlmValueCursor cursor() const { return TlmValueCursor(bytes_.data(), bytes_.size()); }

private:
    TlmWriteTables tables_;
    TlmCodecContext context_;
    std::vector<uint8_t> bytes_;
};

// An array: a dense part of values by index and an associative part of
// named values; or a single-value holder (Kind::Holder), one dense value
// standing for itself, which the reader makes of a value that was not an
// array and which vectors of objects and dictionaries hold their
// elements in. Both are written as arrays.
class TlmArray final : public TlmValue {
public:
    enum class Kind : uint8_t { Array, Holder };
    explicit TlmArray(Kind kind = Kind::Array) : isArray_(kind == Kind::Array) {}

    bool isArray() const { return isArray_; }
    // Dense values are appended by writing them here, one value each.
    TlmWriter& dense() { return dense_; }
    uint32_t denseCount() const { return uint32_t(dense_.valueCount); }
    // Starts the associative value named key (not empty): the value is
    // written next into the writer returned.
    TlmWriter& associative(const char* key);
    // The associative keys in the order they were added, one per call;
    // null after the last, and the walk then starts again from the first.
    const char* nextAssociativeKey();

    const TlmHeldValues& denseValues() const { return dense_; }
    const TlmHeldValues& associativeValues() const { return associative_; }

private:
    bool isArray_;
    TlmHeldValues dense_;
    TlmHeldValues associative_;
    std::unique_ptr<TlmValueCursor> keyWalk_;
    std::string lastKey_;
};

// For each dynamic property the source names, the name and its value go
// into the array's associative part.
void appendProperties(TlmArray& array, TlmValue& source);

// A vector of objects: its element type name ("*" when it has none) and
// its elements, each a single-value holder.
class TlmObjectVector final : public TlmValue {
public:
    TlmObjectVector(const char* typeName, bool fixed) : typeName_(typeName ? typeName : ""), fixed_(fixed) {}
    ~TlmObjectVector() override;
    // A new element at the end: its value is written into the writer
    // returned.
    TlmWriter& addElement();
    uint32_t count() const { return uint32_t(elements_.size()); }
    TlmArray* elementAt(uint32_t i) const { return i < elements_.size() ? elements_[i] : nullptr; }
    const std::string& typeName() const { return typeName_; }
    bool fixed() const { return fixed_; }

private:
    std::string typeName_;
    bool fixed_;
    std::vector<TlmArray*> elements_;  // retained
};

// A dictionary of key and value holders. Keys compare as the profiler's
// dictionaries do: undefined and null are one key; booleans, integers and
// doubles by value, but an integer and a double are different keys (2 and
// 2.0), and so are the string "2" and the integer 2; strings by their
// bytes; any other kind by identity (the holder itself).
class TlmDictionary final : public TlmValue {
public:
    static constexpr uint32_t kInitialBuckets = 128;

    TlmDictionary(uint32_t declaredCount = 0, bool weakKeys = false) : declaredCount_(declaredCount), weak_(weakKeys) {}
    ~TlmDictionary() override;

    uint32_t entryCount() const { return uint32_t(entries_.size()); }
    uint32_t declaredCount() const { return declaredCount_; }
    bool weakKeys() const { return weak_; }
    // Both holders are retained; an entry with an equal key is replaced.
    void set(TlmArray* key, TlmArray* value);
    // Whether an entry had an equal key (it is gone).
    bool remove(TlmArray* key);
    bool contains(TlmArray* key) const;
    // The value holder of the entry with an equal key, or null.
    TlmArray* get(TlmArray* key) const;
    // Each entry, in the order of the hash buckets: its key, then its value.
    void writeEntries(TlmWriter& w) const;
    // The bucket count of the table as it grows (doubling when the entries
    // would outnumber it).
    uint32_t bucketCount() const { return buckets_; }

    // A key as it compares and hashes.
    struct Key {
        uint8_t marker = kTlmNull;  // 0x00 and 0x01 both read as null
        bool boolean = false;
        int32_t integer = 0;
        double number = 0;
        std::string text;
        const void* identity = nullptr;
        bool operator==(const Key& other) const;
        uint32_t hash() const;
    };
    static Key keyOf(const TlmArray* holder);

private:
    struct Entry {
        Key key;
        TlmArray* keyHolder;
        TlmArray* value;
    };
    std::vector<Entry>::iterator find(const Key& key);
    std::vector<Entry>::const_iterator find(const Key& key) const;

    uint32_t declaredCount_;
    bool weak_;
    uint32_t buckets_ = kInitialBuckets;
    std::vector<Entry> entries_;  // in the order they were added
};

void writeArray(TlmWriter& w, TlmArray* array);
void writeObjectVector(TlmWriter& w, TlmObjectVector* vector);
void writeDictionary(TlmWriter& w, TlmDictionary* dictionary);
// A variant writes itself, marker first; an absent one is null.
void writeVariant(TlmWriter& w, const TlmVariant* variant);

}  // namespace tuvo
