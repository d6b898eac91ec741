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
    enum class Kind : uint8_t { Undefined, Null, Boolean, Integer, Double, String, Array, Object, Other };
    Kind kind = Kind::Undefined;
    bool boolean = false;
    int32_t integer = 0;
    double number = 0;
    std::string text;  // String; Object: the class name
    // Array: the dense values; Object: the members in order (with names).
    std::vector<std::shared_ptr<TlmReadValue>> values;
    std::vector<std::string> names;
    // The member of that name (null when absent).
    const TlmReadValue* member(const char* name) const;
};

enum TlmReadError : int32_t {
    kTlmReadOk = 0,
    kTlmReadMalformed = 1,
    kTlmReadIncomplete = 2,
    kTlmReadRefusedClass = 3,
};

class TlmReader {
public:
    static constexpr int32_t kMaxDepth = 64;
    // No single string, array or member list the profiler sends is longer.
    static constexpr uint32_t kMaxLength = 1u << 20;
    // Strings and descriptors a session may number at most.
    static constexpr size_t kMaxTableEntries = 1u << 16;

    // Reads one top-level value from bytes[0, length); the bytes it took
    // (0 on an error, which error() says).
    size_t read(const uint8_t* bytes, size_t length, std::shared_ptr<TlmReadValue>* out);
    int32_t error() const { return error_; }

private:
    struct Traits {
        std::string className;
        std::vector<std::string> members;
        bool dynamic = false;
    };
    std::shared_ptr<TlmReadValue> readVariant(int32_t depth);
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
    std::vector<std::string> strings_;
    std::vector<Traits> traits_;
    std::vector<std::shared_ptr<TlmReadValue>> objects_;
    std::vector<uint8_t> objectsOpen_;  // per object: its members are being read
    size_t openObject(const std::shared_ptr<TlmReadValue>& v);
    std::shared_ptr<TlmReadValue> getObject(size_t index);
};

}  // namespace tuvo
