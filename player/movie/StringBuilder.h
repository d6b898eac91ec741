// StringBuilder: composes a VM string from pieces (error texts, event
// dispatch reports, fscommand and message composition). It lives on its
// user's stack; the text goes into a collected buffer of the core's
// collector, allocated only when the first bytes are written, and becomes a
// string with toString.
#pragma once

#include <cstdint>

#include "vm/core/TextWriter.h"

namespace tuvo {

class String;
class VMCore;

class StringBuilder {
public:
    explicit StringBuilder(VMCore* core);
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // The writer whose output is this builder's text.
    TextWriter& writer() { return writer_; }
    StringBuilder& append(const char* text) {
        writer_.writeCString(text);
        return *this;
    }
    StringBuilder& append(int32_t value) {
        writer_.writeInt32(value);
        return *this;
    }
    StringBuilder& append(const String* s) {
        writer_.writeString(s);
        return *this;
    }
    StringBuilder& append(char c) {
        writer_.writeChar(c);
        return *this;
    }

    const char* text() const { return buffer_.text(); }
    int32_t length() const { return buffer_.length(); }
    // The text so far as a string of the core (UTF-8 decoded).
    String* toString() const;

private:
    VMCore* core_;
    TextBuffer buffer_;
    TextWriter writer_;
};

}  // namespace tuvo
