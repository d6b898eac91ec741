#include "player/legacy/LegacyStringTable.h"

#include <cstring>
#include <string>

#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

constexpr uintptr_t kDeletedWord = 1;
constexpr uintptr_t kFilterMask = 7;

WideString* stringOf(uintptr_t word) { return reinterpret_cast<WideString*>(word & ~kFilterMask); }
bool isLive(uintptr_t word) { return word > kDeletedWord; }
uintptr_t filterBits(const char16_t* units, int32_t length) { return length ? (units[0] & kFilterMask) : 0; }

}  // namespace

LegacyStringTable::LegacyStringTable(GC* gc) : gc_(gc) { rehash(kInitialCapacity); }

LegacyStringTable::~LegacyStringTable() { systemFree(table_); }

uint32_t LegacyStringTable::hash(const char16_t* units, int32_t length) {
    int32_t h = 0;
    for (int32_t i = 0; i < length; ++i)
        h = int32_t(uint32_t(WideString::foldUnit(units[i])) ^ (uint32_t(h) << 4) ^ uint32_t(h >> 28));
    return uint32_t(h);
}

bool LegacyStringTable::matches(const WideString* s, const char16_t* units, int32_t length, StringCase mode) {
    if (s->length() != length)
        return false;
    if (mode == StringCase::Sensitive)
        return std::memcmp(s->chars(), units, size_t(length) * 2) == 0;
    for (int32_t i = 0; i < length; ++i)
        if (WideString::foldUnit(s->chars()[i]) != WideString::foldUnit(units[i]))
            return false;
    return true;
}

void LegacyStringTable::rehash(uint32_t capacity) {
    if (capacity > kMaxCapacity)
        abortOnTooLargeAllocation();
    auto* fresh = static_cast<uintptr_t*>(systemMalloc(checkedSizeMultiply(capacity, sizeof(uintptr_t)), SystemZero));
    uintptr_t* old = table_;
    uint32_t oldCapacity = capacity_;
    table_ = fresh;
    capacity_ = capacity;
    deleted_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (!isLive(old[i]))
            continue;
        WideString* s = stringOf(old[i]);
        uint32_t mask = capacity_ - 1;
        uint32_t j = hash(s->chars(), s->length()) & mask & 0x7fffffff;
        for (uint32_t step = 7; table_[j]; ++step)
            j = (j + step) & mask;
        table_[j] = old[i];
    }
    systemFree(old);
}

uint32_t LegacyStringTable::findSlot(const char16_t* units, int32_t length, uint32_t h, StringCase mode) {
    if (uint64_t(capacity_) * 4 < uint64_t(live_ + deleted_) * 5 + 5)
        rehash(capacity_ < live_ * 2 ? capacity_ * 2 : capacity_);
    uint32_t mask = capacity_ - 1;
    uint32_t i = h & mask & 0x7fffffff;
    uintptr_t filter = filterBits(units, length);
    int64_t firstTombstone = -1;
    for (uint32_t step = 7;; ++step) {
        uintptr_t w = table_[i];
        if (w == 0)
            return firstTombstone >= 0 ? uint32_t(firstTombstone) : i;
        if (w == kDeletedWord) {
            if (firstTombstone < 0)
                firstTombstone = i;
        } else if (((w & kFilterMask) == filter || mode == StringCase::Insensitive) &&
                   matches(stringOf(w), units, length, mode)) {
            return i;
        }
        i = (i + step) & mask;
    }
}

WideString* LegacyStringTable::find(const char16_t* units, int32_t length, StringCase mode) {
    uint32_t slot = findSlot(units, length, hash(units, length), mode);
    return isLive(table_[slot]) ? stringOf(table_[slot]) : nullptr;
}

bool parseArrayIndex(const char16_t* units, int32_t length, int32_t* out) {
    if (length <= 0 || length > 10 || (units[0] == '0' && length > 1))
        return false;
    int64_t v = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] < '0' || units[i] > '9')
            return false;
        v = v * 10 + (units[i] - '0');
    }
    if (v > 0x7fffffff)
        return false;
    *out = int32_t(v);
    return true;
}

WideString* LegacyStringTable::insertAt(uint32_t slot, const char16_t* units, int32_t length, StringOrigin origin) {
    WideString* s = WideString::make(gc_, units, length, origin);
    s->flags_ |= WideString::kInterned;
    int32_t index;
    if (parseArrayIndex(units, length, &index))
        s->arrayIndex_ = index;
    if (table_[slot] == kDeletedWord)
        --deleted_;
    table_[slot] = reinterpret_cast<uintptr_t>(s) | filterBits(units, length);
    ++live_;
    // The folded link: the interned string of the folded text (itself when
    // folding changes nothing).
    std::u16string folded(units, size_t(length));
    for (char16_t& c : folded)
        c = WideString::foldUnit(c);
    if (folded.compare(0, folded.size(), units, size_t(length)) == 0) {
        s->folded_ = s;
    } else {
        WideString* f = intern(folded.data(), length, origin, StringCase::Sensitive);
        writeBarrier(gc_, s, &s->folded_, f);
    }
    return s;
}

WideString* LegacyStringTable::intern(const char16_t* units, int32_t length, StringOrigin origin, StringCase mode) {
    uint32_t slot = findSlot(units, length, hash(units, length), mode);
    if (isLive(table_[slot]))
        return stringOf(table_[slot]);
    return insertAt(slot, units, length, origin);
}

void LegacyStringTable::sweep() {
    for (uint32_t i = 0; i < capacity_; ++i) {
        uintptr_t w = table_[i];
        if (isLive(w) && !(gcBitsOf(stringOf(w)) & GCBitMarked)) {
            table_[i] = kDeletedWord;
            --live_;
            ++deleted_;
        }
    }
}

}  // namespace tuvo
