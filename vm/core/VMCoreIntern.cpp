// The core's intern tables (strings and namespaces), its string-creation entry
// points and its namespace constructors.
//
// String slots: 0 empty, 1 tombstone, else a counted String. Namespace slots:
// 0 empty or a counted Namespace (no tombstones). Both tables are open
// addressing over a power-of-two capacity with the probe steps 7, 8, 9, ...
#include <cstdio>
#include <cstring>

#include "vm/core/FrameLink.h"
#include "vm/core/Namespace.h"
#include "vm/core/NumberStrings.h"
#include "vm/core/NumberToText.h"
#include "vm/core/String.h"
#include "vm/core/UtfConversions.h"
#include "vm/core/ValueHashtable.h"
#include "vm/core/VMCore.h"
#include "vm/gc/GCBlock.h"

namespace tuvo {

namespace {

// Keeps one shared String per text and one shared Namespace per URI word and version. The Latin-1,
// UTF-16 and substring paths hash their input, ask searchString for a slot, and create a String
// only when the slot is free; enterString then publishes it with a counted reference. A slot index
// holds good only until the next search, since a search may rebuild the table. While the collector
// sweeps, presweepTables drops unmarked entries, which leaves tombstones among the strings but
// makes the namespaces re-enter. The remaining code maps API indexes to versions and builds
// namespaces from strings and script values.
enum KeyForm { kFormString = 0, kFormLatin1 = 1, kFormUTF16 = 2, kFormUint = 3 };

inline String* slotString(uint64_t w) { return VMCore::stringInSlot(w); }
// The tag a string's slot carries: 16 bits of its text's hash, in the bits
// above the address, so that a probe passes other strings without reading
// them (most probes of a large table would otherwise miss the cache twice,
// on the string and on its characters).
inline uint64_t slotTag(uint32_t hash) { return uint64_t((hash * 0x85EBCA6Bu) >> 16) << VMCore::kStringSlotTagShift; }

// The first slot of a string's probe sequence. The string hash keeps the
// last characters in its low bits, so names that differ only in earlier
// characters ("id1234", "id1235", ...) would crowd the same slots; its bits
// are mixed first.
inline uint32_t firstStringSlot(uint32_t hash, uint32_t mask) {
    uint32_t h = hash * 0x9E3779B1u;
    // The shift folds the high half of the product into the low bits that the mask keeps. Clearing
    // the top bit keeps the index from turning negative when searchString returns it as an
    // int32_t.
    return (h ^ (h >> 15)) & mask & 0x7FFFFFFF;
}

// Compares a stored string with a key that may not be a String yet, so a lookup need not allocate.
// The length counts only for the Latin-1 and UTF-16 forms; the string form carries its own and the
// uint form points at a uint32_t. The hash given to searchString must be the same for a text in
// each form, or the tag test passes over the entry before this runs.
bool slotMatches(uint64_t w, int form, const void* key, int32_t length) {
    String* s = slotString(w);
    switch (form) {
    case kFormString: {
        auto* k = static_cast<const String*>(key);
        return s == k || s->equals(k);
    }
    case kFormLatin1:
        return s->equalsLatin1(static_cast<const char*>(key), length);
    case kFormUTF16:
        return s->equalsUTF16(static_cast<const char16_t*>(key), length);
    default: {
        uint32_t v;
        // The stored text is parsed back to a number, so the value being sought is not written out
        // as digits.
        return s->parseIndex(v) && v == *static_cast<const uint32_t*>(key);
    }
    }
}

// Layout shared by both tables: two header words, the second holding the capacity, then the slots,
// which is why the slot code adds 2 to the table pointer. The zero fill is what makes each slot
// start out empty.
uint64_t* newTableBlock(uint32_t capacity) {
    // The test for 0 also stops a doubling that wrapped around in 32 bits; a capacity of 0 would
    // make the mask, capacity - 1, all ones.
    if (capacity == 0 || capacity > VMCore::kMaxTableCapacity)
        abortOnTooLargeAllocation();
    auto* t = static_cast<uint64_t*>(systemMalloc((2 + size_t(capacity)) * 8, SystemZero));
    t[0] = 8;
    t[1] = capacity;
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// String table

int32_t VMCore::searchString(uint32_t hash, int form, const void* key, int32_t length) {
    // Tombstones count as load because they lengthen probes just as strings do, and the + 5 leaves
    // room for the entry that may follow. With capacity 16, 11 used slots give 60 > 64, false; 12
    // give 65 and rebuild. If 9 of those are live, 16 < 18 doubles the table; with 8 live and 4
    // tombstones the size stays and only the tombstones go.
    if (5 * (uint64_t(stringCount_) + stringDeleted_) + 5 > 4 * uint64_t(stringCapacity_))
        rebuildStringTable(stringCapacity_ < 2 * uint64_t(stringCount_) ? stringCapacity_ * 2 : stringCapacity_);
    uint64_t* slots = stringTable_ + 2;
    uint32_t mask = stringCapacity_ - 1;
    uint32_t index = firstStringSlot(hash, mask);
    uint32_t step = 7;
    int64_t firstTombstone = -1;
    uint64_t tag = slotTag(hash);
    // The load limit leaves zero slots, and the growing steps reach each slot of a power-of-two
    // table in the end, so the loop stops.
    for (;;) {
        uint64_t w = slots[index];
        if (w == 0)
            break;
        // A tombstone can't end the search, as the key may lie further along the sequence. The
        // first one is remembered so that a new entry goes as near to its start as possible.
        if (w == 1) {
            if (firstTombstone < 0)
                firstTombstone = index;
        } else if ((w & ~kStringSlotAddressMask) == tag && slotMatches(w, form, key, length)) {
            return static_cast<int32_t>(index);
        }
        index = (index + step) & mask;
        step++;
    }
    return firstTombstone >= 0 ? static_cast<int32_t>(firstTombstone) : static_cast<int32_t>(index);
}

// Makes the table anew without tombstones, at the same or a larger size. Slot words are copied
// whole because a string's tag depends on its hash and not on the capacity. No text is compared,
// since the old entries already differ from each other.
void VMCore::rebuildStringTable(uint32_t capacity) {
    uint64_t* fresh = newTableBlock(capacity);
    uint64_t* old = stringTable_;
    uint32_t oldCapacity = stringCapacity_;
    uint32_t mask = capacity - 1;
    // The references move with the strings: each string keeps its count.
    for (uint32_t i = 0; i < oldCapacity; i++) {
        uint64_t w = old[2 + i];
        if (w <= 1)
            continue;
        uint32_t index = firstStringSlot(slotString(w)->hash(), mask);
        uint32_t step = 7;
        while (fresh[2 + index] != 0) {
            index = (index + step) & mask;
            step++;
        }
        fresh[2 + index] = w;
    }
    stringTable_ = fresh;
    stringCapacity_ = capacity;
    stringDeleted_ = 0;
    stringRebuilds_++;
    systemFree(old);
}

// Finishes what searchString began: index must come from a search for the text of s with no other
// search in between. If the slot already holds a string, that one is returned and s is left alone.
String* VMCore::enterString(uint32_t index, String* s, uint32_t hash) {
    uint64_t& slot = stringTable_[2 + index];
    if (slot > 1)
        return slotString(slot);
    // Reusing a tombstone moves it from the deleted count to the live count, so the sum that
    // searchString checks stays right.
    if (slot == 1)
        stringDeleted_--;
    if (s->isDependent())
        s->detachInterned();
    slot = reinterpret_cast<uint64_t>(s) | slotTag(hash);
    // The table's own counted reference, which presweepTables gives back when the string goes
    // unmarked.
    s->incrementRef();
    s->setInterned();
    stringCount_++;
    return s;
}

// The result may be another String with the same text, so callers must go on with the returned
// pointer. Null passes through.
String* VMCore::internString(String* s) {
    if (!s)
        return nullptr;
    // A string marked interned is in the table of a core of its own heap
    // (each core clears its strings' marks when it goes); when this core's
    // string layer is the only one on that heap, the table is this one.
    // Strings never move between heaps (workers copy what they send), but
    // a string of another heap is searched for, not trusted.
    if (s->isInterned() && gcOf(s) == gc() && gc()->stringCores() == 1)
        return s;
    return internBySearch(s);
}

String* VMCore::internBySearch(String* s) {
    uint32_t hash = s->hash();
    int32_t index = searchString(hash, kFormString, s, s->length());
    String* r = enterString(static_cast<uint32_t>(index), s, hash);
    // Holds s for the collector until the search and the entry are done, though r may be a
    // different string.
    s->keepAlive();
    return r;
}

String* VMCore::findInternedString(String* s) {
    if (s->isInterned() && gcOf(s) == gc() && gc()->stringCores() == 1)
        return s;
    int32_t index = searchString(s->hash(), kFormString, s, s->length());
    uint64_t w = stringTable_[2 + index];
    return w > 1 ? slotString(w) : nullptr;
}

// Handles the Latin-1 and UTF-16 forms only: any form other than Latin-1 is created as UTF-16. The
// hash must be that of the same characters.
String* VMCore::internByContent(uint32_t hash, int form, const void* key, int32_t length) {
    int32_t index = searchString(hash, form, key, length);
    uint64_t w = stringTable_[2 + index];
    if (w > 1)
        return slotString(w);
    String* s;
    if (form == kFormLatin1)
        s = String::createLatin1(this, static_cast<const char*>(key), length, WidthRequest::Narrowest);
    else
        s = String::createUTF16(this, static_cast<const char16_t*>(key), length, WidthRequest::Narrowest);
    // Making the string may have collected, which only adds tombstones: the
    // slot found is still free, unless the string is a shared constant that
    // is already in the table.
    if (s->isInterned())
        return s;
    return enterString(static_cast<uint32_t>(index), s, hash);
}

String* VMCore::internConstantString(const char* literal) {
    int32_t length = checkedStrlen(literal);
    uint32_t hash = String::hashLatin1(literal, length);
    int32_t index = searchString(hash, kFormLatin1, literal, length);
    uint64_t w = stringTable_[2 + index];
    if (w > 1)
        return slotString(w);
    String* s = String::createLatin1(this, literal, length, WidthRequest::Narrowest, StringStorage::Static);
    if (s->isInterned())
        return s;
    return enterString(static_cast<uint32_t>(index), s, hash);
}

// Makes the string without a table lookup or entry here; where equal texts must give one pointer,
// internConstantString is the one to use.
String* VMCore::newConstantString(const char* literal) {
    return String::createLatin1(this, literal, -1, WidthRequest::Narrowest, StringStorage::Static);
}

String* VMCore::internStringLatin1(const char* chars, int32_t length) {
    if (!chars)
        chars = "";
    if (length < 0)
        length = checkedStrlen(chars);
    return internByContent(String::hashLatin1(chars, length), kFormLatin1, chars, length);
}

// Null units give the empty string whatever the length says, and a negative length means the text
// is measured with utf16Length.
String* VMCore::internStringUTF16(const char16_t* units, int32_t length) {
    if (!units)
        return emptyString();
    if (length < 0)
        length = utf16Length(units);
    return internByContent(String::hashUTF16(units, length), kFormUTF16, units, length);
}

// Unlike the Latin-1 and UTF-16 paths, this one makes the string before searching. A null from the
// decoding is passed on, so callers must expect it.
String* VMCore::internStringUTF8(const uint8_t* bytes, int32_t length, WidthRequest width, TextDecoding decoding) {
    String* s = String::createUTF8(this, bytes, length, width, StringStorage::Copied, decoding);
    return s ? internString(s) : nullptr;
}

// Looks up UTF-8 text without making a String, returning null when the table lacks it. The text is
// decoded twice: once with no buffer to count the units, then for real, with the same decoding
// mode so that the count fits. A length of -1 means zero-terminated; anything lower aborts.
String* VMCore::findInternedUTF8(const uint8_t* bytes, int32_t length) {
    if (length < -1)
        abortOnTooLargeAllocation();
    size_t count = length < 0 ? std::strlen(reinterpret_cast<const char*>(bytes)) : size_t(length);
    int64_t units = utf8ToUtf16(bytes, count, nullptr, 0, TextDecoding::Lenient);
    if (units < 0 || units > 0x7FFFFFFF / 2)
        abortOnTooLargeAllocation();
    char16_t small[2000];
    char16_t* buffer = small;
    ScratchMark mark;
    // One unit is kept for the terminator: 1999 units still fit the stack buffer, 2000 go to the
    // collector's scratch space. That space is given back only after the search, which reads the
    // key from it.
    if (size_t(units) + 1 > sizeof small / sizeof small[0])
        buffer = static_cast<char16_t*>(gc()->pushScratch((size_t(units) + 1) * 2, &mark));
    utf8ToUtf16(bytes, count, buffer, size_t(units) + 1, TextDecoding::Lenient);
    buffer[units] = 0;
    auto n = static_cast<int32_t>(units);
    int32_t index = searchString(String::hashUTF16(buffer, n), kFormUTF16, buffer, n);
    if (buffer != small)
        gc()->popScratch(mark);
    uint64_t w = stringTable_[2 + index];
    return w > 1 ? slotString(w) : nullptr;
}

// Expects 0 <= start <= end <= length, which it does not check. The full range goes to
// internString, so that s itself can become the shared string.
String* VMCore::internSubstring(String* s, int32_t start, int32_t end) {
    if (start == 0 && end == s->length())
        return internString(s);
    int32_t length = end - start;
    // The substring's characters are searched where they lie in s; the
    // substring itself is made only when the table does not hold the text.
    int32_t index;
    uint32_t hash;
    if (s->is8Bit()) {
        const char* chars = reinterpret_cast<const char*>(s->chars8()) + start;
        hash = String::hashLatin1(chars, length);
        index = searchString(hash, kFormLatin1, chars, length);
    } else {
        const char16_t* units = s->chars16() + start;
        hash = String::hashUTF16(units, length);
        index = searchString(hash, kFormUTF16, units, length);
    }
    uint64_t w = stringTable_[2 + index];
    String* r;
    if (w > 1) {
        r = slotString(w);
    } else {
        String* sub = s->substring(this, start, end);
        // The index is still usable after the substring was made, for the reason given in
        // internByContent: a collection in between adds only tombstones.
        r = sub->isInterned() ? sub : enterString(static_cast<uint32_t>(index), sub, hash);
    }
    // The search read raw character pointers into s, which don't by themselves keep it alive.
    s->keepAlive();
    return r;
}

String* VMCore::internInt(int32_t value) {
    // The longest text, -2147483648, takes 11 characters and a terminator.
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%d", value);
    return internStringLatin1(buffer, n);
}

String* VMCore::internUint(uint32_t value) {
    if (value < 0x80000000u)
        return internInt(static_cast<int32_t>(value));
    // A double holds each uint32_t value exactly, so values from 2147483648 up keep all their
    // digits on this path.
    return internDouble(static_cast<double>(value));
}

// Finds the decimal text of value without entering it; *out is written only when the result is
// true. Below 2147483648 the number itself is the key, which needs String::hashUint to agree with
// the hash of the digits; larger values are searched by their text.
bool VMCore::findInternedUint(uint32_t value, String** out) {
    int32_t index;
    if (value < 0x80000000u) {
        index = searchString(String::hashUint(value), kFormUint, &value, 0);
    } else {
        char buffer[16];
        int n = std::snprintf(buffer, sizeof buffer, "%u", value);
        index = searchString(String::hashLatin1(buffer, n), kFormLatin1, buffer, n);
    }
    uint64_t w = stringTable_[2 + index];
    if (w <= 1)
        return false;
    *out = slotString(w);
    return true;
}

String* VMCore::internDouble(double value) {
    char buffer[kNumberTextCapacity];
    int n = tuvo::doubleToString(kDoubleShortest, 15, value, buffer);
    return internStringLatin1(buffer, n);
}

String* VMCore::internStringValue(ScriptValue v) {
    String* s = stringOf(v);
    if (!s || s->isInterned())
        return s;
    return internString(s);
}

// ---------------------------------------------------------------------------
// Namespace table

uint32_t VMCore::namespaceSlotFor(uintptr_t uriWord, int32_t apiVersion, TableGrowth growth) {
    if (growth == TableGrowth::Grow && 5 * uint64_t(namespaceCount_) >= 4 * uint64_t(namespaceCapacity_))
        rebuildNamespaceTable(namespaceCapacity_ * 2);
    uint64_t* slots = namespaceTable_ + 2;
    uint32_t mask = namespaceCapacity_ - 1;
    // The low three bits don't help choose the slot, but they do count in the comparison below.
    uint32_t index = (uriWord >> 3) & mask & 0x7FFFFFFF;
    uint32_t step = 7;
    for (;;) {
        uint64_t w = slots[index];
        if (w == 0)
            return index;
        auto* ns = reinterpret_cast<Namespace*>(w);
        if (ns->uriWord() == uriWord && ns->apiVersion() == apiVersion)
            return index;
        index = (index + step) & mask;
        step++;
    }
}

void VMCore::rebuildNamespaceTable(uint32_t capacity) {
    uint64_t* fresh = newTableBlock(capacity);
    uint64_t* old = namespaceTable_;
    uint32_t oldCapacity = namespaceCapacity_;
    // The new table must be in place before the loop, because namespaceSlotFor probes the members
    // and not a table passed to it.
    namespaceTable_ = fresh;
    namespaceCapacity_ = capacity;
    for (uint32_t i = 0; i < oldCapacity; i++) {
        uint64_t w = old[2 + i];
        if (!w)
            continue;
        auto* ns = reinterpret_cast<Namespace*>(w);
        fresh[2 + namespaceSlotFor(ns->uriWord(), ns->apiVersion(), TableGrowth::Fixed)] = w;
    }
    systemFree(old);
}

// Returns the namespace already held for the same URI word and version, if there is one, so the
// result may have another prefix than ns. Null and namespaces whose prefix value is below 4 come
// back without entering the table.
Namespace* VMCore::internNamespace(Namespace* ns) {
    if (!ns || ns->prefix() < 4)
        return ns;
    uint32_t index = namespaceSlotFor(ns->uriWord(), ns->apiVersion(), TableGrowth::Grow);
    uint64_t& slot = namespaceTable_[2 + index];
    if (slot)
        return reinterpret_cast<Namespace*>(slot);
    slot = reinterpret_cast<uint64_t>(ns);
    ns->incrementRef();
    namespaceCount_++;
    return ns;
}

// Needs the mark bits to be final, since an unmarked entry is taken for dead. The tables' counted
// references do not save an entry here; they are given back as it is dropped.
void VMCore::presweepTables() {
    for (uint32_t i = 0; i < stringCapacity_; i++) {
        uint64_t& slot = stringTable_[2 + i];
        if (slot <= 1 || (gcBitsOf(slotString(slot)) & GCBitMarked))
            continue;
        String* s = slotString(slot);
        // The slot is overwritten before the reference is dropped, so the table no longer points
        // at the string when its count falls. A tombstone, not 0, keeps the probe sequences that
        // pass through this slot whole.
        slot = 1;
        s->decrementRef();
        stringCount_--;
        stringDeleted_++;
    }
    bool removed = false;
    for (uint32_t i = 0; i < namespaceCapacity_; i++) {
        uint64_t& slot = namespaceTable_[2 + i];
        if (!slot || (gcBitsOf(reinterpret_cast<void*>(slot)) & GCBitMarked))
            continue;
        auto* ns = reinterpret_cast<Namespace*>(slot);
        slot = 0;
        ns->decrementRef();
        namespaceCount_--;
        removed = true;
    }
    if (!removed)
        return;
    // Namespace slots have no tombstones, so the removals may have broken
    // probe chains. Re-enter the survivors in place (no allocation while the
    // collector sweeps): each pass moves entries only to earlier points of
    // their own probe sequence, so the passes end.
    uint64_t* slots = namespaceTable_ + 2;
    bool moved = true;
    while (moved) {
        moved = false;
        for (uint32_t i = 0; i < namespaceCapacity_; i++) {
            uint64_t w = slots[i];
            if (!w)
                continue;
            // The entry is taken out first so that the search can return its own slot if nothing
            // earlier is free. Example with capacity 16: two namespaces start at slot 3, so the
            // second sits at 3 + 7 = 10. When the first dies, a search for the second would stop
            // at the empty slot 3; this pass moves it there, and another pass checks those that
            // the move affects.
            slots[i] = 0;
            auto* ns = reinterpret_cast<Namespace*>(w);
            uint32_t index = namespaceSlotFor(ns->uriWord(), ns->apiVersion(), TableGrowth::Fixed);
            slots[index] = w;
            if (index != i)
                moved = true;
        }
    }
}

// ---------------------------------------------------------------------------
// String creation

String* VMCore::newStringLatin1(const char* chars, int32_t length) {
    return String::createLatin1(this, chars, length, WidthRequest::Narrowest);
}

String* VMCore::newStringUTF8(const uint8_t* bytes, int32_t length, TextDecoding decoding) {
    return String::createUTF8(this, bytes, length, WidthRequest::Narrowest, StringStorage::Copied, decoding);
}

String* VMCore::newStringFromUTF8CString(const char* text) {
    if (!text)
        return emptyString();
    return String::createUTF8(this, text);
}

String* VMCore::newStringUTF16(const char16_t* units, int32_t length, TextDecoding decoding) {
    return String::createUTF16(this, units, length, WidthRequest::Narrowest, StringStorage::Copied, decoding);
}

// Creates a string from units in native or swapped byte order. Swapped units are put right in a
// buffer first, because the narrowing and the decoding must see the real values. Measuring a
// zero-terminated text works before the swap, as zero is the same in both orders.
String* VMCore::newStringUTF16Ordered(bool nativeOrder, const char16_t* units, int32_t length,
                                      TextDecoding decoding) {
    if (nativeOrder)
        return String::createUTF16(this, units, length, WidthRequest::Narrowest, StringStorage::Copied, decoding);
    if (!units || length == 0)
        return emptyString();
    if (length < 0)
        length = utf16Length(units);
    if (length == 0)
        return emptyString();
    char16_t small[2000];
    char16_t* buffer = small;
    ScratchMark mark;
    if (size_t(length) > sizeof small / sizeof small[0])
        buffer = static_cast<char16_t*>(gc()->pushScratch(checkedSizeMultiply(size_t(length), 2), &mark));
    for (int32_t i = 0; i < length; i++)
        buffer[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    String* s = String::createUTF16(this, buffer, length, WidthRequest::Narrowest, StringStorage::Copied, decoding);
    if (buffer != small)
        gc()->popScratch(mark);
    return s;
}

String* VMCore::intToString(int32_t value) {
    return int32ToString(this, value);
}

String* VMCore::uintToString(uint32_t value) {
    // The cast keeps the bits, and the Unsigned argument tells the conversion how to read them;
    // without it 4294967295 would be taken as -1.
    return int32ToString(this, static_cast<int32_t>(value), IntegerSign::Unsigned);
}

String* VMCore::doubleToString(double value) {
    return numberToString(this, value);
}

String* VMCore::concatStrings(String* a, String* b) {
    // A null operand is replaced by the kStrNull constant, not skipped as if it were empty.
    return String::concatStrings(this, a ? a : constants_[kStrNull], b ? b : constants_[kStrNull]);
}

// ---------------------------------------------------------------------------
// Namespaces

int32_t VMCore::apiVersionFor(int32_t apiIndex, int32_t series) {
    static const int32_t kFirstRows[10][2] = {{0, 0}, {1, 82}, {3, 2}, {3, 82}, {4, 82},
                                              {6, 5}, {6, 82}, {8, 7}, {8, 82}, {9, 82}};
    if (apiIndex < 0)
        apiIndex = 0;
    if (apiIndex > 82)
        apiIndex = 82;
    int32_t column = series == 1 ? 1 : 0;
    if (apiIndex < 10)
        return kFirstRows[apiIndex][column];
    if (apiIndex == 82)
        return 82;
    if (apiIndex % 2 == 0)
        return column == 0 ? apiIndex + 1 : apiIndex;
    return column == 0 ? apiIndex : 82;
}

// The URI must not be null, as it is used right after interning. An empty URI gets the empty
// prefix, any other an undefined one. The result is not entered in the namespace table;
// internNamespace does that.
Namespace* VMCore::newNamespace(String* uri, uint32_t kind, int32_t apiIndex) {
    uri = internString(uri);
    ScriptValue prefix = uri->isEmpty() ? emptyString()->toValue() : kUndefinedValue;
    return Namespace::create(gc(), prefix, uri, static_cast<NamespaceKind>(kind), apiVersionFor(apiIndex, apiSeries_));
}

Namespace* VMCore::newNamespaceForUri(String* uri, uint32_t kind) {
    uri = internString(uri);
    ScriptValue prefix = uri->isEmpty() ? emptyString()->toValue() : kUndefinedValue;
    // Version 82 is the top of the range of apiVersionFor, so isNamespaceVisible accepts it only
    // for callers at 82 or above, while 0 is visible to any caller whose version is not negative.
    return Namespace::create(gc(), prefix, uri, static_cast<NamespaceKind>(kind), kind == 0 ? 82 : 0);
}

bool VMCore::isVersionedUri(String* uri) const {
    return uri && versionedUris_->table.contains(uri->toValue());
}

// The list ends at a null pointer.
void VMCore::addVersionedUris(const char* const* uris) {
    for (; *uris; uris++)
        versionedUris_->table.add(internConstantString(*uris)->toValue(), kTrueValue);
}

// Gives the public namespace with the same URI at another version. Null, other kinds and URIs not
// registered through addVersionedUris come back unchanged.
Namespace* VMCore::versionedNamespace(Namespace* ns, int32_t apiVersion) {
    if (!ns || ns->kind() != kNamespacePublic || !isVersionedUri(ns->uri()))
        return ns;
    uint32_t index = namespaceSlotFor(ns->uriWord(), apiVersion, TableGrowth::Grow);
    if (uint64_t w = namespaceTable_[2 + index])
        return reinterpret_cast<Namespace*>(w);
    String* uri = ns->uri();
    ScriptValue prefix = uri->isEmpty() ? emptyString()->toValue() : kUndefinedValue;
    // internNamespace searches again and the earlier index is not reused: if creating the
    // namespace ran a collection, presweepTables may have moved entries.
    return internNamespace(Namespace::create(gc(), prefix, uri, kNamespacePublic, apiVersion));
}

// Splits a version mark off the end of a name: a last unit of kApiVersionMarkBase + 5 sets
// apiIndex to 5 and leaves the name without it, interned. When the result is false, neither
// argument has changed.
bool VMCore::stripVersionMark(String*& name, int32_t& apiIndex) {
    if (!name || name->isEmpty())
        return false;
    uint32_t last = name->charAt(name->length() - 1);
    if (!isApiVersionMark(last))
        return false;
    apiIndex = static_cast<int32_t>(last - kApiVersionMarkBase);
    name = name->length() == 1 ? emptyString() : internSubstring(name, 0, name->length() - 1);
    return true;
}

Namespace* VMCore::callerPublicNamespace() {
    int32_t v = callerApiVersion();
    if (v < 0 || v >= kApiCount)
        v = 0;
    return publicNamespaces_->at(static_cast<uint32_t>(v));
}

bool VMCore::isNamespaceVisible(const Namespace* ns) {
    return callerApiVersion() >= ns->apiVersion();
}

// Returns null when a non-empty prefix is given for an empty URI, so callers must handle that. A
// QName supplies its own URI, and its text is used only if it has none.
Namespace* VMCore::newNamespaceFromPrefixAndUri(ScriptValue prefix, ScriptValue uriValue, uint32_t kind) {
    String* uri = nullptr;
    if (isObjectValue(asQName(uriValue)))
        uri = qnameUri(uriValue);
    uri = uri ? internString(uri) : valueToInternedString(uriValue);
    ScriptValue p;
    if (uri->isEmpty()) {
        if (prefix != kUndefinedValue && !valueToString(prefix)->isEmpty())
            return nullptr;
        p = emptyString()->toValue();
    } else if (prefix != kUndefinedValue) {
        String* ps = valueToString(prefix);
        // A prefix that is not an XML name, such as 1x, is dropped to undefined and does not fail
        // the call.
        p = ps->isEmpty() || isXmlName(ps->toValue()) ? internString(ps)->toValue() : kUndefinedValue;
    } else {
        p = kUndefinedValue;
    }
    return Namespace::create(gc(), p, uri, static_cast<NamespaceKind>(kind), callerApiVersion());
}

// A namespace value passes on its URI and prefix, and only kind and version are new. A QName's URI
// leaves the prefix undefined even when it is empty, whereas an empty URI converted from any other
// value gets the empty prefix.
Namespace* VMCore::newNamespaceFromValue(ScriptValue value, uint32_t kind) {
    String* uri;
    ScriptValue prefix;
    if (isNamespaceValue(value)) {
        Namespace* ns = namespaceOf(value);
        uri = ns->uri();
        prefix = ns->prefix();
    } else if (isObjectValue(asQName(value)) && qnameUri(value)) {
        uri = internString(qnameUri(value));
        prefix = kUndefinedValue;
    } else {
        uri = valueToInternedString(value);
        prefix = uri->isEmpty() ? emptyString()->toValue() : kUndefinedValue;
    }
    return Namespace::create(gc(), prefix, uri, static_cast<NamespaceKind>(kind), callerApiVersion());
}

void VMCore::setDefaultXmlNamespace(FrameLink* link, String* uri) {
    link->setXmlNamespace(newNamespace(uri, kNamespacePublic, callerApiVersion()));
}

void VMCore::setDefaultXmlNamespaceValue(FrameLink* link, ScriptValue value) {
    setDefaultXmlNamespace(link, valueToInternedString(value));
}

}  // namespace tuvo
