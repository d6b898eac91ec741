/*
 * Connects script's Bitmap to the display node that paints it. The constructor picks the pixels to
 * show, then setBitmapData wraps them in a new definition for the node, or adoptPlacedBitmap takes
 * over the one the timeline gave it. Pixel snapping and smoothing live in that wrapper's
 * BitmapDataRef, not in the object, so their accessors first go through source(), and assigning a
 * new BitmapData resets them. Changes to what is shown drop the node's render cache and mark it
 * dirty.
 */
#include "player/api/bitmap/BitmapObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/bitmap/LibraryBitmaps.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/image/BitmapDataCore.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The cast is unchecked: argv[0] is the receiver and must be a BitmapObject, so these natives may
// be bound to Bitmap and its subclasses alone.
BitmapObject* self(ScriptValue* argv) { return static_cast<BitmapObject*>(valuePointer(argv[0])); }

// Indexed by BitmapDataRef::state (0 never, 1 always, 2 auto). The setter stores the index it
// matched and the getter reads it back, so the order must stay in step with whatever else reads
// state.
constexpr PlayerStringIndex kSnappingNames[] = {kPlayerStrNever, kPlayerStrAlways, kPlayerStrAuto};

// Does not return, which lets the constructor go on to read the symbol's pixels knowing that it is
// a bitmap.
[[noreturn]] void raiseNotBitmapSymbol(MethodEnv* env) {
    static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(kClassTypeError), 2079);
}

}  // namespace

// Runs for subclasses too: the traits come from the instance table of the class being
// instantiated, not from Bitmap's own. The node is attached last, once the object is fully
// constructed.
void* BitmapObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* o = ::new (ScriptObject::allocate(gcOf(c), it->traits())) BitmapObject(it, c->prototype());
    attachScriptNode(o, classObject);
    return o;
}

// The wrapper belongs to the node, which frees it.
BitmapObject::~BitmapObject() = default;

// The stored BitmapData may be reachable through this object alone, so it is marked here. It is
// marked on each call, whatever the cursor; progress through the cursor is left to the base class.
bool BitmapObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(bitmapData_.word());
    return DisplayObject::gcTrace(gc, cursor);
}

// Null until setBitmapData or adoptPlacedBitmap has run with a node, even if the node already
// shows a placed bitmap. The snapping and smoothing accessors take null as "no settings to read or
// change".
BitmapDataRef* BitmapObject::source() const {
    // The node's definition: a move of its timeline may have given it
    // another wrapper since.
    DisplayNode* n = node();
    return hasWrapper_ && n ? bitmapSourceOf(n->def) : nullptr;
}

// The value is stored before the node is looked at, so an object without a node still hands it
// back to script although nothing is painted.
void BitmapObject::setBitmapData(MethodEnv* env, ScriptValue value) {
    bitmapData_.set(this, value);
    BitmapDataObject* data = bitmapDataOf(value);
    BitmapDataCore* core = nullptr;
    if (data) {
        core = data->core();
        // A disposed BitmapData keeps its core and shows nothing.
        if (!core)
            raiseInvalidBitmapData(env);
    }
    DisplayNode* n = node();
    if (!n)
        return;
    // Without a BitmapData the node shows an empty bitmap: no size, no
    // pixels, nothing to hit.
    if (!core)
        core = BitmapDataCore::constructEmpty();
    // A new source starts with the default settings. The node frees the
    // wrapper shown before (this object's, or the one the timeline placed
    // it with) as it takes the new one.
    auto* source = new BitmapDataRef(core, n);
    // The cache holds an image of the old definition, so it goes before adoptDefinition frees that
    // definition.
    n->freeRenderCache();
    n->adoptDefinition(makeBitmapWrapper(nullptr, source));
    hasWrapper_ = true;
    n->markDirty(DisplayNode::kDirty);
}

// Works at most once per object: after hasWrapper_ is set, by this method or by setBitmapData, it
// returns false and changes nothing.
bool BitmapObject::adoptPlacedBitmap(MethodEnv* env) {
    DisplayNode* n = node();
    BitmapDataRef* placed = n && !hasWrapper_ ? bitmapSourceOf(n->def) : nullptr;
    if (!placed || !placed->bitmap)
        return false;
    // From here source() finds the placed wrapper, so the constructor's snapping and smoothing
    // calls write into it.
    hasWrapper_ = true;
    placed->setUser(n);
    bitmapData_.set(this, objectToValue(BitmapDataObject::fromCore(env, placed->bitmap)));
    return true;
}

void* BitmapClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) BitmapClass(t);
}

BitmapClass::BitmapClass(DispatchTable* vt) : ClassClosure(vt, &BitmapObject::create) { createPrototype(); }

void nativeClass_BitmapClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&BitmapClass::createClass);
    // Script slots start right after the C++ fields, so a field added to either class shifts them
    // through sizeof. Both sizes must fit 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(BitmapClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(BitmapObject));
}

// Pixel sources in order of precedence: the BitmapData argument, the library symbol bound to a
// subclass, the bitmap the timeline placed, and last an empty bitmap. A plain Bitmap skips the
// symbol lookup, since its traits equal the built-in class's.
ScriptValue native_Bitmap_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapObject* o = self(argv);
    if (!isNullOrUndefined(argv[1])) {
        o->setBitmapData(env, argv[1]);
    } else if (CharacterDef* symbol = o->traits() == static_cast<PlayerTopScope*>(env->toplevel())->playerClassTraits(
                                          kPlayerBitmap)
                                          ? nullptr
                                          : librarySymbolOf(env, o)) {
        // A class bound to a library bitmap shows that bitmap's pixels.
        if (symbol->kind != kCharBitmap)
            raiseNotBitmapSymbol(env);
        BitmapDataCore* core = coreFromLibraryBitmap(symbol);
        if (!core)
            env->toplevel()->raiseError(kErrorOutOfMemory);
        BitmapDataObject* data = BitmapDataObject::fromCore(env, core);
        // Gives up the reference from coreFromLibraryBitmap; data keeps the pixels for the
        // setBitmapData call that follows.
        core->release();
        o->setBitmapData(env, objectToValue(data));
    } else if (o->adoptPlacedBitmap(env)) {
        // The timeline's bitmap, with the settings given.
    } else {
        o->setBitmapData(env, kNullObject);
    }
    // The settings come last because they are stored in the source: before a wrapper exists the
    // setters would return without effect, and setBitmapData would replace what they wrote.
    ScriptValue setArgs[2] = {argv[0], argv[2]};
    native_Bitmap_set_pixelSnapping(env, 1, setArgs);
    setArgs[1] = argv[3];
    native_Bitmap_set_smoothing(env, 1, setArgs);
    return kUndefinedValue;
}

ScriptValue native_Bitmap_get_bitmapData(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue v = self(argv)->bitmapData();
    return isNullOrUndefined(v) ? kNullObject : v;
}

ScriptValue native_Bitmap_set_bitmapData(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv)->setBitmapData(env, argv[1]);
    return kUndefinedValue;
}

ScriptValue native_Bitmap_get_pixelSnapping(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataRef* source = self(argv)->source();
    if (!source || !self(argv)->node())
        return kNullString;
    // The remainder keeps the index inside the three-entry table whatever state holds.
    return stringToValue(playerString(env->core(), kSnappingNames[source->state % 3]));
}

ScriptValue native_Bitmap_set_pixelSnapping(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("pixelSnapping");
    BitmapObject* o = self(argv);
    BitmapDataRef* source = o->source();
    if (!source || !o->node())
        return kUndefinedValue;
    // Both sides are interned, so comparing pointers compares the text exactly. Without a source
    // the method has already returned, and an unknown name raises nothing.
    String* name = env->core()->valueToInternedString(argv[1]);
    for (uint8_t mode = 0; mode < 3; ++mode) {
        if (name != playerString(env->core(), kSnappingNames[mode]))
            continue;
        if (source->state != mode) {
            source->state = mode;
            o->node()->freeRenderCache();
            o->node()->markDirty(DisplayNode::kDirty);
        }
        return kUndefinedValue;
    }
    env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "pixelSnapping");
}

ScriptValue native_Bitmap_get_smoothing(MethodEnv*, int32_t, ScriptValue* argv) {
    BitmapDataRef* source = self(argv)->source();
    return boolToValue(source && self(argv)->node() && source->flag);
}

ScriptValue native_Bitmap_set_smoothing(MethodEnv*, int32_t, ScriptValue* argv) {
    BitmapObject* o = self(argv);
    BitmapDataRef* source = o->source();
    bool on = booleanOf(argv[1]);
    // An unchanged value returns early and so keeps the render cache.
    if (!source || !o->node() || source->flag == on)
        return kUndefinedValue;
    source->flag = on;
    o->node()->freeRenderCache();
    o->node()->markDirty(DisplayNode::kDirty);
    return kUndefinedValue;
}

}  // namespace tuvo
