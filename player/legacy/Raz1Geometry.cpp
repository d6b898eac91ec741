// The shared operations of the legacy native classes: geometry objects
// through their global classes, BitmapData wrappers, native-data handlers
// and the finite and rounded number conversions.
#include "player/legacy/Raz1Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "player/base/ColorTransform.h"
#include "player/base/NumericHelpers.h"
#include "player/base/geom/SMATRIX.h"
#include "player/core/CorePlayer.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {
namespace Raz1Geometry {

// Each pass cuts the text up to the next dot and looks that name up in the object reached so far,
// so "zarvel.geom.Point" takes three lookups, the first in the current global object. After the
// last name, step stands on the terminating zero and the loop ends. An empty path gives the global
// object itself.
Raz1Object* findGlobalClass(CorePlayer* player, const char* dottedPath) {
    Raz1Object* at = player->raz1()->currentGlobalObject();
    const char* step = dottedPath;
    while (at && *step) {
        const char* dot = std::strchr(step, '.');
        std::string name = dot ? std::string(step, size_t(dot - step)) : std::string(step);
        Raz1Value v;
        if (!player->raz1()->getMemberByName(at, name.c_str(), &v, 0, nullptr) || !v.isObject())
            return nullptr;
        at = v.object();
        step = dot ? dot + 1 : step + name.size();
    }
    return at;
}

// A new instance of the class (constructor and prototype link set), run
// through the class with the arguments; undefined without a callable class.
Raz1Value constructGlobalClass(CorePlayer* player, const char* classPath, int32_t argc, const Raz1Value* argv) {
    Raz1Object* cls = findGlobalClass(player, classPath);
    if (!cls || !cls->isCallable())
        return Raz1Value::undefined();
    Raz1Object* instance = player->raz1()->newObject();
    if (!instance)
        return Raz1Value::undefined();
    Raz1Value proto;
    // The prototype is linked before the class runs below, so the constructor already finds
    // inherited members on the instance. When the class has no object there, the instance keeps
    // the link newObject gave it.
    if (player->raz1()->getMember(cls, player->raz1()->fixedName(kNamePrototype), &proto, 0, nullptr) &&
        proto.isObject())
        instance->setProto(proto, 0);
    instance->setMember(player->raz1()->fixedName(kNameConstructor), Raz1Value::fromObject(cls),
                        kRaz1DontEnum | kRaz1DontDelete);
    // No action queue is processed afterwards: the player runs no legacy
    // actions, and emptying the queues here would drop what others queued.
    return player->raz1()->callMethod(cls, Raz1Value::fromObject(instance), argc, argv,
                                      Raz1PlayerState::CallKind::Construct);
}

Raz1Value newPoint(CorePlayer* player, int32_t x, int32_t y) {
    Raz1Value args[] = {player->raz1()->newNumber(x), player->raz1()->newNumber(y)};
    return constructGlobalClass(player, "zarvel.geom.Point", 2, args);
}

Raz1Value newRectangle(CorePlayer* player, int32_t x, int32_t y, int32_t width, int32_t height) {
    Raz1Value args[] = {player->raz1()->newNumber(x), player->raz1()->newNumber(y), player->raz1()->newNumber(width),
                        player->raz1()->newNumber(height)};
    return constructGlobalClass(player, "zarvel.geom.Rectangle", 4, args);
}

Raz1Value newMatrix(CorePlayer* player, const SMATRIX& m) {
    // The matrix keeps its translation in twentieths of a pixel, so tx = 30 is handed over as 1.5.
    // The four other terms need no scaling here.
    Raz1Value args[] = {player->raz1()->newNumber(m.getA()),    player->raz1()->newNumber(m.getB()),
                        player->raz1()->newNumber(m.getC()),    player->raz1()->newNumber(m.getD()),
                        player->raz1()->newNumber(m.tx / 20.0), player->raz1()->newNumber(m.ty / 20.0)};
    return constructGlobalClass(player, "zarvel.geom.Matrix", 6, args);
}

Raz1Value newColorTransform(CorePlayer* player, const SCXFORM& t) {
    // The script class takes the four multipliers first and then the four offsets, while
    // colorTransformOf reads them interleaved; the two orders must not be mixed up. A stored
    // multiplier of 256 stands for 1.0, so 128 is handed over as 0.5.
    Raz1Value args[] = {player->raz1()->newNumber(t.redMultiplier / 256.0),
                        player->raz1()->newNumber(t.greenMultiplier / 256.0),
                        player->raz1()->newNumber(t.blueMultiplier / 256.0),
                        player->raz1()->newNumber(t.alphaMultiplier / 256.0),
                        player->raz1()->newNumber(t.redOffset),
                        player->raz1()->newNumber(t.greenOffset),
                        player->raz1()->newNumber(t.blueOffset),
                        player->raz1()->newNumber(t.alphaOffset)};
    return constructGlobalClass(player, "zarvel.geom.ColorTransform", 8, args);
}

SCXFORM colorTransformOf(const double v[8]) {
    // The 16-bit fields hold what fits; values beyond them stay at the ends.
    auto field = [](double x) { return int16_t(std::clamp(saturatingToInt32(truncateToward0(x)), -32768, 32767)); };
    // A multiplier of 0.5 becomes 128 and -0.3 becomes -76 (from -76.8, cut toward zero). 200
    // would be 51200, so it is stored as 32767.
    auto multiplier = [&](double m) { return field(m * 256); };
    auto offset = [&](double o) { return field(o); };
    SCXFORM t;
    t.redMultiplier = multiplier(v[0]);
    t.redOffset = offset(v[1]);
    t.greenMultiplier = multiplier(v[2]);
    t.greenOffset = offset(v[3]);
    t.blueMultiplier = multiplier(v[4]);
    t.blueOffset = offset(v[5]);
    t.alphaMultiplier = multiplier(v[6]);
    t.alphaOffset = offset(v[7]);
    // Runs after the last store so that it sees all eight fields in their final state.
    t.updateFlags();
    return t;
}

// Unlike constructGlobalClass this does not run the class: the object is put together by hand
// around a bitmap that already exists. A null bitmap skips the class lookup and gives undefined.
Raz1Value wrapBitmapData(CorePlayer* player, BitmapDataCore* bitmap) {
    Raz1Object* cls = bitmap ? findGlobalClass(player, "zarvel.display.BitmapData") : nullptr;
    Raz1Value proto;
    if (!cls || !player->raz1()->getMember(cls, player->raz1()->fixedName(kNamePrototype), &proto, 0, nullptr))
        return Raz1Value::undefined();
    Raz1Object* o = player->raz1()->newObject();
    if (!o)
        return Raz1Value::undefined();
    // The reference is taken only after the last early return, so a failed wrap leaves the count
    // as it was. The handler installed below, releaseBitmapDataPeer, is its counterpart and gives
    // this reference back.
    bitmap->retain();
    o->setKind(kRaz1KindBitmapData);
    o->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
    o->setNativeHandler(&releaseBitmapDataPeer);
    o->setMember(player->raz1()->fixedName(kNameConstructor), Raz1Value::fromObject(cls),
                 kRaz1DontEnum | kRaz1DontDelete);
    o->setProto(proto, 0);
    return Raz1Value::fromObject(o);
}

BitmapDataCore* bitmapDataOf(Raz1Value value) {
    Raz1Object* o = value.isObject() ? value.object() : nullptr;
    // The kind has to be tested before the cast, because the native data of other kinds is not a
    // bitmap pointer. No reference is added for the caller, who must retain the bitmap to keep it
    // longer than the object does.
    if (!o || o->kind() != kRaz1KindBitmapData)
        return nullptr;
    return reinterpret_cast<BitmapDataCore*>(o->nativeData());
}

double toFiniteNumber(CorePlayer* player, Raz1Value value) {
    // Conversion goes through the player, so an object argument may run script code before the
    // number is known.
    double d = player->raz1()->toNumber(value);
    return std::isfinite(d) ? d : 0;
}

uint32_t toUint32(CorePlayer* player, Raz1Value value) {
    double d = player->raz1()->toNumber(value);
    if (!std::isfinite(d))
        return 0;
    // fmod keeps the sign of its first operand, so a negative remainder is moved up by 2^32: -1
    // becomes 4294967295, and 4294967297 becomes 1. The result lies from 0 up to but not including
    // 2^32, which int64_t holds exactly before the narrowing.
    double m = std::fmod(truncateToward0(d), 4294967296.0);
    return uint32_t(int64_t(m < 0 ? m + 4294967296.0 : m));
}

int32_t toRoundedInt(CorePlayer* player, Raz1Value value) {
    double d = toFiniteNumber(player, value);
    // Half is added away from zero and the fraction is then cut: 2.5 gives 3, -2.5 gives -3 and
    // 2.4 gives 2.
    return saturatingToInt32(truncateToward0(d < 0 ? d - 0.5 : d + 0.5));
}

void freeNativeBlock(Raz1Object* object, uintptr_t nativeData) {
    // Zero means that the object has no block, so there is nothing to release.
    if (nativeData)
        releaseNativeBlock(object, nativeData);
}

void keepNativeData(Raz1Object* object, uintptr_t nativeData) {
    (void)object;
    (void)nativeData;
}

void releaseBitmapDataPeer(Raz1Object* object, uintptr_t nativeData) {
    (void)object;
    // Drops the one reference wrapBitmapData took; an object whose native data is zero holds none.
    if (nativeData)
        reinterpret_cast<BitmapDataCore*>(nativeData)->release();
}

}  // namespace Raz1Geometry
}  // namespace tuvo
