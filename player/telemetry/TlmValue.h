// The native values the telemetry codec writes: a reference-counted value
// base with the protocol through which typed objects write their members,
// class descriptors (traits), and the value classes the session sends (byte
// arrays, which are also in-memory streams, and vectors of uint32). None of
// these live in the collected heap; their reference counts free them.
//
// Records that are only sent (the session's ".value", ".span", ...) are
// transient: the writer reserves an object index for them but never keeps
// their address, so they may live on the sender's stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/telemetry/TlmWriter.h"

namespace tuvo {

// A class descriptor: the class name and the sealed member names, in the
// order the members are written.
class TlmTraits {
public:
    virtual ~TlmTraits() = default;
    virtual const char* className() const = 0;
    virtual uint32_t memberCount() const = 0;
    // The name of member index; null when out of range.
    virtual const char* memberName(uint32_t index) const = 0;
    virtual bool isDynamic() const { return false; }
    // The writer does not enter a transient descriptor in its table (it
    // only reserves an index).
    virtual bool isTransient() const { return false; }
};

// The descriptor of a class the program defines: a constant record of the
// class name and its member names (both literals), sealed.
class TlmStaticTraits final : public TlmTraits {
public:
    constexpr TlmStaticTraits(const char* name, const char* const* members, uint32_t count)
        : name_(name), members_(members), count_(count) {}
    const char* className() const override { return name_; }
    uint32_t memberCount() const override { return count_; }
    const char* memberName(uint32_t index) const override { return index < count_ ? members_[index] : nullptr; }

private:
    const char* name_;
    const char* const* members_;
    uint32_t count_;
};

// The base of every complex value. Created with count 0; whoever keeps one
// retains it and releases it when done.
class TlmValue {
public:
    virtual ~TlmValue() = default;
    TlmValue() = default;
    TlmValue(const TlmValue&) = delete;
    TlmValue& operator=(const TlmValue&) = delete;

    void retain() { refCount_ += 1; }
    void release() {
        if (--refCount_ <= 0)
            delete this;
    }
    int32_t refCount() const { return refCount_; }

    // Typed objects: their descriptor (null for the other kinds).
    virtual const TlmTraits* traits() const { return nullptr; }
    // Writes the sealed member values in member order.
    virtual void writeMembers(TlmWriter& writer) const { (void)writer; }
    // The next dynamic property name, or null after the last.
    virtual const char* nextDynamicName() { return nullptr; }
    // Writes the value of the name last returned.
    virtual void writeDynamicValue(TlmWriter& writer) { (void)writer; }
    // True when the writer must not enter the object in its reference
    // table (it then only reserves an index).
    virtual bool isTransient() const { return false; }

private:
    int32_t refCount_ = 0;
};

// A value that writes itself, marker first (a converted script value): what
// a metric, a span or a reply may carry besides the fixed kinds.
class TlmVariant {
public:
    virtual void write(TlmWriter& writer) const = 0;

protected:
    ~TlmVariant() = default;
};

// A record that is only sent: the base of every telemetry record class.
class TlmRecord : public TlmValue {
public:
    bool isTransient() const override { return true; }
};

// A byte array: owned and growable, or a wrapper over outside memory that
// never grows (writes that do not fit are dropped) and is written as a
// transient value. It is also a stream: values written into it with the
// write operations land in its bytes.
class TlmByteArray final : public TlmValue, public TlmWriter {
public:
    // An owned, empty array whose writes use the context's tables.
    explicit TlmByteArray(TlmCodecContext* context = nullptr) : TlmWriter(context) {}
    // A wrapper over length bytes at data (not copied, not freed).
    TlmByteArray(const uint8_t* data, uint32_t length);
    ~TlmByteArray() override;

    void write(const uint8_t* bytes, uint32_t count) override;
    // Copies at most count bytes from the read position; the count copied.
    uint32_t read(uint8_t* dest, uint32_t count);
    uint32_t available() const { return length_ - readPos_; }
    bool isWrapper() const { return !owned_; }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    const uint8_t* data() const { return data_; }
    void reset();

private:
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint32_t readPos_ = 0;
    uint32_t writePos_ = 0;
    uint8_t* data_ = nullptr;
    bool owned_ = true;
};

// A vector of numbers of one element type (int32, uint32 or double),
// holding a copy of the caller's elements and the vector's fixed flag.
template <typename Element>
class TlmNumberVector : public TlmValue {
public:
    TlmNumberVector(const Element* elements, uint32_t count, bool fixed)
        : elements_(elements, elements + count), fixed_(fixed) {}
    const std::vector<Element>& elements() const { return elements_; }
    bool fixed() const { return fixed_; }

private:
    std::vector<Element> elements_;
    bool fixed_;
};

// A vector of int32 (written as 4-byte big-endian elements).
class TlmIntVector final : public TlmNumberVector<int32_t> {
public:
    using TlmNumberVector::TlmNumberVector;
};

// A vector of uint32 (the session sends copies of callers' arrays).
class TlmUIntVector final : public TlmNumberVector<uint32_t> {
public:
    using TlmNumberVector::TlmNumberVector;
};

// A vector of doubles (8-byte big-endian elements).
class TlmDoubleVector final : public TlmNumberVector<double> {
public:
    using TlmNumberVector::TlmNumberVector;
};

// A date: milliseconds since 1970-01-01 UTC.
class TlmDate final : public TlmValue {
public:
    explicit TlmDate(double time) : time_(time) {}
    double time() const { return time_; }

private:
    double time_;
};

// An XML value: its text (copied), and whether it is an XML document (the
// legacy document kind) rather than an E4X value.
class TlmXml final : public TlmValue {
public:
    TlmXml(const char* text, uint32_t length, bool document)
        : text_(text ? text : "", text ? length : 0), document_(document) {}
    const std::string& text() const { return text_; }
    bool isDocument() const { return document_; }

private:
    std::string text_;
    bool document_;
};

}  // namespace tuvo
