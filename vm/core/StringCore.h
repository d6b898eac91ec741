// The part of the VM core object that strings and values stand on: the
// collector they live in, the shared constant strings (the empty string and
// the 128 one-character strings for U+0000 to U+007F), the canonical number
// boxes, and the interning hook. The VM core object derives from it (and
// interns); tests make their own.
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
    StringCore(const StringCore&) = delete;
    StringCore& operator=(const StringCore&) = delete;

    virtual ~StringCore();

    GC* gc() const { return gc_; }
    String* emptyString() const { return constants_[0]; }
    // The interned one-character string for c (below 0x80).
    String* charString(uint32_t c) const { return constants_[1 + c]; }

    // The canonical string equal to s. Here every string is its own; the VM
    // core object's intern table overrides this.
    virtual String* intern(String* s) { return s; }

    // The canonical boxes: the NaN double box (the default of a Number
    // slot), and the float boxes for NaN, 1.0 and -1.0.
    uint64_t nanBox() const { return boxes_[0]; }
    uint64_t floatNaNBox() const { return boxes_[1]; }
    uint64_t floatOneBox() const { return boxes_[2]; }
    uint64_t floatMinusOneBox() const { return boxes_[3]; }

private:
    GC* gc_;
    RootRegion* root_ = nullptr;
    String* constants_[129] = {};
    uint64_t boxes_[4] = {};  // tagged value words
    RootRegion* boxRoot_ = nullptr;
};

}  // namespace tuvo
