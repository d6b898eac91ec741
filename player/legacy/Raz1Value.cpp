/*
 * Makes, reads and stores the tagged value words. Most readers first go through resolved, so a
 * bound variable's box behaves like the value inside it, and then mask off the low three bits to
 * get the pointer. A reader asked for the wrong kind gives null or NaN and converts nothing. Slots
 * in collected objects are written through raz1StoreValue, which keeps the reference counts and
 * the marking barrier in step.
 */
#include "player/legacy/Raz1Value.h"

#include <cmath>
#include <new>

#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Natives.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/WideString.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

uint64_t tagged(const void* p, uint32_t tag) { return reinterpret_cast<uint64_t>(p) | tag; }

// Wider than the counted kinds: doubles, strings and clip references have no count but are
// collected, so the barrier needs them too.
bool carriesPointer(uint64_t w) {
    uint32_t t = uint32_t(w & 7);
    return t != kRaz1TagInteger && t != kRaz1TagSpecial && (w & ~uint64_t(7)) != 0;
}

}  // namespace

// A clip reference is resolved to its object first, and either path may give null.
Raz1Object* Raz1Natives::objectOfValue(Raz1Value value) {
    if (Raz1TargetRef* ref = value.clipRef())
        return ref->resolve(TargetAccess::Skip);
    return value.isObject() ? value.object() : nullptr;
}

DisplayNode* Raz1Value::toDisplayObject() const {
    Raz1Object* o = Raz1Natives::objectOfValue(*this);
    return o ? o->displayObject() : nullptr;
}

// A null object becomes undefined. The makers below tag whatever pointer they get, so their
// callers check for null, as Raz1Property::nameValue does.
Raz1Value Raz1Value::fromObject(Raz1Object* o) {
    return o ? Raz1Value(tagged(o, kRaz1TagObject)) : undefined();
}
Raz1Value Raz1Value::fromInterned(WideString* s) { return Raz1Value(tagged(s, kRaz1TagInterned)); }
Raz1Value Raz1Value::fromString(WideString* s) { return Raz1Value(tagged(s, kRaz1TagString)); }
Raz1Value Raz1Value::fromClip(Raz1TargetRef* ref) { return Raz1Value(tagged(ref, kRaz1TagClip)); }
Raz1Value Raz1Value::fromBox(Raz1IndirectBox* box) { return Raz1Value(tagged(box, kRaz1TagIndirect)); }

Raz1Value Raz1Value::fromDouble(CorePlayer* player, double x) {
    // NaN fails the first comparison and the infinities fail the range, so both are boxed.
    // Negative zero is boxed because an integer word cannot keep its sign. 3.0 becomes the word
    // 24; 0.5 gets a box.
    if (x == std::trunc(x) && x >= kRaz1IntegerMin && x <= kRaz1IntegerMax && !(x == 0 && std::signbit(x)))
        return fromSmallInt(int32_t(x));
    auto* box = static_cast<double*>(player->collector()->alloc(sizeof(double), 0));
    *box = x;
    return Raz1Value(tagged(box, kRaz1TagDouble));
}

Raz1Value Raz1Value::fromInt(int64_t v, CorePlayer* player) {
    if (fitsInteger(v))
        return fromSmallInt(int32_t(v));
    // A value outside 29 bits goes through double, which is exact only up to 2^53 in magnitude.
    return fromDouble(player, double(v));
}

Raz1Value Raz1Value::resolved() const {
    if (tag() != kRaz1TagIndirect)
        return *this;
    // An indirect box never holds another indirect value.
    return reinterpret_cast<Raz1IndirectBox*>(word_ & ~uint64_t(7))->value.get();
}

Raz1Kind Raz1Value::kind() const {
    Raz1Value r = resolved();
    switch (r.tag()) {
    case kRaz1TagInteger:
        return Raz1Kind::Integer;
    case kRaz1TagDouble:
        return Raz1Kind::Double;
    case kRaz1TagClip:
        return Raz1Kind::Clip;
    case kRaz1TagString:
        return Raz1Kind::String;
    case kRaz1TagInterned:
        return Raz1Kind::Interned;
    case kRaz1TagObject:
        return Raz1Kind::Object;
    default:
        break;
    }
    // Five bits are enough because true is 50 and 50 & 31 is 18, so both booleans meet at
    // kRaz1False.
    switch (r.word_ & 31) {
    case kRaz1Null:
        return Raz1Kind::Null;
    case kRaz1False:
        return Raz1Kind::Boolean;
    default:
        return Raz1Kind::Undefined;
    }
}

bool Raz1Value::isNullOrUndefined() const {
    Raz1Kind k = kind();
    return k == Raz1Kind::Null || k == Raz1Kind::Undefined;
}

bool Raz1Value::isBoolean() const { return kind() == Raz1Kind::Boolean; }

bool Raz1Value::isNumber() const {
    uint32_t t = resolved().tag();
    return t == kRaz1TagInteger || t == kRaz1TagDouble;
}

bool Raz1Value::isString() const {
    uint32_t t = resolved().tag();
    return t == kRaz1TagString || t == kRaz1TagInterned;
}

double Raz1Value::numberValue() const {
    Raz1Value r = resolved();
    if (r.tag() == kRaz1TagInteger)
        return double(r.integerValue());
    if (r.tag() == kRaz1TagDouble)
        return *reinterpret_cast<const double*>(r.word_ & ~uint64_t(7));
    return getNaN();
}

WideString* Raz1Value::string() const {
    Raz1Value r = resolved();
    return r.isString() ? reinterpret_cast<WideString*>(r.word_ & ~uint64_t(7)) : nullptr;
}

Raz1Object* Raz1Value::object() const {
    Raz1Value r = resolved();
    return r.tag() == kRaz1TagObject ? reinterpret_cast<Raz1Object*>(r.word_ & ~uint64_t(7)) : nullptr;
}

Raz1TargetRef* Raz1Value::clipRef() const {
    Raz1Value r = resolved();
    return r.tag() == kRaz1TagClip ? reinterpret_cast<Raz1TargetRef*>(r.word_ & ~uint64_t(7)) : nullptr;
}

Raz1IndirectBox* Raz1Value::box() const {
    return tag() == kRaz1TagIndirect ? reinterpret_cast<Raz1IndirectBox*>(word_ & ~uint64_t(7)) : nullptr;
}

void raz1StoreValue(const void* container, uint64_t* slot, Raz1Value value) {
    uint64_t old = *slot;
    uint64_t w = value.word();
    if (old == w)
        return;
    // Retaining comes first because the release may destroy the old referent, which could hold the
    // last other reference to the new one. The slot is already rewritten by then, so nothing run
    // by that release finds the old word in it.
    raz1Retain(value);
    *slot = w;
    raz1Release(Raz1Value::fromWord(old));
    if (carriesPointer(w)) {
        // The collector is found from the referent itself, so the store needs no player or
        // collector argument.
        GC* gc = gcOf(reinterpret_cast<void*>(w & ~uint64_t(7)));
        if (gc->isMarking()) {
            if (!container)
                container = gc->findContainer(slot);
            if (container)
                gc->barrierOnContainer(container);
        }
    }
}

void Raz1ValueMember::clear() {
    uint64_t old = word_;
    // Undefined is written before the release, so the slot no longer names an object that may be
    // going away. It carries no pointer, so no barrier is needed.
    word_ = kRaz1Undefined;
    raz1Release(Raz1Value::fromWord(old));
}

Raz1IndirectBox* Raz1IndirectBox::make(GC* gc, Raz1Value name, Raz1Value value) {
    auto* box = new (gc, 0) Raz1IndirectBox();
    box->name.set(box, name);
    // Resolving here keeps boxes from nesting, which lets resolved stop after one step.
    box->value.set(box, value.resolved());
    return box;
}

}  // namespace tuvo
