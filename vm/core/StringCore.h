// The part of the VM core object that strings stand on: the collector they
// live in and the shared constant strings (the empty string and the 128
// one-character strings for U+0000 to U+007F). The VM core object owns one
// (or derives from it); tests make their own.
#pragma once

#include <cstdint>

namespace tuvo {

class GC;
class RootRegion;
class String;

class StringCore {
public:
    // Makes the constants in gc (which the calling thread has entered). They
    // are counted once and held by a root, so neither a reap nor a
    // collection frees them while the StringCore lives.
    explicit StringCore(GC* gc);
    ~StringCore();
    StringCore(const StringCore&) = delete;
    StringCore& operator=(const StringCore&) = delete;

    GC* gc() const { return gc_; }
    String* emptyString() const { return constants_[0]; }
    // The interned one-character string for c (below 0x80).
    String* charString(uint32_t c) const { return constants_[1 + c]; }

private:
    GC* gc_;
    RootRegion* root_ = nullptr;
    String* constants_[129] = {};
};

}  // namespace tuvo
