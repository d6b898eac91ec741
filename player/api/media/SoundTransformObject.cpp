/*
 * Keeps a script-visible sound transform as doubles and converts it to and from the mixer's whole
 * percentages. Script reads and writes the fields through macro-made natives, which store numbers
 * as given; rounding and clamping wait until toCoreTransform. In the other direction,
 * newSoundTransform constructs an instance through the script class and then overwrites its fields
 * with the percentages divided by 100.
 */
#include "player/api/media/SoundTransformObject.h"

#include <cmath>

#include "PlayerClassNumbers.h"
#include "player/core/PlayerTopScope.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// 0.756 gives 75 and -0.756 gives -75.
int32_t percent(double v) {
    double p = std::trunc(v * 100);
    // NaN has to leave here: fmin and fmax ignore a NaN operand, so the clamp below would turn it
    // into 2147483647. Infinities do pass through the clamp and end at the nearest limit.
    if (std::isnan(p))
        return 0;
    return int32_t(std::fmax(std::fmin(p, 2147483647.0), -2147483648.0));
}

SoundTransformObject* transformOf(ScriptValue* argv) { return static_cast<SoundTransformObject*>(valuePointer(argv[0])); }

double number(MethodEnv* env, ScriptValue v) { return env->core()->valueToNumber(v); }

}  // namespace

void* SoundTransformObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SoundTransformObject(it, c->prototype());
}

CoreSoundTransform SoundTransformObject::toCoreTransform() const {
    // The values are positional, and their order differs from that of the object's own fields; a
    // swap would cross the channels without a compile error.
    return {percent(volume), percent(leftToLeft), percent(rightToLeft), percent(leftToRight), percent(rightToRight)};
}

void SoundTransformObject::setFromCoreTransform(const CoreSoundTransform& t) {
    volume = t.volume / 100.0;
    leftToLeft = t.leftToLeft / 100.0;
    rightToLeft = t.rightToLeft / 100.0;
    leftToRight = t.leftToRight / 100.0;
    rightToRight = t.rightToRight / 100.0;
}

ScriptValue newSoundTransform(Toplevel* toplevel, const CoreSoundTransform& t) {
    ClassClosure* c = static_cast<PlayerTopScope*>(toplevel)->playerClass(kPlayerSoundTransform);
    ScriptValue argv[1] = {c->toValue()};
    // The count leaves out argv[0], which holds the class itself, so this is a construction
    // without arguments.
    ScriptValue made = c->construct(0, argv);
    static_cast<SoundTransformObject*>(valuePointer(made))->setFromCoreTransform(t);
    return made;
}

void* SoundTransformClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SoundTransformClass(t);
}

SoundTransformClass::SoundTransformClass(DispatchTable* vt) : ClassClosure(vt, &SoundTransformObject::create) {
    createPrototype();
}

void nativeClass_SoundTransformClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SoundTransformClass::createClass);
    // The sizes are narrowed to 16 bits, so both native types must stay below 65536 bytes. The
    // slot offsets equal the sizes and move with them when a field is added.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SoundTransformClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SoundTransformObject));
}

// The name serves both as the suffix of the native and as the C++ field, so the two must match.
#define TUVO_SOUND_TRANSFORM_FIELD(name)                                                          \
    ScriptValue native_SoundTransform_get_##name(MethodEnv* env, int32_t, ScriptValue* argv) {    \
        return env->core()->doubleToValue(transformOf(argv)->name);                                      \
    }                                                                                             \
    ScriptValue native_SoundTransform_set_##name(MethodEnv* env, int32_t, ScriptValue* argv) {    \
        transformOf(argv)->name = number(env, argv[1]);                                                  \
        return kUndefinedValue;                                                                   \
    }
TUVO_SOUND_TRANSFORM_FIELD(volume)
TUVO_SOUND_TRANSFORM_FIELD(leftToLeft)
TUVO_SOUND_TRANSFORM_FIELD(leftToRight)
TUVO_SOUND_TRANSFORM_FIELD(rightToRight)
TUVO_SOUND_TRANSFORM_FIELD(rightToLeft)
#undef TUVO_SOUND_TRANSFORM_FIELD

}  // namespace tuvo
