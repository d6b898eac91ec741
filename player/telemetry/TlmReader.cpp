#include "player/telemetry/TlmReader.h"

#include <cstring>

#include "player/telemetry/TlmWriter.h"

namespace tuvo {

const TlmReadValue* TlmReadValue::member(const char* name) const {
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (names[i] == name)
            return values[i].get();
    return nullptr;
}

size_t TlmReader::read(const uint8_t* bytes, size_t length, std::shared_ptr<TlmReadValue>* out) {
    data_ = bytes;
    length_ = length;
    pos_ = 0;
    error_ = kTlmReadOk;
    size_t strings = strings_.size(), traits = traits_.size(), objects = objects_.size();
    std::shared_ptr<TlmReadValue> v = readVariant(0);
    if (error_) {
        // Nothing of a value that failed stays in the tables.
        strings_.resize(strings);
        traits_.resize(traits);
        objects_.resize(objects);
        objectsOpen_.resize(objects);
        return 0;
    }
    *out = std::move(v);
    // Objects are referenced within one top-level value, as in the stream
    // the player writes; only strings and descriptors carry on.
    objects_.clear();
    objectsOpen_.clear();
    return pos_;
}

size_t TlmReader::openObject(const std::shared_ptr<TlmReadValue>& v) {
    objects_.push_back(v);
    objectsOpen_.push_back(1);
    return objects_.size() - 1;
}

// A reference to an array or object still being read (one of the value's
// own ancestors) would make the tree own itself, and it would never be
// freed: such a reference reads as an opaque value instead. Requests carry
// no cyclic arguments.
std::shared_ptr<TlmReadValue> TlmReader::getObject(size_t index) {
    if (!objectsOpen_[index])
        return objects_[index];
    auto v = std::make_shared<TlmReadValue>();
    v->kind = TlmReadValue::Kind::Other;
    return v;
}

bool TlmReader::bytes(size_t n) {
    if (length_ - pos_ < n) {
        fail(kTlmReadIncomplete);
        return false;
    }
    return true;
}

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

bool TlmReader::readStringBody(std::string* out) {
    uint32_t h;
    if (!readU29(&h))
        return false;
    if (!(h & 1)) {
        if ((h >> 1) >= strings_.size()) {
            fail(kTlmReadMalformed);
            return false;
        }
        *out = strings_[h >> 1];
        return true;
    }
    uint32_t n = h >> 1;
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
        if (strings_.size() >= kMaxTableEntries) {
            fail(kTlmReadMalformed);
            return false;
        }
        strings_.push_back(*out);
    }
    return true;
}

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
    case kTlmArray: {
        uint32_t h;
        if (!readU29(&h))
            return nullptr;
        if (!(h & 1)) {
            if ((h >> 1) >= objects_.size()) {
                fail(kTlmReadMalformed);
                return nullptr;
            }
            return getObject(h >> 1);
        }
        v->kind = Kind::Array;
        size_t slot = openObject(v);
        // Associative pairs: read and dropped (requests use the dense part).
        for (uint32_t n = 0;; ++n) {
            std::string key;
            if (n > kMaxLength) {
                fail(kTlmReadMalformed);
                return nullptr;
            }
            if (!readStringBody(&key))
                return nullptr;
            if (key.empty())
                break;
            if (!readVariant(depth + 1))
                return nullptr;
        }
        uint32_t count = h >> 1;
        if (count > kMaxLength) {
            fail(kTlmReadMalformed);
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i) {
            std::shared_ptr<TlmReadValue> e = readVariant(depth + 1);
            if (!e)
                return nullptr;
            v->values.push_back(std::move(e));
        }
        objectsOpen_[slot] = 0;
        return v;
    }
    case kTlmObject: {
        uint32_t h;
        if (!readU29(&h))
            return nullptr;
        if (!(h & 1)) {
            if ((h >> 1) >= objects_.size()) {
                fail(kTlmReadMalformed);
                return nullptr;
            }
            return getObject(h >> 1);
        }
        Traits t;
        if (!(h & 2)) {
            if ((h >> 2) >= traits_.size()) {
                fail(kTlmReadMalformed);
                return nullptr;
            }
            t = traits_[h >> 2];
        } else {
            if (h & 4) {
                fail(kTlmReadRefusedClass);
                return nullptr;
            }
            uint32_t count = h >> 4;
            if (count > kMaxLength) {
                fail(kTlmReadMalformed);
                return nullptr;
            }
            t.dynamic = (h & 8) != 0;
            if (!readStringBody(&t.className))
                return nullptr;
            for (uint32_t i = 0; i < count; ++i) {
                std::string name;
                if (!readStringBody(&name))
                    return nullptr;
                t.members.push_back(std::move(name));
            }
            if (traits_.size() >= kMaxTableEntries) {
                fail(kTlmReadMalformed);
                return nullptr;
            }
            traits_.push_back(t);
        }
        v->kind = Kind::Object;
        v->text = t.className;
        size_t slot = openObject(v);
        for (const std::string& name : t.members) {
            std::shared_ptr<TlmReadValue> m = readVariant(depth + 1);
            if (!m)
                return nullptr;
            v->names.push_back(name);
            v->values.push_back(std::move(m));
        }
        if (t.dynamic) {
            for (uint32_t n = 0;; ++n) {
                std::string name;
                if (n > kMaxLength) {
                    fail(kTlmReadMalformed);
                    return nullptr;
                }
                if (!readStringBody(&name))
                    return nullptr;
                if (name.empty())
                    break;
                std::shared_ptr<TlmReadValue> m = readVariant(depth + 1);
                if (!m)
                    return nullptr;
                v->names.push_back(std::move(name));
                v->values.push_back(std::move(m));
            }
        }
        objectsOpen_[slot] = 0;
        return v;
    }
    case kTlmXmlDocument:
    case kTlmXml:
    case kTlmByteArrayMarker: {
        uint32_t h;
        if (!readU29(&h))
            return nullptr;
        v->kind = Kind::Other;
        if (!(h & 1)) {
            if ((h >> 1) >= objects_.size())
                fail(kTlmReadMalformed);
            return error_ ? nullptr : v;
        }
        if ((h >> 1) > kMaxLength) {
            fail(kTlmReadMalformed);
            return nullptr;
        }
        if (!bytes(h >> 1))
            return nullptr;
        pos_ += h >> 1;
        objects_.push_back(v);
        objectsOpen_.push_back(0);
        return v;
    }
    case kTlmDate: {
        uint32_t h;
        if (!readU29(&h))
            return nullptr;
        v->kind = Kind::Other;
        if (!(h & 1)) {
            if ((h >> 1) >= objects_.size())
                fail(kTlmReadMalformed);
            return error_ ? nullptr : v;
        }
        if (!bytes(8))
            return nullptr;
        pos_ += 8;
        objects_.push_back(v);
        return v;
    }
    default:
        // Vectors and dictionaries are no part of a request.
        fail(kTlmReadMalformed);
        return nullptr;
    }
}

}  // namespace tuvo
