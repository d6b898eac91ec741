// The legacy filter classes: DropShadowFilter (1101), BlurFilter (1102),
// GlowFilter (1103), BevelFilter (1107), GradientGlowFilter and
// GradientBevelFilter (1108, constructors 0 and 1000), ConvolutionFilter
// (1109), ColorMatrixFilter (1110), DisplacementMapFilter (1111) and the
// common clone (1112). One table per class names its constructor's
// parameters with their defaults and its accessor pairs (getter 2k + 1,
// setter 2k + 2); the constructor and the setters store through the same
// conversions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "player/base/FilterRecord.h"
#include "player/base/CStringHelpers.h"
#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1Filters.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"

namespace tuvo {

namespace {

// Serves script calls on the legacy filter objects from constant per-class tables. Each call
// enters through a raz1Dispatch function, and dispatchFilter turns the method number into
// construction, a read or a store on the LegacyFilter kept in the object's native data. storeField
// and readField are the two halves of each conversion, so a value is reduced when stored and read
// back in its reduced form. The kind stamped on the object ties it to its table and must be set
// together with the native data. The functions at the end carry whole records between script
// arrays and native filter lists without running a constructor.
constexpr uint8_t kKindDropShadow = 28;
constexpr uint8_t kKindBlur = 29;
constexpr uint8_t kKindGlow = 30;
constexpr uint8_t kKindBevel = 31;
constexpr uint8_t kKindGradientGlow = 32;
constexpr uint8_t kKindGradientBevel = 33;
constexpr uint8_t kKindConvolution = 34;
constexpr uint8_t kKindColorMatrix = 35;
constexpr uint8_t kKindDisplacementMap = 36;

// Colors cuts longer arrays to this count, and the alpha and ratio lists follow the colour count,
// so they stay within it too.
constexpr int32_t kMaxGradientEntries = 16;
constexpr int32_t kColorMatrixEntries = 20;
// Caps both sides, so a fitted convolution matrix has at most 15 x 15 = 225 entries.
constexpr int32_t kMaxMatrixSide = 15;
// The longest convolution matrix an array may give (its entry count).
constexpr int32_t kMaxConvolutionEntries = 0x3FFFFFFF;
constexpr double kMaxDisplacementScale = 65535;

// How a value is stored and read back.
enum class Conv : uint8_t {
    Number,       // ToNumber, as it is
    Angle,        // degrees, reduced modulo 360 keeping the sign
    Color,        // the low 24 bits of ToInteger
    Alpha,        // 0..1, kept as a byte (value x 255 truncated) / 255
    Blur,         // 0..255
    Strength,     // value x 256 truncated, 0..65280, kept / 256
    Quality,      // ToInteger, 0..15
    Flag,         // ToBoolean
    BevelType,    // "inner" 0, "outer" 1, anything else "full" 2
    Colors,       // gradient colours: sets the entry count (at most 16)
    Alphas,       // gradient alphas for the current entries
    Ratios,       // gradient ratios: shrinks the entry count
    MatrixSide,   // convolution matrixX / matrixY, 0..15, resizing the matrix
    Convolution,  // the convolution matrix's floats
    ColorMatrix,  // the 20 floats of a colour matrix
    Integer,      // ToInteger
    Scale,        // ToNumber, -65535..65535
    MapMode,      // "wrap" 0, "clamp" 1, "ignore" 2, "color" 3
    MapBitmap,    // a valid legacy BitmapData
    MapPoint,     // a point's "x" and "y"
};

// The conversion decides what slot indexes: FilterRecord::values for single numbers,
// FilterRecord::lists for gradient lists and matrices. Equal slot numbers can therefore mean
// different storage: in the gradient classes {Number, 0} is values[0] while {Colors, 0} is
// lists[0].
struct Field {
    Conv conv;
    int8_t slot;  // the record value (or list) it lives in
};

// The position in a parameter table is the constructor's argument index. The fallback is a plain
// number even for name fields, where it is the stored index and not a text.
struct Param {
    Field field;
    double fallback;  // the value of a missing argument (numbers, flags, name indices)
};

// kind is the number stamped on the script object, filterKind the one inside the native record.
// Dispatch compares the first, and wrapNativeFilter finds the class through the second.
struct FilterClass {
    uint8_t kind;
    FilterKind filterKind;
    const char* name;
    const Param* params;
    int32_t paramCount;
    const Field* accessors;
    int32_t accessorCount;
};

// Gradient lists, convolution and colour matrices in the record's lists.
constexpr int8_t kColorsList = 0, kAlphasList = 1, kRatiosList = 2, kMatrixList = 0;

using C = Conv;
// Placeholder for parameters whose fallback the constructor does not use as a final value: lists,
// map and point are skipped when missing, and the convolution divisor is computed afterwards.
constexpr double kNone = 0;

constexpr Param kDropShadowParams[] = {
    {{C::Number, 0}, 4},  {{C::Angle, 1}, 45},   {{C::Color, 2}, 0},    {{C::Alpha, 3}, 1},
    {{C::Blur, 4}, 4},    {{C::Blur, 5}, 4},     {{C::Strength, 6}, 1}, {{C::Quality, 7}, 1},
    {{C::Flag, 8}, 0},    {{C::Flag, 9}, 0},     {{C::Flag, 10}, 0}};
// Accessor order fixes the method numbers and differs from the argument order. Quality is argument
// 7 but accessor 4, so its getter is method 2 x 4 + 1 = 9 and its setter 10; both reach values[7].
// Reordering entries here would renumber the methods.
constexpr Field kDropShadowAccessors[] = {{C::Number, 0}, {C::Angle, 1}, {C::Color, 2},    {C::Alpha, 3},
                                          {C::Quality, 7}, {C::Flag, 8}, {C::Flag, 9},     {C::Blur, 4},
                                          {C::Blur, 5},   {C::Strength, 6}, {C::Flag, 10}};

constexpr Param kBlurParams[] = {{{C::Blur, 0}, 4}, {{C::Blur, 1}, 4}, {{C::Quality, 2}, 1}};
constexpr Field kBlurAccessors[] = {{C::Blur, 0}, {C::Blur, 1}, {C::Quality, 2}};

constexpr Param kGlowParams[] = {{{C::Color, 0}, 0xFF0000}, {{C::Alpha, 1}, 1},   {{C::Blur, 2}, 6},
                                 {{C::Blur, 3}, 6},         {{C::Strength, 4}, 2}, {{C::Quality, 5}, 1},
                                 {{C::Flag, 6}, 0},         {{C::Flag, 7}, 0}};
constexpr Field kGlowAccessors[] = {{C::Color, 0}, {C::Alpha, 1}, {C::Quality, 5}, {C::Flag, 6},
                                    {C::Flag, 7},  {C::Blur, 2},  {C::Blur, 3},    {C::Strength, 4}};

constexpr Param kBevelParams[] = {
    {{C::Number, 0}, 4},  {{C::Angle, 1}, 45},  {{C::Color, 2}, 0xFFFFFF}, {{C::Alpha, 3}, 1},
    {{C::Color, 4}, 0},   {{C::Alpha, 5}, 1},   {{C::Blur, 6}, 4},         {{C::Blur, 7}, 4},
    {{C::Strength, 8}, 1}, {{C::Quality, 9}, 1}, {{C::BevelType, 10}, 0},   {{C::Flag, 11}, 0}};
constexpr Field kBevelAccessors[] = {{C::Number, 0},   {C::Angle, 1},    {C::Color, 2},  {C::Alpha, 3},
                                     {C::Color, 4},    {C::Alpha, 5},    {C::Quality, 9}, {C::Strength, 8},
                                     {C::Flag, 11},    {C::Blur, 6},     {C::Blur, 7},   {C::BevelType, 10}};

// Shared by both gradient classes. Colours must come before alphas and ratios, because storing
// them sizes all three lists, and the later two only work on the entries that exist by then.
constexpr Param kGradientParams[] = {
    {{C::Number, 0}, 4},         {{C::Angle, 1}, 45},          {{C::Colors, kColorsList}, kNone},
    {{C::Alphas, kAlphasList}, kNone}, {{C::Ratios, kRatiosList}, kNone}, {{C::Blur, 5}, 4},
    {{C::Blur, 6}, 4},           {{C::Strength, 7}, 1},        {{C::Quality, 8}, 1},
    {{C::BevelType, 9}, 0},      {{C::Flag, 10}, 0}};
constexpr Field kGradientAccessors[] = {{C::Number, 0},         {C::Angle, 1},      {C::Colors, kColorsList},
                                        {C::Alphas, kAlphasList}, {C::Ratios, kRatiosList}, {C::Blur, 5},
                                        {C::Blur, 6},           {C::Quality, 8},    {C::Strength, 7},
                                        {C::Flag, 10},          {C::BevelType, 9}};

// The divisor's fallback is the matrix's sum (made by the constructor).
constexpr int8_t kDivisorSlot = 3;
// Both sides come before the matrix, so that the array is fitted to its final size while the
// arguments are stored in order. The divisor's argument index and its slot are both 3, which lets
// the constructor use kDivisorSlot for both.
constexpr Param kConvolutionParams[] = {
    {{C::MatrixSide, 0}, 0}, {{C::MatrixSide, 1}, 0}, {{C::Convolution, kMatrixList}, kNone},
    {{C::Number, 3}, kNone}, {{C::Number, 4}, 0},     {{C::Flag, 5}, 1},
    {{C::Flag, 6}, 1},       {{C::Color, 7}, 0},      {{C::Alpha, 8}, 0}};
constexpr Field kConvolutionAccessors[] = {{C::MatrixSide, 0}, {C::MatrixSide, 1}, {C::Convolution, kMatrixList},
                                           {C::Number, 3},     {C::Number, 4},     {C::Flag, 5},
                                           {C::Flag, 6},       {C::Color, 7},      {C::Alpha, 8}};

constexpr Param kColorMatrixParams[] = {{{C::ColorMatrix, kMatrixList}, kNone}};
constexpr Field kColorMatrixAccessors[] = {{C::ColorMatrix, kMatrixList}};

constexpr Param kDisplacementParams[] = {
    {{C::MapBitmap, 0}, kNone}, {{C::MapPoint, 1}, kNone}, {{C::Integer, 2}, 0}, {{C::Integer, 3}, 0},
    {{C::Scale, 4}, 0},         {{C::Scale, 5}, 0},        {{C::MapMode, 6}, 0}, {{C::Color, 7}, 0},
    {{C::Alpha, 8}, 0}};
constexpr Field kDisplacementAccessors[] = {{C::MapBitmap, 0}, {C::MapPoint, 1}, {C::Integer, 2},
                                            {C::Integer, 3},   {C::Scale, 4},    {C::Scale, 5},
                                            {C::MapMode, 6},   {C::Color, 7},    {C::Alpha, 8}};

// Takes the tables as array references so that both counts come from the tables themselves; an
// added row needs no second edit.
template <size_t P, size_t A>
constexpr FilterClass filterClass(uint8_t kind, FilterKind filterKind, const char* name, const Param (&params)[P],
                                  const Field (&accessors)[A]) {
    return {kind, filterKind, name, params, int32_t(P), accessors, int32_t(A)};
}

constexpr FilterClass kDropShadowClass = filterClass(kKindDropShadow, FilterKind::DropShadow, "DropShadowFilter",
                                                     kDropShadowParams, kDropShadowAccessors);
constexpr FilterClass kBlurClass = filterClass(kKindBlur, FilterKind::Blur, "BlurFilter", kBlurParams, kBlurAccessors);
constexpr FilterClass kGlowClass =
    filterClass(kKindGlow, FilterKind::Glow, "GlowFilter", kGlowParams, kGlowAccessors);
constexpr FilterClass kBevelClass =
    filterClass(kKindBevel, FilterKind::Bevel, "BevelFilter", kBevelParams, kBevelAccessors);
constexpr FilterClass kGradientGlowClass = filterClass(kKindGradientGlow, FilterKind::GradientGlow,
                                                       "GradientGlowFilter", kGradientParams, kGradientAccessors);
constexpr FilterClass kGradientBevelClass = filterClass(kKindGradientBevel, FilterKind::GradientBevel,
                                                        "GradientBevelFilter", kGradientParams, kGradientAccessors);
constexpr FilterClass kConvolutionClass = filterClass(kKindConvolution, FilterKind::Convolution, "ConvolutionFilter",
                                                      kConvolutionParams, kConvolutionAccessors);
constexpr FilterClass kColorMatrixClass = filterClass(kKindColorMatrix, FilterKind::ColorMatrix, "ColorMatrixFilter",
                                                      kColorMatrixParams, kColorMatrixAccessors);
constexpr FilterClass kDisplacementClass =
    filterClass(kKindDisplacementMap, FilterKind::DisplacementMap, "DisplacementMapFilter", kDisplacementParams,
                kDisplacementAccessors);

// Searched by wrapNativeFilter to get from a native record's kind to its script class. A class
// left out here could still be constructed by script, but its records would come back as bare
// objects.
const FilterClass* const kFilterClasses[] = {&kDropShadowClass,   &kBlurClass,        &kGlowClass,
                                             &kBevelClass,        &kGradientGlowClass, &kGradientBevelClass,
                                             &kConvolutionClass,  &kColorMatrixClass,  &kDisplacementClass};

// The native filter of a legacy filter object.
class LegacyFilter final : public Raz1NativePeer {
public:
    FilterRecord record;
    // Set while the colour matrix is stored: a store entered again meanwhile
    // is ignored.
    bool storingMatrix = false;
};

// The gate before every cast of native data: the kind must lie in the filter range and the data
// must be set, otherwise the answer is null. The cast is valid only because each place that stamps
// a filter kind here also stores a LegacyFilter pointer. A new kind must fall inside the range to
// be recognised.
LegacyFilter* filterOf(Raz1Object* o) {
    if (!o || o->kind() < kRaz1KindFilterFirst || o->kind() > kRaz1KindFilterLast || !o->nativeData())
        return nullptr;
    return reinterpret_cast<LegacyFilter*>(o->nativeData());
}

// A clamp in which NaN becomes the low end.
double clampNumber(double d, double low, double high) {
    return d >= low ? std::min(d, high) : low;
}

// Truncates where gradientAlpha rounds: 0.5 gives 127.5 and so 127, which reads back as 127 / 255,
// about 0.498. NaN gives 0.
uint8_t alphaByte(double d) {
    return uint8_t(clampNumber(d, 0, 1) * 255);
}

// A gradient alpha from an array entry: value x 255 rounded, 0..255.
double gradientAlpha(double d) {
    // Adding 0.5 before the cast rounds: 0.5 gives 128 and so 128 / 255, about 0.502. NaN fails
    // the clamp's comparison and ends as 0.
    return double(uint8_t(clampNumber(d * 255 + 0.5, 0, 255))) / 255;
}

// Returns a std::string copy, so the text outlives the local holder of the converted C string.
std::string utf8TextOf(CorePlayer* player, Raz1Value v) {
    OwnedCString text(player->raz1()->toCString(v));
    return text.get();
}

// Keeps the count usable as a vector size: a negative length becomes 0, and a huge one stops at
// the ceiling.
int32_t arrayLength(Raz1Object* array) {
    return std::clamp(array->getLength(), 0, kMaxConvolutionEntries);
}

// A missing element counts as NaN. Callers differ in what that becomes: a gradient alpha turns it
// into 0, while the matrix stores keep it.
double elementNumber(CorePlayer* player, Raz1Object* array, int32_t index) {
    Raz1Value v;
    return array->getElement(index, &v) ? player->raz1()->toNumber(v) : std::nan("");
}

// Keeps the three gradient lists at one common length. Growing pads each with 0, so a new entry
// starts black, fully transparent and at ratio 0 until its own list is stored.
void resizeGradient(FilterRecord& r, size_t count) {
    for (int32_t list : {kColorsList, kAlphasList, kRatiosList})
        r.lists[list].resize(count, 0);
}

// Brings the list to matrixX x matrixY entries, cutting the end or padding with 0. The list is
// flat and is not rearranged by rows: 1, 2, 3, 4 held as 2 x 2 becomes 1, 2, 3, 4, 0, 0 when
// matrixX is set to 3.
void fitConvolutionMatrix(FilterRecord& r) {
    r.lists[kMatrixList].resize(size_t(r.values[0]) * size_t(r.values[1]), 0);
}

// Leaves *out untouched when the member is absent, so the caller's initial value serves as the
// default.
bool readNamedNumber(CorePlayer* player, Raz1Object* o, const char* name, double* out) {
    Raz1Value v;
    if (!player->raz1()->getMemberByName(o, name, &v, 0, nullptr))
        return false;
    *out = player->raz1()->toNumber(v);
    return true;
}

// Stores a value through the field's conversion (a setter, or a
// constructor argument).
void storeField(CorePlayer* player, LegacyFilter& filter, const Field& field, Raz1Value value) {
    FilterRecord& r = filter.record;
    // For list conversions field.slot counts lists, so this reference names an unrelated number of
    // the same filter; those cases must write r.lists and leave slot alone.
    double& slot = r.values[field.slot];
    Raz1Object* array = value.isObject() ? value.object() : nullptr;
    switch (field.conv) {
    case C::Number: slot = player->raz1()->toNumber(value); return;
    // fmod keeps the sign of its first operand: 405 is stored as 45 and -405 as -45.
    case C::Angle: slot = std::fmod(player->raz1()->toNumber(value), 360.0); return;
    // The unsigned cast before the mask lets negative integers wrap: -1 becomes 0xFFFFFF.
    case C::Color: slot = double(uint32_t(player->raz1()->toInteger(value)) & 0xFFFFFF); return;
    case C::Alpha: slot = alphaByte(player->raz1()->toNumber(value)) / 255.0; return;
    case C::Blur: slot = clampNumber(player->raz1()->toNumber(value), 0, 255); return;
    // Keeps steps of 1/256: 1.3 x 256 = 332.8 truncates to 332 and is stored as 1.296875. The top,
    // 65280 / 256, is 255, and NaN becomes 0.
    case C::Strength: {
        double d = player->raz1()->toNumber(value) * 256;
        slot = std::trunc(clampNumber(d, 0, 65280)) / 256;
        return;
    }
    case C::Quality: slot = std::clamp(player->raz1()->toInteger(value), 0, 15); return;
    case C::Flag: slot = player->raz1()->toBoolean(value) ? 1 : 0; return;
    // The comparison is case-sensitive, and an unknown text is not rejected but selects "full".
    case C::BevelType: {
        std::string t = utf8TextOf(player, value);
        slot = t == "inner" ? 0 : t == "outer" ? 1 : 2;
        return;
    }
    // Anything but an object leaves the gradient as it is. Otherwise the colour count becomes the
    // length of all three lists: going from 4 colours to 2 also drops the last two alphas and
    // ratios, and going back to 4 pads them with 0.
    case C::Colors: {
        if (!array)
            return;
        int32_t count = std::min(arrayLength(array), kMaxGradientEntries);
        resizeGradient(r, size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            Raz1Value v;
            int32_t c = array->getElement(i, &v) ? player->raz1()->toInteger(v) : 0;
            r.lists[kColorsList][size_t(i)] = double(uint32_t(c) & 0xFFFFFF);
        }
        return;
    }
    // Never changes the entry count. With 3 colours, the array [0.5] gives 128 / 255, 1, 1:
    // entries past its end become opaque. Null acts as an empty array and makes all entries
    // opaque, while other non-objects change nothing.
    case C::Alphas: {
        if (!array && !value.isNull())
            return;
        int32_t length = array ? arrayLength(array) : 0;
        std::vector<double>& alphas = r.lists[kAlphasList];
        for (int32_t i = 0; i < int32_t(alphas.size()); ++i)
            alphas[size_t(i)] = i < length ? gradientAlpha(elementNumber(player, array, i)) : 1.0;
        return;
    }
    // The shorter of colours and ratios wins: 4 colours with 2 ratios leave 2 entries in all three
    // lists, while 6 ratios for 4 colours use only the first 4. Ratios can therefore shorten a
    // gradient but not lengthen it.
    case C::Ratios: {
        if (!array)
            return;
        int32_t count = std::min(int32_t(r.lists[kColorsList].size()), arrayLength(array));
        resizeGradient(r, size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            Raz1Value v;
            int32_t ratio = array->getElement(i, &v) ? player->raz1()->toInteger(v) : 0;
            r.lists[kRatiosList][size_t(i)] = std::clamp(ratio, 0, 255);
        }
        return;
    }
    case C::MatrixSide:
        slot = std::clamp(player->raz1()->toInteger(value), 0, kMaxMatrixSide);
        fitConvolutionMatrix(r);
        return;
    // The array is taken in at its own length and then fitted to the sides: with 3 x 3, four
    // elements are followed by five zeros, and a twelve-element array loses its last three. The
    // pass through float rounds each entry to single precision.
    case C::Convolution: {
        if (!array)
            return;
        int32_t length = arrayLength(array);
        std::vector<double>& m = r.lists[kMatrixList];
        m.assign(size_t(length), 0);
        for (int32_t i = 0; i < length; ++i)
            m[size_t(i)] = double(float(elementNumber(player, array, i)));
        fitConvolutionMatrix(r);
        return;
    }
    // Builds the new matrix aside and moves it in at the end, so the record holds its former 20
    // entries while element conversions run. Short arrays are filled with 0, and elements past the
    // 20th are ignored.
    case C::ColorMatrix: {
        if (!array || filter.storingMatrix)
            return;
        filter.storingMatrix = true;
        int32_t length = std::min(arrayLength(array), kColorMatrixEntries);
        std::vector<double> m(kColorMatrixEntries, 0);
        for (int32_t i = 0; i < length; ++i)
            m[size_t(i)] = double(float(elementNumber(player, array, i)));
        r.lists[kMatrixList] = std::move(m);
        filter.storingMatrix = false;
        return;
    }
    case C::Integer: slot = player->raz1()->toInteger(value); return;
    case C::Scale: {
        double d = player->raz1()->toNumber(value);
        // NaN needs its own test because std::clamp would hand it through unchanged.
        slot = std::isnan(d) ? 0 : std::clamp(d, -kMaxDisplacementScale, kMaxDisplacementScale);
        return;
    }
    // Unknown text falls back to 0, "wrap", which is why "wrap" itself is not compared.
    case C::MapMode: {
        std::string t = utf8TextOf(player, value);
        slot = t == "clamp" ? 1 : t == "ignore" ? 2 : t == "color" ? 3 : 0;
        return;
    }
    // Keeps the former map when the value is not a valid bitmap, so assigning null or undefined
    // does not clear it. The map lives outside the numbered values, and slot stays unused.
    case C::MapBitmap: {
        BitmapDataCore* bitmap = Raz1Geometry::bitmapDataOf(value);
        if (bitmap && bitmap->isValid())
            r.setMap(bitmap);
        return;
    }
    // The point is split: x goes to the numbered slot and y to pointY. A value that is not an
    // object, or a missing coordinate, stores 0, so a point with only "x" = 5 gives 5, 0.
    case C::MapPoint: {
        double x = 0, y = 0;
        if (array) {
            bool hasX = readNamedNumber(player, array, "x", &x);
            bool hasY = readNamedNumber(player, array, "y", &y);
            if (!hasX && !hasY)
                x = y = 0;
        }
        slot = x;
        r.pointY = y;
        return;
    }
    }
}

// Builds a new array on each read. Script that changes an element of it does not change the
// filter; the array has to be assigned back to the property to be stored.
Raz1Value numberArray(CorePlayer* player, const std::vector<double>& values) {
    Raz1Object* array = player->raz1()->newArray();
    if (!array)
        return Raz1Value::undefined();
    for (double v : values)
        array->push(player->raz1()->newNumber(v), 0);
    return Raz1Value::fromObject(array);
}

// Works on the stored form, so script sees the reduced value: after setting an alpha of 0.5 the
// getter answers 127 / 255. Lists are picked by field.slot in r.lists, and the number read into
// slot beforehand is ignored for them.
Raz1Value readField(CorePlayer* player, LegacyFilter& filter, const Field& field) {
    FilterRecord& r = filter.record;
    double slot = r.values[field.slot];
    switch (field.conv) {
    case C::Flag: return Raz1Value::fromBool(slot != 0);
    case C::BevelType: return player->raz1()->newString(slot == 2 ? "full" : slot == 0 ? "inner" : "outer");
    case C::Colors:
    case C::Alphas:
    case C::Ratios:
    case C::Convolution:
    case C::ColorMatrix: return numberArray(player, r.lists[field.slot]);
    case C::MapMode: {
        static const char* const kModes[] = {"wrap", "clamp", "ignore", "color"};
        int32_t mode = int32_t(slot);
        // The range test protects the index into kModes. storeField only writes 0 to 3, but a
        // record can also arrive from native code through wrapNativeFilter.
        return player->raz1()->newString(mode >= 0 && mode < 4 ? kModes[mode] : "unknown");
    }
    case C::MapBitmap: {
        auto* bitmap = static_cast<BitmapDataCore*>(r.map());
        return bitmap && bitmap->isValid() ? Raz1Geometry::wrapBitmapData(player, bitmap) : Raz1Value::undefined();
    }
    // Both coordinates pass through a 32-bit integer conversion on the way out, although they are
    // stored as doubles.
    case C::MapPoint:
        return Raz1Geometry::newPoint(player, saturatingToInt32(slot), saturatingToInt32(r.pointY));
    default: return player->raz1()->newNumber(slot);
    }
}

// Acts only for a construct call on a receiver that isPlainNativeReceiver accepts; otherwise the
// object is left without a record. Arguments are stored in table order, because some conversions
// depend on earlier ones. A passed argument always counts as given, even undefined, so fallbacks
// apply only past argc.
void construct(Raz1NativeCall& call, const FilterClass& cls) {
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    if (!call.isConstruct || !isPlainNativeReceiver(self))
        return;
    auto* filter = new LegacyFilter;
    FilterRecord& r = filter->record;
    r.kind = cls.filterKind;
    // The identity matrix, four rows of five with ones at 0, 6, 12 and 18. It is set before the
    // arguments, so it remains when the matrix argument is missing or is not an object.
    if (cls.kind == kKindColorMatrix)
        r.lists[kMatrixList] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int32_t i = 0; i < cls.paramCount; ++i) {
        const Param& p = cls.params[i];
        if (i < call.argc) {
            storeField(player, *filter, p.field, call.args[i]);
            continue;
        }
        switch (p.field.conv) {
        case C::Colors:
        case C::Alphas:
        case C::Ratios:
        case C::Convolution:
        case C::ColorMatrix:
        case C::MapBitmap:
        case C::MapPoint: break;
        // Written directly, since storeField expects a name: the number 0 would be compared as the
        // text "0" and turn a bevel's default "inner" into "full".
        case C::BevelType:
        case C::MapMode: r.values[p.field.slot] = p.fallback; break;
        // Other fallbacks take the same route as script values, so a default ends in the same
        // stored form as if it had been passed.
        default: storeField(player, *filter, p.field, player->raz1()->newNumber(p.fallback)); break;
        }
    }
    // Runs after the loop because it needs the fitted matrix. A 2 x 2 matrix of 1, 2, 3, 4 without
    // a divisor argument gets 10. The sum is taken once: later changes to the matrix do not update
    // the divisor.
    if (cls.kind == kKindConvolution && call.argc <= kDivisorSlot) {
        double sum = 0;
        for (double e : r.lists[kMatrixList])
            sum += e;
        r.values[kDivisorSlot] = sum;
    }
    // A colour given without its alpha is opaque.
    if ((cls.kind == kKindConvolution || cls.kind == kKindDisplacementMap) && call.argc == 8)
        r.values[8] = 1;
    // Until these three calls the new record cannot be reached through self. From here on the
    // object holds it, and releaseNativePeer is the handler registered to go with that data.
    self->setKind(cls.kind);
    self->setNativeData(reinterpret_cast<uintptr_t>(filter));
    self->setNativeHandler(&releaseNativePeer);
}

// Method 0 constructs, odd numbers read and even ones store. Integer division pairs them: for
// methods 3 and 4, (3 - 1) / 2 and (4 - 1) / 2 both give accessor 1.
void dispatchFilter(Raz1NativeCall& call, const FilterClass& cls) {
    uintptr_t method = call.methodNumber;
    if (method == 0) {
        construct(call, cls);
        return;
    }
    Raz1Object* self = call.thisValue.object();
    LegacyFilter* filter = filterOf(self);
    // The kind must match exactly, since the same slot means something else in another class: a
    // glow setter applied to a blur object does nothing. The last valid method is 2 x
    // accessorCount, so 6 for the blur filter with its three accessors.
    if (!filter || self->kind() != cls.kind || method > uintptr_t(2 * cls.accessorCount))
        return;
    const Field& field = cls.accessors[(method - 1) / 2];
    if (method % 2 == 1) {
        call.result = readField(call.player, *filter, field);
        return;
    }
    // A setter called without an argument leaves the value unchanged.
    if (call.argc >= 1)
        storeField(call.player, *filter, field, call.args[0]);
}

}  // namespace

void raz1DispatchDropShadowFilter(Raz1NativeCall& call) { dispatchFilter(call, kDropShadowClass); }
void raz1DispatchBlurFilter(Raz1NativeCall& call) { dispatchFilter(call, kBlurClass); }
void raz1DispatchGlowFilter(Raz1NativeCall& call) { dispatchFilter(call, kGlowClass); }
void raz1DispatchBevelFilter(Raz1NativeCall& call) { dispatchFilter(call, kBevelClass); }
void raz1DispatchConvolutionFilter(Raz1NativeCall& call) { dispatchFilter(call, kConvolutionClass); }
void raz1DispatchColorMatrixFilter(Raz1NativeCall& call) { dispatchFilter(call, kColorMatrixClass); }
void raz1DispatchDisplacementMapFilter(Raz1NativeCall& call) { dispatchFilter(call, kDisplacementClass); }

// Two classes share one native table, so the receiver's kind chooses between them. Constructor
// 1000 is passed on as method 0 in a copy of the call, and thisValue is copied back so the caller
// sees the receiver as construction left it.
void raz1DispatchGradientFilter(Raz1NativeCall& call) {
    constexpr uintptr_t kGradientBevelConstructor = 1000;
    if (call.methodNumber == kGradientBevelConstructor) {
        Raz1NativeCall asConstructor = call;
        asConstructor.methodNumber = 0;
        dispatchFilter(asConstructor, kGradientBevelClass);
        call.thisValue = asConstructor.thisValue;
        return;
    }
    Raz1Object* self = call.thisValue.object();
    dispatchFilter(call, self && self->kind() == kKindGradientBevel ? kGradientBevelClass : kGradientGlowClass);
}

// Answers method 1 only; other numbers, and receivers without a filter record, leave the result
// alone. The class tables are not needed, because the clone takes its kind and prototype from the
// source object.
void raz1DispatchFilterBase(Raz1NativeCall& call) {
    constexpr uintptr_t kClone = 1;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    LegacyFilter* filter = filterOf(self);
    if (call.methodNumber != kClone || !filter)
        return;
    Raz1Object* copy = player->raz1()->newObject();
    if (!copy)
        return;
    Raz1Value proto;
    if (player->raz1()->getMember(self, player->raz1()->fixedName(kNameProto), &proto, 0, nullptr))
        copy->setProto(proto, 0);
    // The clone gets a record of its own, so later setter calls on one object do not alter the
    // numbers or lists of the other. Copying also avoids a second pass through the conversions.
    auto* cloned = new LegacyFilter;
    cloned->record = filter->record;
    copy->setKind(self->kind());
    copy->setNativeData(reinterpret_cast<uintptr_t>(cloned));
    copy->setNativeHandler(&releaseNativePeer);
    call.result = Raz1Value::fromObject(copy);
}

// The pointer refers into the peer owned by the script object, so callers should copy the record
// to keep it, as setFromRaz1Array does.
const FilterRecord* legacyFilterRecord(Raz1Value value) {
    LegacyFilter* filter = filterOf(value.isObject() ? value.object() : nullptr);
    return filter ? &filter->record : nullptr;
}

// Pushes one element per record, even if no script class is found for it, so array positions match
// list positions.
Raz1Value toRaz1Array(CorePlayer* player, const FilterList& list) {
    Raz1Object* array = player->raz1()->newArray();
    if (!array)
        return Raz1Value::undefined();
    for (const FilterRecord& r : list) {
        Raz1Value wrapped;
        player->raz1()->wrapNativeFilter(r, wrapped);
        array->push(wrapped, 0);
    }
    return Raz1Value::fromObject(array);
}

// Replaces the whole list. It is cleared first, so a value that is not an object leaves it empty.
// Elements that are not filters are skipped without a gap: [blur, 5, glow] gives two records.
void setFromRaz1Array(FilterList& list, Raz1Value value) {
    list.clear();
    Raz1Object* array = value.isObject() ? value.object() : nullptr;
    if (!array)
        return;
    int32_t count = array->getLength();
    for (int32_t i = 0; i < count; ++i) {
        Raz1Value element;
        if (!array->getElement(i, &element))
            continue;
        if (const FilterRecord* r = legacyFilterRecord(element))
            list.push_back(*r);
    }
}

// Makes a script object around a copy of the record without calling the script constructor, so the
// values are taken as they are. Result is always set: undefined if no object could be made, and a
// bare object without a record if the kind is unknown or the class or its prototype cannot be
// found.
void Raz1PlayerState::wrapNativeFilter(const FilterRecord& native, Raz1Value& result) {
    const FilterClass* cls = nullptr;
    for (const FilterClass* c : kFilterClasses)
        if (c->filterKind == native.kind)
            cls = c;
    Raz1Object* object = newObject();
    result = object ? Raz1Value::fromObject(object) : Raz1Value::undefined();
    if (!cls || !object)
        return;
    std::string path = std::string("zarvel.filters.") + cls->name;
    Raz1Object* legacyClass = Raz1Geometry::findGlobalClass(player, path.c_str());
    Raz1Value proto;
    // The prototype is fetched before any native data is attached, so each early return leaves the
    // object bare rather than half set up.
    if (!legacyClass || !getMember(legacyClass, fixedName(kNamePrototype), &proto, 0, nullptr) || !proto.isObject())
        return;
    auto* filter = new LegacyFilter;
    filter->record = native;
    object->setKind(cls->kind);
    object->setNativeData(reinterpret_cast<uintptr_t>(filter));
    object->setNativeHandler(&releaseNativePeer);
    // Set by hand because no constructor call has run for this object; the flags keep the member
    // out of enumeration and protect it from deletion.
    object->setMember(fixedName(kNameConstructor), Raz1Value::fromObject(legacyClass), kRaz1DontEnum | kRaz1DontDelete);
    object->setProto(proto, 0);
}

}  // namespace tuvo
