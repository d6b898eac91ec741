// The native half of BitmapData: a script object over one counted
// BitmapDataCore. The object holds one reference on its core and counts the
// core's pixel bytes as external memory of the collector, so that the
// collector's policy sees bitmap memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class BitmapDataCore;
class MethodEnv;
struct NativeClassEntry;

// Which members end the sharing of library pixels before they run.
enum class MakeOwnPixels : uint8_t { No, Yes };

class CorePlayer;

class BitmapDataObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    BitmapDataObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~BitmapDataObject() override;
    size_t bytesUsed() override;
    // Its core's pixels are its own to the allocation traces.
    void observeAllocations(AllocationObserver* observer) override;

    BitmapDataCore* core() const { return core_; }
    // The bitmap's id for a profiler: given at construction while a
    // telemetry session is active (from 1 on), 0 otherwise.
    int32_t telemetryId() const { return telemetryId_; }
    // At the end of construction: takes the player's next id and, while the
    // profiler captures display objects, tells it of the new bitmap.
    void noteCreated(CorePlayer* player);
    // Replaces the core: the old one loses this object's reference and
    // external-memory count; the new one (whose reference the caller hands
    // over) gains them.
    void attachCore(BitmapDataCore* core);
    // A new plain BitmapData over core, with one more reference on it.
    static BitmapDataObject* fromCore(MethodEnv* env, BitmapDataCore* core);
    // The core of a valid bitmap; ArgumentError 2015 otherwise.
    BitmapDataCore* checkValid(MethodEnv* env, MakeOwnPixels makeOwn = MakeOwnPixels::Yes);

private:
    // The core is no longer this object's (to the heap's allocation
    // observer).
    void disownCore();

    BitmapDataCore* core_ = nullptr;
    int32_t telemetryId_ = 0;
};

class BitmapDataClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit BitmapDataClass(DispatchTable* vt);
};

void nativeClass_BitmapDataClass(NativeClassEntry& e);

// A script value's BitmapData, or null.
BitmapDataObject* bitmapDataOf(ScriptValue v);
// A Rectangle's pixels {left, right, top, bottom}: each of x, x + width,
// y, y + height clamped to +-1,073,741,823 and rounded to nearest (ties to
// even); NaN counts as 0.
SRECT pixelRectOf(MethodEnv* env, ScriptValue rectangle);
// A Point's x and y truncated toward zero to 32 bits.
void pixelPointOf(MethodEnv* env, ScriptValue point, int32_t* x, int32_t* y);
// ArgumentError 2015 "Invalid BitmapData.".
[[noreturn]] void raiseInvalidBitmapData(MethodEnv* env);
// The SWF version of the movie whose code runs (the size and colour rules
// by version follow it).
int32_t callerSwfVersion(MethodEnv* env);

#define TUVO_BITMAP_NATIVE(name) ScriptValue native_BitmapData_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_BITMAP_NATIVE(ctor)
TUVO_BITMAP_NATIVE(decode)
TUVO_BITMAP_NATIVE(clone)
TUVO_BITMAP_NATIVE(get_width)
TUVO_BITMAP_NATIVE(get_height)
TUVO_BITMAP_NATIVE(get_transparent)
TUVO_BITMAP_NATIVE(getPixel)
TUVO_BITMAP_NATIVE(getPixel32)
TUVO_BITMAP_NATIVE(setPixel)
TUVO_BITMAP_NATIVE(setPixel32)
TUVO_BITMAP_NATIVE(getPixels)
TUVO_BITMAP_NATIVE(copyPixelsToByteArray)
TUVO_BITMAP_NATIVE(setPixels)
TUVO_BITMAP_NATIVE(getVector)
TUVO_BITMAP_NATIVE(setVector)
TUVO_BITMAP_NATIVE(histogram)
TUVO_BITMAP_NATIVE(lock)
TUVO_BITMAP_NATIVE(unlock)
TUVO_BITMAP_NATIVE(dispose)
TUVO_BITMAP_NATIVE(convertColorProfile)
TUVO_BITMAP_NATIVE(copyPixels)
TUVO_BITMAP_NATIVE(copyChannel)
TUVO_BITMAP_NATIVE(merge)
TUVO_BITMAP_NATIVE(paletteMap)
TUVO_BITMAP_NATIVE(threshold)
TUVO_BITMAP_NATIVE(colorTransform)
TUVO_BITMAP_NATIVE(fillRect)
TUVO_BITMAP_NATIVE(floodFill)
TUVO_BITMAP_NATIVE(scroll)
TUVO_BITMAP_NATIVE(noise)
TUVO_BITMAP_NATIVE(compare)
TUVO_BITMAP_NATIVE(getColorBoundsRect)
TUVO_BITMAP_NATIVE(draw)
TUVO_BITMAP_NATIVE(drawWithQuality)
TUVO_BITMAP_NATIVE(hitTest)
#undef TUVO_BITMAP_NATIVE

}  // namespace tuvo
