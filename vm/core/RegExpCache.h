// The last four compiled regular expressions, keyed by the identity of their
// source and flag strings, so that a RegExp made again from the same constant
// strings does not recompile. The cache switches itself off when it only
// churns (after more than 1000 uses, when single-use evictions outnumber
// repeat uses ten to one) until the next collection clears it.
#pragma once

#include <cstdint>

namespace tuvo {

class String;
class RefCountedObject;

struct RegExpCacheEntry {
    String* source = nullptr;             // counted
    String* flags = nullptr;              // counted, may be null
    RefCountedObject* compiled = nullptr; // counted holder of the compiled pattern
    uint64_t stamp = 0;
    uint32_t uses = 0;
    int32_t options = 0;
    int32_t extra = 0;

    // Takes references to the three objects and stores them.
    void fill(String* source, String* flags, RefCountedObject* compiled, int32_t options, int32_t extra);
    void release();
};

class RegExpCache {
public:
    static constexpr int kEntries = 4;

    RegExpCache() = default;
    ~RegExpCache() { clear(); }
    RegExpCache(const RegExpCache&) = delete;
    RegExpCache& operator=(const RegExpCache&) = delete;

    // The entry for the pair (hit true), or the entry to fill (hit false).
    // Disabled: null and hit false; the caller fills nothing.
    RegExpCacheEntry* lookup(String* source, String* flags, bool& hit);
    bool contains(String* source, String* flags) const;
    void clear();

    bool disabled() const { return disabled_; }
    uint64_t clock() const { return clock_; }
    uint64_t singleUseEvictions() const { return singleUse_; }
    uint64_t repeatUses() const { return repeatUses_; }
    const RegExpCacheEntry& entry(int i) const { return entries_[i]; }

private:
    RegExpCacheEntry entries_[kEntries];
    uint64_t clock_ = 0;
    uint64_t singleUse_ = 0;
    uint64_t repeatUses_ = 0;
    bool disabled_ = false;
};

}  // namespace tuvo
