// One table names, for each filter class, its constructor's parameters in
// order and how each value is kept; reading a filter and making one from a
// record both walk it.
#include "player/api/display/FilterConversion.h"

#include <cstring>
#include <memory>

#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/bitmap/ShaderObjects.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ShaderKernel.h"
#include "player/base/FilterRecord.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Extension: a number set as a property after construction (no constructor
// parameter takes it); such parameters come last in their class's list.
enum class FilterValue : uint8_t { Number, Flag, BevelType, MapMode, List, Bitmap, Point, Shader, Extension };

// A parameter's place in its list fixes three things at once: its slot in the record's values, its
// constructor argument, and the order in which getters run. Moving an entry breaks all three
// together.
struct FilterParam {
    const char* name;
    FilterValue type;
};

// One row joins a record kind to its script class. Reading searches the rows by class and making
// searches them by kind, so a new filter needs a row here before either direction knows it.
struct FilterClassInfo {
    FilterKind kind;
    uint32_t playerClass;
    const FilterParam* params;
    int count;
};

using V = FilterValue;

// A shader filter assigned without a shader (one whose shader has no
// program gives the VM's kErrorInvalidParameter).
constexpr int32_t kErrorShaderWithoutCode = 2171;
// The simplest case: blurX, blurY and quality go to values[0], [1] and [2] and come back as
// args[1], [2] and [3].
constexpr FilterParam kBlur[] = {{"blurX", V::Number}, {"blurY", V::Number}, {"quality", V::Number}};
constexpr FilterParam kDropShadow[] = {
    {"distance", V::Number}, {"angle", V::Number},    {"color", V::Number},   {"alpha", V::Number},
    {"blurX", V::Number},    {"blurY", V::Number},    {"strength", V::Number}, {"quality", V::Number},
    {"inner", V::Flag},      {"knockout", V::Flag},   {"hideObject", V::Flag}};
constexpr FilterParam kGlow[] = {{"color", V::Number},    {"alpha", V::Number},   {"blurX", V::Number},
                                 {"blurY", V::Number},    {"strength", V::Number}, {"quality", V::Number},
                                 {"inner", V::Flag},      {"knockout", V::Flag}};
// With twelve entries this is the longest list, so FilterRecord::kMaxValues must not be less than
// twelve.
constexpr FilterParam kBevel[] = {
    {"distance", V::Number},    {"angle", V::Number},       {"highlightColor", V::Number},
    {"highlightAlpha", V::Number}, {"shadowColor", V::Number}, {"shadowAlpha", V::Number},
    {"blurX", V::Number},       {"blurY", V::Number},       {"strength", V::Number},
    {"quality", V::Number},     {"type", V::BevelType},     {"knockout", V::Flag}};
// Shared by gradient glow and gradient bevel, which differ only in kind and class. The three lists
// are numbered among themselves: colors is lists[0], alphas lists[1], ratios lists[2].
constexpr FilterParam kGradient[] = {
    {"distance", V::Number}, {"angle", V::Number},    {"colors", V::List},      {"alphas", V::List},
    {"ratios", V::List},     {"blurX", V::Number},    {"blurY", V::Number},     {"strength", V::Number},
    {"quality", V::Number},  {"type", V::BevelType},  {"knockout", V::Flag}};
constexpr FilterParam kColorMatrix[] = {{"matrix", V::List}};
// A list parameter still uses up a position: matrix leaves values[2] unused and fills lists[0], so
// divisor is values[3].
constexpr FilterParam kConvolution[] = {
    {"matrixX", V::Number}, {"matrixY", V::Number},      {"matrix", V::List},
    {"divisor", V::Number}, {"bias", V::Number},         {"preserveAlpha", V::Flag},
    {"clamp", V::Flag},     {"color", V::Number},        {"alpha", V::Number}};
// The point needs two numbers: its x goes to values[1], the slot of mapPoint, and its y to the
// record's pointY. A list can therefore hold only one Point parameter.
constexpr FilterParam kDisplacementMap[] = {
    {"mapBitmap", V::Bitmap}, {"mapPoint", V::Point}, {"componentX", V::Number},
    {"componentY", V::Number}, {"scaleX", V::Number}, {"scaleY", V::Number},
    {"mode", V::MapMode},     {"color", V::Number},   {"alpha", V::Number}};
// The extension, in record values 1 to 4 as left, right, top, bottom.
constexpr FilterParam kShader[] = {{"shader", V::Shader},
                                   {"leftExtension", V::Extension},
                                   {"rightExtension", V::Extension},
                                   {"topExtension", V::Extension},
                                   {"bottomExtension", V::Extension}};

// The count is deduced from the array's own size, so adding a parameter to a list needs no second
// edit here.
template <size_t N>
constexpr FilterClassInfo info(FilterKind kind, uint32_t playerClass, const FilterParam (&params)[N]) {
    return {kind, playerClass, params, int(N)};
}

constexpr FilterClassInfo kFilterClasses[] = {
    info(FilterKind::Blur, kPlayerBlurFilter, kBlur),
    info(FilterKind::DropShadow, kPlayerDropShadowFilter, kDropShadow),
    info(FilterKind::Glow, kPlayerGlowFilter, kGlow),
    info(FilterKind::Bevel, kPlayerBevelFilter, kBevel),
    info(FilterKind::GradientGlow, kPlayerGradientGlowFilter, kGradient),
    info(FilterKind::GradientBevel, kPlayerGradientBevelFilter, kGradient),
    info(FilterKind::ColorMatrix, kPlayerColorMatrixFilter, kColorMatrix),
    info(FilterKind::Convolution, kPlayerConvolutionFilter, kConvolution),
    info(FilterKind::DisplacementMap, kPlayerDisplacementMapFilter, kDisplacementMap),
    info(FilterKind::Shader, kPlayerShaderFilter, kShader),
};

// The position in this array is the number kept in the record: inner 0, outer 1, full 2. Reading
// and making both use it, so the order must stay the same for both.
constexpr PlayerStringIndex kBevelTypes[] = {kPlayerStrInner, kPlayerStrOuter, kPlayerStrFull};
// Numbered the same way: wrap 0, clamp 1, ignore 2, color 3.
constexpr PlayerStringIndex kMapModes[] = {kPlayerStrWrap, kPlayerStrClamp, kPlayerStrIgnore, kPlayerStrColor};

// Turns a name into its position in the array. A name that is not found counts as the first entry,
// so an unknown bevel type reads as inner and an unknown map mode as wrap.
template <size_t N>
double nameIndex(ExecCore* core, ScriptValue v, const PlayerStringIndex (&names)[N]) {
    // The loop compares pointers, not characters, so the value has to be interned first; an equal
    // string that was not interned would not match.
    String* s = core->valueToInternedString(v);
    for (size_t i = 0; i < N; ++i)
        if (s == playerString(core, names[i]))
            return double(i);
    return 0;
}

// An ordinary public property read, so a getter may run script code and may throw. It serves for
// the filter's parameters and for a point's x and y.
ScriptValue property(MethodEnv* env, ScriptValue object, const char* name) {
    return env->toplevel()->getPublicProperty(object, env->core()->internStringLatin1(name));
}

}  // namespace

// A wider test than filterRecordFromScript: a BitmapFilter belonging to none of the table's
// classes passes here but yields no record there.
bool isScriptFilter(MethodEnv* env, ScriptValue value) {
    return static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerBitmapFilter)->isInstance(value);
}

bool filterRecordFromScript(MethodEnv* env, ScriptValue filter, FilterRecord& out, FilterRecordUse use) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    ExecCore* core = env->core();
    // The first row whose class the filter is an instance of decides the kind; later rows are not
    // tried.
    for (const FilterClassInfo& c : kFilterClasses) {
        if (!scope->playerClass(c.playerClass)->isInstance(filter))
            continue;
        // Filled locally and copied to out at the end, so out stays untouched when no class
        // matches or when a getter throws halfway.
        FilterRecord r;
        r.kind = c.kind;
        // Counts the List parameters met so far, separately from i. scriptFilterOf counts the same
        // way, which is how each list finds its parameter again.
        int list = 0;
        for (int i = 0; i < c.count; ++i) {
            ScriptValue v = property(env, filter, c.params[i].name);
            switch (c.params[i].type) {
                case V::Number:
                case V::Extension: r.values[i] = core->valueToNumber(v); break;
                case V::Flag: r.values[i] = core->valueToBoolean(v) ? 1 : 0; break;
                case V::BevelType: r.values[i] = nameIndex(core, v, kBevelTypes); break;
                case V::MapMode: r.values[i] = nameIndex(core, v, kMapModes); break;
                case V::List: {
                    if (isObjectValue(v)) {
                        auto* a = static_cast<ScriptObject*>(valuePointer(v));
                        // The length is taken once, before any element is converted, so the loop's
                        // end does not move if a conversion changes the array.
                        uint32_t n = a->getLength();
                        for (uint32_t k = 0; k < n; ++k)
                            r.lists[list].push_back(core->valueToNumber(a->getIndexProperty(k)));
                    }
                    // Advances even when the value was no object. Otherwise a null alphas would
                    // make ratios land in lists[1] and come back as alphas.
                    ++list;
                    break;
                }
                case V::Bitmap:
                    // Both tests must pass before the cast. Anything else leaves the map unset,
                    // which scriptFilterOf gives back as null.
                    if (scope->playerClass(kPlayerBitmapData)->isInstance(v) && isObjectValue(v))
                        r.setMap(static_cast<BitmapDataObject*>(valuePointer(v))->core());
                    break;
                case V::Point:
                    // A null point leaves the fresh record's coordinates as they are;
                    // scriptFilterOf still builds a point from them, so null does not survive the
                    // round trip.
                    if (isObjectValue(v)) {
                        r.values[i] = core->valueToNumber(property(env, v, "x"));
                        r.pointY = core->valueToNumber(property(env, v, "y"));
                    }
                    break;
                case V::Shader: {
                    // The kernel with the parameters and inputs of this
                    // moment. A filter assigned to a display object needs
                    // a shader with a program; otherwise a filter without
                    // one, or one whose inputs cannot be read, gives no
                    // kernel, and the filter then leaves its picture as it
                    // is.
                    auto* vm = static_cast<PlayerVMCore*>(core);
                    bool assigned = use == FilterRecordUse::Assigned;
                    if (isNullOrUndefined(v)) {
                        if (assigned)
                            vm->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorShaderWithoutCode);
                        break;
                    }
                    auto kernel = std::make_shared<ShaderKernel>();
                    ShaderPrepare prepared = prepareShaderKernel(env, v, 1, *kernel);
                    if (prepared == ShaderPrepare::NoProgram && assigned)
                        vm->raisePlayerError(scope->builtinClass(kClassArgumentError), kErrorInvalidParameter);
                    if (prepared == ShaderPrepare::Done)
                        r.shader = std::move(kernel);
                    break;
                }
            }
        }
        out = r;
        return true;
    }
    // No row matched; out has not been written.
    return false;
}

// The reverse walk: finds the row by kind, builds the constructor arguments from the record,
// constructs, then sets what the constructor does not take.
ScriptValue scriptFilterOf(MethodEnv* env, const FilterRecord& r, ScriptValue shader) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    ExecCore* core = env->core();
    for (const FilterClassInfo& c : kFilterClasses) {
        if (c.kind != r.kind)
            continue;
        ClassClosure* cls = scope->playerClass(c.playerClass);
        // Slot 0 holds the class itself and parameter i goes to slot i + 1, hence the one extra
        // element.
        ScriptValue args[FilterRecord::kMaxValues + 1];
        args[0] = cls->toValue();
        int list = 0;
        int constructorCount = 0;
        // Stops at the first Extension, which is why those must come last. For the shader filter
        // it gives 1 of 5 parameters; for the other classes it gives the full count.
        while (constructorCount < c.count && c.params[constructorCount].type != V::Extension)
            ++constructorCount;
        for (int i = 0; i < constructorCount; ++i) {
            ScriptValue& a = args[i + 1];
            // Meaningful for numbers, flags, names and a point's x; List, Bitmap and Shader
            // parameters take their data from elsewhere and ignore it.
            double v = r.values[i];
            switch (c.params[i].type) {
                case V::Number: a = core->doubleToValue(v); break;
                case V::Flag: a = boolToValue(v != 0); break;
                case V::BevelType:
                    // The remainder keeps the index inside the array: 2 gives full, while 4 would
                    // wrap round to 1, outer.
                    a = stringToValue(playerString(core, kBevelTypes[int(v) % std::size(kBevelTypes)]));
                    break;
                case V::MapMode:
                    a = stringToValue(playerString(core, kMapModes[int(v) % std::size(kMapModes)]));
                    break;
                case V::List: {
                    // A new array is made for each call, so changing the returned filter's list
                    // does not reach the record. An empty list becomes an empty array, not null.
                    ArrayObject* array = ArrayClass::of(env->toplevel())->createArray(uint32_t(r.lists[list].size()));
                    for (double e : r.lists[list])
                        array->push(core->doubleToValue(e));
                    a = objectToValue(array);
                    ++list;
                    break;
                }
                case V::Bitmap:
                    // A record's map is always a BitmapData's core: only the
                    // conversion from script (above) sets one.
                    a = r.map() ? objectToValue(BitmapDataObject::fromCore(env, static_cast<BitmapDataCore*>(r.map())))
                                : kNullObject;
                    break;
                case V::Point: a = scope->newPoint(v, r.pointY); break;
                case V::Shader: a = shader; break;
                case V::Extension: break;
            }
        }
        // The count leaves out slot 0: a blur filter passes 3 with four slots filled.
        ScriptValue made = cls->construct(constructorCount, args);
        // Runs only for the shader filter, where i goes from 1 to 4 and values[1] to values[4] are
        // written through the public properties.
        for (int i = constructorCount; i < c.count; ++i)
            env->toplevel()->setPublicProperty(made, core->internStringLatin1(c.params[i].name),
                                               core->doubleToValue(r.values[i]));
        return made;
    }
    // Reached only when the record's kind has no row in the table.
    return kNullObject;
}

}  // namespace tuvo
