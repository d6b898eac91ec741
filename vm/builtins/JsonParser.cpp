// JSON text to script values: a recursive-descent parser over the text's
// own characters, in the width the string stores them (Latin-1 bytes or
// UTF-16 units), so that no copy of the text is made for a parse.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/JSONClass.h"
#include "vm/builtins/JsonPlainBytes.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/PlainObjectTable.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/TextToNumber.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

enum class StringUse { Value, Key };

// A unit of 0xD800 to 0xDFFF: half of a surrogate pair.
inline bool isSurrogate(uint32_t unit) { return (unit & 0xF800) == 0xD800; }

// Unit: uint8_t for the characters of an 8-bit string (Latin-1), char16_t
// for those of a wide one. Token punctuation is ASCII in either width.
template <typename Unit>
class JsonParser {
public:
    static constexpr bool kWide = sizeof(Unit) == 2;

    JsonParser(Toplevel* toplevel, const Unit* units, uint32_t length)
        : toplevel_(toplevel), core_(toplevel->core()), end_(units + length), at_(units) {}

    ScriptValue parseText() {
        try {
            next();
            ScriptValue v = value();
            // The text's value is a string the caller's stack holds from
            // here, as it holds any new string: its held count goes.
            if (lastHeld_)
                releaseHeld(&v, 1);
            if (token_ != kEnd)
                fail();
            forgetValues();
            return v;
        } catch (...) {
            // A string read and not yet taken by value() when the text
            // turned out not to be JSON.
            if (valueHeld_) {
                valueHeld_ = false;
                releaseHeld(&value_, 1);
            }
            forgetValues();
            throw;
        }
    }

private:
    // Token kinds: the punctuation byte itself, or one of these.
    static constexpr int kEnd = 0;
    static constexpr int kString = '"';
    static constexpr int kNumber = '0';
    static constexpr int kFalse = 'f';
    static constexpr int kNull = 'n';
    static constexpr int kTrue = 't';

    [[noreturn]] void fail() { toplevel_->throwErrorOf(kClassSyntaxError, kErrorJsonInvalidInput); }

    // The next token; use: how a string token will be used (an object's
    // keys are read with StringUse::Key). A compact text's tokens follow
    // one another without whitespace: a string or a punctuation mark that
    // starts right here is read inline, the rest by readToken.
    void next(StringUse use = StringUse::Value) {
        if (at_ < end_) {
            Unit c = *at_;
            if (c == '"') {
                ++at_;
                readString(use);
                token_ = kString;
                return;
            }
            if (c == ',' || c == ':' || c == ']' || c == '}') {
                ++at_;
                token_ = c;
                return;
            }
        }
        readToken(use);
    }

    [[gnu::noinline]] void readToken(StringUse use) {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
        if (at_ == end_) {
            token_ = kEnd;
            return;
        }
        Unit c = *at_;
        switch (c) {
        case '"':
            ++at_;
            readString(use);
            token_ = kString;
            return;
        case ',': case ':': case '[': case ']': case '{': case '}':
            ++at_;
            token_ = c;
            return;
        case 'f':
            word("false", kFalse);
            return;
        case 'n':
            word("null", kNull);
            return;
        case 't':
            word("true", kTrue);
            return;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                readNumber();
                token_ = kNumber;
                return;
            }
            fail();
        }
    }

    // The whole word, nothing checked after it: a letter that follows is
    // the next token and fails there.
    void word(const char* text, int token) {
        size_t n = std::strlen(text);
        if (size_t(end_ - at_) < n)
            fail();
        for (size_t i = 0; i < n; ++i)
            if (at_[i] != Unit(text[i]))
                fail();
        at_ += n;
        token_ = token;
    }

    bool digitAt(const Unit* p) const { return p < end_ && *p >= '0' && *p <= '9'; }

    // Out of line, as readString: the punctuation that makes up half of
    // the tokens passes through next without their register saves.
    [[gnu::noinline]] void readNumber() {
        const Unit* start = at_;
        if (*at_ == '-')
            ++at_;
        if (!digitAt(at_))
            fail();
        while (digitAt(at_))
            ++at_;
        if (at_ < end_ && *at_ == '.') {
            ++at_;
            if (!digitAt(at_))
                fail();
            while (digitAt(at_))
                ++at_;
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ < end_ && (*at_ == '+' || *at_ == '-'))
                ++at_;
            if (!digitAt(at_))
                fail();
            while (digitAt(at_))
                ++at_;
        }
        // A plain integer of up to nine digits is an integer value as it
        // stands (not -0, which stays a double).
        size_t length = size_t(at_ - start);
        bool negative = *start == '-';
        size_t digits = length - (negative ? 1 : 0);
        if (digits <= 9 && (digits == 1 || start[negative ? 1 : 0] != '0')) {
            int32_t n = 0;
            const Unit* p = start + (negative ? 1 : 0);
            for (; p < at_ && *p >= '0' && *p <= '9'; ++p)
                n = n * 10 + (*p - '0');
            if (p == at_ && !(negative && n == 0)) {
                value_ = intToValue(negative ? -n : n);
                return;
            }
        }
        double d;
        TextSpan span{start, length, kWide};
        if (!parseDecimal(span, d, ParseExtent::WholeText))
            d = canonicalNaN();
        // Integral values of int32 range become integer values (not -0;
        // the range test comes first: converting NaN or a large value to
        // int32 is undefined).
        if (d >= -2147483648.0 && d <= 2147483647.0 && double(int32_t(d)) == d && !(d == 0 && std::signbit(d)))
            value_ = intToValue(int32_t(d));
        else
            value_ = core_->doubleToValue(d);
    }

    // The string after its opening quote. A string without escapes is made
    // straight from the text's units; one with escapes from its characters
    // collected in the text's width (an 8-bit text's in bytes_ until a \u
    // escape of 0x100 or above widens them into units_). Either way the
    // width the string takes is known from the characters or'ed as they are
    // read, without a second look. Keys are interned through the cache of
    // the last keys met, so that a key met before makes no string at all.
    [[gnu::noinline]] void readString(StringUse use) {
        const Unit* run = at_;
        bytes_.clear();
        units_.clear();
        bool escaped = false;
        bool widened = kWide;  // the collected characters are in units_
        uint32_t high = 0;     // the characters or'ed: below 0x80 for ASCII text
        uint32_t runHigh = 0;  // the same for the run since the last escape
        for (;;) {
            skipPlainUnits(runHigh);
            if (at_ == end_)
                fail();
            Unit c = *at_;
            if (c < 0x20)
                fail();
            if (c == '"')
                break;
            if (c != '\\') {
                runHigh |= c;
                ++at_;
                continue;
            }
            appendRun(run, at_, runHigh, widened);
            high |= runHigh;
            runHigh = 0;
            escaped = true;
            ++at_;
            if (at_ == end_)
                fail();
            c = *at_++;
            uint32_t unit;
            switch (c) {
            case '"':
            case '/':
            case '\\': unit = c; break;
            case 'b': unit = '\b'; break;
            case 'f': unit = '\f'; break;
            case 'n': unit = '\n'; break;
            case 'r': unit = '\r'; break;
            case 't': unit = '\t'; break;
            case 'u': {
                if (end_ - at_ < 4)
                    fail();
                unit = 0;
                for (int k = 0; k < 4; ++k) {
                    uint32_t h = *at_++;
                    uint32_t digit = h >= '0' && h <= '9' ? h - '0'
                                     : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                     : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                            : 16;
                    if (digit == 16)
                        fail();
                    unit = unit << 4 | digit;
                }
                break;
            }
            default:
                fail();
            }
            high |= unit;
            appendUnit(unit, widened);
            run = at_;
        }
        const Unit* close = at_;
        ++at_;
        high |= runHigh;
        if (!escaped) {
            size_t n = size_t(close - run);
            checkLength(n);
            if constexpr (kWide) {
                // An unpaired surrogate reads as U+FFFD, as in the text's
                // UTF-8 form; the string is made from the mended copy.
                if (high >= 0xD800 && hasUnpairedSurrogate(run, n)) {
                    appendRun(run, close, high, widened);
                    run = units_.data();
                }
            }
            makeString(run, n, high, use);
            return;
        }
        appendRun(run, close, runHigh, widened);
        if constexpr (!kWide) {
            if (!widened) {
                checkLength(bytes_.size());
                makeString(bytes_.data(), bytes_.size(), high, use);
                return;
            }
        }
        checkLength(units_.size());
        makeString(units_.data(), units_.size(), high, use);
    }

    void checkLength(size_t n) {
        if (n > size_t(String::kMaxLength))
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
    }

    // value_ set to the string of the n characters at chars (Latin-1 bytes
    // or UTF-16 units); high is the characters or'ed, which says the width
    // the string takes and whether it is ASCII. A value string is held once
    // (valueHeld_), for the array or record that stores it, but for the
    // empty one and those of one ASCII character, the VM's shared strings.
    // A short value met again (a record's place, a tag, an enumerated
    // word) is the string made the last time, counted once more, rather
    // than a new one: a document of records alike then holds one string
    // per repeated word, and its death counts each down on a line the
    // cache already has instead of freeing a string per record.
    template <typename Char>
    void makeString(const Char* chars, size_t n, uint32_t high, StringUse use) {
        valueHeld_ = false;
        if (use == StringUse::Key) {
            value_ = stringToValue(key(chars, n, high));
            return;
        }
        String* s;
        if (n == 0 || (n == 1 && high < 0x80)) {
            s = n == 0 ? core_->emptyString() : core_->charString(uint32_t(chars[0]));
        } else if constexpr (sizeof(Char) == sizeof(Unit)) {
            s = n <= kShortValueUnits ? shortValue(chars, n, high) : newValueString(chars, n, high);
            valueHeld_ = true;
        } else {
            s = newValueString(chars, n, high);
            valueHeld_ = true;
        }
        value_ = stringToValue(s);
    }

    // A new value string of the n characters at chars, at count one.
    template <typename Char>
    String* newValueString(const Char* chars, size_t n, uint32_t high) {
        AsciiContent content = high < 0x80 ? AsciiContent::AllAscii : AsciiContent::Unknown;
        if constexpr (sizeof(Char) == 1) {
            return String::create(core_->gc(), chars, int32_t(n), kWidth8, content, 0, FirstCount::HeldOnce);
        } else {
            if (high < 0x100)
                return String::createNarrowed(core_, chars, int32_t(n), content, FirstCount::HeldOnce);
            return String::create(core_->gc(), chars, int32_t(n), kWidth16, AsciiContent::Unknown, 0,
                                  FirstCount::HeldOnce);
        }
    }

    // Where the text's characters of a key or short value are looked for
    // in a cache: the first eight bytes (zero-padded; with the length they
    // are the whole of a string of eight bytes or fewer) and a hash of
    // them, the last eight and the length.
    struct Probe {
        uint64_t head;
        uint64_t mix;
    };
    static Probe probe(const Unit* chars, size_t n) {
        size_t bytes = n * sizeof(Unit);
        uint64_t head = 0;
        if (n > 0)  // an empty string's characters may be no pointer at all
            std::memcpy(&head, chars, bytes < 8 ? bytes : 8);
        uint64_t tail = 0;
        if (bytes > 8)
            std::memcpy(&tail, reinterpret_cast<const uint8_t*>(chars) + bytes - 8, 8);
        return {head, (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull};
    }

    // A remembered string: its characters' head and length, as probe and
    // the text give them.
    struct CacheEntry {
        String* string = nullptr;
        uint64_t head = 0;
        size_t length = 0;
        bool holds(const Probe& p, const Unit* chars, size_t n) const {
            return string && length == n && head == p.head && (n * sizeof(Unit) <= 8 || sameChars(string, chars, n));
        }
    };

    // The value string of n (1 to kShortValueUnits) characters of the
    // text's width: the one made for the same characters before, counted
    // once more for the new holder, or a new one. A new one is remembered
    // (in place of the slot's string) only when the characters the slot
    // missed last hashed alike, most likely the same word met a second
    // time: the unique values records hold (names, numbered addresses)
    // pass through without a store in the cache's list, and without
    // pushing out the repeated words that share their slots. The cache
    // holds its strings through a list the collector sees, so that one a
    // record dropped (its key met again) is not freed while it can still
    // be handed out.
    String* shortValue(const Unit* chars, size_t n, uint32_t high) {
        Probe p = probe(chars, n);
        ValueEntry& slot = values_[p.mix >> (64 - kValueCacheBits)];
        if (slot.entry.holds(p, chars, n)) {
            slot.entry.string->incrementRef();
            return slot.entry.string;
        }
        String* s = newValueString(chars, n, high);
        if (slot.missed != p.mix) {
            slot.missed = p.mix;
            return s;
        }
        heldValues_ = holdIn(heldValues_, kValueCacheSize, size_t(&slot - values_), s);
        slot.entry = CacheEntry{s, p.head, n};
        return s;
    }

    // Drops the short values' cache as the parse ends, so that each string
    // it made is counted by its holders alone from then on.
    void forgetValues() {
        if (heldValues_)
            heldValues_->setLength(0);
        heldValues_ = nullptr;
    }

    // Stores s at slot of list (made, of size slots, on first use), the
    // collector's view of a cache; the list.
    ArrayObject* holdIn(ArrayObject* list, uint32_t size, size_t slot, String* s) {
        if (!list) {
            list = newArray(toplevel_, size);
            for (uint32_t i = 0; i < size; ++i)
                list->push(kNullObject);
        }
        list->set(uint32_t(slot), stringToValue(s));
        return list;
    }

    // Releases the count each held value string was made with (bit i of
    // held: values[i] is one), once what holds them has counted them.
    static void releaseHeld(const ScriptValue* values, uint32_t held) {
        for (; held; held &= held - 1)
            stringOf(values[__builtin_ctz(held)])->decrementRef();
    }

    // The held strings a container has read and not handed over (bit i:
    // values[i]), released when it is left: after the stores that counted
    // them, or as a parse error or a failed store unwinds through it, so
    // that a failed parse leaves them to the reap as any string it made.
    struct Unstored {
        const ScriptValue* values;
        uint32_t mask = 0;
        ~Unstored() { releaseHeld(values, mask); }
    };

    static bool hasUnpairedSurrogate(const char16_t* units, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (!isSurrogate(units[i]))
                continue;
            if (units[i] >= 0xDC00 || i + 1 == n || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return true;
            ++i;
        }
        return false;
    }

    // Steps over units that need no look (neither a quote, a backslash, a
    // control character nor past the end), sixteen at a time, then a word
    // at a time, and then up to the first that does, or'ing them into high.
    void skipPlainUnits(uint32_t& high) {
        constexpr size_t kBlockUnits = 16;
        if (size_t(end_ - at_) >= kBlockUnits) {
            JsonUnitBlock seen, block;
            clearSeen(seen);
            do {
                loadJsonUnitBlock(at_, block);
                if (block.mask) {
                    size_t k = plainUnitsOfBlock<Unit>(block.mask);
                    orUnits<Unit>(block, k, seen);
                    at_ += k;
                    high |= foldSeen<Unit>(seen);
                    return;
                }
                orBlock(block, seen);
                at_ += kBlockUnits;
            } while (size_t(end_ - at_) >= kBlockUnits);
            high |= foldSeen<Unit>(seen);
        }
        uint64_t seen = 0;
        while (size_t(end_ - at_) * sizeof(Unit) >= 8) {
            uint64_t v;
            std::memcpy(&v, at_, sizeof v);
            if (uint64_t special = jsonSpecialLanes<Unit>(v)) {
                size_t k = plainLanesBefore<Unit>(special);
                if (k)
                    seen |= v & (~uint64_t(0) >> (64 - 8 * sizeof(Unit) * k));
                at_ += k;
                break;
            }
            seen |= v;
            at_ += 8 / sizeof(Unit);
        }
        if constexpr (kWide) {
            // The four lanes folded into one: their or.
            seen |= seen >> 32;
            seen |= seen >> 16;
            high |= uint32_t(seen & 0xFFFF);
        } else if (seen & 0x8080808080808080ull) {
            // Each byte's top bit is all that high is tested for.
            high |= 0x80;
        }
    }

    // A key of n characters (Latin-1 bytes or UTF-16 units; high their
    // or), interned: the last keys met are remembered by their characters,
    // compared as the text holds them, so that the keys of records alike
    // are looked up in the VM's table once, not once per record.
    template <typename Char>
    String* key(const Char* chars, size_t n, uint32_t high) {
        if constexpr (sizeof(Char) != sizeof(Unit)) {
            // An 8-bit text's key widened by an escape: not remembered.
            return core_->internStringUTF16(chars, int32_t(n));
        } else {
            Probe p = probe(chars, n);
            CacheEntry& entry = keys_[p.mix >> (64 - kKeyCacheBits)];
            if (entry.holds(p, chars, n))
                return entry.string;
            String* key;
            if constexpr (sizeof(Char) == 1) {
                key = core_->internStringLatin1(reinterpret_cast<const char*>(chars), int32_t(n));
            } else if (high < 0x100) {
                narrowed_.resize(n);
                for (size_t i = 0; i < n; ++i)
                    narrowed_[i] = uint8_t(chars[i]);
                key = core_->internStringLatin1(reinterpret_cast<const char*>(narrowed_.data()), int32_t(n));
            } else {
                key = core_->internStringUTF16(chars, int32_t(n));
            }
            if (high < 0x80)
                key->markAscii();
            // The intern table holds its strings weakly: the remembered ones
            // are also held here.
            heldKeys_ = holdIn(heldKeys_, kKeyCacheSize, size_t(&entry - keys_), key);
            entry = CacheEntry{key, p.head, n};
            return key;
        }
    }

    // Whether string s holds the n characters at chars, in either width.
    static bool sameChars(const String* s, const Unit* chars, size_t n) {
        if (s->is8Bit()) {
            if constexpr (kWide)
                return std::equal(chars, chars + n, s->chars8());
            else
                return std::memcmp(s->chars8(), chars, n) == 0;
        }
        if constexpr (kWide)
            return std::memcmp(s->chars16(), chars, 2 * n) == 0;
        else
            return std::equal(chars, chars + n, s->chars16());
    }

    // Appends the run [from, to) to the collected characters: to bytes_
    // as they are while an 8-bit text's have not been widened, else to
    // units_, each Latin-1 character its unit and UTF-16 units copied, an
    // unpaired surrogate (high at or above 0xD800 says one may be there)
    // becoming U+FFFD, as in the text's UTF-8 form.
    void appendRun(const Unit* from, const Unit* to, uint32_t high, bool widened) {
        size_t n = size_t(to - from);
        if (!n)
            return;
        if constexpr (!kWide) {
            if (!widened) {
                bytes_.insert(bytes_.end(), from, to);
                return;
            }
        }
        size_t old = units_.size();
        units_.resize(old + n);
        char16_t* out = units_.data() + old;
        for (size_t i = 0; i < n; ++i)
            out[i] = char16_t(from[i]);
        if constexpr (kWide) {
            if (high < 0xD800)
                return;
            for (size_t i = 0; i < n; ++i) {
                if (!isSurrogate(out[i]))
                    continue;
                if (out[i] < 0xDC00 && i + 1 < n && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
                    ++i;
                else
                    out[i] = 0xFFFD;
            }
        }
    }

    // Appends an escape's unit; in an 8-bit text one of 0x100 or above
    // widens what was collected into units_.
    void appendUnit(uint32_t unit, bool& widened) {
        if constexpr (!kWide) {
            if (!widened) {
                if (unit < 0x100) {
                    bytes_.push_back(uint8_t(unit));
                    return;
                }
                units_.assign(bytes_.begin(), bytes_.end());
                widened = true;
            }
        }
        units_.push_back(char16_t(unit));
    }

    // The value that starts at the current token; lastHeld_ says whether it
    // is a string held once, which the caller stores and then releases.
    ScriptValue value() {
        ScriptValue v;
        bool held = false;
        switch (token_) {
        case kString:
            held = valueHeld_;
            valueHeld_ = false;  // taken: its caller stores and releases it
            v = value_;
            break;
        case kNumber:
            v = value_;
            break;
        case kTrue: v = kTrueValue; break;
        case kFalse: v = kFalseValue; break;
        case kNull: v = kNullObject; break;
        case '[': v = array(); break;
        case '{': v = object(); break;
        default: fail();
        }
        next();
        lastHeld_ = held;
        return v;
    }

    // Only arrays and objects nest: the stack is checked as they begin.
    ScriptValue array() {
        core_->checkStackForToplevel(toplevel_);
        ArrayObject* a = newArray(toplevel_);
        next();
        if (token_ == ']')
            return a->toValue();
        // Elements go in a few at a time (one push each, as many pushes of
        // one would); until then the stack holds them, which pins them.
        ScriptValue held[8];
        uint32_t n = 0;
        Unstored counted{held};  // the held strings among them
        for (;;) {
            held[n] = value();
            counted.mask |= uint32_t(lastHeld_) << n;
            n++;
            if (token_ == ']') {
                a->push(held, n);
                return a->toValue();
            }
            if (token_ != ',')
                fail();
            if (n == std::size(held)) {
                a->push(held, n);
                releaseHeld(held, counted.mask);
                n = 0;
                counted.mask = 0;
            }
            next();
        }
    }

    // The members of a record are held until its end (or until
    // kHeldMembers of them are), so that its object's table is made at once
    // with room for all of them; records of more get the room of
    // kOverflowKeys keys.
    static constexpr uint32_t kHeldMembers = 12;
    static constexpr uint32_t kOverflowKeys = 24;

    ScriptValue object() {
        core_->checkStackForToplevel(toplevel_);
        next(StringUse::Key);
        ScriptObject* o = nullptr;
        if (token_ == '}')
            return newPlainObject(0)->toValue();
        // Until they are stored the stack holds the keys and values, which
        // pins them.
        String* heldKeys[kHeldMembers];
        ScriptValue heldValues[kHeldMembers];
        uint32_t n = 0;
        Unstored counted{heldValues};  // the held strings among the values
        for (;;) {
            if (token_ != kString)
                fail();
            String* key = stringOf(value_);
            next();
            if (token_ != ':')
                fail();
            next();
            ScriptValue member = value();
            if (o) {
                setMember(o, key, member);
                if (lastHeld_)
                    releaseHeld(&member, 1);
            } else {
                heldKeys[n] = key;
                heldValues[n] = member;
                counted.mask |= uint32_t(lastHeld_) << n;
                n++;
            }
            bool end = token_ == '}';
            if (!o && (end || n == kHeldMembers)) {
                o = newPlainObject(end ? n : kOverflowKeys);
                // A table's fill takes the held counts over; the stores one
                // by one count the values, whose held counts then go.
                if (!end || !fillMembers(o, heldKeys, heldValues, n, counted.mask)) {
                    for (uint32_t i = 0; i < n; i++)
                        setMember(o, heldKeys[i], heldValues[i]);
                    releaseHeld(heldValues, counted.mask);
                }
                counted.mask = 0;
            }
            if (end)
                return o->toValue();
            if (token_ != ',')
                fail();
            next(StringUse::Key);
        }
    }

    ScriptObject* newPlainObject(uint32_t keys) {
        ScriptObject* o = static_cast<ObjectClass*>(toplevel_->objectClass())->createPlainObject();
        if (keys)
            o->reserveDynamicTable(keys);
        return o;
    }

    // All of a record's members stored at once into its new table, each
    // under the key setMember would store it under; false (nothing stored)
    // where the table cannot take them so. Records of a key set met before
    // (the same key strings in the same order) take the entries the last
    // one's keys took, found again without a probe. held: the values held
    // once (bit i: values[i]), whose counts the table takes over when this
    // returns true. Out of line: its arrays stay out of the frames of the
    // nesting records.
    [[gnu::noinline]] bool fillMembers(ScriptObject* o, String* const* keys, const ScriptValue* values, uint32_t n,
                                       uint32_t held) {
        ValueHashtable* t = plainObjectTable(o);
        if (!t)
            return false;
        uint64_t signature = n;
        for (uint32_t i = 0; i < n; i++)
            signature = (signature ^ reinterpret_cast<uintptr_t>(keys[i])) * 0x9E3779B97F4A7C15ull;
        size_t slot = size_t(signature >> (64 - kShapeBits));
        Shape& shape = shapes_[slot];
        if (shape.signature == signature && shape.layout.keys == n && std::equal(keys, keys + n, shape.keys) &&
            t->fillLike(shape.layout, shape.tableKeys, values, held)) {
            o->traits()->noteTablePairs(t->capacityPairs());
            return true;
        }
        // The stack holds the keys, which pins them.
        ScriptValue tableKeys[kHeldMembers];
        for (uint32_t i = 0; i < n; i++) {
            String* key = keys[i];
            uint32_t index;
            if (key->parseIndex(index) && index < kMaxIntegerKey)
                tableKeys[i] = uintToValue(index);
            else if (key->parseIndex(index))
                tableKeys[i] = ScriptObject::keyOf(stringToValue(core_->internUint(index)));
            else
                tableKeys[i] = ScriptObject::keyOf(stringToValue(key->isInterned() ? key : core_->internString(key)));
        }
        // A key set is laid out for again the second time it is met in a
        // row in its slot: a document of one record pins nothing.
        bool remember = shape.signature == signature;
        shape.signature = signature;
        shape.layout.keys = 0;
        if (!t->fill(tableKeys, values, n, remember ? &shape.layout : nullptr, held))
            return false;
        if (remember && shape.layout.keys)
            rememberShape(slot, keys, tableKeys, n);
        o->traits()->noteTablePairs(t->capacityPairs());
        return true;
    }

    // Keeps a laid-out key set's strings alive for as long as the parser
    // may compare records with it: a key string that died could be
    // followed by another at its address.
    void rememberShape(size_t slot, String* const* keys, const ScriptValue* tableKeys, uint32_t n) {
        if (!heldShapeKeys_) {
            ScriptValue none[2 * kHeldMembers * kShapeSlots];
            std::fill(std::begin(none), std::end(none), kNullObject);
            heldShapeKeys_ = newArray(toplevel_, none, uint32_t(std::size(none)));
        }
        Shape& shape = shapes_[slot];
        uint32_t base = uint32_t(slot * 2 * kHeldMembers);
        for (uint32_t i = 0; i < n; i++) {
            shape.keys[i] = keys[i];
            shape.tableKeys[i] = tableKeys[i];
            heldShapeKeys_->set(base + 2 * i, stringToValue(keys[i]));
            heldShapeKeys_->set(base + 2 * i + 1, tableKeys[i]);
        }
    }

    void setMember(ScriptObject* o, String* key, ScriptValue member) {
        uint32_t index;
        if (key->parseIndex(index))
            o->setIndexProperty(index, member);
        else
            o->setKeyProperty(stringToValue(key->isInterned() ? key : core_->internString(key)), member);
    }

    Toplevel* toplevel_;
    ExecCore* core_;
    const Unit* end_;
    const Unit* at_;
    int token_ = kEnd;
    ScriptValue value_ = kUndefinedValue;
    bool valueHeld_ = false;  // value_ is a string held once (makeString)
    bool lastHeld_ = false;   // the value value() returned last is
    // The characters of a string with escapes: an 8-bit text's in bytes_
    // until an escape needs 16 bits, the rest in units_.
    std::vector<uint8_t> bytes_;
    std::u16string units_;
    std::vector<uint8_t> narrowed_;  // a wide text's Latin-1 key, narrowed to be interned
    static constexpr int kKeyCacheBits = 8;
    static constexpr uint32_t kKeyCacheSize = 1u << kKeyCacheBits;
    CacheEntry keys_[kKeyCacheSize];
    ArrayObject* heldKeys_ = nullptr;
    // Short value strings by their characters (shortValue): up to 24
    // units, which holds the words records repeat and passes the unique
    // longer texts (descriptions, addresses) by.
    static constexpr size_t kShortValueUnits = 24;
    static constexpr int kValueCacheBits = 8;
    static constexpr uint32_t kValueCacheSize = 1u << kValueCacheBits;
    struct ValueEntry {
        CacheEntry entry;
        uint64_t missed = 0;  // the probe's hash of the characters missed last
    };
    ValueEntry values_[kValueCacheSize];
    ArrayObject* heldValues_ = nullptr;
    // Key sets of records, by a signature of their key strings: the layout
    // their table's fill made, for the next record of the same keys.
    static constexpr int kShapeBits = 4;
    static constexpr uint32_t kShapeSlots = 1u << kShapeBits;
    struct Shape {
        uint64_t signature = 0;
        String* keys[kHeldMembers];
        ScriptValue tableKeys[kHeldMembers];
        ValueHashtable::FillLayout layout;
    };
    Shape shapes_[kShapeSlots];
    ArrayObject* heldShapeKeys_ = nullptr;  // the laid-out sets' keys, pinned
};

}  // namespace

ScriptValue parseJson(Toplevel* toplevel, String* text) {
    if (!text)
        toplevel->throwErrorOf(kClassSyntaxError, kErrorJsonInvalidInput);
    // Parsed in place, in either width: strings are immutable and the
    // caller's reference keeps this one and its characters alive.
    ScriptValue v;
    if (text->is8Bit()) {
        JsonParser<uint8_t> parser(toplevel, text->chars8(), uint32_t(text->length()));
        v = parser.parseText();
    } else {
        JsonParser<char16_t> parser(toplevel, text->chars16(), uint32_t(text->length()));
        v = parser.parseText();
    }
    text->keepAlive();
    return v;
}

}  // namespace tuvo
