/*
 * Copies AMF3 values from a byte run into an output stream, renumbering references on the way
 * because the stream has tables of its own. Amf3Copy walks the input with value() and complex(),
 * which recurse into each other, and keeps the input's string, descriptor and object tables.
 * copyAmf3Value() takes a run that holds exactly one value; copyValues() takes several from a
 * TlmValueCursor, whose tables carry over from one value to the next. Both first walk a value
 * without an output and write it only when that walk succeeded.
 */
#include "player/telemetry/TlmValueCopy.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "player/telemetry/TlmWriter.h"

namespace tuvo {

namespace {

// Both float kinds go out as doubles. 0x15 lies above the highest marker that complex() accepts,
// so value() has to handle it itself.
constexpr uint8_t kFloatMarker = 0x15;
constexpr uint8_t kFloatVectorMarker = 0x12;

}  // namespace

// Named, not anonymous: TlmValueCursor's own Copy derives from it.
namespace tlm_value_copy {

// One pass over the value: without an output it only checks; with one it
// writes as it reads (run only after a checking pass succeeded, so that
// nothing half-written is ever left in the stream).
class Amf3Copy {
public:
    Amf3Copy(const uint8_t* bytes, size_t length, TlmWriter* out) : data_(bytes), length_(length), out_(out) {}

    // On false it may have stopped halfway, with the position moved and table entries added, so
    // the check is run on an object that is then thrown away.
    bool value(int32_t depth) {
        if (depth > kTlmCopyMaxDepth || pos_ >= length_)
            return false;
        uint8_t m = data_[pos_++];
        switch (m) {
        case kTlmUndefined:
        case kTlmNull:
            // Undefined and null go out through the same call, so the difference between them is
            // lost.
            if (out_)
                writeString(*out_, nullptr);
            return true;
        case kTlmFalse:
        case kTlmTrue:
            if (out_)
                writeBool(*out_, m == kTlmTrue);
            return true;
        case kTlmInteger: {
            uint32_t v;
            if (!u29(&v))
                return false;
            // Shifting up and back down spreads bit 28 over the upper bits: 0x1FFFFFFF becomes -8
            // after << 3 and -1 after >> 3.
            if (out_)
                writeInt32(*out_, int32_t(v << 3) >> 3);
            return true;
        }
        case kTlmDouble: {
            const uint8_t* p;
            if (!take(8, &p))
                return false;
            if (out_)
                writeDouble(*out_, doubleAt(p));
            return true;
        }
        case kFloatMarker: {
            const uint8_t* p;
            if (!take(4, &p))
                return false;
            if (out_)
                writeDouble(*out_, double(floatAt(p)));
            return true;
        }
        case kTlmString: {
            std::string s;
            if (!stringBody(&s))
                return false;
            if (out_)
                writeStringN(*out_, s.data(), uint32_t(s.size()));
            return true;
        }
        default:
            return complex(m, depth);
        }
    }

    bool atEnd() const { return pos_ == length_; }
    void setOutput(TlmWriter* out) { out_ = out; }

    // Null reads as an empty string. On another kind the position stays, so the value can still be
    // taken by copyValues(). A string read here keeps its index for later references.
    bool stringValue(std::string* out) {
        if (pos_ >= length_)
            return false;
        if (data_[pos_] == kTlmNull) {
            pos_ += 1;
            out->clear();
            return true;
        }
        if (data_[pos_] != kTlmString)
            return false;
        size_t start = pos_++;
        if (!stringBody(out)) {
            pos_ = start;
            return false;
        }
        return true;
    }

private:
    bool complex(uint8_t m, int32_t depth) {
        if (m > kFloatVectorMarker)
            return false;
        uint32_t h;
        if (!u29(&h))
            return false;
        // The address of the contents serves as the object's identity in the output table. Each
        // inline value has its own marker and header in front, so no two in the input share an
        // address.
        const void* key = data_ + pos_;
        std::optional<TlmComplexScope> scope;
        if (out_) {
            scope.emplace(*out_);
            put(m == kFloatVectorMarker ? uint8_t(kTlmDoubleVectorMarker) : m);
        }
        if (!(h & 1)) {
            uint32_t index = h >> 1;
            if (index >= objects_.size())
                return false;
            // The input's index is translated: if input object 2 was entered as output object 7,
            // the header 4 goes out as 14.
            if (out_)
                writeU29(*out_, uint32_t(objects_[index]) << 1);
            return true;
        }
        // The object takes its index before its members are read, so that
        // a member may refer back to it.
        int32_t outIndex = -1;
        if (out_) {
            writeReferenceOrEnterObject(*out_, key, false);
            if (TlmWriteTables* t = out_->tables())
                outIndex = t->findObject(key);
        }
        // A checking pass pushes an entry too (-1), so that the range test on references works the
        // same without an output.
        objects_.push_back(outIndex);
        uint32_t n = h >> 1;
        switch (m) {
        case kTlmXmlDocument:
        case kTlmXml:
        case kTlmByteArrayMarker:
            return copyRun(h, n);
        case kTlmDate:
            return copyRun(1, 8);
        case kTlmArray:
            // Every element takes at least one byte, so a count beyond the bytes left fails before
            // the loop.
            if (n > length_ - pos_)
                return false;
            if (out_)
                writeU29(*out_, h);
            if (!pairs(depth))
                return false;
            for (uint32_t i = 0; i < n; ++i)
                if (!value(depth + 1))
                    return false;
            return true;
        case kTlmObject:
            return object(h, depth);
        case kTlmIntVectorMarker:
        case kTlmUIntVectorMarker:
            // The flag byte and the big-endian elements go across undecoded: 3 elements are 1 + 3
            // * 4 = 13 bytes.
            return copyRun(h, 1 + uint64_t(n) * 4);
        case kTlmDoubleVectorMarker:
            return copyRun(h, 1 + uint64_t(n) * 8);
        case kFloatVectorMarker: {
            const uint8_t* p;
            if (!take(1 + uint64_t(n) * 4, &p))
                return false;
            if (out_) {
                writeU29(*out_, h);
                put(p[0]);
                // Each 4-byte float is widened to an 8-byte double, high byte first; the element
                // count, and with it the header, stays the same.
                for (uint32_t i = 0; i < n; ++i) {
                    double d = double(floatAt(p + 1 + 4 * i));
                    uint64_t bits;
                    std::memcpy(&bits, &d, 8);
                    uint8_t be[8];
                    for (int b = 0; b < 8; ++b)
                        be[b] = uint8_t(bits >> (56 - 8 * b));
                    out_->write(be, 8);
                }
            }
            return true;
        }
        case kTlmObjectVectorMarker: {
            const uint8_t* fixed;
            if (n > length_ - pos_ || !take(1, &fixed))
                return false;
            if (out_) {
                writeU29(*out_, h);
                put(*fixed);
            }
            std::string type;
            if (!stringBody(&type))
                return false;
            // Written from the text, not from the input's header, which may be an index that only
            // the input's table explains.
            if (out_)
                writeStringBodyN(*out_, type.data(), uint32_t(type.size()));
            for (uint32_t i = 0; i < n; ++i)
                if (!value(depth + 1))
                    return false;
            return true;
        }
        case kTlmDictionary: {
            const uint8_t* weak;
            if (n > length_ - pos_ || !take(1, &weak))
                return false;
            if (out_) {
                writeU29(*out_, h);
                put(*weak);
            }
            for (uint32_t i = 0; i < n; ++i)
                if (!value(depth + 1) || !value(depth + 1))
                    return false;
            return true;
        }
        default:
            return false;
        }
    }

    // With bit 1 of h set, a descriptor follows inline: bit 2 is externalizable, bit 3 dynamic,
    // and the member count lies above. With bit 1 clear, h >> 2 is the index of an earlier
    // descriptor.
    bool object(uint32_t h, int32_t depth) {
        size_t traitsIndex;
        if (!(h & 2)) {
            traitsIndex = h >> 2;
            if (traitsIndex >= traits_.size())
                return false;
        } else {
            if (h & 4)
                return false;  // externalizable: only its class can read its body
            Traits t;
            t.dynamic = (h & 8) != 0;
            uint32_t count = h >> 4;
            // Each name takes at least one byte, so this test also keeps the resize below in
            // proportion to the input.
            if (count > length_ - pos_ || !stringBody(&t.name))
                return false;
            t.members.resize(count);
            for (uint32_t i = 0; i < count; ++i)
                if (!stringBody(&t.members[i]))
                    return false;
            traitsIndex = traits_.size();
            traits_.push_back(std::move(t));
        }
        // Indexes into traits_ stay valid while members push more traits.
        uint32_t count = uint32_t(traits_[traitsIndex].members.size());
        bool dynamic = traits_[traitsIndex].dynamic;
        if (out_) {
            // Inline every time: the stream's descriptor indexes belong to
            // the session's own classes.
            const Traits& t = traits_[traitsIndex];
            // 0x03 marks an inline object with an inline descriptor, and 8 adds dynamic: 2 members
            // and dynamic give 0x20 | 0x0B = 0x2B.
            writeU29(*out_, count << 4 | (dynamic ? 0x0B : 0x03));
            writeStringBodyN(*out_, t.name.data(), uint32_t(t.name.size()));
            for (const std::string& member : t.members)
                writeStringBodyN(*out_, member.data(), uint32_t(member.size()));
            // An inline descriptor takes a number in the stream even though nothing written here
            // refers back to it; without the reservation later descriptor indexes would no longer
            // match.
            if (TlmWriteTables* tables = out_->tables())
                tables->reserveTraits();
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!value(depth + 1))
                return false;
        return !dynamic || pairs(depth);
    }

    // Name and value pairs up to the empty name.
    bool pairs(int32_t depth) {
        for (;;) {
            std::string name;
            if (!stringBody(&name))
                return false;
            if (out_)
                writeStringBodyN(*out_, name.data(), uint32_t(name.size()));
            // Tested after the write, because the empty name has to reach the output as the end
            // mark.
            if (name.empty())
                return true;
            if (!value(depth + 1))
                return false;
        }
    }

    // The header h and the count bytes that follow, as they stand.
    bool copyRun(uint32_t h, uint64_t count) {
        const uint8_t* p;
        if (!take(count, &p))
            return false;
        if (out_) {
            writeU29(*out_, h);
            if (count)
                out_->write(p, uint32_t(count));
        }
        return true;
    }

    // References are resolved to their text here. An empty string takes no index, so entering it
    // would shift all that follow.
    bool stringBody(std::string* out) {
        uint32_t h;
        if (!u29(&h))
            return false;
        if (!(h & 1)) {
            if ((h >> 1) >= strings_.size())
                return false;
            *out = strings_[h >> 1];
            return true;
        }
        const uint8_t* p;
        if (!take(h >> 1, &p))
            return false;
        out->assign(reinterpret_cast<const char*>(p), h >> 1);
        if (!out->empty())
            strings_.push_back(*out);
        return true;
    }

    bool u29(uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= length_)
                return false;
            uint8_t b = data_[pos_++];
            if (i == 3) {
                v = (v << 8) | b;
                break;
            }
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        *out = v;
        return true;
    }

    // n is 64 bits wide so that sums such as 1 + n * 8 arrive unwrapped, and it is compared with
    // the bytes left rather than added to pos_ first.
    bool take(uint64_t n, const uint8_t** p) {
        if (n > length_ - pos_)
            return false;
        *p = data_ + pos_;
        pos_ += size_t(n);
        return true;
    }

    void put(uint8_t b) { out_->write(&b, 1); }

    static double doubleAt(const uint8_t* p) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | p[i];
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    static float floatAt(const uint8_t* p) {
        uint32_t bits = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    struct Traits {
        std::string name;
        std::vector<std::string> members;
        bool dynamic = false;
    };
    const uint8_t* data_;
    size_t length_;
    size_t pos_ = 0;
    TlmWriter* out_;
    std::vector<std::string> strings_;
    std::vector<Traits> traits_;
    std::vector<int32_t> objects_;  // per input object: its index in the output
};

}  // namespace tlm_value_copy

class TlmValueCursor::Copy : public tlm_value_copy::Amf3Copy {
public:
    using tlm_value_copy::Amf3Copy::Amf3Copy;
};

TlmValueCursor::TlmValueCursor(const uint8_t* bytes, size_t length)
    : copy_(std::make_unique<Copy>(bytes, length, nullptr)) {}
// Defined here, where Copy is complete, as deletion through unique_ptr requires.
TlmValueCursor::~TlmValueCursor() = default;
// The new cursor gets its own position and tables but points at the same input bytes, which must
// outlive both.
TlmValueCursor::TlmValueCursor(const TlmValueCursor& other) : copy_(std::make_unique<Copy>(*other.copy_)) {}
TlmValueCursor& TlmValueCursor::operator=(const TlmValueCursor& other) {
    if (this != &other)
        copy_ = std::make_unique<Copy>(*other.copy_);
    return *this;
}

bool TlmValueCursor::atEnd() const { return copy_->atEnd(); }
bool TlmValueCursor::readString(std::string* out) { return copy_->stringValue(out); }

// Returns how many values were copied. It stops at the first bad one with the cursor still in
// front of it: if the second of three is broken, the result is 1.
uint32_t copyValues(TlmValueCursor& in, TlmWriter& out, uint32_t count) {
    // Renumbering references needs the stream's tables.
    if (!out.tables())
        return 0;
    uint32_t copied = 0;
    for (; copied < count && !in.atEnd(); ++copied) {
        // The check needs the tables of the earlier values to resolve references, hence a full
        // copy. Walking the cursor itself would move it and enter objects that have no output
        // index.
        TlmValueCursor::Copy check(*in.copy_);
        check.setOutput(nullptr);
        if (!check.value(0))
            break;
        in.copy_->setOutput(&out);
        // The result needs no test: the same bytes with the same tables have just passed.
        in.copy_->value(0);
        in.copy_->setOutput(nullptr);
    }
    return copied;
}

bool copyAmf3Value(TlmWriter& out, const uint8_t* bytes, size_t length) {
    tlm_value_copy::Amf3Copy check(bytes, length, nullptr);
    // A stream without tables cannot renumber references; every value the
    // session writes has them.
    if (!bytes || !check.value(0) || !check.atEnd() || !out.tables()) {
        // Bytes left over after the value are refused too. Writing a null string in its place
        // keeps the number of values in the stream as the caller expects.
        writeString(out, nullptr);
        return false;
    }
    tlm_value_copy::Amf3Copy copy(bytes, length, &out);
    copy.value(0);
    return true;
}

}  // namespace tuvo
