// The legacy wrapper classes of the primitive values and their conversions:
// Number (native class 106; its value in an 8-byte block), Boolean (107;
// the value itself as native data), ASCII case conversion of text (102) and
// the type-conversion functions (3).
#include <cmath>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/LegacyNumberFormat.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

enum WrapperMethod : uintptr_t { kWrapperValueOf = 0, kWrapperToString = 1, kWrapperConstructor = 2 };

bool isNumberInstance(Raz1Object* o) { return o && o->kind() == kRaz1KindNumber && o->nativeData(); }
bool isBooleanInstance(Raz1Object* o) { return o && o->kind() == kRaz1KindBoolean; }

// The text of a number, in a radix of 2 to 36 other than 10 as its integer
// part, else in the standard form.
Raz1Value numberText(CorePlayer* player, double x, Raz1NativeCall& call) {
    if (call.argc >= 1) {
        double r = player->raz1()->toNumber(call.args[0]);
        int32_t radix = std::isfinite(r) && std::fabs(r) < 64 ? int32_t(r) : 0;
        if (radix >= 2 && radix <= 36 && radix != 10 && std::isfinite(x) && std::fabs(x) < 9.2e18) {
            OwnedCString text(formatIntegerRadix(int64_t(x), radix));
            return player->raz1()->newString(text.get());
        }
    }
    return player->raz1()->numberString(x);
}

// Changes the ASCII letters of the receiver's text between cases; the byte
// after a lead byte of the double-byte code page (content before version
// 6) or the continuation bytes of a UTF-8 sequence keep their value.
void convertCase(Raz1NativeCall& call, bool upper) {
    CorePlayer* player = call.player;
    OwnedCString text(player->raz1()->toCString(call.thisValue));
    bool legacy = player->runningSwfVersion() <= 5;
    bool doubleByte = legacy && systemUsesDoubleByteText();
    for (uint8_t* p = reinterpret_cast<uint8_t*>(text.get()); *p; ++p) {
        uint8_t c = *p;
        if (doubleByte && isDoubleByteLeadByte(c)) {
            if (!p[1])
                break;
            ++p;
            continue;
        }
        if (!legacy && c >= 0xC0) {
            int32_t follow = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            for (int32_t i = 0; i < follow && (p[1] & 0xC0) == 0x80; ++i)
                ++p;
            continue;
        }
        if (upper && c >= 'a' && c <= 'z')
            *p = uint8_t(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z')
            *p = uint8_t(c + 32);
    }
    call.result = player->raz1()->newString(text.get());
}

}  // namespace

void raz1DispatchNumber(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    switch (call.methodNumber) {
    case kWrapperValueOf:
        if (isNumberInstance(self))
            call.result = player->raz1()->newNumber(*reinterpret_cast<const double*>(self->nativeData()));
        return;
    case kWrapperToString:
        if (isNumberInstance(self))
            call.result = numberText(player, *reinterpret_cast<const double*>(self->nativeData()), call);
        return;
    case kWrapperConstructor: {
        double x = call.argc >= 1 ? player->raz1()->toNumber(call.args[0]) : 0;
        if (!call.isConstruct) {
            call.result = player->raz1()->newNumber(x);
            return;
        }
        if (!isPlainNativeReceiver(self))
            return;
        auto* block = static_cast<double*>(systemMalloc(sizeof(double)));
        *block = x;
        self->setKind(kRaz1KindNumber);
        self->setNativeData(reinterpret_cast<uintptr_t>(block));
        self->setNativeHandler(&releaseNativeBlock);
        return;
    }
    default:
        return;
    }
}

void raz1DispatchBoolean(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    switch (call.methodNumber) {
    case kWrapperValueOf:
        if (isBooleanInstance(self))
            call.result = Raz1Value::fromBool(self->nativeData() != 0);
        return;
    case kWrapperToString:
        if (isBooleanInstance(self))
            call.result = player->raz1()->fixedName(self->nativeData() ? kNameTrue : kNameFalse);
        return;
    case kWrapperConstructor: {
        if (!call.isConstruct) {
            if (call.argc >= 1)
                call.result = Raz1Value::fromBool(player->raz1()->toBoolean(call.args[0]));
            return;
        }
        if (!isPlainNativeReceiver(self))
            return;
        self->setKind(kRaz1KindBoolean);
        self->setNativeData(call.argc >= 1 && player->raz1()->toBoolean(call.args[0]) ? 1 : 0);
        return;
    }
    default:
        return;
    }
}

void raz1DispatchCaseConversion(Raz1NativeCall& call) {
    if (call.methodNumber == 0 || call.methodNumber == 1)
        convertCase(call, call.methodNumber == 0);
}

void raz1DispatchTypeConversion(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.methodNumber == 4) {
        call.result = numberText(player, player->raz1()->toNumber(call.thisValue), call);
        return;
    }
    if (call.argc != 1)
        return;
    Raz1Value v = call.args[0];
    switch (call.methodNumber) {
    case 0: call.result = player->raz1()->toStringValue(v); return;
    case 1: call.result = player->raz1()->newNumber(player->raz1()->toNumber(v)); return;
    case 2: call.result = Raz1Value::fromBool(player->raz1()->toBoolean(v)); return;
    case 3: {
        Raz1Value o;
        if (player->raz1()->toObjectValue(v, &o))
            call.result = o;
        return;
    }
    default:
        return;
    }
}

}  // namespace tuvo
