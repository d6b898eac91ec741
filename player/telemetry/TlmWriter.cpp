#include "player/telemetry/TlmWriter.h"

#include <cstring>

#include "player/telemetry/TlmValue.h"

namespace tuvo {

int32_t TlmWriteTables::addStringN(const char* text, uint32_t length) {
    strings_.emplace(std::string(text, length), nextString_);
    return nextString_++;
}

int32_t TlmWriteTables::addTraits(const TlmTraits* traits) {
    traits_.emplace(traits, nextTraits_);
    return nextTraits_++;
}

int32_t TlmWriteTables::addObject(const void* object) {
    objects_.emplace(object, nextObject_);
    return nextObject_++;
}

int32_t TlmWriteTables::findString(const char* text, uint32_t length) const {
    auto found = strings_.find(std::string(text, length));
    return found == strings_.end() ? -1 : found->second;
}

int32_t TlmWriteTables::findTraits(const TlmTraits* traits) const {
    auto found = traits_.find(traits);
    return found == traits_.end() ? -1 : found->second;
}

int32_t TlmWriteTables::findObject(const void* object) const {
    auto found = objects_.find(object);
    return found == objects_.end() ? -1 : found->second;
}

void TlmWriteTables::clearStrings() {
    strings_.clear();
    nextString_ = 0;
}

void TlmWriteTables::clearTraits() {
    traits_.clear();
    nextTraits_ = 0;
}

void TlmWriteTables::clearObjects() {
    objects_.clear();
    nextObject_ = 0;
}

void TlmWriteTables::clearAll() {
    clearStrings();
    clearObjects();
    clearTraits();
}

uint64_t TlmWriteTables::memoryUsed() const {
    uint64_t bytes = 8 * uint64_t(strings_.bucket_count() + traits_.bucket_count() + objects_.bucket_count());
    for (const auto& [key, index] : strings_)
        bytes += key.size() + 1;
    return bytes + 168;
}

namespace {

void put(TlmWriter& w, uint8_t byte) { w.write(&byte, 1); }

void putBigEndian(TlmWriter& w, uint64_t bits, int bytes) {
    uint8_t out[8];
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(bits >> (8 * (bytes - 1 - i)));
    w.write(out, uint32_t(bytes));
}

// A scalar at depth 0 is a top-level value of its own, which enters
// nothing in the tables.
void scalarDone(TlmWriter& w) {
    if (w.depth == 0)
        w.valueCount += 1;
}

constexpr int64_t kU29SignedMin = -268435456;
constexpr int64_t kU29SignedMax = 268435455;

void doubleBits(TlmWriter& w, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putBigEndian(w, bits, 8);
}

void writeSigned(TlmWriter& w, int64_t value) {
    if (value >= kU29SignedMin && value <= kU29SignedMax) {
        put(w, kTlmInteger);
        writeU29(w, uint32_t(value) & 0x1FFFFFFFu);
    } else {
        put(w, kTlmDouble);
        doubleBits(w, double(value));
    }
    scalarDone(w);
}

void writeUnsigned(TlmWriter& w, uint64_t value) {
    if (value <= uint64_t(kU29SignedMax)) {
        put(w, kTlmInteger);
        writeU29(w, uint32_t(value));
    } else {
        put(w, kTlmDouble);
        doubleBits(w, double(value));
    }
    scalarDone(w);
}

// The reference or the inline header of a complex value: true when the
// value was written as a reference to an earlier one.
bool writeReferenceOrEnter(TlmWriter& w, const void* object, bool transient) {
    TlmWriteTables* tables = w.tables();
    if (!tables)
        return false;
    int32_t index = tables->findObject(object);
    if (index >= 0) {
        writeU29(w, uint32_t(index) << 1);
        return true;
    }
    if (transient)
        tables->reserveObject();
    else
        tables->addObject(object);
    return false;
}

}  // namespace

TlmComplexScope::~TlmComplexScope() {
    w_.depth -= 1;
    if (w_.depth == 0) {
        w_.valueCount += 1;
        w_.valueComplete();
    }
}

bool writeReferenceOrEnterObject(TlmWriter& w, const void* object, bool transient) {
    return writeReferenceOrEnter(w, object, transient);
}

void writeU29(TlmWriter& w, uint32_t a) {
    uint8_t out[4];
    uint32_t n;
    if (a < 0x80) {
        out[0] = uint8_t(a);
        n = 1;
    } else if (a < 0x4000) {
        out[0] = uint8_t((a >> 7) | 0x80);
        out[1] = uint8_t(a & 0x7F);
        n = 2;
    } else if (a < 0x200000) {
        out[0] = uint8_t((a >> 14) | 0x80);
        out[1] = uint8_t(((a >> 7) & 0x7F) | 0x80);
        out[2] = uint8_t(a & 0x7F);
        n = 3;
    } else {
        out[0] = uint8_t(((a >> 22) & 0x7F) | 0x80);
        out[1] = uint8_t(((a >> 15) & 0x7F) | 0x80);
        out[2] = uint8_t(((a >> 8) & 0x7F) | 0x80);
        out[3] = uint8_t(a & 0xFF);
        n = 4;
    }
    w.write(out, n);
}

void writeBool(TlmWriter& w, bool value) {
    put(w, value ? kTlmTrue : kTlmFalse);
    scalarDone(w);
}

void writeInt32(TlmWriter& w, int32_t value) { writeSigned(w, value); }
void writeInt64(TlmWriter& w, int64_t value) { writeSigned(w, value); }
void writeUInt32(TlmWriter& w, uint32_t value) { writeUnsigned(w, value); }
void writeUInt64(TlmWriter& w, uint64_t value) { writeUnsigned(w, value); }

void writeDouble(TlmWriter& w, double value) {
    put(w, kTlmDouble);
    doubleBits(w, value);
    scalarDone(w);
}

void writeStringBodyN(TlmWriter& w, const char* text, uint32_t length) {
    // The empty string is never entered in the table.
    if (!text || length == 0) {
        put(w, 0x01);
        return;
    }
    TlmWriteTables* tables = w.tables();
    if (tables) {
        int32_t index = tables->findString(text, length);
        if (index >= 0) {
            writeU29(w, uint32_t(index) << 1);
            return;
        }
        tables->addStringN(text, length);
    }
    writeU29(w, length << 1 | 1);
    w.write(reinterpret_cast<const uint8_t*>(text), length);
}

void writeStringBody(TlmWriter& w, const char* text) {
    writeStringBodyN(w, text, text ? uint32_t(std::strlen(text)) : 0);
}

void writeStringN(TlmWriter& w, const char* text, uint32_t length) {
    if (!text) {
        put(w, kTlmNull);
    } else {
        put(w, kTlmString);
        writeStringBodyN(w, text, length);
    }
    if (w.depth == 0) {
        w.valueCount += 1;
        w.valueComplete();
    }
}

void writeString(TlmWriter& w, const char* text) {
    writeStringN(w, text, text ? uint32_t(std::strlen(text)) : 0);
}

void writeObject(TlmWriter& w, TlmValue* o) {
    TlmComplexScope scope(w);
    if (!o) {
        put(w, kTlmNull);
        return;
    }
    put(w, kTlmObject);
    if (writeReferenceOrEnter(w, o, o->isTransient()))
        return;
    const TlmTraits* t = o->traits();
    bool dynamic = t && t->isDynamic();
    TlmWriteTables* tables = w.tables();
    int32_t index = tables && t ? tables->findTraits(t) : -1;
    if (index >= 0) {
        writeU29(w, uint32_t(index) << 2 | 1);
    } else {
        if (tables) {
            if (!t || t->isTransient())
                tables->reserveTraits();
            else
                tables->addTraits(t);
        }
        uint32_t n = t ? t->memberCount() : 0;
        writeU29(w, n << 4 | (dynamic ? 0x0B : 0x03));
        writeStringBody(w, t ? t->className() : nullptr);
        for (uint32_t i = 0; i < n; ++i)
            writeStringBody(w, t->memberName(i));
    }
    o->writeMembers(w);
    if (dynamic) {
        while (const char* name = o->nextDynamicName()) {
            writeStringBody(w, name);
            o->writeDynamicValue(w);
        }
        put(w, 0x01);
    }
}

void writeByteArray(TlmWriter& w, TlmByteArray* b) {
    TlmComplexScope scope(w);
    if (!b) {
        put(w, kTlmNull);
        return;
    }
    put(w, kTlmByteArrayMarker);
    if (writeReferenceOrEnter(w, b, b->isWrapper()))
        return;
    writeU29(w, b->length() << 1 | 1);
    if (b->length() > 0)  // an empty array may have no storage at all
        w.write(b->data(), b->length());
}

namespace {

template <typename Vector>
void writeNumberVector(TlmWriter& w, Vector* v, uint8_t marker) {
    TlmComplexScope scope(w);
    if (!v) {
        put(w, kTlmNull);
        return;
    }
    put(w, marker);
    if (writeReferenceOrEnter(w, v, v->isTransient()))
        return;
    uint32_t count = uint32_t(v->elements().size());
    writeU29(w, count << 1 | 1);
    put(w, v->fixed() ? 1 : 0);
    for (auto e : v->elements()) {
        if constexpr (sizeof e == 8) {
            uint64_t bits;
            std::memcpy(&bits, &e, sizeof bits);
            putBigEndian(w, bits, 8);
        } else {
            putBigEndian(w, uint32_t(e), 4);
        }
    }
}

}  // namespace

void writeIntVector(TlmWriter& w, TlmIntVector* v) { writeNumberVector(w, v, kTlmIntVectorMarker); }
void writeUIntVector(TlmWriter& w, TlmUIntVector* v) { writeNumberVector(w, v, kTlmUIntVectorMarker); }
void writeDoubleVector(TlmWriter& w, TlmDoubleVector* v) { writeNumberVector(w, v, kTlmDoubleVectorMarker); }

void writeDate(TlmWriter& w, TlmDate* d) {
    TlmComplexScope scope(w);
    if (!d) {
        put(w, kTlmNull);
        return;
    }
    put(w, kTlmDate);
    if (writeReferenceOrEnter(w, d, d->isTransient()))
        return;
    writeU29(w, 1);
    doubleBits(w, d->time());
}

void writeXml(TlmWriter& w, TlmXml* x) {
    TlmComplexScope scope(w);
    if (!x) {
        put(w, kTlmNull);
        return;
    }
    put(w, x->isDocument() ? kTlmXmlDocument : kTlmXml);
    if (writeReferenceOrEnter(w, x, x->isTransient()))
        return;
    uint32_t length = uint32_t(x->text().size());
    writeU29(w, length << 1 | 1);
    if (length)
        w.write(reinterpret_cast<const uint8_t*>(x->text().data()), length);
}

}  // namespace tuvo
