/*
 * Decodes AMF3 values from a byte run, one top-level value per call, into a tree of shared nodes.
 * read() marks the reference tables, lets readVariant() descend from the marker byte into the
 * reader for that kind, and then either returns the bytes taken or rolls the tables back. The
 * readers share the cursor pos_ and report trouble through fail(), which keeps the first error, so
 * a false or null result is simply passed up. Strings and descriptors stay numbered between calls,
 * so a session's values must go through one reader in the order they came.
 */
#include "player/telemetry/TlmReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "player/telemetry/TlmWriter.h"

namespace tuvo {

// The first match wins, so a sealed member hides a dynamic property of the same name. Only
// readObject() fills names, so any other kind gives null.
const TlmReadValue* TlmReadValue::member(const char* name) const {
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (names[i] == name)
            return values[i].get();
    return nullptr;
}

// The position in the table is the number that references use, so a text that arrives inline twice
// takes two entries; merging them would shift every later index.
bool TlmReadTables::addString(const std::string& text) {
    if (strings_.size() >= kMaxEntries)
        return false;
    strings_.push_back(text);
    return true;
}

bool TlmReadTables::addTraits(const Traits& traits) {
    if (traits_.size() >= kMaxEntries)
        return false;
    traits_.push_back(traits);
    return true;
}

const std::string* TlmReadTables::getString(size_t index) const {
    return index < strings_.size() ? &strings_[index] : nullptr;
}

const TlmReadTables::Traits* TlmReadTables::getTraits(size_t index) const {
    return index < traits_.size() ? &traits_[index] : nullptr;
}

size_t TlmReadTables::addObject(const std::shared_ptr<TlmReadValue>& value) {
    objects_.push_back(value);
    objectsOpen_.push_back(1);
    return objects_.size() - 1;
}

// A finished value is shared, not copied, so one node may hang in several places. Example: while
// object 0 is open, a member with header 0 gets a fresh Other node; once array 1 inside it is
// closed, header 2 gets that array itself.
std::shared_ptr<TlmReadValue> TlmReadTables::getObject(size_t index) const {
    if (!objectsOpen_[index])
        return objects_[index];
    auto v = std::make_shared<TlmReadValue>();
    v->kind = TlmReadValue::Kind::Other;
    return v;
}

void TlmReadTables::mark() {
    markStrings_ = strings_.size();
    markTraits_ = traits_.size();
    markObjects_ = objects_.size();
}

// New entries are only ever appended, so cutting each table to its marked size undoes the failed
// value exactly. objects_ and objectsOpen_ run in parallel and must be cut together.
void TlmReadTables::rollback() {
    strings_.resize(markStrings_);
    traits_.resize(markTraits_);
    objects_.resize(markObjects_);
    objectsOpen_.resize(markObjects_);
}

void TlmReadTables::clearObjects() {
    objects_.clear();
    objectsOpen_.clear();
}

// Decoding starts over at bytes[0] on each call, so after an incomplete value the caller passes
// the same start with more bytes behind it. On an error *out is left alone. A success takes at
// least the marker byte, so 0 can only mean an error.
size_t TlmReader::read(const uint8_t* bytes, size_t length, std::shared_ptr<TlmReadValue>* out) {
    data_ = bytes;
    length_ = length;
    pos_ = 0;
    error_ = kTlmReadOk;
    tables_.mark();
    std::shared_ptr<TlmReadValue> v = readVariant(0);
    if (error_) {
        // Nothing of a value that failed stays in the tables.
        tables_.rollback();
        return 0;
    }
    *out = std::move(v);
    // Objects are referenced within one top-level value, as in the stream
    // the player writes; only strings and descriptors carry on.
    tables_.clearObjects();
    return pos_;
}

// Checks without moving the cursor. pos_ never passes length_, so the subtraction cannot wrap,
// whereas pos_ + n could.
bool TlmReader::bytes(size_t n) {
    if (length_ - pos_ < n) {
        fail(kTlmReadIncomplete);
        return false;
    }
    return true;
}

// Up to three bytes give 7 bits each, their high bit saying that another follows; a fourth gives
// all its 8, which makes 29 bits. Example: 0x81 0x00 gives 1, then 1 << 7 | 0 = 128.
bool TlmReader::readU29(uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (!bytes(1))
            return false;
        uint8_t b = data_[pos_++];
        if (i == 3) {
            *out = (v << 8) | b;
            return true;
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *out = v;
            return true;
        }
    }
    return false;
}

// An even header is an index into the string table, an odd one holds the length of the text that
// follows. Example: 0x07 announces 3 bytes, 0x06 means string 3.
bool TlmReader::readStringBody(std::string* out) {
    uint32_t h;
    if (!readU29(&h))
        return false;
    if (!(h & 1)) {
        const std::string* known = tables_.getString(h >> 1);
        if (!known) {
            fail(kTlmReadMalformed);
            return false;
        }
        *out = *known;
        return true;
    }
    uint32_t n = h >> 1;
    // This comes before the check for bytes at hand: bytes() would call an excessive length
    // incomplete, and the caller would wait for data instead of giving up.
    if (n > kMaxLength) {
        fail(kTlmReadMalformed);
        return false;
    }
    if (!bytes(n))
        return false;
    out->assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    // The empty string is never numbered.
    if (n) {
        if (!tables_.addString(*out)) {
            fail(kTlmReadMalformed);
            return false;
        }
    }
    return true;
}

bool TlmReader::boundedCount(uint32_t n) {
    if (n > kMaxLength) {
        fail(kTlmReadMalformed);
        return false;
    }
    return true;
}

// Returns null exactly when error_ is set. depth is 0 for the top-level value and grows by one per
// nesting; 64 is still read and 65 refused, which bounds the recursion.
std::shared_ptr<TlmReadValue> TlmReader::readVariant(int32_t depth) {
    using Kind = TlmReadValue::Kind;
    if (depth > kMaxDepth) {
        fail(kTlmReadMalformed);
        return nullptr;
    }
    if (!bytes(1))
        return nullptr;
    uint8_t marker = data_[pos_++];
    auto v = std::make_shared<TlmReadValue>();
    switch (marker) {
    case kTlmUndefined:
        return v;
    case kTlmNull:
        v->kind = Kind::Null;
        return v;
    case kTlmFalse:
    case kTlmTrue:
        v->kind = Kind::Boolean;
        v->boolean = marker == kTlmTrue;
        return v;
    case kTlmInteger: {
        uint32_t u;
        if (!readU29(&u))
            return nullptr;
        v->kind = Kind::Integer;
        // Bit 28 is the sign and is spread over the upper three bits: 0x1FFFFFFF becomes
        // 0xFFFFFFFF, which is -1, while 0x0FFFFFFF stays 268435455.
        v->integer = (u & 0x10000000u) ? int32_t(u | 0xE0000000u) : int32_t(u);
        return v;
    }
    case kTlmDouble: {
        if (!bytes(8))
            return nullptr;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | data_[pos_++];
        v->kind = Kind::Double;
        std::memcpy(&v->number, &bits, sizeof bits);
        return v;
    }
    case kTlmString:
        v->kind = Kind::String;
        return readStringBody(&v->text) ? v : nullptr;
    default:
        break;
    }
    // Tested before the header is read, so that an unknown marker is malformed even when it is the
    // last byte at hand.
    if (marker > kTlmDictionary) {
        fail(kTlmReadMalformed);
        return nullptr;
    }
    // A complex value: a reference to one met before in this top-level
    // value, or the value inline, numbered before its contents are read so
    // that they may refer back to it.
    uint32_t h;
    if (!readU29(&h))
        return nullptr;
    if (!(h & 1)) {
        if ((h >> 1) >= tables_.objectCount()) {
            fail(kTlmReadMalformed);
            return nullptr;
        }
        return tables_.getObject(h >> 1);
    }
    size_t slot = tables_.addObject(v);
    bool ok = false;
    switch (marker) {
    case kTlmArray: ok = readArray(v.get(), h, depth); break;
    case kTlmObject: ok = readObject(v.get(), h, depth); break;
    case kTlmDate: ok = readDate(v.get()); break;
    case kTlmXmlDocument:
    case kTlmXml: ok = readXml(v.get(), h, marker == kTlmXmlDocument); break;
    case kTlmByteArrayMarker: ok = readByteArray(v.get(), h); break;
    case kTlmIntVectorMarker: ok = readIntVector(v.get(), h); break;
    case kTlmUIntVectorMarker: ok = readUIntVector(v.get(), h); break;
    case kTlmDoubleVectorMarker: ok = readDoubleVector(v.get(), h); break;
    case kTlmObjectVectorMarker: ok = readObjectVector(v.get(), h, depth); break;
    case kTlmDictionary: ok = readDictionary(v.get(), h, depth); break;
    default: fail(kTlmReadMalformed); break;
    }
    if (!ok)
        return nullptr;
    tables_.closeObject(slot);
    return v;
}

// The dense count sits in the header, but the named pairs come first in the stream, up to an empty
// key. n counts the pairs only to limit their number.
bool TlmReader::readArray(TlmReadValue* v, uint32_t h, int32_t depth) {
    v->kind = TlmReadValue::Kind::Array;
    for (uint32_t n = 0;; ++n) {
        std::string key;
        if (!boundedCount(n) || !readStringBody(&key))
            return false;
        if (key.empty())
            break;
        std::shared_ptr<TlmReadValue> e = readVariant(depth + 1);
        if (!e)
            return false;
        v->keys.push_back(std::move(key));
        v->associativeValues.push_back(std::move(e));
    }
    uint32_t count = h >> 1;
    if (!boundedCount(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::shared_ptr<TlmReadValue> e = readVariant(depth + 1);
        if (!e)
            return false;
        v->values.push_back(std::move(e));
    }
    return true;
}

// Header bits from the lowest: inline value, inline descriptor, externalizable, dynamic, then the
// member count. Example: 0x2B is a dynamic object with a new descriptor of 2 members. With the
// second bit clear the rest is a descriptor index: 0x05 means descriptor 1.
bool TlmReader::readObject(TlmReadValue* v, uint32_t h, int32_t depth) {
    TlmReadTables::Traits t;
    if (!(h & 2)) {
        const TlmReadTables::Traits* known = tables_.getTraits(h >> 2);
        if (!known) {
            fail(kTlmReadMalformed);
            return false;
        }
        // A copy, not the pointer: nested objects may add descriptors and so move the table while
        // the members are being read.
        t = *known;
    } else {
        if (h & 4) {
            fail(kTlmReadRefusedClass);
            return false;
        }
        uint32_t count = h >> 4;
        if (!boundedCount(count))
            return false;
        t.dynamic = (h & 8) != 0;
        if (!readStringBody(&t.className))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            if (!readStringBody(&name))
                return false;
            t.members.push_back(std::move(name));
        }
        // Entered before the member values are read, so that a nested object can already refer to
        // this descriptor.
        if (!tables_.addTraits(t)) {
            fail(kTlmReadMalformed);
            return false;
        }
    }
    v->kind = TlmReadValue::Kind::Object;
    v->text = t.className;
    for (const std::string& name : t.members) {
        std::shared_ptr<TlmReadValue> m = readVariant(depth + 1);
        if (!m)
            return false;
        v->names.push_back(name);
        v->values.push_back(std::move(m));
    }
    if (!t.dynamic)
        return true;
    for (uint32_t n = 0;; ++n) {
        std::string name;
        if (!boundedCount(n) || !readStringBody(&name))
            return false;
        if (name.empty())
            return true;
        std::shared_ptr<TlmReadValue> m = readVariant(depth + 1);
        if (!m)
            return false;
        v->names.push_back(std::move(name));
        v->values.push_back(std::move(m));
    }
}

namespace {

uint64_t bigEndian(const uint8_t* p, int bytes) {
    uint64_t bits = 0;
    for (int i = 0; i < bytes; ++i)
        bits = bits << 8 | p[i];
    return bits;
}

double doubleAt(const uint8_t* p) {
    uint64_t bits = bigEndian(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

bool TlmReader::readDate(TlmReadValue* v) {
    if (!bytes(8))
        return false;
    v->kind = TlmReadValue::Kind::Date;
    v->number = doubleAt(data_ + pos_);
    pos_ += 8;
    return true;
}

// Unlike readStringBody(), this enters nothing in the string table; the value can be referred to
// only by its object index.
bool TlmReader::readInlineBytes(TlmReadValue* v, uint32_t h) {
    uint32_t n = h >> 1;
    if (!boundedCount(n) || !bytes(n))
        return false;
    v->text.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
}

bool TlmReader::readXml(TlmReadValue* v, uint32_t h, bool document) {
    if (!readInlineBytes(v, h))
        return false;
    v->kind = TlmReadValue::Kind::Xml;
    v->boolean = document;
    return true;
}

bool TlmReader::readByteArray(TlmReadValue* v, uint32_t h) {
    if (!readInlineBytes(v, h))
        return false;
    v->kind = TlmReadValue::Kind::ByteArray;
    v->boolean = false;
    return true;
}

bool TlmReader::readIntVector(TlmReadValue* v, uint32_t h) {
    return readWordVector(v, h, TlmReadValue::Kind::IntVector);
}
bool TlmReader::readUIntVector(TlmReadValue* v, uint32_t h) {
    return readWordVector(v, h, TlmReadValue::Kind::UIntVector);
}

bool TlmReader::readWordVector(TlmReadValue* v, uint32_t h, TlmReadValue::Kind kind) {
    const bool isUnsigned = kind == TlmReadValue::Kind::UIntVector;
    uint32_t n = h >> 1;
    // One check covers the flag byte and all elements, so the loop needs none: 3 elements ask for
    // 1 + 3 * 4 = 13 bytes. It also keeps reserve() in proportion to the bytes at hand.
    if (!boundedCount(n) || !bytes(1 + size_t(n) * 4))
        return false;
    v->kind = isUnsigned ? TlmReadValue::Kind::UIntVector : TlmReadValue::Kind::IntVector;
    v->boolean = data_[pos_++] != 0;
    v->numbers.reserve(n);
    for (uint32_t i = 0; i < n; ++i, pos_ += 4) {
        auto bits = uint32_t(bigEndian(data_ + pos_, 4));
        // The bytes of 0xFFFFFFFF give 4294967295 or -1 depending on the kind; a double holds any
        // 32-bit integer exactly.
        v->numbers.push_back(isUnsigned ? double(bits) : double(int32_t(bits)));
    }
    return true;
}

bool TlmReader::readDoubleVector(TlmReadValue* v, uint32_t h) {
    uint32_t n = h >> 1;
    if (!boundedCount(n) || !bytes(1 + size_t(n) * 8))
        return false;
    v->kind = TlmReadValue::Kind::DoubleVector;
    v->boolean = data_[pos_++] != 0;
    v->numbers.reserve(n);
    for (uint32_t i = 0; i < n; ++i, pos_ += 8)
        v->numbers.push_back(doubleAt(data_ + pos_));
    return true;
}

bool TlmReader::readObjectVector(TlmReadValue* v, uint32_t h, int32_t depth) {
    uint32_t n = h >> 1;
    // Every element takes at least one byte.
    if (!boundedCount(n) || !bytes(1))
        return false;
    v->kind = TlmReadValue::Kind::ObjectVector;
    v->boolean = data_[pos_++] != 0;
    // The type name is an ordinary string body: it may be a string reference, and an inline one
    // takes a string index.
    if (!readStringBody(&v->text))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        std::shared_ptr<TlmReadValue> e = readVariant(depth + 1);
        if (!e)
            return false;
        v->values.push_back(std::move(e));
    }
    return true;
}

bool TlmReader::readDictionary(TlmReadValue* v, uint32_t h, int32_t depth) {
    uint32_t n = h >> 1;
    // At least two bytes per entry must be there before any is read.
    if (!boundedCount(n) || !bytes(1 + size_t(n) * 2))
        return false;
    v->kind = TlmReadValue::Kind::Dictionary;
    v->boolean = data_[pos_++] != 0;
    for (uint32_t i = 0; i < n; ++i) {
        std::shared_ptr<TlmReadValue> key = readVariant(depth + 1);
        if (!key)
            return false;
        std::shared_ptr<TlmReadValue> value = readVariant(depth + 1);
        if (!value)
            return false;
        // Entry i lies at values[2 * i] and values[2 * i + 1]; storing only after both were read
        // keeps the list paired.
        v->values.push_back(std::move(key));
        v->values.push_back(std::move(value));
    }
    return true;
}

int32_t readInt32(const TlmReadValue& value) {
    if (value.kind == TlmReadValue::Kind::Integer)
        return value.integer;
    // NaN must be caught here: it fails both range tests below and would reach the cast.
    if (value.kind != TlmReadValue::Kind::Double || std::isnan(value.number))
        return 0;
    // The range tests come before the cast because converting a double outside the type's range is
    // undefined. Examples: -3.7 gives -3, 3e9 gives INT32_MAX.
    double t = std::trunc(value.number);
    if (t <= -2147483648.0)
        return INT32_MIN;
    if (t >= 2147483647.0)
        return INT32_MAX;
    return int32_t(t);
}

uint32_t readUInt32(const TlmReadValue& value) {
    // Takes the 29 bits without the sign extension of readVariant(): an Integer of -1 gives
    // 536870911, while a Double of -1 gives 0.
    if (value.kind == TlmReadValue::Kind::Integer)
        return uint32_t(value.integer) & 0x1FFFFFFFu;
    if (value.kind != TlmReadValue::Kind::Double || std::isnan(value.number))
        return 0;
    double t = std::trunc(value.number);
    if (t <= 0)
        return 0;
    if (t >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(t);
}

}  // namespace tuvo
