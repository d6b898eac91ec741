// The legacy native class table, its lookup with the player's cache, the
// making of native function objects, and "ASnative" / "ASconstructor".
#include "player/legacy/Raz1NativeTable.h"

#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

// An empty class: its dispatch function does nothing.
void raz1DispatchEmptyClass(Raz1NativeCall& call) { (void)call; }

const Raz1NativeClass kRaz1NativeTable[] = {
    {101, raz1DispatchObject},
    {105, raz1DispatchButton},
    {667, raz1DispatchVideo},
    {104, raz1DispatchTextFieldProperties},
    {113, raz1DispatchStyleSheet},
    {110, raz1DispatchTextFormat},
    {106, raz1DispatchNumber},
    {107, raz1DispatchBoolean},
    {250, raz1DispatchIntervals},
    {251, raz1DispatchString},
    {252, raz1DispatchArray},
    {253, raz1DispatchXml},
    {1999, raz1DispatchStageWindow},
    {2100, raz1DispatchNetConnection},
    {2101, raz1DispatchNetStream},
    {2108, raz1DispatchNetGroup},
    {2102, raz1DispatchCamera},
    {2104, raz1DispatchMicrophone},
    {2106, raz1DispatchSharedObject},
    {2107, raz1DispatchEmptyClass},
    {2150, raz1DispatchTextRenderer},
    {2151, raz1DispatchTextRenderer},
    {2200, raz1DispatchLocalConnection},
    {2204, raz1DispatchFileReference},
    {2205, raz1DispatchFileReferenceList},
    {13, raz1DispatchInputMethod},
    {12, raz1DispatchSecuritySettings},
    {666, raz1DispatchStage},
    {901, raz1DispatchDrawing},
    {1100, raz1DispatchBitmapData},
    {1101, raz1DispatchDropShadowFilter},
    {1102, raz1DispatchBlurFilter},
    {1103, raz1DispatchGlowFilter},
    {1105, raz1DispatchColorTransform},
    {1106, raz1DispatchTransform},
    {1107, raz1DispatchBevelFilter},
    {1108, raz1DispatchGradientFilter},
    {1109, raz1DispatchConvolutionFilter},
    {1110, raz1DispatchColorMatrixFilter},
    {1111, raz1DispatchDisplacementMapFilter},
    {1112, raz1DispatchFilterBase},
    {2401, raz1DispatchAssetCache},
    {2198, raz1DispatchPlatformUrlCheck},
    {100, raz1DispatchGlobalFunctions},
    {1021, raz1DispatchFocusHighlight},
    {1066, raz1DispatchPrivilegedCall},
    {1067, raz1DispatchTextSnapshot},
    {103, raz1DispatchDate},
    {200, raz1DispatchMath},
    {102, raz1DispatchCaseConversion},
    {2, raz1DispatchConstructQuery},
    {3, raz1DispatchTypeConversion},
    {1, raz1DispatchPropertyFlags},
    {4, raz1DispatchNativeBinding},
    {9, raz1DispatchUpdateRequest},
    {700, raz1DispatchColor},
    {800, raz1DispatchKey},
    {900, Raz1MovieClipNatives::dispatch},
    {500, Raz1SoundNatives::dispatch},
    {300, Raz1XmlNatives::tokenize},
    {301, Raz1LoadVarsNatives::dispatch},
    {112, Raz1ClipLoaderNatives::dispatch},
    {15, Raz1UrlAccessNatives::dispatch},
    {600, Raz1SelectionNatives::dispatch},
    {5, Raz1MouseNatives::dispatch},
    {11, capabilitiesNative},
    {400, raz1DispatchXmlSocket},
    {14, raz1DispatchXmlEscape},
};
const int32_t kRaz1NativeTableSize = int32_t(sizeof kRaz1NativeTable / sizeof kRaz1NativeTable[0]);
static_assert(sizeof kRaz1NativeTable / sizeof kRaz1NativeTable[0] == 68, "the table has 68 classes");

uint32_t nativeNumberArgument(CorePlayer* player, Raz1Value v) {
    double d = player->raz1()->toNumber(v);
    if (!(d > 0))
        return 0;  // negative values and NaN
    return d >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(d);
}

void Raz1PlayerState::makeNativeFunction(uint32_t classNumber, uint32_t methodNumber, NativeFunctionKind kind,
                                         Raz1Value* result) {
    ChainedHashTable& cache = nativeClassIndexCache;
    uintptr_t cached;
    int32_t index = -1;
    if (cache.lookup(classNumber, &cached)) {
        index = int32_t(intptr_t(cached));
    } else {
        for (int32_t i = 0; i < kRaz1NativeTableSize; ++i)
            if (uint32_t(kRaz1NativeTable[i].classNumber) == classNumber) {
                index = i;
                break;
            }
        cache.insert(classNumber, uintptr_t(intptr_t(index)));
    }
    if (index < 0)
        return;
    Raz1Object* function = newObject();
    if (!function)
        return;
    *result = Raz1Value::fromObject(function);
    if (kind == NativeFunctionKind::Constructor) {
        Raz1Object* proto = newObject();
        attachGlobalClass(proto, "Object", ProtoLink::Visible);
        proto->setMember(fixedName(kNameConstructor), *result, kRaz1DontEnum | kRaz1DontDelete);
        function->setMember(fixedName(kNamePrototype), Raz1Value::fromObject(proto), kRaz1DontEnum | kRaz1DontDelete);
    }
    function->setCallHandler(kRaz1NativeTable[index].dispatch);
    function->setNativeData(methodNumber);
    attachGlobalClass(function, "Function", ProtoLink::HiddenBefore6);
}

void asNativeEntry(Raz1NativeCall& call) {
    if (call.argc != 2)
        return;
    CorePlayer* player = call.player;
    uint32_t classNumber = nativeNumberArgument(player, call.args[0]);
    uint32_t methodNumber = nativeNumberArgument(player, call.args[1]);
    player->raz1()->makeNativeFunction(classNumber, methodNumber,
                                       call.methodNumber == 1 ? Raz1PlayerState::NativeFunctionKind::Constructor
                                                              : Raz1PlayerState::NativeFunctionKind::Plain,
                                       &call.result);
}

bool isPlainNativeReceiver(Raz1Object* o) {
    return o && o->isPlainObject() && !o->isClipObject();
}

void releaseNativeBlock(Raz1Object* object, uintptr_t nativeData) {
    (void)object;
    systemFree(reinterpret_cast<void*>(nativeData));
}

void releaseNativePeer(Raz1Object* object, uintptr_t nativeData) {
    (void)object;
    if (nativeData)
        delete reinterpret_cast<Raz1NativePeer*>(nativeData);
}

namespace {

// The native data of a legacy object bound to a script object.
struct ScriptCallerBinding final : Raz1NativePeer {
    explicit ScriptCallerBinding(std::shared_ptr<Raz1ScriptCaller> caller) : caller(std::move(caller)) {}
    std::shared_ptr<Raz1ScriptCaller> caller;
};

void releaseScriptCaller(Raz1Object* object, uintptr_t nativeData) { releaseNativePeer(object, nativeData); }

}  // namespace

bool bindScriptCaller(Raz1Object* object, Raz1ScriptCaller* caller) {
    if (!caller || !isPlainNativeReceiver(object))
        return false;
    auto* binding = new ScriptCallerBinding(caller->shared_from_this());
    object->setKind(uint8_t(caller->callerKind()));
    object->setNativeData(reinterpret_cast<uintptr_t>(static_cast<Raz1NativePeer*>(binding)));
    object->setNativeHandler(releaseScriptCaller);
    return true;
}

Raz1ScriptCaller* boundScriptCaller(Raz1Object* object, int32_t kind) {
    if (!object || object->kind() != kind || object->nativeHandler() != releaseScriptCaller || !object->nativeData())
        return nullptr;
    Raz1ScriptCaller* caller =
        static_cast<ScriptCallerBinding*>(reinterpret_cast<Raz1NativePeer*>(object->nativeData()))->caller.get();
    return caller && caller->callerKind() == kind ? caller : nullptr;
}

}  // namespace tuvo
