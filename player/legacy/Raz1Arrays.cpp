// Array operations on legacy objects: Arrays (kind 7) keep "length" in step
// with their elements; other objects used as arrays get it updated by these
// operations only.
#include <cmath>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

namespace {

// Turns a stored length into an int32_t. NaN counts as 0, a fraction is cut toward zero (2.9 gives
// 2) and large values are clamped, so 1e10 gives 2147483647. The clamp has to come before the
// cast, because casting an out-of-range double to int32_t is undefined in C++.
int32_t integerOfLength(CorePlayer* player, Raz1Value v) {
    Raz1Value r = v.resolved();
    if (r.tag() == kRaz1TagInteger)
        return r.integerValue();
    double d = player->raz1()->toNumber(r);
    if (std::isnan(d))
        return 0;
    return d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? int32_t(-2147483647 - 1) : int32_t(d);
}

}  // namespace

int32_t Raz1Object::getLengthUnchecked() {
    Raz1Property* p = findMember(player_->raz1()->fixedName(kNameLength), caseMode());
    return p ? integerOfLength(player_, p->value()) : 0;
}

int32_t Raz1Object::getLength() {
    if (!player_)
        return 0;
    // The weak reference is taken before toInteger, in case this object goes away during the
    // conversion. If it has, the length reads as 0.
    GCWeakRef* self = gcOf(this)->getWeakRef(this);
    Raz1Property* p = findMember(player_->raz1()->fixedName(kNameLength), caseMode());
    if (!p)
        return 0;
    int32_t length = player_->raz1()->toInteger(p->value());
    return self->get() ? length : 0;
}

// Stores a new length after letting a watch callback change it, and on an Array deletes the
// elements that are cut off. Returns null when there is no length property to write, or when the
// object or the property vanishes on the way.
Raz1Property* Raz1Object::setLength(int32_t length, MissingLength missing) {
    if (isClipObject())
        targetRef();
    Raz1Value lengthName = player_->raz1()->fixedName(kNameLength);
    Raz1Property* p = findMember(lengthName, caseMode());
    if (!p && missing == MissingLength::Make)
        p = setMember(lengthName, Raz1Value::fromInt(length, player_), kRaz1DontEnum | kRaz1DontDelete);
    if (!p)
        return nullptr;
    // A stored length that is neither integer nor double counts as 0 here, so no elements are
    // deleted on its account.
    Raz1Value old = p->value().resolved();
    int32_t oldLength = old.tag() == kRaz1TagInteger ? old.integerValue()
                        : old.tag() == kRaz1TagDouble ? int32_t(std::trunc(old.numberValue()))
                                                      : 0;
    Raz1Value next = Raz1Value::fromInt(length, player_);
    if (Raz1AccessorEntry* entry = accessorEntry(lengthName)) {
        if (!entry->watchCallback.get().isUndefined()) {
            GCWeakRef* self = gcOf(this)->getWeakRef(this);
            callWatch(entry, p, lengthName, &next, WatchedProperty::Existing);
            if (!self->get())
                return nullptr;
            // The callback receives a pointer to next and may have replaced it, so the length is
            // read back from there.
            length = player_->raz1()->toInteger(next);
        }
    }
    // Looked up again because the callback may have removed or replaced the property that p
    // pointed to.
    p = findMember(lengthName, caseMode());
    if (!p)
        return nullptr;
    if (length == oldLength)
        return p;
    if (kind_ == kRaz1KindArray && length < oldLength) {
        int32_t from = length > 0 ? length : 0;
        // Picks the shorter walk. Cutting 5 to 2 with at least 3 properties deletes names 2, 3 and
        // 4 directly; cutting 1000000 to 10 with 20 properties goes through the properties
        // instead.
        if (uint64_t(oldLength - from) <= count_) {
            for (int32_t i = from; i < oldLength; ++i)
                deleteMember(player_->raz1()->integerString(i));
        } else {
            // A long cut of a sparse array (a length set far above its
            // elements, then lowered) deletes the elements there are, not
            // every index of the range.
            std::vector<Raz1Value> doomed;
            // Names are gathered first and deleted after the walk, so the iterator does not run
            // over properties that are being removed.
            Raz1PropertyIterator it;
            it.init(this, Raz1PropertyIterator::Direction::Forwards);
            while (Raz1Property* q = it.next())
                if (WideString* n = q->name(); n && n->hasArrayIndex() && n->arrayIndex() >= from)
                    doomed.push_back(q->nameValue());
            for (Raz1Value name : doomed)
                deleteMember(name);
        }
        p = findMember(lengthName, caseMode());
        if (!p)
            return nullptr;
    }
    storeValue(p, Raz1Value::fromInt(length, player_));
    return p;
}

bool Raz1Object::push(Raz1Value value, uint32_t storeFlags) {
    int32_t length = getLength();
    if (!setMember(player_->raz1()->integerString(length), value, storeFlags))
        return false;
    // For an Array, setMember has already raised the length; other kinds need it written. With
    // length 3 the value goes to name 3 and the length becomes 4.
    if (kind_ != kRaz1KindArray)
        setLength(length + 1, MissingLength::Make);
    return true;
}

// Takes the last element off. A hole in the last place still counts as an element: out is left
// untouched and the result is true.
bool Raz1Object::pop(Raz1Value* out) {
    int32_t length = getLength();
    if (length <= 0)
        return false;
    Raz1Value name = player_->raz1()->integerString(length - 1);
    if (Raz1Property* p = findMember(name, caseMode()))
        *out = p->value();
    deleteMember(name);
    if (kind_ == kRaz1KindArray)
        setLength(length - 1, MissingLength::Skip);
    return true;
}

bool Raz1Object::getElement(int32_t index, Raz1Value* out) { return getElementIfPresent(index, out) != nullptr; }

// Null means either an index outside 0 to length - 1 or a hole inside that range; out is written
// only when a property is found.
Raz1Property* Raz1Object::getElementIfPresent(int32_t index, Raz1Value* out) {
    if (index < 0 || index >= getLength())
        return nullptr;
    Raz1Property* p = findMember(player_->raz1()->integerString(index), caseMode());
    if (p)
        *out = p->value();
    return p;
}

// Deleting first makes the value go in as a new property without attributes, instead of being
// assigned to the old one.
bool Raz1Object::setElement(int32_t index, Raz1Value value) {
    Raz1Value name = player_->raz1()->integerString(index);
    deleteMember(name);
    return setMember(name, value, 0) != nullptr;
}

// The source element stays where it is, so shiftElements has to overwrite or cut it. A missing
// source writes undefined, which turns a hole into a real element.
void Raz1Object::moveElement(int32_t from, int32_t to) {
    Raz1Value source = Raz1Value::undefined();
    if (Raz1Property* p = findMemberExact(player_->raz1()->integerString(from)))
        source = p->value();
    Raz1Value target = player_->raz1()->integerString(to);
    deleteMember(target);
    setMember(target, source, 0);
}

void Raz1Object::shiftElements(int32_t n) {
    int32_t length = getLength();
    if (n == 0 || length == 0 || !accessible())
        return;
    if (n < 0) {
        // Goes upward so that each source is read before it is overwritten. With length 5 and n =
        // -2, elements 2, 3 and 4 land in 0, 1 and 2, and an Array's new length of 3 then removes
        // the old 3 and 4.
        for (int32_t i = 0; i < length + n; ++i)
            moveElement(i - n, i);
        if (kind_ == kRaz1KindArray)
            setLength(length + n > 0 ? length + n : 0, MissingLength::Skip);
    } else {
        // Goes downward for the same reason: with length 3 and n = 2, element 2 moves to 4, 1 to 3
        // and 0 to 2. The loop after it fills the opened places 0 and 1 with undefined.
        for (int32_t k = length - 1; k >= 0; --k)
            moveElement(k, k + n);
        for (int32_t i = 0; i < n; ++i)
            setMember(player_->raz1()->integerString(i), Raz1Value::undefined(), 0);
        if (kind_ == kRaz1KindArray)
            setLength(length + n, MissingLength::Skip);
    }
}

}  // namespace tuvo
