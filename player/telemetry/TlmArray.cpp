#include "player/telemetry/TlmArray.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tuvo {

TlmHeldValues::TlmHeldValues() : TlmWriter(&context_) { context_.writeTables = &tables_; }

void TlmHeldValues::write(const uint8_t* bytes, uint32_t count) { bytes_.insert(bytes_.end(), bytes, bytes + count); }

void TlmHeldValues::valueComplete() { tables_.clearObjects(); }

TlmWriter& TlmArray::associative(const char* key) {
    writeString(associative_, key && *key ? key : nullptr);
    return associative_;
}

const char* TlmArray::nextAssociativeKey() {
    if (!keyWalk_)
        keyWalk_ = std::make_unique<TlmValueCursor>(associative_.cursor());
    // Past the last key (or a run that cannot be walked): none, and the
    // next walk starts over.
    std::string key;
    TlmHeldValues skip;
    if (keyWalk_->atEnd() || !keyWalk_->readString(&key) || key.empty() || copyValues(*keyWalk_, skip, 1) != 1) {
        keyWalk_.reset();
        return nullptr;
    }
    lastKey_ = std::move(key);
    return lastKey_.c_str();
}

void appendProperties(TlmArray& array, TlmValue& source) {
    while (const char* name = source.nextDynamicName())
        source.writeDynamicValue(array.associative(name));
}

TlmObjectVector::~TlmObjectVector() {
    for (TlmArray* e : elements_)
        e->release();
}

TlmWriter& TlmObjectVector::addElement() {
    auto* holder = new TlmArray(TlmArray::Kind::Holder);
    holder->retain();
    elements_.push_back(holder);
    return holder->dense();
}

namespace {

uint32_t hashText(const char* text, size_t length) {
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i)
        h = uint8_t(text[i]) ^ ((h << 4) | (h >> 28));
    return h;
}

uint32_t hashIdentity(const void* p) {
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(p));
    uint32_t h = 2166136261u;
    for (int i = 0; i < 8; ++i) {
        // Each byte sign-extended, as the profiler's own table hashes.
        h ^= uint32_t(int32_t(int8_t(uint8_t(bits >> (8 * i)))));
        h *= 16777619u;
    }
    return h;
}

}  // namespace

bool TlmDictionary::Key::operator==(const Key& other) const {
    if (marker != other.marker)
        return false;
    switch (marker) {
    case kTlmNull: return true;
    case kTlmFalse:
    case kTlmTrue: return boolean == other.boolean;
    case kTlmInteger: return integer == other.integer;
    case kTlmDouble: return number == other.number;
    case kTlmString: return text == other.text;
    default: return identity == other.identity;
    }
}

uint32_t TlmDictionary::Key::hash() const {
    char buf[64];
    int n;
    switch (marker) {
    case kTlmNull:
    case kTlmFalse: return hashText("0", 1);
    case kTlmTrue: return hashText("1", 1);
    case kTlmInteger: n = std::snprintf(buf, sizeof buf, "%d", integer); break;
    case kTlmDouble:
        // Huge doubles print long: their text is cut to the buffer, which
        // only spreads them less over the buckets.
        n = std::snprintf(buf, sizeof buf, "%f", number);
        break;
    case kTlmString: return hashText(text.data(), text.size());
    default: return hashIdentity(identity);
    }
    return hashText(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

TlmDictionary::Key TlmDictionary::keyOf(const TlmArray* holder) {
    Key key;
    if (!holder)
        return key;
    const std::vector<uint8_t>& b = holder->denseValues().bytes();
    key.identity = holder;
    if (b.empty())
        return key;  // no value written: null
    uint8_t m = b[0];
    size_t pos = 1;
    auto u29 = [&](uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= b.size())
                return false;
            uint8_t c = b[pos++];
            if (i == 3) {
                *out = (v << 8) | c;
                return true;
            }
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80)) {
                *out = v;
                return true;
            }
        }
        return false;
    };
    switch (m) {
    case kTlmUndefined:
    case kTlmNull: key.marker = kTlmNull; return key;
    case kTlmFalse:
    case kTlmTrue:
        key.marker = m;
        key.boolean = m == kTlmTrue;
        return key;
    case kTlmInteger: {
        uint32_t v;
        if (u29(&v)) {
            key.marker = m;
            key.integer = int32_t(v << 3) >> 3;
        }
        return key;
    }
    case kTlmDouble:
        if (b.size() >= 9) {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | b[1 + i];
            key.marker = m;
            std::memcpy(&key.number, &bits, sizeof bits);
        }
        return key;
    case kTlmString: {
        // The first string of a holder is always inline.
        uint32_t h;
        if (u29(&h) && (h & 1) && (h >> 1) <= b.size() - pos) {
            key.marker = m;
            key.text.assign(reinterpret_cast<const char*>(b.data() + pos), h >> 1);
        }
        return key;
    }
    default:
        key.marker = m;
        return key;
    }
}

TlmDictionary::~TlmDictionary() {
    for (Entry& e : entries_) {
        e.keyHolder->release();
        e.value->release();
    }
}

std::vector<TlmDictionary::Entry>::iterator TlmDictionary::find(const Key& key) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

std::vector<TlmDictionary::Entry>::const_iterator TlmDictionary::find(const Key& key) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

void TlmDictionary::set(TlmArray* key, TlmArray* value) {
    if (!key || !value)
        return;
    key->retain();
    value->retain();
    remove(key);
    entries_.push_back(Entry{keyOf(key), key, value});
    while (entries_.size() > buckets_)
        buckets_ *= 2;
}

bool TlmDictionary::remove(TlmArray* key) {
    auto found = find(keyOf(key));
    if (found == entries_.end())
        return false;
    TlmArray* k = found->keyHolder;
    TlmArray* v = found->value;
    entries_.erase(found);
    k->release();
    v->release();
    return true;
}

bool TlmDictionary::contains(TlmArray* key) const { return find(keyOf(key)) != entries_.end(); }

TlmArray* TlmDictionary::get(TlmArray* key) const {
    auto found = find(keyOf(key));
    return found == entries_.end() ? nullptr : found->value;
}

namespace {

// One held value into the stream; null when the holder holds none that
// can be copied, so that the stream's count of values stays right.
void copyHeld(TlmWriter& w, const TlmArray* holder) {
    TlmValueCursor c = holder->denseValues().cursor();
    if (copyValues(c, w, 1) != 1)
        writeString(w, nullptr);
}

}  // namespace

void TlmDictionary::writeEntries(TlmWriter& w) const {
    std::vector<const Entry*> order;
    order.reserve(entries_.size());
    for (const Entry& e : entries_)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [this](const Entry* a, const Entry* b) {
        return a->key.hash() % buckets_ < b->key.hash() % buckets_;
    });
    for (const Entry* e : order) {
        copyHeld(w, e->keyHolder);
        copyHeld(w, e->value);
    }
}

void writeArray(TlmWriter& w, TlmArray* a) {
    TlmComplexScope scope(w);
    uint8_t marker = a ? uint8_t(kTlmArray) : uint8_t(kTlmNull);
    w.write(&marker, 1);
    if (!a || writeReferenceOrEnterObject(w, a, a->isTransient()))
        return;
    uint32_t n = a->denseCount();
    writeU29(w, n << 1 | 1);
    TlmValueCursor pairs = a->associativeValues().cursor();
    std::string key;
    while (!pairs.atEnd() && pairs.readString(&key)) {
        if (key.empty())
            break;  // a pair the array refused; nothing after it is sound
        writeStringBodyN(w, key.data(), uint32_t(key.size()));
        if (copyValues(pairs, w, 1) != 1) {
            writeString(w, nullptr);
            break;
        }
    }
    writeU29(w, 1);  // the empty name ends the associative part
    TlmValueCursor dense = a->denseValues().cursor();
    for (uint32_t copied = copyValues(dense, w, n); copied < n; ++copied)
        writeString(w, nullptr);
}

void writeObjectVector(TlmWriter& w, TlmObjectVector* v) {
    TlmComplexScope scope(w);
    uint8_t marker = v ? uint8_t(kTlmObjectVectorMarker) : uint8_t(kTlmNull);
    w.write(&marker, 1);
    if (!v || writeReferenceOrEnterObject(w, v, v->isTransient()))
        return;
    writeU29(w, v->count() << 1 | 1);
    uint8_t fixed = v->fixed() ? 1 : 0;
    w.write(&fixed, 1);
    writeStringBody(w, v->typeName().empty() ? "*" : v->typeName().c_str());
    for (uint32_t i = 0; i < v->count(); ++i)
        copyHeld(w, v->elementAt(i));
}

void writeDictionary(TlmWriter& w, TlmDictionary* d) {
    TlmComplexScope scope(w);
    uint8_t marker = d ? uint8_t(kTlmDictionary) : uint8_t(kTlmNull);
    w.write(&marker, 1);
    if (!d || writeReferenceOrEnterObject(w, d, d->isTransient()))
        return;
    writeU29(w, d->entryCount() << 1 | 1);
    uint8_t weak = d->weakKeys() ? 1 : 0;
    w.write(&weak, 1);
    d->writeEntries(w);
}

void writeVariant(TlmWriter& w, const TlmVariant* variant) {
    if (variant)
        variant->write(w);
    else
        writeString(w, nullptr);
}

}  // namespace tuvo
