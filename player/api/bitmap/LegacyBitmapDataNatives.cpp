// The legacy BitmapData (native class 1100, object kind 27): a legacy
// object owning a bitmap core and giving legacy content the pixel
// operations the script BitmapData uses (BitmapOperations.h,
// BitmapGenerators.h). This file fixes the method numbers, the argument
// parsing, defaults, clamps and result codes; every method but the
// constructor and the library load answers -1 unless it succeeds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/api/bitmap/BitmapFilterApply.h"
#include "player/api/bitmap/BitmapGenerators.h"
#include "player/api/bitmap/BitmapOperations.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ColorTransform.h"
#include "player/base/FilterRecord.h"
#include "player/base/geom/SPOINT.h"
#include "player/core/CorePlayer.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1Filters.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the script
// BitmapData natives.
namespace legacybitmap {

// These numbers arrive as call.methodNumber and are matched in raz1DispatchBitmapData, so a value
// here must not change without the side that issues the calls. Numbers without a name, such as 8
// and 16, fall to the dispatcher's default and answer -1 on a bitmap that still has pixels.
enum BitmapMethod : uintptr_t {
    kConstruct = 0,
    kGetPixel = 1,
    kSetPixel = 2,
    kFillRect = 3,
    kCopyPixels = 4,
    kApplyFilter = 5,
    kScroll = 6,
    kThreshold = 7,
    kPixelDissolve = 9,
    kGetPixel32 = 10,
    kSetPixel32 = 11,
    kFloodFill = 12,
    kColorBounds = 13,
    kPerlinNoise = 14,
    kColorTransform = 15,
    kPaletteMap = 17,
    kMerge = 18,
    kNoise = 19,
    kCopyChannel = 20,
    kClone = 21,
    kDispose = 22,
    kFilterRect = 23,
    kCompare = 24,
    kLoadBitmap = 40,
    kWidth = 100,
    kHeight = 102,
    kRectangle = 104,
    kTransparent = 106,
};

// Upper clamp for the octave argument of perlinMethod; it also bounds the two offset vectors
// allocated there, one entry per octave.
constexpr int32_t kMaxOctaves = 30;

// Null means that the value carries no bitmap core. A disposed bitmap still yields its core, so
// callers that need pixels must test isValid() as well.
BitmapDataCore* coreOf(Raz1Value v) { return Raz1Geometry::bitmapDataOf(v); }

// A new legacy BitmapData object for the core, which it takes over (its
// one reference).
void adopt(Raz1Object* o, BitmapDataCore* core) {
    o->setKind(kRaz1KindBitmapData);
    o->setNativeData(reinterpret_cast<uintptr_t>(core));
    // From here the object answers for the core's reference. Callers release a core themselves
    // only on paths that return before adopt; a release after it would drop the reference twice.
    o->setNativeHandler(&Raz1Geometry::releaseBitmapDataPeer);
}

// A pixel rectangle {xmin, xmax, ymin, ymax} from "x", "y", "width" and
// "height" (truncated).
bool rectOf(CorePlayer* player, Raz1Value v, SRECT* out) { return v.isObject() && player->raz1()->toRectangle(v, out); }

// "x" and "y" (truncated); (0, 0) when unreadable.
SPOINT pointOf(CorePlayer* player, Raz1Value v) {
    SPOINT p{0, 0};
    // Resetting both coordinates keeps a half-read point from reaching the pixel code: a point is
    // either read whole or is the origin.
    if (!v.isObject() || !player->raz1()->toPoint(v, &p))
        p = {0, 0};
    return p;
}

// The source bitmap, rectangle and point of the two-bitmap methods
// (arguments 0 to 2): 0, or -2 without a source, -3 for one without pixels,
// -4 for an unreadable rectangle.
int32_t readBlitArguments(Raz1NativeCall& call, BitmapDataCore** source, SRECT* rect, SPOINT* point) {
    *source = call.argc >= 1 ? coreOf(call.args[0]) : nullptr;
    // The order of the checks decides which code a call with several bad arguments gets: a missing
    // source wins over one without pixels, and that over a bad rectangle.
    if (!*source)
        return -2;
    if (!(*source)->isValid())
        return -3;
    // The rectangle is required, while a missing or unreadable point falls back to the origin and
    // is no error. The point is written last, so after a failure it holds nothing the caller may
    // use.
    if (call.argc < 2 || !rectOf(call.player, call.args[1], rect))
        return -4;
    *point = call.argc >= 3 ? pointOf(call.player, call.args[2]) : SPOINT{0, 0};
    return 0;
}

// readBlitArguments with its failure code as the call's result; false then.
bool blitArguments(Raz1NativeCall& call, BitmapDataCore** source, SRECT* rect, SPOINT* point) {
    // On failure the status replaces the -1 the dispatcher stored beforehand. Callers must return
    // at once when this answers false, since their rectangle and point may not have been filled.
    int32_t status = readBlitArguments(call, source, rect, point);
    if (status)
        call.result = call.player->raz1()->newNumber(status);
    return status == 0;
}

// The fallback stands in for an argument that was not passed. One passed explicitly, even as
// undefined, goes through the conversion instead. The same holds for intArg and boolArg.
uint32_t uintArg(Raz1NativeCall& call, int32_t i, uint32_t fallback) {
    return i < call.argc ? Raz1Geometry::toUint32(call.player, call.args[i]) : fallback;
}
int32_t intArg(Raz1NativeCall& call, int32_t i, int32_t fallback) {
    return i < call.argc ? call.player->raz1()->toInteger(call.args[i]) : fallback;
}
bool boolArg(Raz1NativeCall& call, int32_t i, bool fallback) {
    return i < call.argc ? call.player->raz1()->toBoolean(call.args[i]) : fallback;
}

// Failure is reported by making thisValue undefined, not through call.result, because the
// dispatcher calls this before it stores its -1. The new core is complete before the receiver is
// touched, so a refused size leaves the receiver's earlier core in place.
void construct(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    // A receiver that is already a BitmapData is accepted too, so constructing again on the same
    // object swaps its core.
    bool receiver = self && (isPlainNativeReceiver(self) || self->kind() == kRaz1KindBitmapData);
    if (!call.isConstruct || !receiver || call.argc < 2) {
        call.thisValue = Raz1Value::undefined();
        return;
    }
    int32_t width = player->raz1()->toInteger(call.args[0]), height = player->raz1()->toInteger(call.args[1]);
    bool transparent = boolArg(call, 2, true);
    uint32_t fill = uintArg(call, 3, 0xFFFFFFFFu);
    auto* core = new BitmapDataCore();
    // The player's size limit is tested first, so construct is not asked for a refused size.
    // Either failure releases the fresh core here, since no object owns it yet.
    if (!player->isBitmapSizeAllowed(width, height) ||
        !core->construct(width, height, transparent, fill)) {
        core->release();
        call.thisValue = Raz1Value::undefined();
        return;
    }
    // The receiver's previous core loses the object's reference before adopt overwrites the
    // pointer; without this it would leak.
    if (BitmapDataCore* old = coreOf(call.thisValue))
        old->release();
    adopt(self, core);
}

void copyPixelsMethod(Raz1NativeCall& call, BitmapDataCore* dest) {
    BitmapDataCore* source;
    SRECT rect;
    SPOINT point;
    if (!blitArguments(call, &source, &rect, &point))
        return;
    const BitmapDataCore* alpha = nullptr;
    // An alpha bitmap that is disposed, zero-sized or opaque is ignored, not refused: the copy
    // then runs as if no alpha source had been passed.
    if (BitmapDataCore* a = call.argc >= 4 ? coreOf(call.args[3]) : nullptr)
        if (a->isValid() && a->width() >= 1 && a->height() >= 1 && a->transparent())
            alpha = a;
    SPOINT alphaPoint = call.argc >= 5 ? pointOf(call.player, call.args[4]) : SPOINT{0, 0};
    // A missing sixth argument means Replace, so the destination pixels are overwritten and not
    // blended with the source.
    CopyAlpha mode = boolArg(call, 5, false) ? CopyAlpha::Merge : CopyAlpha::Replace;
    SRECT changed = copyPixels(*dest, *source, rect, point.x, point.y, alpha, alphaPoint.x, alphaPoint.y, mode);
    // copyPixels returns the area it really changed, already clipped. An empty one skips the
    // invalidation, but the call still succeeds with 0.
    if (!changed.isEmpty())
        dest->invalidateRect(changed);
    call.result = call.player->raz1()->newNumber(0);
}

void thresholdMethod(Raz1NativeCall& call, BitmapDataCore* dest) {
    // The position of each string is its ThresholdOperation value, so this table and that enum
    // must keep the same order: "!=" at index 3 is kNotEqual.
    static const char* const kOperations[] = {"<", ">", "==", "!=", "<=", ">="};
    BitmapDataCore* source;
    SRECT rect;
    SPOINT point;
    if (!blitArguments(call, &source, &rect, &point))
        return;
    // Text that matches none of the six operators, or a missing argument, leaves the comparison at
    // "<".
    int32_t operation = kBelow;
    if (call.argc >= 4) {
        OwnedCString text(call.player->raz1()->toCString(call.args[3]));
        for (int32_t i = 0; i < 6; ++i)
            if (std::strcmp(text.get(), kOperations[i]) == 0)
                operation = i;
    }
    uint32_t value = uintArg(call, 4, 0);
    uint32_t colour = uintArg(call, 5, 0);
    // From SWF 9 the colour is taken premultiplied, as the bitmap stores it.
    if (call.player->runningSwfVersion() >= 9)
        colour = dest->storedColor(colour);
    // A missing mask has all bits set, so whole pixel values take part in the comparison.
    uint32_t mask = uintArg(call, 6, 0xFFFFFFFFu);
    CopySource copy = boolArg(call, 7, false) ? CopySource::Yes : CopySource::No;
    uint32_t changed = threshold(*dest, *source, rect, point.x, point.y, operation, value, colour, mask, copy);
    // threshold returns a count and no rectangle, so the whole bitmap is marked as changed. The
    // methods below whose operations report no area do the same.
    dest->invalidateRect(dest->bounds());
    call.result = call.player->raz1()->newNumber(changed);
}

void dissolveMethod(Raz1NativeCall& call, BitmapDataCore* dest) {
    BitmapDataCore* source;
    SRECT rect;
    SPOINT point;
    if (!blitArguments(call, &source, &rect, &point))
        return;
    int32_t seed = intArg(call, 3, 0);
    // A negative count is raised to 0 before the cast; otherwise -1 would turn into 4294967295
    // pixels.
    uint32_t count = uint32_t(std::max(intArg(call, 4, 0), 0));
    uint32_t fill = dest->storedColor(uintArg(call, 5, 0));
    // The value dissolvePixels returns goes back to the caller as the result, in place of the
    // usual 0.
    int32_t next = dissolvePixels(*dest, *source, rect, point.x, point.y, seed, count, fill);
    dest->invalidateRect(dest->bounds());
    call.result = call.player->raz1()->newNumber(next);
}

void perlinMethod(Raz1NativeCall& call, BitmapDataCore* core) {
    CorePlayer* player = call.player;
    PerlinOptions o;
    o.baseX = call.argc >= 1 ? player->raz1()->toNumber(call.args[0]) : 0;
    o.baseY = call.argc >= 2 ? player->raz1()->toNumber(call.args[1]) : 0;
    // The clamp comes before the cast and before the vectors are sized, so a negative octave
    // argument becomes 0 and not a huge allocation.
    o.octaves = uint32_t(std::clamp(intArg(call, 2, 0), 0, kMaxOctaves));
    o.seed = intArg(call, 3, 0);
    o.stitch = boolArg(call, 4, false);
    o.fractal = boolArg(call, 5, false);
    o.channels = uint32_t(intArg(call, 6, 7));
    o.grey = boolArg(call, 7, false);
    // One offset per octave, zero until read. Both vectors must outlive the perlinNoise call,
    // because the options hold bare pointers into them.
    std::vector<double> xs(o.octaves, 0), ys(o.octaves, 0);
    if (Raz1Object* offsets = call.argc >= 9 && call.args[8].isObject() ? call.args[8].object() : nullptr) {
        // An array gives each octave its own point; another object is read as one point shared by
        // all octaves. With 3 octaves and an array of two points, the third octave keeps (0, 0).
        // Points pass through pointOf, so fractions of an offset are dropped.
        if (offsets->kind() == kRaz1KindArray) {
            for (uint32_t i = 0; i < o.octaves; ++i) {
                Raz1Value entry;
                if (offsets->getElement(int32_t(i), &entry)) {
                    SPOINT p = pointOf(player, entry);
                    xs[i] = p.x;
                    ys[i] = p.y;
                }
            }
        } else {
            SPOINT p = pointOf(player, call.args[8]);
            std::fill(xs.begin(), xs.end(), double(p.x));
            std::fill(ys.begin(), ys.end(), double(p.y));
        }
    }
    o.offsetX = xs.data();
    o.offsetY = ys.data();
    // A refusal returns without invalidating anything and leaves the dispatcher's -1 as the
    // result.
    if (!perlinNoise(*core, o))
        return;
    core->invalidateRect(core->bounds());
    call.result = player->raz1()->newNumber(0);
}

void paletteMapMethod(Raz1NativeCall& call, BitmapDataCore* dest) {
    BitmapDataCore* source;
    SRECT rect;
    SPOINT point;
    if (!blitArguments(call, &source, &rect, &point))
        return;
    // These vectors own the entries that channels points to, so they have to stay alive until
    // paletteMapTo returns.
    std::vector<int32_t> tables[4];
    const int32_t* channels[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int32_t c = 0; c < 4; ++c) {
        Raz1Object* array = call.argc > 3 + c && call.args[3 + c].isObject() ? call.args[3 + c].object() : nullptr;
        // An argument that is no object leaves the pointer null, which paletteMapTo takes as
        // "channel passes unchanged". An empty array is different: its table is all zeros, so the
        // channel adds nothing to the result.
        if (!array)
            continue;
        // The table has 256 entries whatever the array's length, because a channel value from 0 to
        // 255 indexes it. Shorter arrays leave zeros at the end and entries past 255 are ignored.
        tables[c].assign(256, 0);
        int32_t length = std::min(array->getLength(), 256);
        for (int32_t i = 0; i < length; ++i) {
            Raz1Value v;
            // Going through uint32 keeps all 32 bits of an entry, so 0xFF000000 is stored with its
            // alpha byte intact, as a negative int32.
            if (array->getElement(i, &v))
                tables[c][size_t(i)] = int32_t(Raz1Geometry::toUint32(call.player, v));
        }
        channels[c] = tables[c].data();
    }
    paletteMapTo(*dest, *source, rect, point.x, point.y, channels);
    dest->invalidateRect(dest->bounds());
}

void mergeMethod(Raz1NativeCall& call, BitmapDataCore* dest) {
    BitmapDataCore* source;
    SRECT rect;
    SPOINT point;
    if (!blitArguments(call, &source, &rect, &point))
        return;
    uint32_t multipliers[4];
    // The clamp to 256 matters because mergeBitmaps takes multipliers as given and wraps above
    // that. Source 200 over destination 100 with multiplier 64 gives (200 * 64 + 100 * 192) >> 8 =
    // 125. A missing colour multiplier is 0 and keeps the destination's channel; a missing alpha
    // multiplier is 256 and takes the source's.
    for (int32_t c = 0; c < 4; ++c)
        multipliers[c] = uint32_t(std::clamp(intArg(call, 3 + c, c == 3 ? 256 : 0), 0, 256));
    mergeBitmaps(*dest, *source, rect, point.x, point.y, multipliers);
    dest->invalidateRect(dest->bounds());
}

void copyChannelMethod(Raz1NativeCall& call, BitmapDataCore* dest) {
    BitmapDataCore* source;
    SRECT rect;
    SPOINT point;
    if (!blitArguments(call, &source, &rect, &point))
        return;
    // A missing channel code becomes 0, which names no channel: as source it reads 0, as
    // destination it changes none.
    copyChannel(*dest, *source, rect, point.x, point.y, uintArg(call, 3, 0), uintArg(call, 4, 0));
    dest->invalidateRect(dest->bounds());
}

void colorTransformMethod(Raz1NativeCall& call, BitmapDataCore* core) {
    SRECT rect;
    // This method has no source bitmap and does not use blitArguments, so its codes have their own
    // meaning: -2 is an unreadable rectangle and -3 an unreadable transform.
    if (call.argc < 1 || !rectOf(call.player, call.args[0], &rect)) {
        call.result = call.player->raz1()->newNumber(-2);
        return;
    }
    double values[8];
    if (call.argc < 2 || !call.player->raz1()->toColorTransform(call.args[1], values)) {
        call.result = call.player->raz1()->newNumber(-3);
        return;
    }
    applyColorTransform(*core, rect, Raz1Geometry::colorTransformOf(values));
    // applyColorTransform clips internally but returns no area, so the same clip is repeated here
    // to keep the invalidated rectangle inside the bitmap.
    core->invalidateRect(clipToBitmap(rect, core->width(), core->height()));
}

// A new object like the receiver (its "__proto__") holding the core.
Raz1Value objectLike(CorePlayer* player, Raz1Object* self, BitmapDataCore* core) {
    // The core is handed over on every path: released here when no object can be made, otherwise
    // owned by the new object. Callers must not release it afterwards.
    Raz1Object* o = player->raz1()->newObject();
    if (!o) {
        core->release();
        return Raz1Value::undefined();
    }
    Raz1Value proto;
    // Copying the receiver's own "__proto__" gives the result the same inherited methods, also
    // when the receiver belongs to a subclass.
    if (player->raz1()->getMember(self, player->raz1()->fixedName(kNameProto), &proto, 0, nullptr))
        o->setProto(proto, 0);
    adopt(o, core);
    return Raz1Value::fromObject(o);
}

void cloneMethod(Raz1NativeCall& call, Raz1Object* self, BitmapDataCore* core) {
    auto* copy = new BitmapDataCore();
    // A clone that cannot be made, or that comes out without pixels, is dropped here and the call
    // keeps the dispatcher's -1.
    if (!copy->initClone(*core) || !copy->isValid()) {
        copy->release();
        return;
    }
    Raz1Value made = objectLike(call.player, self, copy);
    if (!made.isUndefined())
        call.result = made;
}

// A bitmap exported from the calling clip's movie, as a new object of the
// receiver (the class): its "prototype" becomes the object's.
void loadBitmapMethod(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    // Exports are looked up in the movie of the clip that makes the call, not in the receiver's.
    // Without a calling clip, or without a name, the result is left as it came in, since the
    // dispatcher has not stored -1 yet.
    SwfMovie* movie = calling ? static_cast<SwfMovie*>(calling->root) : nullptr;
    if (!movie || call.argc < 1)
        return;
    OwnedCString name(player->raz1()->toCString(call.args[0]));
    CharacterDef* def = movie->findExport(name.get());
    // The kind is checked before the conversion, so an export of another kind under the same name
    // counts as not found.
    BitmapDataCore* core = def && def->kind == kCharBitmap ? coreFromLibraryBitmap(def) : nullptr;
    if (!core)
        return;
    Raz1Object* o = player->raz1()->newObject();
    if (!o) {
        core->release();
        return;
    }
    Raz1Value proto;
    // The receiver here is the class, so "prototype" is read; objectLike starts from an instance
    // and reads "__proto__". A failed read still yields a bitmap object, with the prototype
    // newObject gave it.
    if (self && player->raz1()->getMember(self, player->raz1()->fixedName(kNamePrototype), &proto, 0, nullptr))
        o->setProto(proto, 0);
    adopt(o, core);
    call.result = Raz1Value::fromObject(o);
}


void applyFilterMethod(Raz1NativeCall& call, BitmapDataCore* dest) {
    CorePlayer* player = call.player;
    BitmapDataCore* source;
    SRECT rect;
    SPOINT point;
    if (!blitArguments(call, &source, &rect, &point))
        return;
    const FilterRecord* filter = call.argc >= 4 ? legacyFilterRecord(call.args[3]) : nullptr;
    // The filter is read after the shared arguments, so -5 appears only when source and rectangle
    // were good.
    if (!filter) {
        call.result = player->raz1()->newNumber(-5);
        return;
    }
    // A refused output size and a filter that cannot render answer 250.
    FilterApply done = applyFilterRecord(*dest, *source, rect, point.x, point.y, *filter, player->runningSwfVersion());
    call.result = player->raz1()->newNumber(done == FilterApply::TooLarge || done == FilterApply::Refused ? 250 : 0);
}

void filterRectMethod(Raz1NativeCall& call, BitmapDataCore* core) {
    CorePlayer* player = call.player;
    SRECT rect;
    if (call.argc < 1 || !rectOf(player, call.args[0], &rect))
        return;
    const FilterRecord* filter = call.argc >= 2 ? legacyFilterRecord(call.args[1]) : nullptr;
    if (!filter) {
        call.result = player->raz1()->newNumber(-2);
        return;
    }
    // The filter grows the part of the rectangle that lies on the bitmap, not the rectangle as
    // passed. When nothing remains, filterOutputRect is skipped and the answer is a rectangle of
    // zeros.
    SRECT r = clipToBitmap(rect, core->width(), core->height());
    SRECT out = r.isEmpty() ? SRECT{0, 0, 0, 0} : filterOutputRect(r, *filter);
    // Converts edges to position and size: xmin 2, xmax 12, ymin 3, ymax 8 becomes x 2, y 3, width
    // 10, height 5.
    call.result = Raz1Geometry::newRectangle(player, out.xmin, out.ymin, out.xmax - out.xmin, out.ymax - out.ymin);
}

void compareMethod(Raz1NativeCall& call, Raz1Object* self, BitmapDataCore* core) {
    CorePlayer* player = call.player;
    BitmapDataCore* other = call.argc >= 1 ? coreOf(call.args[0]) : nullptr;
    // A disposed bitmap counts as no bitmap here. The size checks that follow establish the equal
    // dimensions differenceOf expects, with width reported before height.
    if (!other || !other->isValid()) {
        call.result = player->raz1()->newNumber(-2);
        return;
    }
    if (other->width() != core->width()) {
        call.result = player->raz1()->newNumber(-3);
        return;
    }
    if (other->height() != core->height()) {
        call.result = player->raz1()->newNumber(-4);
        return;
    }
    bool failed = false;
    BitmapDataCore* difference = differenceOf(*core, *other, &failed);
    // differenceOf answers null both for equal bitmaps and for a failure, so the flag must be
    // tested before null is turned into 0, which means "equal".
    if (failed)
        return;
    call.result = difference ? objectLike(player, self, difference) : player->raz1()->newNumber(0);
}

}  // namespace legacybitmap

// The order of the stages matters: calls that need no existing core come first, then -1 is stored
// as the default result, then the size properties, and after the isValid() test the methods that
// touch pixels. A new method must go in the stage whose guarantees it needs; one that returns
// early without a result answers -1.
void raz1DispatchBitmapData(Raz1NativeCall& call) {
    using namespace legacybitmap;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    uintptr_t method = call.methodNumber;
    if (method == kConstruct) {
        construct(call, self);
        return;
    }
    if (method == kLoadBitmap) {
        loadBitmapMethod(call, self);
        return;
    }
    call.result = player->raz1()->newNumber(-1);
    BitmapDataCore* core = coreOf(call.thisValue);
    if (!core)
        return;
    // The size and the transparency stay readable after a dispose.
    switch (method) {
    case kWidth: call.result = player->raz1()->newNumber(core->width()); return;
    case kHeight: call.result = player->raz1()->newNumber(core->height()); return;
    case kRectangle:
        call.result = Raz1Geometry::newRectangle(player, 0, 0, core->width(), core->height());
        return;
    case kTransparent: call.result = Raz1Value::fromBool(core->transparent()); return;
    default: break;
    }
    // Past this point the core has pixels, so the methods below test only their source or
    // comparison bitmap.
    if (!core->isValid())
        return;
    // Converted once for the methods that take a position or an offset first; the others ignore x
    // and y and read their arguments again in their own way.
    int32_t x = intArg(call, 0, 0), y = intArg(call, 1, 0);
    switch (method) {
    case kGetPixel: call.result = player->raz1()->newNumber(core->getPixel32(x, y) & 0xFFFFFF); return;
    // The cast to int32 makes the result signed: opaque black, 0xFF000000, is returned as
    // -16777216. getPixel drops the alpha and stays within 0 to 16777215.
    case kGetPixel32: call.result = player->raz1()->newNumber(double(int32_t(core->getPixel32(x, y)))); return;
    case kSetPixel:
    case kSetPixel32: {
        uint32_t colour = uintArg(call, 2, 0);
        bool stored = method == kSetPixel ? core->setPixel(x, y, colour) : core->setPixel32(x, y, colour);
        // The rectangle's far edges are exclusive, so one pixel spans x to x + 1. Nothing is
        // invalidated when the core did not store the pixel, yet the result is 0 either way.
        if (stored)
            core->invalidateRect({x, x + 1, y, y + 1});
        call.result = player->raz1()->newNumber(0);
        return;
    }
    case kFillRect: {
        SRECT r;
        if (call.argc < 1 || !rectOf(player, call.args[0], &r))
            return;
        // fillSurfaceRect writes the value as it is, so the colour is first brought to the form
        // this bitmap stores.
        fillSurfaceRect(*core, r, core->storedColor(uintArg(call, 1, 0)));
        core->invalidateRect(clipToBitmap(r, core->width(), core->height()));
        call.result = player->raz1()->newNumber(0);
        return;
    }
    case kCopyPixels: copyPixelsMethod(call, core); return;
    case kApplyFilter: applyFilterMethod(call, core); return;
    case kScroll:
        scrollSurfacePixels(*core, x, y);
        core->invalidateRect(core->bounds());
        call.result = player->raz1()->newNumber(0);
        return;
    case kThreshold: thresholdMethod(call, core); return;
    case kPixelDissolve: dissolveMethod(call, core); return;
    case kFloodFill: {
        SRECT changed = floodFill(*core, x, y, core->storedColor(uintArg(call, 2, 0)));
        if (!changed.isEmpty())
            core->invalidateRect(changed);
        // The result tells whether any pixel changed, 1 or 0, unlike most neighbours, where 0
        // means success.
        call.result = player->raz1()->newNumber(changed.isEmpty() ? 0 : 1);
        return;
    }
    case kColorBounds: {
        uint32_t mask = uintArg(call, 0, 0), colour = uintArg(call, 1, 0);
        FindColor find = boolArg(call, 2, true) ? FindColor::Yes : FindColor::No;
        // colorBounds compares stored pixels, so the searched colour is converted first; the mask
        // is applied as passed.
        SRECT r = colorBounds(*core, mask, core->storedColor(colour), find);
        // An empty rectangle need not have zero edges, so it is replaced before the width and
        // height are computed from them.
        if (r.isEmpty())
            r = {0, 0, 0, 0};
        call.result = Raz1Geometry::newRectangle(player, r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
        return;
    }
    case kPerlinNoise: perlinMethod(call, core); return;
    case kColorTransform: colorTransformMethod(call, core); return;
    case kPaletteMap: paletteMapMethod(call, core); return;
    case kMerge: mergeMethod(call, core); return;
    case kNoise: {
        uint32_t low = uint32_t(std::clamp(intArg(call, 1, 0), 0, 255));
        // The lower limit is the clamped low value, which keeps the range in order: low 200 with
        // high 100 gives 200 to 200.
        uint32_t high = uint32_t(std::clamp(intArg(call, 2, 255), int32_t(low), 255));
        noise(*core, intArg(call, 0, 0), low, high, uint32_t(intArg(call, 3, 7)),
              boolArg(call, 4, false) ? Grey::Yes : Grey::No);
        core->invalidateRect(core->bounds());
        call.result = player->raz1()->newNumber(0);
        return;
    }
    case kCopyChannel: copyChannelMethod(call, core); return;
    case kClone: cloneMethod(call, self, core); return;
    case kFilterRect: filterRectMethod(call, core); return;
    case kCompare: compareMethod(call, self, core); return;
    case kDispose:
        // The invalidation runs while the core still has its pixels. The object keeps the core
        // after dispose(), which is why the size properties go on answering.
        core->invalidateRect(core->bounds());
        core->dispose();
        return;
    default: return;
    }
}

}  // namespace tuvo
