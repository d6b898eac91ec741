// JSON text to script values: a recursive-descent parser over the UTF-8
// bytes of the text.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/JSONClass.h"
#include "vm/builtins/JsonPlainBytes.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/TextToNumber.h"
#include "vm/core/UtfConversions.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

enum class StringUse { Value, Key };

class JsonParser {
public:
    JsonParser(Toplevel* toplevel, const uint8_t* bytes, uint32_t length)
        : toplevel_(toplevel), core_(toplevel->core()), bytes_(bytes), end_(bytes + length), at_(bytes) {}

    ScriptValue parseText() {
        next();
        ScriptValue v = value();
        if (token_ != kEnd)
            fail();
        return v;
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

    // use: how a string token will be used (an object's keys are read with
    // StringUse::Key).
    void next(StringUse use = StringUse::Value) {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
        if (at_ == end_) {
            token_ = kEnd;
            return;
        }
        uint8_t c = *at_;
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
        if (size_t(end_ - at_) < n || std::memcmp(at_, text, n) != 0)
            fail();
        at_ += n;
        token_ = token;
    }

    bool digitAt(const uint8_t* p) const { return p < end_ && *p >= '0' && *p <= '9'; }

    // Out of line, as readString: the punctuation that makes up half of
    // the tokens passes through next without their register saves.
    [[gnu::noinline]] void readNumber() {
        const uint8_t* start = at_;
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
            const uint8_t* p = start + (negative ? 1 : 0);
            for (; p < at_ && *p >= '0' && *p <= '9'; ++p)
                n = n * 10 + (*p - '0');
            if (p == at_ && !(negative && n == 0)) {
                value_ = intToValue(negative ? -n : n);
                return;
            }
        }
        double d;
        if (!parseDecimal(TextSpan::narrow(start, length), d, ParseExtent::WholeText))
            d = canonicalNaN();
        // Integral values of int32 range become integer values (not -0;
        // the range test comes first: converting NaN or a large value to
        // int32 is undefined).
        if (d >= -2147483648.0 && d <= 2147483647.0 && double(int32_t(d)) == d && !(d == 0 && std::signbit(d)))
            value_ = intToValue(int32_t(d));
        else
            value_ = core_->doubleToValue(d);
    }

    // The string after its opening quote. Runs without escapes are decoded
    // from UTF-8 as they stand; each \u escape adds one UTF-16 unit. A key
    // is interned: plain ASCII keys straight from the bytes, so that a key
    // met before makes no string at all.
    [[gnu::noinline]] void readString(StringUse use) {
        const uint8_t* run = at_;
        units_.clear();
        bool escaped = false;
        uint8_t high = 0;     // the bytes or'ed: below 0x80 for ASCII text
        uint8_t runHigh = 0;  // the same for the run since the last escape
        for (;;) {
            skipPlainBytes(runHigh);
            if (at_ == end_)
                fail();
            uint8_t c = *at_;
            if (c < 0x20)
                fail();
            if (c == '"')
                break;
            if (c != '\\') {
                runHigh |= c;
                ++at_;
                continue;
            }
            appendRun(run, at_, runHigh);
            high |= runHigh;
            runHigh = 0;
            escaped = true;
            ++at_;
            if (at_ == end_)
                fail();
            c = *at_++;
            switch (c) {
            case '"': case '/': case '\\': units_.push_back(c); break;
            case 'b': units_.push_back('\b'); break;
            case 'f': units_.push_back('\f'); break;
            case 'n': units_.push_back('\n'); break;
            case 'r': units_.push_back('\r'); break;
            case 't': units_.push_back('\t'); break;
            case 'u': {
                if (end_ - at_ < 4)
                    fail();
                uint32_t unit = 0;
                for (int k = 0; k < 4; ++k) {
                    uint8_t h = *at_++;
                    uint32_t digit = h >= '0' && h <= '9' ? h - '0'
                                     : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                     : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                            : 16;
                    if (digit == 16)
                        fail();
                    unit = unit << 4 | digit;
                }
                units_.push_back(char16_t(unit));
                break;
            }
            default:
                fail();
            }
            run = at_;
        }
        const uint8_t* close = at_;
        ++at_;
        high |= runHigh;
        if (!escaped) {
            size_t n = size_t(close - run);
            if (n > size_t(String::kMaxLength))
                toplevel_->raiseMemoryError(kErrorOutOfMemory);
            if (high < 0x80 && use == StringUse::Key) {
                value_ = stringToValue(asciiKey(run, n));
            } else if (high < 0x80) {
                // ASCII is its own Latin-1: no decoding.
                String* ascii = core_->newStringLatin1(reinterpret_cast<const char*>(run), int32_t(n));
                ascii->markAscii();
                value_ = stringToValue(ascii);
            } else {
                value_ = stringToValue(core_->newStringUTF8(run, int32_t(n)));
            }
            return;
        }
        appendRun(run, close, runHigh);
        if (units_.size() > size_t(String::kMaxLength))
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
        value_ = stringToValue(core_->newStringUTF16(units_.data(), int32_t(units_.size())));
    }

    // Steps over bytes that need no look (neither a quote, a backslash, a
    // control character nor past the end), eight at a time and then up to
    // the first that does, or'ing them into high.
    void skipPlainBytes(uint8_t& high) {
        uint64_t seen = 0;
        while (end_ - at_ >= 8) {
            uint64_t v;
            std::memcpy(&v, at_, sizeof v);
            if (uint64_t special = jsonSpecialBytes(v)) {
                size_t k = plainBytesBefore(special);
                if (k)
                    seen |= v & (~uint64_t(0) >> (64 - 8 * k));
                at_ += k;
                break;
            }
            seen |= v;
            at_ += 8;
        }
        // Each byte's top bit is all that high is tested for.
        if (seen & 0x8080808080808080ull)
            high |= 0x80;
    }

    // A key of plain ASCII, interned: the last keys met are remembered by
    // their bytes, so that the keys of records alike are looked up in the
    // VM's table once, not once per record.
    String* asciiKey(const uint8_t* bytes, size_t n) {
        uint64_t head = 0;
        std::memcpy(&head, bytes, n < 8 ? n : 8);
        uint64_t tail = 0;
        if (n > 8)
            std::memcpy(&tail, bytes + n - 8, 8);
        uint64_t mix = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull;
        KeyEntry& entry = keys_[mix >> (64 - kKeyCacheBits)];
        if (entry.key && entry.length == n && entry.head == head &&
            (n <= 8 || std::memcmp(entry.key->chars8(), bytes, n) == 0))
            return entry.key;
        String* key = core_->internStringLatin1(reinterpret_cast<const char*>(bytes), int32_t(n));
        if (!key->is8Bit())
            return key;
        key->markAscii();
        // The intern table holds its strings weakly: the remembered ones
        // are also held here, in a list the collector sees.
        if (!heldKeys_) {
            heldKeys_ = newArray(toplevel_, kKeyCacheSize);
            for (uint32_t i = 0; i < kKeyCacheSize; ++i)
                heldKeys_->push(kNullObject);
        }
        size_t slot = size_t(&entry - keys_);
        heldKeys_->set(uint32_t(slot), stringToValue(key));
        entry = KeyEntry{key, head, n};
        return key;
    }

    void appendRun(const uint8_t* from, const uint8_t* to, uint8_t high) {
        size_t n = size_t(to - from);
        if (!n)
            return;
        if (high < 0x80) {
            // ASCII: each byte is its own unit.
            size_t old = units_.size();
            units_.resize(old + n);
            for (size_t i = 0; i < n; ++i)
                units_[old + i] = from[i];
            return;
        }
        int64_t count = utf8ToUtf16(from, n, nullptr, 0, TextDecoding::Lenient);
        size_t old = units_.size();
        units_.resize(old + size_t(count));
        utf8ToUtf16(from, n, units_.data() + old, size_t(count), TextDecoding::Lenient);
    }

    ScriptValue value() {
        ScriptValue v;
        switch (token_) {
        case kString:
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
        for (;;) {
            held[n++] = value();
            if (token_ == ']') {
                a->push(held, n);
                return a->toValue();
            }
            if (token_ != ',')
                fail();
            if (n == std::size(held)) {
                a->push(held, n);
                n = 0;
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
            } else {
                heldKeys[n] = key;
                heldValues[n] = member;
                n++;
            }
            bool end = token_ == '}';
            if (!o && (end || n == kHeldMembers)) {
                o = newPlainObject(end ? n : kOverflowKeys);
                for (uint32_t i = 0; i < n; i++)
                    setMember(o, heldKeys[i], heldValues[i]);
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

    void setMember(ScriptObject* o, String* key, ScriptValue member) {
        uint32_t index;
        if (key->parseIndex(index))
            o->setIndexProperty(index, member);
        else
            o->setKeyProperty(stringToValue(key->isInterned() ? key : core_->internString(key)), member);
    }

    Toplevel* toplevel_;
    ExecCore* core_;
    const uint8_t* bytes_;
    const uint8_t* end_;
    const uint8_t* at_;
    int token_ = kEnd;
    ScriptValue value_ = kUndefinedValue;
    std::u16string units_;
    static constexpr int kKeyCacheBits = 8;
    static constexpr uint32_t kKeyCacheSize = 1u << kKeyCacheBits;
    struct KeyEntry {
        String* key = nullptr;
        uint64_t head = 0;  // the first eight bytes, zero-padded
        size_t length = 0;
    };
    KeyEntry keys_[kKeyCacheSize];
    ArrayObject* heldKeys_ = nullptr;
};

}  // namespace

ScriptValue parseJson(Toplevel* toplevel, String* text) {
    if (!text)
        toplevel->throwErrorOf(kClassSyntaxError, kErrorJsonInvalidInput);
    // 8-bit text without a character above 0x7F is its own UTF-8: it is
    // parsed in place (the caller's reference keeps it alive).
    if (text->is8Bit()) {
        const uint8_t* chars = text->chars8();
        size_t n = size_t(text->length());
        bool ascii = text->isAscii();
        if (!ascii) {
            uint8_t high = 0;
            for (size_t i = 0; i < n; ++i)
                high |= chars[i];
            ascii = high < 0x80;
        }
        if (ascii) {
            JsonParser parser(toplevel, chars, uint32_t(n));
            ScriptValue v = parser.parseText();
            text->keepAlive();
            return v;
        }
    }
    Utf8Text utf8(toplevel, text);
    JsonParser parser(toplevel, utf8.bytes(), utf8.length());
    return parser.parseText();
}

}  // namespace tuvo
