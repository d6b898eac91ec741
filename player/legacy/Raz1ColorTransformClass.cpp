// The legacy ColorTransform (native class 1105): a value object of eight
// numbers kept in an 8-double block as its native data, in the order red,
// green, blue, alpha, each multiplier followed by its offset; with the
// concatenation, the property accessors and the rgb form.
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

// Each channel takes two neighbouring slots, the multiplier at 2 * channel and the offset right
// after it. The concatenation loop and the constructor index by that formula, so the order can't
// change here alone.
enum ColorTransformSlot : int32_t {
    kRedMultiplier = 0,
    kRedOffset = 1,
    kGreenMultiplier = 2,
    kGreenOffset = 3,
    kBlueMultiplier = 4,
    kBlueOffset = 5,
    kAlphaMultiplier = 6,
    kAlphaOffset = 7,
};

// From 101 on, an even distance from kColorTransformFirstAccessor is a getter and an odd one a
// setter. The dispatcher computes the slot from the number, so kAccessorSlots must keep the same
// order as these pairs.
enum ColorTransformMethod : uintptr_t {
    kColorTransformConstructor = 0,
    kColorTransformConcat = 1,
    kColorTransformFirstAccessor = 101,  // pairs (get, set) up to 116
    kColorTransformGetRgb = 117,
    kColorTransformSetRgb = 118,
};

// The slot of each accessor pair, from method 101 on.
const int32_t kAccessorSlots[] = {kAlphaMultiplier, kRedMultiplier,  kGreenMultiplier, kBlueMultiplier,
                                  kAlphaOffset,     kRedOffset,      kGreenOffset,     kBlueOffset};

// The kind is tested before the cast because the native data is an untyped word that other kinds
// may use for something else.
double* colorTransformBlock(Raz1Object* o) {
    return o && o->kind() == kRaz1KindColorTransform && o->nativeData() ? reinterpret_cast<double*>(o->nativeData())
                                                                         : nullptr;
}

// Gathers the eight values on the stack first, then gives the object a heap copy that it owns and
// that the native handler releases.
void colorTransformConstruct(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    if (!call.isConstruct || !isPlainNativeReceiver(self))
        return;
    // The identity transform. It stays in force for two to seven arguments, and for a single
    // argument that is not a ColorTransform.
    double values[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    if (call.argc >= 8) {
        // Multipliers red, green, blue, alpha, then the offsets.
        for (int32_t i = 0; i < 4; ++i) {
            values[2 * i] = player->raz1()->toNumber(call.args[i]);
            values[2 * i + 1] = player->raz1()->toNumber(call.args[4 + i]);
        }
    } else if (call.argc == 1) {
        if (double* other = colorTransformBlock(call.args[0].object()))
            std::memcpy(values, other, sizeof values);
    }
    auto* block = static_cast<double*>(systemMalloc(sizeof values));
    std::memcpy(block, values, sizeof values);
    self->setKind(kRaz1KindColorTransform);
    self->setNativeData(reinterpret_cast<uintptr_t>(block));
    self->setNativeHandler(&releaseNativeBlock);
}

}  // namespace

void raz1DispatchColorTransform(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    uintptr_t method = call.methodNumber;
    if (method == kColorTransformConstructor) {
        colorTransformConstruct(call, self);
        return;
    }
    // Everything below works in place on the receiver's block, so a receiver of another kind
    // leaves call.result untouched.
    double* t = colorTransformBlock(self);
    if (!t)
        return;
    if (method == kColorTransformConcat) {
        double* other = call.argc >= 1 ? colorTransformBlock(call.args[0].object()) : nullptr;
        if (!other)
            return;
        // The argument's transform is applied first and the receiver's second. With m = 0.5, o =
        // 10 and an argument of 2 and 20, the result is a multiplier of 1 and an offset of 0.5 *
        // 20 + 10 = 20. m is saved because its slot is overwritten before the offset is computed.
        for (int32_t channel = 0; channel < 4; ++channel) {
            double m = t[2 * channel], o = t[2 * channel + 1];
            t[2 * channel] = m * other[2 * channel];
            t[2 * channel + 1] = m * other[2 * channel + 1] + o;
        }
        return;
    }
    if (method == kColorTransformGetRgb) {
        // Only the offsets count here: 255, 128 and 0 give 0xFF8000.
        uint32_t rgb = uint32_t(saturatingToInt32(t[kRedOffset])) << 16 |
                       uint32_t(saturatingToInt32(t[kGreenOffset])) << 8 | uint32_t(saturatingToInt32(t[kBlueOffset]));
        call.result = player->raz1()->newNumber(double(int32_t(rgb)));
        return;
    }
    if (method == kColorTransformSetRgb) {
        if (call.argc < 1)
            return;
        // With zero multipliers the colour no longer depends on the input. The alpha pair is left
        // alone.
        uint32_t rgb = uint32_t(player->raz1()->toInteger(call.args[0]));
        t[kRedMultiplier] = t[kGreenMultiplier] = t[kBlueMultiplier] = 0;
        t[kRedOffset] = double((rgb >> 16) & 0xFF);
        t[kGreenOffset] = double((rgb >> 8) & 0xFF);
        t[kBlueOffset] = double(rgb & 0xFF);
        return;
    }
    if (method < kColorTransformFirstAccessor || method >= kColorTransformFirstAccessor + 16)
        return;
    // Method 112 is 11 past the first accessor: pair 5, the red offset, and remainder 1, the
    // setter.
    uintptr_t pair = (method - kColorTransformFirstAccessor) / 2;
    double& slot = t[kAccessorSlots[pair]];
    if ((method - kColorTransformFirstAccessor) % 2 == 0) {
        call.result = player->raz1()->newNumber(slot);
        return;
    }
    if (call.argc >= 1)
        slot = player->raz1()->toNumber(call.args[0]);
}

}  // namespace tuvo
