// Raz1Value: the legacy (ActionScript 1 and 2) value word. The low three
// bits tell its kind:
//   0 integer: a 29-bit signed value shifted left by 3
//   1 pointer to a collected double box
//   2 special, told by the low five bits: 2 undefined, 10 null, 18 false,
//     50 true (a boolean is true when the word is 32 or more)
//   3 clip reference: pointer to the clip's Raz1TargetRef
//   4 string: pointer to a WideString
//   5 interned string (a name): pointer to a WideString of the player's
//     string table
//   6 object: pointer to an Raz1Object (counted)
//   7 indirect: pointer to an Raz1IndirectBox (counted) pairing the path of
//     a bound variable with the real value; every reader resolves it first.
// Only objects and indirect boxes carry a reference count. A Raz1Value on
// the C++ stack is a plain word (the stack pins what it names); slots in
// collected objects are Raz1ValueMembers, which count and run the marking
// barrier.
#pragma once

#include <cstdint>

#include "vm/gc/RefCountedObject.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Raz1IndirectBox;
class Raz1Object;
class Raz1TargetRef;
class WideString;

enum Raz1Tag : uint32_t {
    kRaz1TagInteger = 0,
    kRaz1TagDouble = 1,
    kRaz1TagSpecial = 2,
    kRaz1TagClip = 3,
    kRaz1TagString = 4,
    kRaz1TagInterned = 5,
    kRaz1TagObject = 6,
    kRaz1TagIndirect = 7,
};

enum Raz1SpecialWord : uint64_t {
    kRaz1Undefined = 2,
    kRaz1Null = 10,
    kRaz1False = 18,
    kRaz1True = 50,
};

// The kinds a reader sees (indirect values resolved; the special word
// refined).
enum class Raz1Kind { Integer, Double, Undefined, Null, Boolean, Clip, String, Interned, Object };

constexpr int32_t kRaz1IntegerMin = -268435456;
constexpr int32_t kRaz1IntegerMax = 268435455;

class Raz1Value {
public:
    constexpr Raz1Value() = default;
    static constexpr Raz1Value fromWord(uint64_t word) { return Raz1Value(word); }
    static constexpr Raz1Value undefined() { return Raz1Value(kRaz1Undefined); }
    static constexpr Raz1Value null() { return Raz1Value(kRaz1Null); }
    static constexpr Raz1Value fromBool(bool b) { return Raz1Value(b ? kRaz1True : kRaz1False); }
    // The integer word (the caller checks the 29-bit range).
    static constexpr Raz1Value fromSmallInt(int32_t v) { return Raz1Value(uint64_t(int64_t(v)) << 3); }
    static Raz1Value fromObject(Raz1Object* o);
    static Raz1Value fromInterned(WideString* s);
    static Raz1Value fromString(WideString* s);
    static Raz1Value fromClip(Raz1TargetRef* ref);
    static Raz1Value fromBox(Raz1IndirectBox* box);
    // A number: an integer word when the value fits 29 bits (and is not
    // -0), else a new double box of the player's collector.
    static Raz1Value fromDouble(CorePlayer* player, double x);
    static Raz1Value fromInt(int64_t v, CorePlayer* player);
    static bool fitsInteger(int64_t v) { return uint64_t(v + 268435456) < 536870912ull; }

    uint64_t word() const { return word_; }
    uint32_t tag() const { return uint32_t(word_ & 7); }
    // The value an indirect box holds; any other value itself.
    Raz1Value resolved() const;
    Raz1Kind kind() const;

    bool isUndefined() const { return resolved().word_ == kRaz1Undefined; }
    bool isNull() const { return resolved().word_ == kRaz1Null; }
    bool isNullOrUndefined() const;
    bool isBoolean() const;
    bool isNumber() const;
    bool isString() const;   // either string kind
    bool isInterned() const { return resolved().tag() == kRaz1TagInterned; }
    bool isObject() const { return resolved().tag() == kRaz1TagObject; }
    bool isClip() const { return resolved().tag() == kRaz1TagClip; }
    bool isIndirect() const { return tag() == kRaz1TagIndirect; }

    bool booleanValue() const { return resolved().word_ >= 32; }
    int32_t integerValue() const { return int32_t(int64_t(resolved().word_) >> 3); }
    double numberValue() const;  // integers and boxes; NaN otherwise
    WideString* string() const;  // either string kind, else null
    Raz1Object* object() const;
    Raz1TargetRef* clipRef() const;
    Raz1IndirectBox* box() const;  // this word's own box, unresolved
    // The display node of a clip reference or of a clip's own object; null
    // for any other value and for a clip whose node has gone.
    DisplayNode* toDisplayObject() const;

    bool operator==(const Raz1Value& other) const { return word_ == other.word_; }
    bool operator!=(const Raz1Value& other) const { return word_ != other.word_; }

private:
    constexpr explicit Raz1Value(uint64_t w) : word_(w) {}
    uint64_t word_ = kRaz1Undefined;
};

// Counting of the referent of an object or indirect word (nothing for
// other words).
inline RefCountedObject* raz1Counted(Raz1Value v) {
    uint32_t t = v.tag();
    return t >= kRaz1TagObject ? reinterpret_cast<RefCountedObject*>(v.word() & ~uint64_t(7)) : nullptr;
}
inline void raz1Retain(Raz1Value v) {
    if (RefCountedObject* o = raz1Counted(v))
        o->incrementRef();
}
inline void raz1Release(Raz1Value v) {
    if (RefCountedObject* o = raz1Counted(v))
        o->decrementRef();
}

// Stores a value into a slot of a collected object: the new referent is
// counted first, the old one released, and while the collector marks the
// container is greyed for a value that carries a pointer. Equal words are
// not written.
void raz1StoreValue(const void* container, uint64_t* slot, Raz1Value value);

// A value slot inside a collected object (or a root).
class Raz1ValueMember {
public:
    Raz1ValueMember() = default;
    ~Raz1ValueMember() { clear(); }
    Raz1ValueMember(const Raz1ValueMember&) = delete;
    Raz1ValueMember& operator=(const Raz1ValueMember&) = delete;

    Raz1Value get() const { return Raz1Value::fromWord(word_); }
    operator Raz1Value() const { return get(); }
    // The container is the collected object holding the slot (null: found
    // through the page map, or none for a slot outside the heap).
    void set(const void* container, Raz1Value value) { raz1StoreValue(container, &word_, value); }
    Raz1ValueMember& operator=(Raz1Value value) {
        set(nullptr, value);
        return *this;
    }
    // Releases the referent and stores undefined.
    void clear();

private:
    uint64_t word_ = kRaz1Undefined;
};

// The box of an indirect value: the path of a bound variable (an interned
// string) and the real value.
class Raz1IndirectBox : public RefCountedObject {
public:
    static Raz1IndirectBox* make(GC* gc, Raz1Value name, Raz1Value value);
    Raz1ValueMember name;
    Raz1ValueMember value;

private:
    Raz1IndirectBox() = default;
};

}  // namespace tuvo
