// The legacy native classes: every method, getter and setter of a legacy
// class is a native function named by two numbers, a class number (which
// selects the class's dispatch function from the table) and a method number
// (stored in the function object as its native data, handed to the dispatch
// function on every call). "ASnative" and "ASconstructor" give such a
// function for any pair.
//
// Conventions of every dispatch function: no script error is ever thrown; a
// wrong receiver kind, a missing argument or a refused access leaves the
// result undefined; arguments are converted first (nativeArgumentGuard), and
// a method whose calling clip died meanwhile does nothing; getters and
// setters are method pairs (n, n + 1).
#pragma once

#include <cstdint>
#include <memory>

#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class DisplayNode;

class CorePlayer;

// The script object a native entry works for, when script content reaches
// a legacy class's natives through the net bridge (the legacy object behind
// a script NetConnection): what the entry reports goes to it instead of to
// the legacy object's handlers. The script object owns it, and the entry
// may keep it (shared) past the call; once the script object goes it
// reports nothing.
class Raz1ScriptCaller : public std::enable_shared_from_this<Raz1ScriptCaller> {
public:
    virtual ~Raz1ScriptCaller() = default;
    // A status report ("netStatus" for the net classes): code and level,
    // description and details when not null. False when nothing was
    // dispatched.
    virtual bool dispatchStatus(const char* code, const char* level, const char* description,
                                const char* details) = 0;
    // The legacy kind byte of the class the caller stands for (15: a
    // NetConnection, which offers the entry more, LegacyNetConnection.h);
    // 0 for any other.
    virtual int32_t callerKind() const { return 0; }
};

// The call record every dispatch function receives.
struct Raz1NativeCall {
    CorePlayer* player;
    const void* callingClip;  // the timeline the call runs for, or null
    int32_t argc;
    Raz1Value* args;          // a dispatch function may convert them in place
    bool isConstruct;
    Raz1Value result;         // undefined on entry
    Raz1Value thisValue;
    uintptr_t methodNumber;
    uintptr_t reserved;       // 0
    Raz1Object* functionObject;
    // The script object the call is made for (null: legacy code's own call).
    Raz1ScriptCaller* scriptCaller = nullptr;

    Raz1Value arg(int32_t i) const { return i < argc ? args[i] : Raz1Value::undefined(); }
};

// One entry of the table.
struct Raz1NativeClass {
    int32_t classNumber;
    Raz1NativeDispatch dispatch;
};

// The 68 classes in their fixed order.
extern const Raz1NativeClass kRaz1NativeTable[];
extern const int32_t kRaz1NativeTableSize;

// The native peer of an instance of a legacy class (a filter, a bitmap)
// kept as its native data: released through its virtual destructor.
class Raz1NativePeer {
public:
    virtual ~Raz1NativePeer() = default;
};

// The dispatch of "ASnative" (native data 0) and "ASconstructor" (1).
void asNativeEntry(Raz1NativeCall& call);
// A class or method number given as a legacy value: its integer part,
// 0 for NaN and values not above 0, at most 0xFFFFFFFF.
uint32_t nativeNumberArgument(CorePlayer* player, Raz1Value v);
// Whether a constructor may make the receiver an instance of its class: a
// plain object (Raz1Object::isPlainObject) that is no clip.
bool isPlainNativeReceiver(Raz1Object* o);
// Releases native data that is a block of systemMalloc.
void releaseNativeBlock(Raz1Object* object, uintptr_t nativeData);
// Releases a native peer through its virtual deleting destructor.
void releaseNativePeer(Raz1Object* object, uintptr_t nativeData);

// A legacy object that stands behind a script object (a script NetStream's
// or NetGroup's): of the caller's kind, its native data keeps the caller
// (shared) until the object goes. Nothing is done when the object is no
// plain receiver (isPlainNativeReceiver).
bool bindScriptCaller(Raz1Object* object, Raz1ScriptCaller* caller);
// The caller a bound object of that kind stands behind; null for any other
// object.
Raz1ScriptCaller* boundScriptCaller(Raz1Object* object, int32_t kind);

// The dispatch functions the legacy classes define, each in its class's own
// file (the player links them all). A method a class does not handle
// answers undefined.
void raz1DispatchObject(Raz1NativeCall& call);            // 101
void raz1DispatchButton(Raz1NativeCall& call);            // 105
void raz1DispatchVideo(Raz1NativeCall& call);             // 667
void raz1DispatchTextFieldProperties(Raz1NativeCall& call);  // 104
void raz1DispatchTextFormat(Raz1NativeCall& call);        // 110
void raz1DispatchStyleSheet(Raz1NativeCall& call);        // 113
void raz1DispatchNumber(Raz1NativeCall& call);            // 106
void raz1DispatchBoolean(Raz1NativeCall& call);           // 107
void raz1DispatchIntervals(Raz1NativeCall& call);         // 250
void raz1DispatchString(Raz1NativeCall& call);            // 251
void raz1DispatchArray(Raz1NativeCall& call);             // 252
void raz1DispatchXml(Raz1NativeCall& call);               // 253
void raz1DispatchStageWindow(Raz1NativeCall& call);       // 1999
void raz1DispatchNetConnection(Raz1NativeCall& call);     // 2100
void raz1DispatchNetStream(Raz1NativeCall& call);         // 2101
void raz1DispatchNetGroup(Raz1NativeCall& call);          // 2108
void raz1DispatchCamera(Raz1NativeCall& call);            // 2102
void raz1DispatchMicrophone(Raz1NativeCall& call);        // 2104
void raz1DispatchSharedObject(Raz1NativeCall& call);      // 2106
void raz1DispatchEmptyClass(Raz1NativeCall& call);        // 2107
void raz1DispatchTextRenderer(Raz1NativeCall& call);      // 2150, 2151
void raz1DispatchLocalConnection(Raz1NativeCall& call);   // 2200
void raz1DispatchFileReference(Raz1NativeCall& call);     // 2204
void raz1DispatchFileReferenceList(Raz1NativeCall& call); // 2205
void raz1DispatchInputMethod(Raz1NativeCall& call);       // 13
void raz1DispatchSecuritySettings(Raz1NativeCall& call);  // 12
void raz1DispatchStage(Raz1NativeCall& call);             // 666
void raz1DispatchDrawing(Raz1NativeCall& call);           // 901
void raz1DispatchBitmapData(Raz1NativeCall& call);        // 1100
void raz1DispatchDropShadowFilter(Raz1NativeCall& call);  // 1101
void raz1DispatchBlurFilter(Raz1NativeCall& call);        // 1102
void raz1DispatchGlowFilter(Raz1NativeCall& call);        // 1103
void raz1DispatchColorTransform(Raz1NativeCall& call);    // 1105
void raz1DispatchTransform(Raz1NativeCall& call);         // 1106
void raz1DispatchBevelFilter(Raz1NativeCall& call);       // 1107
void raz1DispatchGradientFilter(Raz1NativeCall& call);    // 1108
void raz1DispatchConvolutionFilter(Raz1NativeCall& call); // 1109
void raz1DispatchColorMatrixFilter(Raz1NativeCall& call); // 1110
void raz1DispatchDisplacementMapFilter(Raz1NativeCall& call);  // 1111
void raz1DispatchFilterBase(Raz1NativeCall& call);        // 1112
void raz1DispatchAssetCache(Raz1NativeCall& call);        // 2401
void raz1DispatchPlatformUrlCheck(Raz1NativeCall& call);  // 2198
void raz1DispatchGlobalFunctions(Raz1NativeCall& call);   // 100
void raz1DispatchFocusHighlight(Raz1NativeCall& call);    // 1021
void raz1DispatchPrivilegedCall(Raz1NativeCall& call);    // 1066
void raz1DispatchTextSnapshot(Raz1NativeCall& call);      // 1067
void raz1DispatchDate(Raz1NativeCall& call);              // 103
void raz1DispatchMath(Raz1NativeCall& call);              // 200
void raz1DispatchCaseConversion(Raz1NativeCall& call);    // 102
void raz1DispatchConstructQuery(Raz1NativeCall& call);    // 2
void raz1DispatchTypeConversion(Raz1NativeCall& call);    // 3
void raz1DispatchPropertyFlags(Raz1NativeCall& call);     // 1
void raz1DispatchNativeBinding(Raz1NativeCall& call);     // 4
void raz1DispatchUpdateRequest(Raz1NativeCall& call);     // 9
void raz1DispatchColor(Raz1NativeCall& call);             // 700
void raz1DispatchKey(Raz1NativeCall& call);               // 800
void capabilitiesNative(Raz1NativeCall& call);            // 11
void raz1DispatchXmlSocket(Raz1NativeCall& call);         // 400
void raz1DispatchXmlEscape(Raz1NativeCall& call);         // 14
namespace Raz1MovieClipNatives {
void dispatch(Raz1NativeCall& call);  // 900
}
namespace Raz1SoundNatives {
void dispatch(Raz1NativeCall& call);  // 500
}
namespace Raz1XmlNatives {
void tokenize(Raz1NativeCall& call);  // 300
}
namespace Raz1SelectionNatives {
void dispatch(Raz1NativeCall& call);  // 600
// The node itself when it is a button, else the first button among its
// descendants, depth first (player/stage/Raz1SelectionNatives.cpp).
DisplayNode* firstButtonIn(DisplayNode* node);
// The node Selection.setFocus gives the focus to for a target path from
// base (the calling clip), or null.
DisplayNode* focusTarget(CorePlayer* player, DisplayNode* base, const char* path);
}
namespace Raz1MouseNatives {
void dispatch(Raz1NativeCall& call);  // 5
}
namespace Raz1LoadVarsNatives {
void dispatch(Raz1NativeCall& call);  // 301
}
namespace Raz1ClipLoaderNatives {
void dispatch(Raz1NativeCall& call);  // 112
}
namespace Raz1UrlAccessNatives {
void dispatch(Raz1NativeCall& call);  // 15
}

}  // namespace tuvo
