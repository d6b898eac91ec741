// The legacy TextSnapshot (native class 1067, object kind 26): the static
// texts of one clip as a string of characters, over the snapshot the script
// TextSnapshot uses. A legacy snapshot keeps its path by depths from the
// display list's root, which it resolves again for every call. Each method
// takes its exact argument count and does nothing otherwise.
#include <memory>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/TextSnapshotCore.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Natives.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the script
// text natives.
namespace legacysnapshot {

// The values are matched against call.methodNumber, so renumbering one sends calls to the wrong
// case. An unlisted number does nothing.
enum SnapshotMethod : uintptr_t {
    kConstruct = 0,
    kCharCount = 1,
    kSetSelected = 2,
    kGetSelected = 3,
    kGetText = 4,
    kGetSelectedText = 5,
    kHitTest = 6,
    kFindText = 7,
    kSetSelectColor = 8,
};

// Hangs off the script object's native data word. The object owns it from construct on, and the
// core goes with it.
class LegacySnapshot final : public Raz1NativePeer {
public:
    std::unique_ptr<TextSnapshotCore> core;
};

// The kind is tested before the cast, because the native data word of an object of another kind
// would be read as a LegacySnapshot. Null when either test fails.
TextSnapshotCore* snapshotOf(Raz1Object* o) {
    if (!o || o->kind() != kRaz1KindTextSnapshot || !o->nativeData())
        return nullptr;
    return reinterpret_cast<LegacySnapshot*>(o->nativeData())->core.get();
}

DisplayNode* rootOf(CorePlayer* player) {
    DisplayList* list = player->displayList();
    return list ? static_cast<DisplayNode*>(list->root) : nullptr;
}

Raz1Value stringOf(CorePlayer* player, const std::u16string& text) {
    return Raz1Value::fromString(
        WideString::make(player->collector(), text.data(), int32_t(text.size()), StringOrigin::Unicode));
}

// Goes through the player's own string conversion, so a number or an object is searched for by its
// string form; no string gives an empty one.
std::u16string unitsOf(CorePlayer* player, Raz1Value v) {
    Raz1Value s = player->raz1()->toStringValue(v);
    WideString* w = s.string();
    return w ? std::u16string(w->chars(), size_t(w->length())) : std::u16string();
}

void construct(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    if (!call.isConstruct || !isPlainNativeReceiver(self) || call.argc != 1 || !call.args[0].isClip())
        return;
    DisplayNode* container = call.args[0].toDisplayObject();
    DisplayNode* root = rootOf(player);
    if (!container || !root)
        return;
    // Held by the unique_ptr until release() below, so the early return on a failed create frees
    // it and leaves the object as it was, neither marked nor bound.
    auto snapshot = std::make_unique<LegacySnapshot>();
    snapshot->core = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Depths, container);
    if (!snapshot->core)
        return;
    // Kind, data and handler are set together once nothing can fail any more; snapshotOf needs the
    // first two, and the handler belongs to the data.
    self->setKind(kRaz1KindTextSnapshot);
    self->setNativeData(reinterpret_cast<uintptr_t>(snapshot.release()));
    self->setNativeHandler(&releaseNativePeer);
}

}  // namespace legacysnapshot

void raz1DispatchTextSnapshot(Raz1NativeCall& call) {
    using namespace legacysnapshot;
    CorePlayer* player = call.player;
    Raz1Object* self = call.thisValue.object();
    if (call.methodNumber == kConstruct) {
        construct(call, self);
        return;
    }
    // Methods run on another kind of object, or before construct succeeded, end here with
    // call.result untouched.
    TextSnapshotCore* s = snapshotOf(self);
    DisplayNode* root = rootOf(player);
    if (!s || !root)
        return;
    int32_t argc = call.argc;
    // The converters are lambdas so that an argument is read after the case has checked argc, not
    // before.
    auto integer = [&](int32_t i) { return player->raz1()->toInteger(call.args[i]); };
    auto number = [&](int32_t i) { return player->raz1()->toNumber(call.args[i]); };
    auto flag = [&](int32_t i) { return player->raz1()->toBoolean(call.args[i]); };
    switch (call.methodNumber) {
    case kCharCount:
        if (argc == 0)
            call.result = player->raz1()->newNumber(s->charCount());
        return;
    case kSetSelected:
        // The script gives the index after the range and the core takes the last one in it: (2, 5)
        // is passed on as 2 and 4. Subtracting in 64 bits keeps the smallest int32 from
        // overflowing.
        if (argc == 3)
            s->setSelected(root, integer(0), int32_t(int64_t(integer(1)) - 1), flag(2));
        return;
    case kGetSelected:
        if (argc == 2)
            call.result = Raz1Value::fromBool(s->getSelected(root, integer(0), int32_t(int64_t(integer(1)) - 1)));
        return;
    case kGetText:
        if (argc == 2 || argc == 3) {
            int32_t last = int32_t(int64_t(integer(1)) - 1);
            call.result = stringOf(player, s->getText(root, integer(0), last, argc == 3 && flag(2)));
        }
        return;
    case kGetSelectedText:
        if (argc <= 1)
            call.result = stringOf(player, s->getSelectedText(root, argc == 1 && flag(0)));
        return;
    case kHitTest:
        // The third argument is optional and counts as 0 when left out.
        if (argc == 2 || argc == 3)
            call.result =
                player->raz1()->newNumber(s->hitTestTextNearPos(root, number(0), number(1), argc == 3 ? number(2) : 0));
        return;
    case kFindText:
        if (argc == 3)
            call.result = player->raz1()->newNumber(s->findText(integer(0), unitsOf(player, call.args[1]), flag(2)));
        return;
    case kSetSelectColor:
        // Keeps the low 24 bits and forces the top byte to 0xFF: 0x12345678 becomes 0xFF345678.
        if (argc == 1)
            s->setSelectColor(root, int32_t(0xFF000000u | (uint32_t(integer(0)) & 0xFFFFFFu)));
        return;
    default: return;
    }
}

}  // namespace tuvo
