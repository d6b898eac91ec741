// Script values to JSON text. The text grows outside the collected heap in
// the units of the String it becomes (8-bit until a wider character comes)
// and is copied into that String once at the end; the objects being
// written form the cycle set (a value shared but not cyclic is written
// each time it is met).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/JSONClass.h"
#include "vm/builtins/JsonPlainBytes.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/PlainObjectTable.h"
#include "vm/builtins/PublicMembers.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/NumberToText.h"
#include "vm/core/Namespace.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/TraitsMetadata.h"

namespace tuvo {

namespace {

// The text being written, in the units of the String it becomes: 8-bit
// (Latin-1) while every unit fits, 16-bit from the first one that does not.
// It grows in chunks that are never moved (growth copies nothing) and is
// copied once into its String. Lengths count units and stop at the string
// limits (MemoryError 1000, checked before anything is kept): the longest
// string, and for 16-bit text the most bytes a string may hold.
class JsonText {
public:
    explicit JsonText(Toplevel* toplevel) : toplevel_(toplevel) {}

    // ASCII written in the text's width straight into the open chunk
    // while it has room; the rest out of line.
    void ascii(const char* text, size_t n) {
        if (size_t(end_ - pos_) >= (n << wide_)) {
            if (!wide_) {
                std::memcpy(pos_, text, n);
                pos_ += n;
                return;
            }
            for (size_t i = 0; i < n; ++i) {
                char16_t u = uint8_t(text[i]);
                std::memcpy(pos_ + 2 * i, &u, 2);
            }
            pos_ += 2 * n;
            return;
        }
        latin1(reinterpret_cast<const uint8_t*>(text), n);
    }
    void ascii(char c) {
        if (size_t(end_ - pos_) >= 2) {
            if (!wide_) {
                *pos_++ = uint8_t(c);
            } else {
                char16_t u = uint8_t(c);
                std::memcpy(pos_, &u, 2);
                pos_ += 2;
            }
            return;
        }
        asciiAtChunkEnd(c);
    }
    // ascii of a character at the end of a chunk: out of line, as latin1
    // is, so that the appends stay small enough to inline.
    [[gnu::noinline]] void asciiAtChunkEnd(char c) { latin1(reinterpret_cast<const uint8_t*>(&c), 1); }
    [[gnu::noinline]] void latin1(const uint8_t* units, size_t n) {
        room(n);
        if (!wide_) {
            put(units, n);
            return;
        }
        // Each character widened straight into the open chunk.
        while (n > 0) {
            if (pos_ == end_)
                next();
            size_t k = std::min(n, size_t(end_ - pos_) / 2);
            for (size_t i = 0; i < k; ++i) {
                char16_t u = units[i];
                std::memcpy(pos_ + 2 * i, &u, 2);
            }
            pos_ += 2 * k;
            units += k;
            n -= k;
        }
    }
    void units(const uint8_t* p, size_t n) { latin1(p, n); }
    void units(const char16_t* p, size_t n) { utf16(p, n); }
    void utf16(const char16_t* units, size_t n) {
        room(n);
        if (!wide_) {
            uint8_t narrower[256];
            while (n > 0 && *units < 0x100) {
                size_t k = 0;
                while (k < n && k < std::size(narrower) && units[k] < 0x100) {
                    narrower[k] = uint8_t(units[k]);
                    ++k;
                }
                put(narrower, k);
                units += k;
                n -= k;
            }
            if (n == 0)
                return;
            widen();
        }
        put(units, n * 2);
    }
    void unit(char16_t u) { utf16(&u, 1); }
    // Writes units as a quoted string when none of them needs an escape
    // (nor, of UTF-16 units, is half of a surrogate pair) and the open chunk
    // takes them all in the text's width; false (nothing written)
    // otherwise, and for UTF-16 units into an 8-bit text (which they may
    // widen).
    bool quotedPlain(const uint8_t* units, size_t n) {
        if (wide_)
            return quotedPlainWide(units, n);
        if (n + 2 > size_t(end_ - pos_))
            return false;
        uint8_t* out = pos_ + 1;
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            JsonUnitBlock block;
            loadJsonUnitBlock(units + i, block);
            if (block.mask)
                return false;
            std::memcpy(out + i, units + i, 16);
        }
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, units + i, sizeof v);
            if (hasJsonSpecialByte(v))
                return false;
            std::memcpy(out + i, &v, sizeof v);
        }
        for (; i < n; ++i) {
            if (!kJsonPlainBytes.plain[units[i]])
                return false;
            out[i] = units[i];
        }
        pos_[0] = '"';
        out[n] = '"';
        pos_ = out + n + 1;
        return true;
    }
    bool quotedPlain(const char16_t* units, size_t n) { return wide_ && quotedPlainWide(units, n); }

    // quotedPlain into a 16-bit text: Latin-1 characters widened, UTF-16
    // units copied, sixteen at a time.
    template <typename Unit>
    bool quotedPlainWide(const Unit* units, size_t n) {
        if (2 * (n + 2) > size_t(end_ - pos_))
            return false;
        uint8_t* out = pos_ + 2;
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            JsonUnitBlock block;
            loadJsonUnitBlock<Unit, Surrogates::Special>(units + i, block);
            if (block.mask)
                return false;
            if constexpr (sizeof(Unit) == 2) {
                std::memcpy(out + 2 * i, units + i, 32);
            } else {
#if defined(__SSE2__)
                __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(block.low, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(block.low, zero));
#else
                for (size_t k = 0; k < 16; ++k) {
                    char16_t u = units[i + k];
                    std::memcpy(out + 2 * (i + k), &u, 2);
                }
#endif
            }
        }
        for (; i < n; ++i) {
            uint32_t c = units[i];
            if (c < 0x20 || c == '"' || c == '\\' || (sizeof(Unit) == 2 && (c & 0xF800) == 0xD800))
                return false;
            char16_t u = char16_t(c);
            std::memcpy(out + 2 * i, &u, 2);
        }
        char16_t quote = '"';
        std::memcpy(pos_, &quote, 2);
        std::memcpy(out + 2 * n, &quote, 2);
        pos_ = out + 2 * n + 2;
        return true;
    }

    String* finish(GC* gc) {
        close();
        // Appends inside a chunk skip the check; it is made here for them.
        room(0);
        size_t units = bytes_ >> (wide_ ? 1 : 0);
        bool ascii = !wide_;
        for (size_t c = 0; ascii && c < chunks_.size(); ++c)
            ascii = isAsciiRun(chunks_[c].bytes.get(), chunks_[c].used);
        String* s = String::create(gc, nullptr, int32_t(units), wide_ ? kWidth16 : kWidth8, ascii ? AsciiContent::AllAscii : AsciiContent::Unknown, 0);
        // A new string's buffer is ours to fill.
        auto* out = static_cast<uint8_t*>(const_cast<void*>(s->chars()));
        for (const Chunk& c : chunks_) {
            std::memcpy(out, c.bytes.get(), c.used);
            out += c.used;
        }
        return s;
    }

private:
    static constexpr size_t kChunkBytes = 64 * 1024;
    // Whether no byte of the n at p is 0x80 or above, eight at a time.
    static bool isAsciiRun(const uint8_t* p, size_t n) {
        uint64_t seen = 0;
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            uint64_t w[4];
            std::memcpy(w, p + i, sizeof w);
            seen |= w[0] | w[1] | w[2] | w[3];
            if (seen & 0x8080808080808080ull)
                return false;
        }
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            seen |= w;
        }
        for (; i < n; ++i)
            seen |= p[i];
        return (seen & 0x8080808080808080ull) == 0;
    }
    // Chunks come from the C heap, whose free lists hand the same blocks to
    // the next call (the heap's large blocks would be fresh pages each time).
    struct ChunkBytes {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    struct Chunk {
        std::unique_ptr<uint8_t[], ChunkBytes> bytes;
        size_t used;
    };

    size_t units() const { return (bytes_ + size_t(pos_ - start_)) >> (wide_ ? 1 : 0); }
    void room(size_t more) {
        size_t limit = wide_ ? size_t(String::kMaxLength) / 2 : size_t(String::kMaxLength);
        if (units() + more > limit)
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
    }
    // Appends bytes (whole units) across chunks.
    void put(const void* data, size_t n) {
        auto* p = static_cast<const uint8_t*>(data);
        while (n > 0) {
            if (pos_ == end_)
                next();
            size_t k = std::min(n, size_t(end_ - pos_));
            std::memcpy(pos_, p, k);
            pos_ += k;
            p += k;
            n -= k;
        }
    }
    // Records the open chunk's fill.
    void close() {
        if (!chunks_.empty() && start_) {
            chunks_.back().used = size_t(pos_ - start_);
            bytes_ += chunks_.back().used;
            start_ = pos_ = end_ = nullptr;
        }
    }
    void next() {
        close();
        auto* block = static_cast<uint8_t*>(std::malloc(kChunkBytes));
        if (!block)
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
        chunks_.push_back({std::unique_ptr<uint8_t[], ChunkBytes>(block), 0});
        start_ = pos_ = chunks_.back().bytes.get();
        end_ = start_ + kChunkBytes;
    }
    // From here on every unit takes two bytes: the text so far is widened.
    void widen() {
        if (units() > size_t(String::kMaxLength) / 2)
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
        close();
        std::vector<Chunk> narrow;
        narrow.swap(chunks_);
        bytes_ = 0;
        wide_ = true;
        for (const Chunk& c : narrow)
            for (size_t i = 0; i < c.used; ++i) {
                char16_t u = c.bytes[i];
                put(&u, 2);
            }
    }

    Toplevel* toplevel_;
    bool wide_ = false;
    std::vector<Chunk> chunks_;
    size_t bytes_ = 0;  // bytes of the closed chunks
    uint8_t* start_ = nullptr;
    uint8_t* pos_ = nullptr;
    uint8_t* end_ = nullptr;
};

class JsonWriter {
public:
    JsonWriter(Toplevel* toplevel, ArrayObject* propertyList, ScriptValue replacer, String* gap)
        : toplevel_(toplevel),
          core_(toplevel->core()),
          propertyList_(propertyList),
          replacer_(replacer),
          gap_(unitsOf(gap)),
          toJson_(core_->internStringLatin1("toJSON")),
          transient_(core_->internStringLatin1("Transient")),
          text_(toplevel) {}

    // False when the value writes nothing.
    bool write(ScriptValue value) {
        ScriptObject* holder = static_cast<ObjectClass*>(toplevel_->objectClass())->createPlainObject();
        String* empty = core_->internStringLatin1("");
        holder->setKeyProperty(stringToValue(empty), value);
        return member(value, stringToValue(empty), holder->toValue(), Place::Alone, Key::Omitted);
    }

    String* finish() { return text_.finish(core_->gc()); }

private:
    // Where a written value stands: alone (the whole text, or after a key),
    // first in its array or object, or after an earlier one.
    enum class Place { Alone, First, Later };

    // The gap's units, with unpaired surrogates as U+FFFD like any text
    // written.
    std::u16string unitsOf(String* s) {
        std::u16string units;
        if (!s)
            return units;
        for (int32_t i = 0; i < s->length(); ++i)
            units.push_back(char16_t(s->charAt(i)));
        s->keepAlive();
        return withoutUnpairedSurrogates(units.data(), units.size());
    }
    static bool isLead(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
    static bool isTrail(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
    static std::u16string withoutUnpairedSurrogates(const char16_t* p, size_t n) {
        std::u16string out(p, n);
        for (size_t i = 0; i < n; ++i) {
            if (isLead(p[i]) && i + 1 < n && isTrail(p[i + 1]))
                ++i;
            else if (isLead(p[i]) || isTrail(p[i]))
                out[i] = 0xFFFD;
        }
        return out;
    }

    // The separator before a value in an array or object: a comma after an
    // earlier one, then with a gap a new line and the indentation.
    void separate(Place place) {
        if (place == Place::Later)
            text_.ascii(',');
        if (place != Place::Alone && !gap_.empty()) {
            text_.ascii('\n');
            text_.utf16(indent_.data(), indent_.size());
        }
    }

    // The escape of a unit that cannot be written as it is, else null.
    static const char* escapeOf(uint32_t c, char (&buffer)[8]) {
        switch (c) {
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\f': return "\\f";
        case '\r': return "\\r";
        case '"': return "\\\"";
        case '\\': return "\\\\";
        default: break;
        }
        if (c >= 0x20)
            return nullptr;
        std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
        return buffer;
    }

    // A quoted string: runs that need no escape are copied whole; paired
    // surrogates stay, unpaired ones become U+FFFD.
    void quote(String* s) {
        if (s->is8Bit() ? text_.quotedPlain(s->chars8(), size_t(s->length()))
                        : text_.quotedPlain(s->chars16(), size_t(s->length()))) {
            s->keepAlive();
            return;
        }
        text_.ascii('"');
        if (s->is8Bit())
            quoteUnits(s->chars8(), size_t(s->length()));
        else
            quoteUnits(s->chars16(), size_t(s->length()));
        s->keepAlive();
        text_.ascii('"');
    }

    // The units of a quoted string, a plain run at a time, each run found
    // a word of units at a time and written whole; what ends a run (an
    // escape, or in 16-bit text half of a surrogate pair) is written by
    // itself.
    template <typename Unit>
    void quoteUnits(const Unit* p, size_t n) {
        constexpr bool kWide = sizeof(Unit) == 2;
        char buffer[8];
        size_t i = 0;
        while (i < n) {
            size_t run = plainUnits(p + i, n - i);
            if (run) {
                text_.units(p + i, run);
                i += run;
                if (i == n)
                    return;
            }
            uint32_t c = p[i];
            if constexpr (kWide) {
                if (isLead(char16_t(c)) && i + 1 < n && isTrail(p[i + 1])) {
                    text_.units(p + i, 2);
                    i += 2;
                    continue;
                }
                if (isLead(char16_t(c)) || isTrail(char16_t(c))) {
                    text_.unit(0xFFFD);
                    ++i;
                    continue;
                }
            }
            const char* escape = escapeOf(c, buffer);
            text_.ascii(escape, std::strlen(escape));
            ++i;
        }
    }

    // How many units from p on are written as they stand: none is a
    // quote, a backslash or below 0x20, nor (16-bit) half of a surrogate
    // pair.
    template <typename Unit>
    static size_t plainUnits(const Unit* p, size_t n) {
        constexpr size_t kLanes = 8 / sizeof(Unit);
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            JsonUnitBlock block;
            loadJsonUnitBlock<Unit, Surrogates::Special>(p + i, block);
            if (block.mask)
                return i + plainUnitsOfBlock<Unit>(block.mask);
        }
        for (; i + kLanes <= n; i += kLanes) {
            uint64_t v;
            std::memcpy(&v, p + i, sizeof v);
            uint64_t special = jsonSpecialLanes<Unit>(v);
            if constexpr (sizeof(Unit) == 2)
                special |= surrogateLanes(v);
            if (special)
                return i + plainLanesBefore<Unit>(special);
        }
        for (; i < n; ++i) {
            uint32_t c = p[i];
            if (c < 0x20 || c == '"' || c == '\\' || (sizeof(Unit) == 2 && (c & 0xF800) == 0xD800))
                return i;
        }
        return n;
    }

    String* keyText(ScriptValue key) {
        return isStringValue(key) ? stringOf(key) : core_->valueToString(key);
    }

    // A public property of any value (primitives through their class):
    // undefined when it has none.
    ScriptValue publicProperty(ScriptValue object, String* name) {
        if (isObjectValue(object) && readsFromTables(objectOf(object)->traits(), name)) {
            // A plain Object declares no binding of these names, nor does an
            // Array of toJSON (asked once per call), nor do prototypes of
            // either kind: along such a chain a read is the first of their
            // tables that holds the name.
            ScriptValue key = ScriptObject::keyOf(stringToValue(name));
            ScriptObject* p = objectOf(object);
            ScriptValue v;
            if (p->lookupOwnProperty(key, &v))
                return v;
            ScriptObject* chain = p->proto();
            const bool asksToJson = name == toJson_;
            if (asksToJson && chain && (chain == plainChains_[0] || chain == plainChains_[1]))
                return kUndefinedValue;
            for (p = chain; p && readsFromTables(p->traits(), name); p = p->proto()) {
                if (p->lookupOwnProperty(key, &v))
                    return v;
            }
            if (!p) {
                if (asksToJson && chain)
                    plainChains_[chain == plainChains_[0] ? 0 : (nextChain_++ & 1)] = chain;
                return kUndefinedValue;
            }
        }
        // Past this point a read may run script code.
        ScriptValue v = propertyByLookup(object, name);
        forgetChains();
        return v;
    }

    // publicProperty of a value whose read may run script code.
    ScriptValue propertyByLookup(ScriptValue object, String* name) {
        Traits* plain = core_->builtinTraits(kBuiltinObject);
        // The names of XML values select their children; their functions
        // (toJSON among them) are those of the prototype chain.
        if (core_->isObjectOfBuiltinType(object, kBuiltinXML) || core_->isObjectOfBuiltinType(object, kBuiltinXMLList)) {
            ScriptValue key = ScriptObject::keyOf(stringToValue(name));
            for (ScriptObject* p = objectOf(object)->proto(); p; p = p->proto()) {
                ScriptValue v;
                if (p->hasDynamicTable() && p->lookupOwnProperty(key, &v))
                    return v;
            }
            return kUndefinedValue;
        }
        Multiname m(core_->publicNamespaces(), name);
        DispatchTable* table = toplevel_->toDispatchTable(object);
        // A plain Object reads a missing name as undefined (its prototype
        // chain included): one lookup.
        if (isObjectValue(object) && objectOf(object)->traits() == plain)
            return toplevel_->getProperty(object, m, table);
        if (!toplevel_->hasProperty(object, m, table)) {
            // Declared getters answer hasProperty as well; a miss is undefined.
            return kUndefinedValue;
        }
        return toplevel_->getProperty(object, m, table);
    }

    // Whether a read of name from an object of type t is a lookup in its
    // dynamic table alone: a plain Object's (it declares nothing), or an
    // exact Array's for toJSON when Array declares no toJSON.
    bool readsFromTables(Traits* t, String* name) {
        if (t == core_->builtinTraits(kBuiltinObject))
            return true;
        if (name != toJson_ || t != core_->builtinTraits(kBuiltinArray))
            return false;
        if (arrayBindsToJson_ < 0) {
            Multiname m(core_->publicNamespaces(), toJson_);
            arrayBindsToJson_ = toplevel_->findBinding(t, m) != kBindNone ? 1 : 0;
        }
        return arrayBindsToJson_ == 0;
    }

    ScriptValue callFunction(ScriptValue f, ScriptValue receiver, ScriptValue* args, int32_t argc) {
        ScriptValue argv[3] = {receiver, argc > 0 ? args[0] : kUndefinedValue, argc > 1 ? args[1] : kUndefinedValue};
        ScriptValue result = objectOf(f)->call(argc, argv);
        forgetChains();
        return result;
    }

    bool isFunction(ScriptValue v) {
        if (!isObjectValue(v))
            return false;
        // Plain Objects and Arrays, most of what is written, are no functions.
        Traits* t = objectOf(v)->traits();
        if (t == core_->builtinTraits(kBuiltinObject) || t == core_->builtinTraits(kBuiltinArray))
            return false;
        return toplevel_->functionClass()->isInstance(v);
    }

    // Whether a member is written with its key (an object's property) or
    // alone (an array's element, the top value).
    enum class Key { Omitted, Written };
    // Writes the member key of holder with value at its place; false when
    // nothing was written.
    bool member(ScriptValue value, ScriptValue key, ScriptValue holder, Place place, Key written) {
        bool withKey = written == Key::Written;
        core_->checkStackForToplevel(toplevel_);
        // Only objects are asked for toJSON (as ECMAScript does): strings,
        // numbers and booleans are written as they are.
        if (isObjectValue(value)) {
            ScriptValue toJson = publicProperty(value, toJson_);
            if (isFunction(toJson)) {
                ScriptValue k = stringToValue(keyText(key));
                value = callFunction(toJson, value, &k, 1);
            }
        }
        if (!isNullOrUndefined(replacer_)) {
            ScriptValue args[2] = {stringToValue(keyText(key)), value};
            value = callFunction(replacer_, holder, args, 2);
        }
        if (value == kUndefinedValue || isNamespaceValue(value) || isFunction(value))
            return false;
        separate(place);
        if (withKey)
            writeKey(keyText(key));
        writeValue(value);
        return true;
    }

    // Whether member would write value as it stands, with no call (no
    // replacer, and a value asked for no toJSON that writes something):
    // null, a boolean, a string or a number.
    bool isSimple(ScriptValue value) const {
        return isNullOrUndefined(replacer_) &&
               (isNull(value) || isStringValue(value) || isNumberValue(value) || value == kTrueValue || value == kFalseValue);
    }

    // The key and a simple value of an object's member, as member writes
    // them.
    void simpleMember(String* key, ScriptValue value, Place place) {
        separate(place);
        writeKey(key);
        writeValue(value);
    }

    void writeKey(String* key) {
        quote(key);
        text_.ascii(':');
        if (!gap_.empty())
            text_.ascii(' ');
    }

    // A value's text after its key, once toJSON and the replacer are done.
    void writeValue(ScriptValue value) {
        if (isNullOrUndefined(value)) {
            text_.ascii("null", 4);
        } else if (value == kTrueValue || value == kFalseValue) {
            value == kTrueValue ? text_.ascii("true", 4) : text_.ascii("false", 5);
        } else if (isStringValue(value)) {
            quote(stringOf(value));
        } else if (isObjectValue(value) && valueTag(value) == kTagObject) {
            ScriptObject* o = objectOf(value);
            // Arrays and vectors of every element type are written by index
            // up to their length; their other members are not written.
            // (A record, an instance of Object itself, is no vector: the
            // vector test's walk of the class chain is for the others.)
            if (ScriptObject* a = o->asArray())
                writeArray(a);
            else if (o->traits()->builtinType() != kBuiltinObject && isVectorObject(o))
                writeArray(o);
            else
                writeObject(o);
        } else if (isIntegerValue(value)) {
            // Integer words print as their digits without a String between.
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, integerPayload(value)).ptr;
            text_.ascii(digits, size_t(end - digits));
        } else {
            double d = core_->valueToNumber(value);
            if (std::isnan(d) || std::isinf(d)) {
                text_.ascii("null", 4);
            } else if (isNumberValue(value) || isFloatValue(value)) {
                // The number's default text, written without a String.
                char digits[kNumberTextCapacity];
                text_.ascii(digits, size_t(doubleToString(kDoubleShortest, 15, d, digits)));
            } else {
                quoteless(core_->valueToString(value));
            }
        }
    }

    // A value's text as it is (no quotes, no escapes).
    void quoteless(String* s) {
        std::u16string units = unitsOf(s);
        text_.utf16(units.data(), units.size());
    }

    // Enters an object into the cycle set and the indentation one level in.
    struct Level {
        JsonWriter& w;
        ScriptObject* object;
        size_t outer;
        Level(JsonWriter& writer, ScriptObject* o) : w(writer), object(o), outer(writer.indent_.size()) {
            std::vector<ScriptObject*>& open = w.writing_;
            auto scanned = open.begin() + std::ptrdiff_t(std::min(open.size(), kScannedLevels));
            if (std::find(open.begin(), scanned, o) != scanned || (!w.deepWriting_.empty() && w.deepWriting_.count(o)))
                w.toplevel_->raiseTypeError(kErrorJsonCyclicStructure);
            if (open.size() >= kScannedLevels)
                w.deepWriting_.insert(o);
            open.push_back(o);
            w.indent_ += w.gap_;
        }
        ~Level() {
            if (w.writing_.size() > kScannedLevels)
                w.deepWriting_.erase(object);
            w.writing_.pop_back();
            w.indent_.resize(outer);
        }
        // The line break and the outer indentation before the closing
        // bracket of a non-empty array or object.
        void close() {
            if (w.gap_.empty())
                return;
            w.text_.ascii('\n');
            w.text_.utf16(w.indent_.data(), outer);
        }
    };

    void writeArray(ScriptObject* a) {
        Level level(*this, a);
        uint32_t n = a->getLength();
        text_.ascii('[');
        for (uint32_t i = 0; i < n; ++i) {
            core_->pollInterruptInLoop(toplevel_, i);
            Place place = i == 0 ? Place::First : Place::Later;
            ScriptValue element = a->getIndexProperty(i);
            if (isSimple(element)) {
                separate(place);
                writeValue(element);
            } else if (!member(element, uintToValue(i), a->toValue(), place, Key::Omitted)) {
                separate(place);
                text_.ascii("null", 4);
            }
        }
        if (n > 0)
            level.close();
        text_.ascii(']');
    }

    void writeObject(ScriptObject* o) {
        Level level(*this, o);
        Place place = Place::First;
        text_.ascii('{');
        auto one = [&](String* name, ScriptValue value) {
            if (member(value, stringToValue(name), o->toValue(), place, Key::Written))
                place = Place::Later;
        };
        if (propertyList_) {
            uint32_t n = propertyList_->getLength();
            for (uint32_t i = 0; i < n; ++i) {
                ScriptValue entry = propertyList_->getIndexProperty(i);
                String* name = isStringValue(entry) ? stringOf(entry)
                               : isIntegerValue(entry) ? core_->valueToString(entry)
                                                       : nullptr;
                if (name)
                    one(name, publicProperty(o->toValue(), core_->internString(name)));
            }
        } else {
            // The cache's entries stay where they are as it grows.
            for (String* name : sealedMembers(o->traits()))
                one(name, publicProperty(o->toValue(), name));
            if (ValueHashtable* t = plainObjectTable(o)) {
                ScriptValue name, value;
                for (int32_t i = nextPlainMember(core_, t, 0, name, value); i > 0;
                     i = nextPlainMember(core_, t, i, name, value)) {
                    if (!isStringValue(name) && !isIntegerValue(name))
                        continue;
                    if (isSimple(value)) {
                        simpleMember(keyText(name), value, place);
                        place = Place::Later;
                    } else {
                        one(keyText(name), value);
                    }
                }
            } else if (o->traits()->isDynamic()) {
                // Each step may run script code (a proxy's).
                for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
                    forgetChains();
                    ScriptValue name = o->nextName(i);
                    forgetChains();
                    if (!isStringValue(name) && !isIntegerValue(name))
                        continue;
                    ScriptValue value = o->nextValue(i);
                    forgetChains();
                    one(keyText(name), value);
                }
            }
        }
        if (place == Place::Later)
            level.close();
        text_.ascii('}');
    }

    // The readable public variables, constants and getters the type
    // declares (its bases' included), without those marked [Transient]:
    // variables by slot, then accessors by dispatch index.
    // Made once per class for the whole call (a class's members do not
    // change while it runs).
    const std::vector<String*>& sealedMembers(Traits* t) {
        // Most objects of a document share one class: the last answer is
        // kept (the map's entries never move).
        if (t == lastSealedTraits_)
            return *lastSealed_;
        auto cached = sealedCache_.find(t);
        if (cached == sealedCache_.end())
            cached = sealedCache_.emplace(t, findSealedMembers(t)).first;
        lastSealedTraits_ = t;
        lastSealed_ = &cached->second;
        return cached->second;
    }

    std::vector<String*> findSealedMembers(Traits* t) {
        std::vector<std::pair<uint64_t, String*>> found;
        for (const PublicMember& m : publicMembers(t, transient_)) {
            uint32_t kind = bindingKind(m.binding);
            bool slot = kind == kBindVar || kind == kBindConst;
            if ((!slot && kind != kBindGetter && kind != kBindGetSet) || m.transient)
                continue;
            found.push_back({(uint64_t(slot ? 0 : 1) << 32) | bindingIndex(m.binding), m.name});
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<String*> names;
        for (auto& f : found)
            names.push_back(f.second);
        return names;
    }

    Toplevel* toplevel_;
    ExecCore* core_;
    ArrayObject* propertyList_;
    ScriptValue replacer_;
    std::u16string gap_;
    std::u16string indent_;
    String* toJson_;
    String* transient_;
    int arrayBindsToJson_ = -1;  // unknown until first asked
    // Prototype chains whose tables were all found without a toJSON since
    // script code last ran (none can gain one before it runs again): the
    // chains of plain Objects and of Arrays, one read each instead of a
    // probe of every table. Only compared, never followed.
    ScriptObject* plainChains_[2] = {nullptr, nullptr};
    uint32_t nextChain_ = 0;
    void forgetChains() { plainChains_[0] = plainChains_[1] = nullptr; }
    // The objects being written, outermost first (the cycle check): the
    // first kScannedLevels are compared in turn, the deeper ones are kept
    // in a set as well, so that deep documents stay linear.
    static constexpr size_t kScannedLevels = 32;
    std::vector<ScriptObject*> writing_;
    std::unordered_set<ScriptObject*> deepWriting_;
    std::unordered_map<Traits*, std::vector<String*>> sealedCache_;
    Traits* lastSealedTraits_ = nullptr;
    const std::vector<String*>* lastSealed_ = nullptr;
    JsonText text_;
};

}  // namespace

String* stringifyJson(Toplevel* toplevel, ScriptValue value, ArrayObject* propertyList, ScriptValue replacer,
                      String* gap) {
    JsonWriter writer(toplevel, propertyList, replacer, gap);
    if (!writer.write(value))
        return nullptr;
    return writer.finish();
}

// ---- the class and its natives ----

void* JSONClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) JSONClass(t);
}

JSONClass::JSONClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) { createPrototype(); }

void nativeClass_JSONClass(NativeClassEntry& e) { describeNativeClass<JSONClass, ScriptObject>(e, &JSONClass::createClass); }

ScriptValue native_JSON_parseCore(MethodEnv* env, int32_t, ScriptValue* argv) {
    return parseJson(env->toplevel(), isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
}

ScriptValue native_JSON_stringifySpecializedToString(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptObject* list = isObjectValue(argv[2]) ? objectOf(argv[2])->asArray() : nullptr;
    String* gap = isStringValue(argv[4]) ? stringOf(argv[4]) : env->core()->internStringLatin1("");
    String* text = stringifyJson(env->toplevel(), argv[1], static_cast<ArrayObject*>(list),
                                 isObjectValue(argv[3]) ? argv[3] : kNullObject, gap);
    return text ? stringToValue(text) : kNullObject;
}

ScriptValue native_JSON_throwReplacerError(MethodEnv* env, int32_t, ScriptValue*) {
    env->toplevel()->raiseTypeError(kErrorJsonBadReplacer);
}

}  // namespace tuvo
