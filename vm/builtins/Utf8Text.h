// A string's UTF-8 form in uncollected memory, for natives that hand text to
// byte sinks and codecs. Unlike StringUtf8Copy it never takes the heap's
// abort: a form past 4 GiB or without memory raises MemoryError 1000
// through the Toplevel, which a script can catch. The bytes are freed when
// the holder goes, also when an error unwinds past it.
#pragma once

#include <cstdint>

namespace tuvo {

class String;
class Toplevel;

class Utf8Text {
public:
    // A null string has the empty form.
    Utf8Text(Toplevel* toplevel, String* s);
    ~Utf8Text();
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    const uint8_t* bytes() const { return bytes_; }
    uint32_t length() const { return length_; }

    // The byte count of the UTF-8 form (unpaired surrogates count as
    // U+FFFD), without converting.
    static uint64_t measure(String* s);
    // Writes the UTF-8 form of s, whose measure is n, to out (n bytes).
    static void encode(String* s, uint8_t* out, uint32_t n);

private:
    uint8_t* bytes_ = nullptr;
    uint32_t length_ = 0;
};

// A block of uncollected scratch memory freed when the holder goes; null
// data when it could not be had.
class ScratchBytes {
public:
    explicit ScratchBytes(uint64_t size);
    ~ScratchBytes();
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    uint8_t* data() const { return data_; }
    // Hands the block to the caller, who frees it with gFixedMalloc.
    uint8_t* release() {
        uint8_t* d = data_;
        data_ = nullptr;
        return d;
    }

private:
    uint8_t* data_ = nullptr;
};

}  // namespace tuvo
