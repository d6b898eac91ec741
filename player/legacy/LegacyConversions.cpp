// The conversions of legacy values: to booleans, objects, text and
// interned strings, primitives, loose equality, and the parameter and record
// converters of the legacy native classes.
#include <cmath>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/LegacyNumberFormat.h"
#include "player/base/NumericHelpers.h"
#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SPOINT.h"
#include "player/base/geom/SRECT.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

char* copyText(const char* text) {
    size_t n = std::strlen(text);
    auto* out = static_cast<char*>(systemMalloc(n + 1));
    std::memcpy(out, text, n + 1);
    return out;
}

// The primitive string a String wrapper object keeps as its native data.
WideString* wrappedString(Raz1Object* o) {
    return o && o->kind() == kRaz1KindString ? reinterpret_cast<WideString*>(o->nativeData()) : nullptr;
}

void reportCoercion(CorePlayer* player, const char* text) {
    if (CoreGlobals* g = player->globals())
        g->reportError("%s", text);
}

// The script object of a clip reference, or null.
Raz1Object* clipObjectOf(Raz1Value v) {
    Raz1TargetRef* ref = v.clipRef();
    return ref ? ref->resolve(TargetAccess::Skip) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Booleans, objects, text

bool Raz1PlayerState::toBoolean(Raz1Value v) {
    Raz1Value r = v.resolved();
    switch (r.kind()) {
    case Raz1Kind::Clip:
    case Raz1Kind::Object:
        return true;
    case Raz1Kind::String:
    case Raz1Kind::Interned:
        if (usesModernRules())
            return r.string()->length() != 0;
        [[fallthrough]];
    case Raz1Kind::Integer:
    case Raz1Kind::Double: {
        double d = toNumberMode(r, Raz1PlayerState::UndefinedNumber::ByVersion);
        return d != 0 && !std::isnan(d);
    }
    case Raz1Kind::Boolean:
        return r.word() == kRaz1True;
    default:
        return false;
    }
}

Raz1Object* Raz1PlayerState::toObject(Raz1Value v) {
    Raz1Value r = v.resolved();
    switch (r.kind()) {
    case Raz1Kind::Object:
        return r.object();
    case Raz1Kind::Clip:
        return clipObjectOf(r);
    case Raz1Kind::Undefined:
    case Raz1Kind::Null:
        return nullptr;
    default: {
        Raz1Value out;
        return toObjectByConstructor(r, &out) ? out.object() : nullptr;
    }
    }
}

Raz1Object* Raz1PlayerState::toObjectStrict(Raz1Value v) {
    Raz1Kind k = v.kind();
    if (k == Raz1Kind::Object || k == Raz1Kind::Clip || k == Raz1Kind::Undefined || k == Raz1Kind::Null)
        return toObject(v);
    reportCoercion(player, "Parameters of primitive types are no longer coerced into the required type - Object.\n");
    return nullptr;
}

char* Raz1PlayerState::toCString(Raz1Value v) {
    Raz1Value r = v.resolved();
    switch (r.kind()) {
    case Raz1Kind::Integer:
        return formatIntegerRadix(r.integerValue(), 10);
    case Raz1Kind::Double:
        return formatLegacyNumber(r.numberValue());
    case Raz1Kind::Undefined:
        return copyText(usesModernRules() ? "undefined" : "");
    case Raz1Kind::Null:
        return copyText("null");
    case Raz1Kind::Boolean:
        return copyText(r.booleanValue() ? "true" : "false");
    case Raz1Kind::Clip: {
        Raz1TargetRef* ref = r.clipRef();
        return copyText(ref && ref->path() ? ref->path() : "");
    }
    case Raz1Kind::String:
    case Raz1Kind::Interned:
        return r.string()->toNativeCopy();
    case Raz1Kind::Object: {
        Raz1Object* o = r.object();
        if (WideString* s = wrappedString(o))
            return s->toNativeCopy();
        Raz1Value result;
        if (callMethodByName(o, fixedName(kNameToString), 0, nullptr, &result) && result.isString())
            return result.string()->toNativeCopy();
        return copyText(o->isCallable() ? "[type Function]" : "[type Object]");
    }
    }
    return copyText("");
}

char* Raz1PlayerState::toCStringStrict(Raz1Value v) {
    Raz1Object* o = v.object();
    if (o && !wrappedString(o)) {
        reportCoercion(player, "Parameters of type Object are no longer coerced into the required type - String.\n");
        return copyText("");
    }
    return toCString(v);
}

Raz1Value Raz1PlayerState::toStringValue(Raz1Value v) {
    Raz1Value r = v.resolved();
    switch (r.kind()) {
    case Raz1Kind::Integer:
        return r.integerValue() >= 0 ? integerString(r.integerValue()) : numberString(r.integerValue());
    case Raz1Kind::Double:
        return numberString(r.numberValue());
    case Raz1Kind::Undefined: return currentVersion >= 7 ? fixedName(kNameUndefined) : fixedName(kNameEmpty);
    case Raz1Kind::Null:
        return fixedName(kNameNull);
    case Raz1Kind::Boolean:
        return fixedName(r.booleanValue() ? kNameTrue : kNameFalse);
    case Raz1Kind::String:
    case Raz1Kind::Interned:
        return r;
    case Raz1Kind::Object:
        if (WideString* s = wrappedString(r.object()))
            return internWideString(s);
        break;
    default:
        break;
    }
    OwnedCString text(toCString(r));
    return newString(text.get());
}

Raz1Value Raz1PlayerState::toInternedString(Raz1Value v) {
    Raz1Value r = v.resolved();
    if (r.tag() == kRaz1TagInterned)
        return r;
    if (r.tag() == kRaz1TagString)
        return internWideString(r.string());
    return toInternedString(toStringValue(r));
}

void Raz1PlayerState::toZarvelString(Raz1Value v, ZarvelString& out) {
    OwnedCString text(toCString(v));
    out.assign(text.get(), -1);
}

void Raz1PlayerState::objectToStringValue(Raz1Value* v) {
    if (v->isObject())
        *v = toStringValue(*v);
}

void Raz1PlayerState::objectToNumberValue(Raz1Value* v) {
    if (v->isObject())
        *v = newNumber(toNumberMode(*v, Raz1PlayerState::UndefinedNumber::ByVersion));
}

// ---------------------------------------------------------------------------
// Primitives and equality

bool Raz1PlayerState::toPrimitive(Raz1Value v, Raz1Value* out, int32_t hint) {
    Raz1Value r = v.resolved();
    Raz1Object* o = r.object();
    if (!o) {
        *out = r;
        return true;
    }
    if (hint == 0)
        hint = o->kind() == kRaz1KindDate ? 2 : 0;
    Raz1Value result = Raz1Value::undefined();
    callMethodByName(o, fixedName(hint == 2 ? kNameToString : kNameValueOf), 0, nullptr, &result);
    processActionQueues(0);
    *out = result.resolved();
    return !out->isObject();
}

namespace {

int kindClass(Raz1Kind k) {
    switch (k) {
    case Raz1Kind::Integer:
    case Raz1Kind::Double:
        return 1;
    case Raz1Kind::String:
    case Raz1Kind::Interned:
        return 2;
    default:
        return 3 + int(k);
    }
}

}  // namespace

bool Raz1PlayerState::looseEquals(Raz1Value av, Raz1Value bv) {
    Raz1Value a = av.resolved(), b = bv.resolved();
    for (int round = 0; round < 8; ++round) {
        if (a == b && !(a.isNumber() && std::isnan(a.numberValue())))
            return true;
        Raz1Kind ka = a.kind(), kb = b.kind();
        if (kindClass(ka) == kindClass(kb)) {
            switch (ka) {
            case Raz1Kind::Integer:
            case Raz1Kind::Double:
                return a.numberValue() == b.numberValue();
            case Raz1Kind::Undefined:
            case Raz1Kind::Null:
                return true;
            case Raz1Kind::Clip: {
                Raz1Object* x = clipObjectOf(a);
                Raz1Object* y = clipObjectOf(b);
                if (x && x == y)
                    return true;
                const char* px = a.clipRef()->path();
                const char* py = b.clipRef()->path();
                return px && py && std::strcmp(px, py) == 0;
            }
            case Raz1Kind::String:
            case Raz1Kind::Interned:
                return a.string()->equals(b.string());
            case Raz1Kind::Object:
                return a.object() == b.object();
            case Raz1Kind::Boolean:
                return a.booleanValue() == b.booleanValue();
            }
        }
        bool aNullish = ka == Raz1Kind::Undefined || ka == Raz1Kind::Null;
        bool bNullish = kb == Raz1Kind::Undefined || kb == Raz1Kind::Null;
        if (aNullish && bNullish)
            return true;
        if (a.isNumber() && b.isString())
            return a.numberValue() == toNumberMode(b, Raz1PlayerState::UndefinedNumber::ByVersion);
        if (a.isString() && b.isNumber())
            return toNumberMode(a, Raz1PlayerState::UndefinedNumber::ByVersion) == b.numberValue();
        if (ka == Raz1Kind::Boolean) {
            a = Raz1Value::fromSmallInt(a.booleanValue() ? 1 : 0);
            continue;
        }
        if (kb == Raz1Kind::Boolean) {
            b = Raz1Value::fromSmallInt(b.booleanValue() ? 1 : 0);
            continue;
        }
        bool aObject = ka == Raz1Kind::Object, bObject = kb == Raz1Kind::Object;
        if (aObject != bObject) {
            Raz1Value pa, pb;
            if (!toPrimitive(a, &pa, 1) || !toPrimitive(b, &pb, 1))
                return false;
            a = pa;
            b = pb;
            continue;
        }
        return false;
    }
    return false;
}

bool Raz1PlayerState::toObjectByConstructor(Raz1Value v, Raz1Value* out) {
    Raz1Value r = v.resolved();
    Raz1Kind k = r.kind();
    if (k == Raz1Kind::Undefined || k == Raz1Kind::Null) {
        *out = r;
        return false;
    }
    if (k == Raz1Kind::Clip || k == Raz1Kind::Object) {
        *out = r;
        return true;
    }
    int32_t ctorName = r.isNumber() ? kNameNumber : r.isString() ? kNameString : kNameBoolean;
    Raz1Object* global = currentGlobalObject();
    Raz1Value ctor;
    if (!global || !getMember(global, fixedName(ctorName), &ctor, 0, nullptr) || !ctor.isObject()) {
        *out = Raz1Value::undefined();
        return false;
    }
    *out = callMethod(ctor.object(), Raz1Value::undefined(), 1, &r, CallKind::Construct);
    processActionQueues(0);
    if (Raz1Object* wrapper = out->object()) {
        if (r.tag() == kRaz1TagString && wrapper->kind() == kRaz1KindString)
            wrapper->setNativeDataRef(r.string());
        return true;
    }
    return false;
}

bool Raz1PlayerState::toObjectValue(Raz1Value v, Raz1Value* out) {
    if (v.isObject()) {
        *out = v.resolved();
        return true;
    }
    return toObjectByConstructor(v, out);
}

// ---------------------------------------------------------------------------
// Records

namespace {

bool numberMember(CorePlayer* player, Raz1Object* o, const char* name, double* out) {
    Raz1Value v;
    if (!player->raz1()->getMemberByName(o, name, &v, 0, nullptr))
        return false;
    *out = player->raz1()->toNumber(v);
    return true;
}

int32_t truncated(double d) { return saturatingToInt32(d); }

}  // namespace

bool Raz1PlayerState::toRectangle(Raz1Value v, SRECT* out) {
    Raz1Object* o = v.object();
    double x, y, w, h;
    if (!o || !numberMember(player, o, "x", &x) || !numberMember(player, o, "y", &y) ||
        !numberMember(player, o, "width", &w) || !numberMember(player, o, "height", &h))
        return false;
    out->xmin = truncated(x);
    out->ymin = truncated(y);
    out->xmax = truncated(x) + truncated(w);
    out->ymax = truncated(y) + truncated(h);
    return true;
}

bool safeToRect(CorePlayer* player, Raz1Value v, SRECT* out) {
    Raz1Object* o = v.object();
    if (!o)
        return false;
    double values[4];
    const char* const names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        Raz1Value m;
        if (!player->raz1()->getMemberByName(o, names[i], &m, 0, nullptr))
            return false;
        if (m.isObject()) {
            if (CoreGlobals* g = player->globals())
                g->reportError("SafeToRect(): '%s' must be numeric. Object.valueOf() is not supported.\n", names[i]);
            return false;
        }
        values[i] = player->raz1()->toNumber(m);
    }
    out->xmin = truncated(values[0]);
    out->ymin = truncated(values[1]);
    out->xmax = truncated(values[0]) + truncated(values[2]);
    out->ymax = truncated(values[1]) + truncated(values[3]);
    return true;
}

bool Raz1PlayerState::toPoint(Raz1Value v, SPOINT* out) {
    Raz1Object* o = v.object();
    double x, y;
    if (!o || !numberMember(player, o, "x", &x) || !numberMember(player, o, "y", &y))
        return false;
    out->x = truncated(x);
    out->y = truncated(y);
    return true;
}

bool Raz1PlayerState::toMatrix(Raz1Value v, SMATRIX* out) {
    out->setIdentity(usesSwf8Rules() ? PlayerRules::Swf8 : PlayerRules::BeforeSwf8);
    Raz1Object* o = v.object();
    double a, b, c, d, tx, ty;
    if (!o || !numberMember(player, o, "a", &a) || !numberMember(player, o, "b", &b) ||
        !numberMember(player, o, "c", &c) || !numberMember(player, o, "d", &d) || !numberMember(player, o, "tx", &tx) ||
        !numberMember(player, o, "ty", &ty))
        return false;
    out->setFromDoubles(truncatedPixelsToTwips(tx), truncatedPixelsToTwips(ty), a, b, c, d);
    return true;
}

bool Raz1PlayerState::toColorTransform(Raz1Value v, double out[8]) {
    Raz1Object* o = v.object();
    if (!o || o->kind() != kRaz1KindColorTransform || !o->nativeData())
        return false;
    std::memcpy(out, reinterpret_cast<const double*>(o->nativeData()), 8 * sizeof(double));
    return true;
}

// ---------------------------------------------------------------------------
// Numbers

double Raz1PlayerState::toNumberMode(Raz1Value v, UndefinedNumber undefinedAs) {
    // No legacy action frame carries the SWF 4 conversion rule here.
    double fallback = getNaN();
    Raz1Value r = v.resolved();
    switch (r.kind()) {
    case Raz1Kind::Integer:
    case Raz1Kind::Double:
        return r.numberValue();
    case Raz1Kind::Undefined:
    case Raz1Kind::Null: return undefinedAs == UndefinedNumber::NaN || rootVersion >= 7 ? fallback : 0;
    case Raz1Kind::Boolean:
        return r.booleanValue() ? 1 : 0;
    case Raz1Kind::String:
    case Raz1Kind::Interned: {
        OwnedCString text(r.string()->toUtf8Copy());
        const char* t = text.get();
        if (currentVersion >= 6) {
            const char* p = skipLegacyWhitespace(t);
            bool negative = false;
            const char* digits = takeLegacySign(p, &negative);
            int32_t value;
            if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
                if (!parseIntegerRadix(digits + 2, &value, 16, NumberText::Strict))
                    return getNaN();
                return negative ? -double(value) : double(value);
            }
            if (digits[0] == '0' && digits[1] && std::strspn(digits, "01234567") == std::strlen(digits)) {
                if (!parseIntegerRadix(digits, &value, 8, NumberText::Strict))
                    return getNaN();
                return negative ? -double(value) : double(value);
            }
        }
        double d;
        return parseLegacyDecimal(t, &d, NumberText::Strict) ? d : fallback;
    }
    case Raz1Kind::Object: {
        Raz1Value primitive;
        if (toPrimitive(r, &primitive, 1))
            return toNumberMode(primitive, undefinedAs);
        return fallback;
    }
    default:
        return fallback;
    }
}

double Raz1PlayerState::toNumber(Raz1Value v) { return toNumberMode(v, Raz1PlayerState::UndefinedNumber::ByVersion); }

int32_t Raz1PlayerState::toInteger(Raz1Value v) {
    Raz1Value r = v.resolved();
    if (r.tag() == kRaz1TagInteger)
        return r.integerValue();
    return saturatingToInt32(truncateToward0(toNumber(r)));
}

double doubleToUint32(double d) {
    if (!std::isfinite(d))
        return 0;
    double m = d < 0 ? -std::floor(-d) : std::floor(d);
    m = std::fmod(m, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return m;
}

}  // namespace tuvo
