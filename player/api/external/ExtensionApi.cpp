// The calls an extension makes back into the runtime (TuvoExtension.h).
// Values are read and made in the VM of the context whose function runs
// on the calling thread; a call outside such a function, or on a value
// that was not handed out in it, is refused.
#include <cmath>
#include <cstring>
#include <string>

#include "BuiltinClassNumbers.h"
#include "player/api/external/ExtensionContextObject.h"
#include "player/api/external/ExtensionRegistry.h"
#include "player/base/ZarvelString.h"
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The context running now when the value may be used in it.
ExtensionContextHandle* usable(TuvoObject value) {
    ExtensionContextHandle* call = currentExtensionCall();
    // A function can lead script to dispose of its own context and still be running afterwards;
    // alive is false by then, so the rest of that call gets no more values.
    if (!call || !call->alive)
        return nullptr;
    if (!call->isValidHandle(value))
        return nullptr;
    return call;
}

// Registers the value before the extension sees it. Without that step usable() would refuse the
// same value when the extension passes it back, unless it is an immediate one.
TuvoResult handOut(ExtensionContextHandle* call, ScriptValue v, TuvoObject* out) {
    if (!out)
        return TUVO_INVALID_ARGUMENT;
    call->registerHandle(v);
    *out = v;
    return TUVO_OK;
}

ExecCore* coreOf(ExtensionContextHandle* call) { return call->scope->core(); }

bool isArray(ExtensionContextHandle* call, ScriptValue v) {
    // instanceOf() is asked only about objects, so numbers, strings and the like are answered here
    // without a class lookup.
    if (!isObjectValue(v))
        return false;
    ClassClosure* array = call->scope->builtinClass(kClassArray);
    return call->scope->instanceOf(v, array->toValue()) == kTrueValue;
}

TuvoResult getType(TuvoObject value, TuvoType* type) {
    ExtensionContextHandle* call = usable(value);
    if (!call)
        return TUVO_INVALID_OBJECT;
    if (!type)
        return TUVO_INVALID_ARGUMENT;
    // The order of the tests decides the answer: undefined is reported as TUVO_TYPE_NULL along
    // with null, and an array is tested for before the fallback, which would otherwise report it
    // as a plain object.
    ScriptValue v = value;
    *type = isNullOrUndefined(v)   ? TUVO_TYPE_NULL
            : isBooleanValue(v)    ? TUVO_TYPE_BOOLEAN
            : isNumberValue(v)     ? TUVO_TYPE_NUMBER
            : isStringValue(v)     ? TUVO_TYPE_STRING
            : isArray(call, v)     ? TUVO_TYPE_ARRAY
                                   : TUVO_TYPE_OBJECT;
    return TUVO_OK;
}

TuvoResult getBool(TuvoObject value, uint32_t* out) {
    if (!usable(value))
        return TUVO_INVALID_OBJECT;
    if (!isBooleanValue(value))
        return TUVO_TYPE_MISMATCH;
    *out = isTrueValue(value) ? 1 : 0;
    return TUVO_OK;
}

TuvoResult getDouble(TuvoObject value, double* out) {
    ExtensionContextHandle* call = usable(value);
    if (!call)
        return TUVO_INVALID_OBJECT;
    if (!isNumberValue(value))
        return TUVO_TYPE_MISMATCH;
    *out = coreOf(call)->valueToNumber(value);
    return TUVO_OK;
}

// A whole number of the range, or a type mismatch.
template <typename T>
TuvoResult getWhole(TuvoObject value, T* out) {
    double d = 0;
    TuvoResult r = getDouble(value, &d);
    if (r != TUVO_OK)
        return r;
    // The equality is negated so that NaN, which equals nothing, is refused too; infinities fail
    // the range test. For uint32_t, 3.5 fails because trunc gives 3, -1 is below the minimum and
    // 4294967295 is just accepted, while int32_t refuses it. The range must be checked before the
    // cast, as converting a double outside the range of T is undefined. On a mismatch out is left
    // as it was.
    if (!(d == std::trunc(d)) || d < double(std::numeric_limits<T>::min()) || d > double(std::numeric_limits<T>::max()))
        return TUVO_TYPE_MISMATCH;
    *out = T(d);
    return TUVO_OK;
}

TuvoResult getInt32(TuvoObject value, int32_t* out) { return getWhole(value, out); }
TuvoResult getUint32(TuvoObject value, uint32_t* out) { return getWhole(value, out); }

TuvoResult getUtf8(TuvoObject value, uint32_t* length, const uint8_t** bytes) {
    ExtensionContextHandle* call = usable(value);
    if (!call)
        return TUVO_INVALID_OBJECT;
    if (!isStringValue(value))
        return TUVO_TYPE_MISMATCH;
    if (!length || !bytes)
        return TUVO_INVALID_ARGUMENT;
    ZarvelString text = ZarvelString::fromRazString(stringOf(value));
    // The length is passed along so that a zero byte inside the text does not cut it short. The
    // deque matters: adding at its end does not move the strings already there, so pointers from
    // earlier getUtf8 calls stay good until the outermost call on this context ends and
    // leaveNativeCall() clears the texts.
    call->texts.emplace_back(text.c_str(), size_t(text.length()));
    *length = uint32_t(call->texts.back().size());
    *bytes = reinterpret_cast<const uint8_t*>(call->texts.back().data());
    return TUVO_OK;
}

TuvoResult getArrayLength(TuvoObject array, uint32_t* length) {
    ExtensionContextHandle* call = usable(array);
    if (!call)
        return TUVO_INVALID_OBJECT;
    if (!isArray(call, array))
        return TUVO_TYPE_MISMATCH;
    *length = static_cast<ArrayObject*>(valuePointer(array))->length();
    return TUVO_OK;
}

TuvoResult getArrayElement(TuvoObject array, uint32_t index, TuvoObject* element) {
    ExtensionContextHandle* call = usable(array);
    if (!call)
        return TUVO_INVALID_OBJECT;
    if (!isArray(call, array))
        return TUVO_TYPE_MISMATCH;
    auto* a = static_cast<ArrayObject*>(valuePointer(array));
    // In an array of length 3 the last index accepted is 2; an index past the end is an error
    // here, not undefined.
    if (index >= a->length())
        return TUVO_INVALID_ARGUMENT;
    return handOut(call, a->get(index), element);
}

// The counterpart of usable() for calls that make a value: there is no handle to check yet, only a
// live context whose function is running.
ExtensionContextHandle* running() {
    ExtensionContextHandle* call = currentExtensionCall();
    return call && call->alive ? call : nullptr;
}

TuvoResult newBool(uint32_t value, TuvoObject* out) {
    ExtensionContextHandle* call = running();
    return call ? handOut(call, boolToValue(value != 0), out) : TUVO_ILLEGAL_STATE;
}

TuvoResult newDouble(double value, TuvoObject* out) {
    ExtensionContextHandle* call = running();
    return call ? handOut(call, coreOf(call)->doubleToValue(value), out) : TUVO_ILLEGAL_STATE;
}

// Both integer widths can go through newDouble because a double holds each 32-bit integer exactly.
TuvoResult newInt32(int32_t value, TuvoObject* out) { return newDouble(value, out); }
TuvoResult newUint32(uint32_t value, TuvoObject* out) { return newDouble(value, out); }

TuvoResult newUtf8(uint32_t length, const uint8_t* bytes, TuvoObject* out) {
    ExtensionContextHandle* call = running();
    if (!call)
        return TUVO_ILLEGAL_STATE;
    if (!bytes && length > 0)
        return TUVO_INVALID_ARGUMENT;
    // The core takes a signed length: 2147483648 would turn into a negative number in the cast
    // below.
    if (length > uint32_t(INT32_MAX))
        return TUVO_INVALID_ARGUMENT;
    // A null pointer with length 0 is a valid way to ask for an empty string, so a non-null
    // pointer stands in for it.
    String* s = coreOf(call)->newStringUTF8(bytes ? bytes : reinterpret_cast<const uint8_t*>(""), int32_t(length));
    return handOut(call, stringToValue(s), out);
}

TuvoResult dispatchStatusEventAsync(TuvoContext context, const uint8_t* code, const uint8_t* level) {
    if (!context || !code || !level)
        return TUVO_INVALID_ARGUMENT;
    // Unlike the value calls, this one needs no function running on the thread. The alive test and
    // the append share the lock with dispose(), so an event is either queued before the context
    // goes, and dropped with it, or refused.
    std::lock_guard<std::mutex> hold(context->eventLock);
    if (!context->alive)
        return TUVO_ILLEGAL_STATE;
    context->events.emplace_back(reinterpret_cast<const char*>(code), reinterpret_cast<const char*>(level));
    return TUVO_OK;
}

TuvoResult getContextNativeData(TuvoContext context, void** data) {
    if (!context || !data)
        return TUVO_INVALID_ARGUMENT;
    *data = context->nativeData;
    return TUVO_OK;
}

TuvoResult setContextNativeData(TuvoContext context, void* data) {
    if (!context)
        return TUVO_INVALID_ARGUMENT;
    // Null is accepted and clears the data. dispose() leaves the pointer alone, so what it points
    // to remains the extension's to free.
    context->nativeData = data;
    return TUVO_OK;
}

}  // namespace

const TuvoExtensionApi* tuvoExtensionApi() {
    // The entries are matched to the fields of TuvoExtensionApi by position, so their order must
    // follow the struct. The table is static because initializeExtension() passes its address to
    // the library, which may keep it.
    static const TuvoExtensionApi api = {
        1,        getType,        getBool,         getInt32, getUint32,  getDouble, getUtf8, getArrayLength,
        getArrayElement, newBool, newInt32,        newUint32, newDouble, newUtf8,
        dispatchStatusEventAsync, getContextNativeData,    setContextNativeData,
    };
    return &api;
}

}  // namespace tuvo
