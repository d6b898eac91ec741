/*
 * Implements the script class for bitmaps. A BitmapDataObject holds one reference to a
 * BitmapDataCore, which has the pixels, and the native functions are the methods scripts call,
 * with the receiver in argv[0]. The pixel methods get the core through checkValid, clip rectangles
 * to the bitmap, walk it row by row and report what they changed with invalidateRect. Colours pass
 * through scriptColor on the way to a script and storedColor on the way back. The object's
 * reference, the pixel accounting and the allocation observer's record change together, in
 * attachCore and the destructor.
 */
#include "player/api/bitmap/BitmapDataObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapOperations.h"
#include "player/api/bitmap/LibraryBitmaps.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/TelemetryReporter.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/BitmapSizeRule.h"
#include "player/image/ImageDecodeJob.h"
#include "player/image/PixelBuffer.h"
#include "player/image/PixelConversions.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/AllocationObserver.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// The cast is unchecked: argv[0] has to be a BitmapDataObject already.
BitmapDataObject* self(ScriptValue* argv) { return static_cast<BitmapDataObject*>(valuePointer(argv[0])); }

BitmapDataCore* validSelf(MethodEnv* env, ScriptValue* argv, MakeOwnPixels makeOwn = MakeOwnPixels::Yes) {
    return self(argv)->checkValid(env, makeOwn);
}

int32_t intArg(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }
// The cast keeps the 32 bits, so -1 from a script becomes the colour 0xFFFFFFFF.
uint32_t uintArg(MethodEnv* env, ScriptValue v) { return uint32_t(env->core()->valueToInt32(v)); }

ByteArrayCore& bytesOf(ScriptValue v) { return static_cast<ByteArrayObject*>(valuePointer(v))->bytes(); }

// Reads by public name, as a script would, and converts the value to a number.
double numberProperty(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

// The rectangle of a Rectangle argument clipped to the bitmap (empty when
// nothing of it lies inside).
SRECT clippedRectArg(MethodEnv* env, ScriptValue rect, const BitmapDataCore* core) {
    return clipToBitmap(pixelRectOf(env, rect), core->width(), core->height());
}

// An empty rectangle counts as 0 wide, whatever its edges hold, so that products of width and
// height come out as 0.
int32_t rectWidth(const SRECT& r) { return r.isEmpty() ? 0 : r.xmax - r.xmin; }
int32_t rectHeight(const SRECT& r) { return r.isEmpty() ? 0 : r.ymax - r.ymin; }

void requireNonNull(MethodEnv* env, ScriptValue v, const char* name) {
    if (isNullOrUndefined(v))
        env->toplevel()->raiseNullArgumentError(name);
}

// Writes the pixels of the clipped rectangle into bytes at its position, in
// its byte order, as scripts see them.
void writePixels(MethodEnv* env, BitmapDataCore* core, const SRECT& r, ByteArrayCore& bytes) {
    // Computed in 64 bits so that the limit check sees the true size. A 10 by 5 rectangle at
    // position 100 gives count 200 and end 300.
    uint64_t count = uint64_t(rectWidth(r)) * uint64_t(rectHeight(r)) * 4;
    uint64_t end = uint64_t(bytes.position()) + count;
    // The array's length and position are 32-bit, so a larger end could not be stored.
    if (end > 0xFFFFFFFFull)
        env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
    // The callers have read the rectangle's properties since their own check, and getPixels has
    // run a constructor too. A bitmap disposed of in between is caught here, before its rows are
    // read.
    if (!core->isValid())
        raiseInvalidBitmapData(env);
    // Nothing to write leaves the array's length and position as they were.
    if (count == 0)
        return;
    // Only grows the array. With end 300, a length of 250 becomes 300, while a length of 400 keeps
    // its last 100 bytes.
    if (end > bytes.length())
        bytes.setLength(uint32_t(end));
    // Fetched after setLength, since growing the array may move its storage. The position is still
    // the old one until the loop is done.
    uint8_t* out = bytes.dataForWrite() + bytes.position();
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        const uint32_t* row = core->row(y);
        for (int32_t x = r.xmin; x < r.xmax; ++x) {
            uint32_t word = bytes.ordered32(core->scriptColor(row[x]));
            // The position may be any byte offset, so the word is copied and not stored through a
            // uint32_t pointer.
            std::memcpy(out, &word, 4);
            out += 4;
        }
    }
    bytes.setPosition(uint32_t(end));
}

TypedVectorClass* vectorClass(MethodEnv* env, uint32_t number) {
    return static_cast<TypedVectorClass*>(env->toplevel()->builtinClass(number));
}

}  // namespace

// ---------------------------------------------------------------------------
// The object

void* BitmapDataObject::create(void* classObject) {
    // Makes the object without pixels; the constructor native, fromCore or clone attaches a core
    // afterwards.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) BitmapDataObject(it, c->prototype());
}

BitmapDataObject::~BitmapDataObject() {
    if (core_) {
        // The observer and the heap accounting let go of the core first, because release() may
        // free it.
        disownCore();
        core_->setAccounted(nullptr);
        core_->release();
        core_ = nullptr;
    }
}

// Counts the pixels as part of the object, so its size changes with the core it holds.
size_t BitmapDataObject::bytesUsed() {
    size_t own = EventDispatcherObject::bytesUsed();
    return own + (core_ ? core_->byteSize() : 0);
}

void BitmapDataObject::observeAllocations(AllocationObserver* observer) {
    if (core_)
        observer->bufferOwnedBy(this, core_);
}

// Tells the observer that the core has no owner any more. Callers make sure that core_ is not
// null.
void BitmapDataObject::disownCore() {
    if (AllocationObserver* observer = currentAllocationObserver())
        observer->bufferOwnedBy(nullptr, core_);
}

void BitmapDataObject::noteCreated(CorePlayer* player) {
    TelemetrySink* session = player ? player->telemetry().session() : nullptr;
    TelemetryReporter* reporter = player ? player->telemetry().reporter() : nullptr;
    if (!reporter || !session || !session->isActive())
        return;
    // The id is drawn for any active session, but the creation event goes out only when display
    // objects are captured and there is a core to describe.
    telemetryId_ = reporter->nextBitmapDataId();
    if (reporter->capturesDisplayObjects() && core_)
        reporter->sendBitmapDataCreated(core_->width(), core_->height(), telemetryId_);
}

// Takes over one reference from the caller and does not retain. An old core leaves the observer's
// record and the accounting before its reference is dropped; a null core only detaches the old
// one.
void BitmapDataObject::attachCore(BitmapDataCore* core) {
    if (core_) {
        disownCore();
        core_->setAccounted(nullptr);
        core_->release();
    }
    core_ = core;
    // A script's bitmap is counted in its player's pixel cache too (by kind:
    // its own pixels and a clone's apart), where the release-memory path
    // and telemetry read it.
    if (core_) {
        // Without a player the pixel cache and the surface factory are left out, but the heap
        // accounting below still applies.
        if (CorePlayer* player = static_cast<PlayerVMCore*>(ScriptObject::core())->player()) {
            core_->accountIn(&player->caches().pixelCache());
            // A library bitmap's own copy, made at its first write, comes
            // from the player's surfaces too.
            if (!core_->surfaceFactory())
                core_->setSurfaceFactory(player->bitmapSurfaceFactory());
        }
        // The heap counts the pixels while this object holds them.
        core_->setAccounted(gcOf(this));
        // What the core holds is this object's (once its allocation was
        // traced).
        if (AllocationObserver* observer = currentAllocationObserver())
            observer->bufferOwnedBy(this, core_);
    }
}

// Wraps an existing core in a new script object without running the script constructor.
BitmapDataObject* BitmapDataObject::fromCore(MethodEnv* env, BitmapDataCore* core) {
    ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerBitmapData);
    auto* object = static_cast<BitmapDataObject*>(BitmapDataObject::create(c));
    // attachCore takes over a reference, so one is added for it and the caller keeps its own.
    core->retain();
    object->attachCore(core);
    return object;
}

// Callers use the result without testing it: a missing or invalid core ends in the raised error,
// not in a null return.
BitmapDataCore* BitmapDataObject::checkValid(MethodEnv* env, MakeOwnPixels) {
    if (!core_ || !core_->isValid())
        raiseInvalidBitmapData(env);
    return core_;
}

void* BitmapDataClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) BitmapDataClass(t);
}

BitmapDataClass::BitmapDataClass(DispatchTable* vt) : ClassClosure(vt, &BitmapDataObject::create) {
    createPrototype();
}

// Sizes and slot offsets are the same number because the script-declared slots begin right behind
// the C++ fields.
void nativeClass_BitmapDataClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&BitmapDataClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(BitmapDataClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(BitmapDataObject));
}

// Tests that the value is an object, not which class it has; a value that is no object gives null.
BitmapDataObject* bitmapDataOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<BitmapDataObject*>(valuePointer(v)) : nullptr;
}

// The result is not clipped to a bitmap; clippedRectArg does that for the methods that touch
// pixels.
SRECT pixelRectOf(MethodEnv* env, ScriptValue rectangle) {
    double x = numberProperty(env, rectangle, "x"), y = numberProperty(env, rectangle, "y");
    double w = numberProperty(env, rectangle, "width"), h = numberProperty(env, rectangle, "height");
    return toSRECT(x, y, w, h);
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The script's own integer
// conversion follows, since a plain C++ cast is undefined for NaN and for values outside the int
// range.
void pixelPointOf(MethodEnv* env, ScriptValue point, int32_t* x, int32_t* y) {
    ExecCore* core = env->core();
    *x = core->valueToInt32(core->doubleToValue(std::trunc(numberProperty(env, point, "x"))));
    *y = core->valueToInt32(core->doubleToValue(std::trunc(numberProperty(env, point, "y"))));
}

// Callers rely on this not returning: the constructor, for one, has already released the core that
// the lines after it would attach.
void raiseInvalidBitmapData(MethodEnv* env) {
    static_cast<PlayerVMCore*>(env->core())
        ->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), 2015);
}

int32_t callerSwfVersion(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel())->callerSwfVersion(); }

// ---------------------------------------------------------------------------
// Construction, validity, disposal

ScriptValue native_BitmapData_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t width = intArg(env, argv[1]), height = intArg(env, argv[2]);
    bool transparent = booleanOf(argv[3]);
    uint32_t color = uintArg(env, argv[4]);
    // A subclass bound to a library bitmap takes that bitmap's pixels and
    // ignores the arguments.
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    // Different traits mean a subclass. One without a library symbol falls through and is built
    // from its arguments like a plain bitmap.
    if (self(argv)->traits() != scope->playerClassTraits(kPlayerBitmapData)) {
        if (CharacterDef* symbol = librarySymbolOf(env, self(argv))) {
            // A subclass bound to another kind of symbol cannot supply pixels and raises an error.
            if (symbol->kind != kCharBitmap)
                static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(kClassError),
                                                                         kErrorInvalidSwf);
            BitmapDataCore* library = coreFromLibraryBitmap(symbol);
            if (!library)
                raiseInvalidBitmapData(env);
            self(argv)->attachCore(library);
            self(argv)->noteCreated(static_cast<PlayerVMCore*>(env->core())->player());
            return kUndefinedValue;
        }
    }
    // The new core comes with one reference, which goes either to attachCore or to the release()
    // on the failure path.
    auto* core = new BitmapDataCore();
    if (CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player())
        core->setSurfaceFactory(player->bitmapSurfaceFactory());
    // The size rule depends on the caller's SWF version. It is tested first, so a refused size
    // never reaches construct.
    if (!isBitmapSizeAllowed(callerSwfVersion(env), width, height) ||
        !core->construct(width, height, transparent, color)) {
        core->release();
        raiseInvalidBitmapData(env);
    }
    self(argv)->attachCore(core);
    self(argv)->noteCreated(static_cast<PlayerVMCore*>(env->core())->player());
    return kUndefinedValue;
}

// Decodes in two passes: the header gives the size for the new object, then the whole image is
// decoded and copied into that object's core. Data that cannot be decoded gives null, while a null
// argument raises an error.
ScriptValue native_BitmapData_decode(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "data");
    // A copy: the array may change while script runs in the constructor.
    ByteArrayCore& bytes = bytesOf(argv[1]);
    std::vector<uint8_t> data(bytes.data(), bytes.data() + bytes.length());
    EncodedImage file;
    // Points into the local copy, which therefore has to live until the second decode.
    file.record = data.data();
    // The record's length is a signed 32-bit field, so a larger array is cut to INT32_MAX.
    file.length = int32_t(std::min<size_t>(data.size(), INT32_MAX));
    file.swfVersion = callerSwfVersion(env);
    PixelBuffer header;
    if (!decodeImageFileNow(header, file, DecodeExtent::HeaderOnly) || header.width() <= 0 || header.height() <= 0)
        return kNullObject;
    // The new object is made as script makes one: its size rules apply.
    ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerBitmapData);
    // Slot 0 holds the class and is not counted, hence five values here and an argument count of
    // 4. The last is the fill colour, which the decoded pixels replace.
    ScriptValue args[5] = {objectToValue(c), intToValue(header.width()), intToValue(header.height()),
                           boolToValue(header.hasAlpha()), intToValue(0)};
    ScriptValue made = c->construct(4, args);
    PixelBuffer pixels;
    // Looked up only after construct has returned, because the constructor is what attaches the
    // core.
    BitmapDataCore* core = bitmapDataOf(made) ? bitmapDataOf(made)->core() : nullptr;
    if (!core || !decodeImageFileNow(pixels, file, DecodeExtent::Whole) || !core->copyPixelsFrom(pixels))
        return kNullObject;
    core->invalidateRect(core->bounds());
    return made;
}

ScriptValue native_BitmapData_clone(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    auto* copy = new BitmapDataCore();
    if (!copy->initClone(*core)) {
        copy->release();
        raiseInvalidBitmapData(env);
    }
    // Uses the built-in class and skips its constructor, so cloning an instance of a subclass
    // gives a plain bitmap object.
    ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerBitmapData);
    auto* object = static_cast<BitmapDataObject*>(BitmapDataObject::create(c));
    object->attachCore(copy);
    return objectToValue(object);
}

ScriptValue native_BitmapData_get_width(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(validSelf(env, argv, MakeOwnPixels::No)->width());
}

ScriptValue native_BitmapData_get_height(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(validSelf(env, argv, MakeOwnPixels::No)->height());
}

ScriptValue native_BitmapData_get_transparent(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(validSelf(env, argv, MakeOwnPixels::No)->transparent());
}

ScriptValue native_BitmapData_lock(MethodEnv* env, int32_t, ScriptValue* argv) {
    validSelf(env, argv, MakeOwnPixels::No)->setLocked(true);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_unlock(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv, MakeOwnPixels::No);
    // The lock is lifted before the change is reported. Without a rectangle the whole bitmap
    // counts as changed.
    core->setLocked(false);
    core->invalidateRect(isNullOrUndefined(argv[1]) ? core->bounds() : pixelRectOf(env, argv[1]));
    return kUndefinedValue;
}

ScriptValue native_BitmapData_dispose(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataObject* object = self(argv);
    // Takes the core without checkValid, so calling dispose again on a disposed bitmap does not
    // raise from here; only an object without a core does.
    BitmapDataCore* core = object->core();
    if (!core)
        raiseInvalidBitmapData(env);
    // Reported before dispose(), while bounds() still describes the pixels that are about to go.
    core->invalidateRect(core->bounds());
    core->dispose();
    return kUndefinedValue;
}

ScriptValue native_BitmapData_convertColorProfile(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }

// ---------------------------------------------------------------------------
// Pixels one by one

ScriptValue native_BitmapData_getPixel(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    // Drops the alpha byte: 0x80112233 is returned as 0x112233.
    return uintToValue(core->getPixel32(intArg(env, argv[1]), intArg(env, argv[2])) & 0xFFFFFFu);
}

ScriptValue native_BitmapData_getPixel32(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    return uintToValue(core->getPixel32(intArg(env, argv[1]), intArg(env, argv[2])));
}

namespace {
// Reports one changed pixel (only when the bitmap has users to tell).
void reportPixel(BitmapDataCore* core, int32_t x, int32_t y) { core->invalidateRect({x, x + 1, y, y + 1}); }
}  // namespace

ScriptValue native_BitmapData_setPixel(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    int32_t x = intArg(env, argv[1]), y = intArg(env, argv[2]);
    // A call that returns false, having set nothing, is not reported.
    if (core->setPixel(x, y, uintArg(env, argv[3])))
        reportPixel(core, x, y);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_setPixel32(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    int32_t x = intArg(env, argv[1]), y = intArg(env, argv[2]);
    if (core->setPixel32(x, y, uintArg(env, argv[3])))
        reportPixel(core, x, y);
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// Bulk access

ScriptValue native_BitmapData_copyPixelsToByteArray(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Validity is tested before the arguments, so an unusable bitmap raises its own error even
    // when an argument is null.
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "rect");
    requireNonNull(env, argv[2], "data");
    writePixels(env, core, clippedRectArg(env, argv[1], core), bytesOf(argv[2]));
    return kUndefinedValue;
}

ScriptValue native_BitmapData_getPixels(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "rect");
    ClassClosure* byteArrayClass = env->toplevel()->builtinClass(kClassByteArray);
    // Slot 0 carries the class itself, which is why the argument count passed is 0.
    ScriptValue constructArgs[1] = {byteArrayClass->toValue()};
    ScriptValue array = byteArrayClass->construct(0, constructArgs);
    // Leaves the position at the end of what was written: a 2 by 2 rectangle gives 16 bytes and
    // position 16, so a script has to rewind before it reads.
    writePixels(env, core, clippedRectArg(env, argv[1], core), bytesOf(array));
    return array;
}

ScriptValue native_BitmapData_setPixels(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "rect");
    requireNonNull(env, argv[2], "inputByteArray");
    SRECT r = clippedRectArg(env, argv[1], core);
    ByteArrayCore& bytes = bytesOf(argv[2]);
    // The isEmpty tests keep the edges of an empty rectangle from being used as row numbers.
    for (int32_t y = r.isEmpty() ? 0 : r.ymin; !r.isEmpty() && y < r.ymax; ++y) {
        uint32_t* row = core->row(y);
        uint32_t rowBytes = uint32_t(rectWidth(r)) * 4;
        // A row that is not fully there is read pixel by pixel. With 20 bytes for a rectangle 3
        // wide and 2 high, the first row takes 12; the 8 left store two pixels of the second, and
        // the third raises the error.
        if (bytes.available() < rowBytes) {
            // Store what there is, report it, then let the read that finds
            // nothing raise EOFError 2030.
            for (int32_t x = r.xmin; x < r.xmax; ++x) {
                if (bytes.available() < 4) {
                    // Reported before the failing read, because the error skips the invalidateRect
                    // at the end. The area takes in the rows done so far and the whole of the
                    // current one.
                    core->invalidateRect({r.xmin, r.xmax, r.ymin, y + 1});
                    bytes.readUnsignedInt();
                }
                row[x] = core->storedColor(bytes.readUnsignedInt());
            }
            continue;
        }
        const uint8_t* in = bytes.data() + bytes.position();
        for (int32_t x = r.xmin; x < r.xmax; ++x, in += 4) {
            uint32_t word;
            std::memcpy(&word, in, 4);
            row[x] = core->storedColor(bytes.ordered32(word));
        }
        // Moves past the row just copied, so that available() is right for the next one.
        bytes.setPosition(bytes.position() + rowBytes);
    }
    core->invalidateRect(r);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_getVector(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "rect");
    SRECT r = clippedRectArg(env, argv[1], core);
    uint64_t count = uint64_t(rectWidth(r)) * uint64_t(rectHeight(r));
    // A vector's length is 32-bit, so a larger count is refused before anything is allocated.
    if (count > 0xFFFFFFFFull)
        env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
    auto* vector = static_cast<UIntVectorObject*>(vectorClass(env, kClassVector_uint)->createVector(0, false));
    vector->checkNewLength(count);
    vector->resize(uint32_t(count));
    // Runs on across the rows, so the pixels lie in the vector without gaps. In a rectangle 4 wide
    // starting at (10, 20), pixel (12, 21) has index 1 * 4 + 2 = 6.
    uint32_t i = 0;
    for (int32_t y = r.isEmpty() ? 0 : r.ymin; !r.isEmpty() && y < r.ymax; ++y) {
        const uint32_t* row = core->row(y);
        for (int32_t x = r.xmin; x < r.xmax; ++x)
            vector->list().set(i++, core->scriptColor(row[x]));
    }
    return objectToValue(vector);
}

ScriptValue native_BitmapData_setVector(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    requireNonNull(env, argv[1], "rect");
    requireNonNull(env, argv[2], "imputVector");
    SRECT r = clippedRectArg(env, argv[1], core);
    auto* vector = static_cast<UIntVectorObject*>(valuePointer(argv[2]));
    uint64_t count = uint64_t(rectWidth(r)) * uint64_t(rectHeight(r));
    // Tested before the first write, so a short vector changes no pixel, whereas setPixels stores
    // what it can. Elements beyond count are ignored.
    if (vector->length() < count)
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    uint32_t i = 0;
    for (int32_t y = r.isEmpty() ? 0 : r.ymin; !r.isEmpty() && y < r.ymax; ++y) {
        uint32_t* row = core->row(y);
        for (int32_t x = r.xmin; x < r.xmax; ++x)
            row[x] = core->storedColor(vector->get(i++));
    }
    core->invalidateRect(r);
    return kUndefinedValue;
}

ScriptValue native_BitmapData_histogram(MethodEnv* env, int32_t, ScriptValue* argv) {
    BitmapDataCore* core = validSelf(env, argv);
    // Without a rectangle the whole bitmap is counted. An empty one skips the loop and leaves
    // every count at 0.
    SRECT r = isNullOrUndefined(argv[1]) ? core->bounds() : clippedRectArg(env, argv[1], core);
    // counts[channel][value], channels red, green, blue, alpha.
    std::vector<double> counts(4 * 256, 0.0);
    for (int32_t y = r.isEmpty() ? 0 : r.ymin; !r.isEmpty() && y < r.ymax; ++y) {
        const uint32_t* row = core->row(y);
        for (int32_t x = r.xmin; x < r.xmax; ++x) {
            uint32_t c = core->scriptColor(row[x]);
            // The channel picks a block of 256 and its value the entry in it. Colour 0xFF804020
            // adds one at 128, 256 + 64 = 320, 512 + 32 = 544 and 768 + 255 = 1023.
            counts[0 * 256 + ((c >> 16) & 0xFF)] += 1;
            counts[1 * 256 + ((c >> 8) & 0xFF)] += 1;
            counts[2 * 256 + (c & 0xFF)] += 1;
            counts[3 * 256 + (c >> 24)] += 1;
        }
    }
    // The result is a vector of four number vectors with 256 entries each, in the channel order of
    // counts.
    TypedVectorClass* numbers = vectorClass(env, kClassVector_double);
    VectorObject* result = VectorClass::createVectorOf(env->toplevel(), numbers, 4);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        auto* list = static_cast<DoubleVectorObject*>(numbers->createVector(256, false));
        for (uint32_t v = 0; v < 256; ++v)
            list->list().set(v, counts[channel * 256 + v]);
        result->storeElement(channel, objectToValue(list));
    }
    return objectToValue(result);
}

}  // namespace tuvo
