// An InteractiveObject's side of typed text and the input method: the
// bodies that hand a composition to a script IIMEClient (a script text
// component implements one and supplies it from an "imeStartComposition"
// listener). The text field overrides them with its own editor.
//
// Every call into the client runs in a catch frame: what it throws is
// dropped, the rest of that step is skipped and the operation answers its
// default. The stage host keeps the client until a composition is
// confirmed (or the client fails to give text).
#include <algorithm>
#include <cmath>
#include <utility>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/InputDelivery.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/api/text/ScriptTextValues.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "vm/core/String.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/core/Namespace.h"
#include "vm/exec/Toplevel.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

namespace {

// Re-entry guards: a "textInput" listener that types more gets no second
// event from the same operation.
bool gDeliveringText = false;
bool gConfirmingText = false;

// The host of the stage the object is on, or null.
StageAccess* hostOf(DisplayObject* o) {
    DisplayNode* n = o->node();
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    CorePlayer* player = list ? list->player : nullptr;
    return player ? player->mainStage() : nullptr;
}

ScriptValue unitsValue(PlayerVMCore* core, const std::u16string& text) {
    return stringToValue(core->newStringUTF16(text.data(), int32_t(text.size())));
}

// A call of the client's public method; false when it threw.
bool callClient(DisplayObject* o, ScriptObject* client, const char* name, int32_t argc, const ScriptValue* args,
                ScriptValue* result = nullptr) {
    PlayerVMCore* core = o->playerCore();
    bool done = false;
    runDroppingScriptErrors(core, [&] {
        Multiname method(core->publicNamespaces(), core->internStringLatin1(name));
        ScriptValue argv[5] = {objectToValue(client)};
        for (int32_t i = 0; i < argc && i < 4; ++i)
            argv[i + 1] = args[i];
        ScriptValue r = tuvo::callProperty(o->toplevel(), objectToValue(client), method, argc, argv);
        if (result)
            *result = r;
        done = true;
    });
    return done;
}

// A public property of the client as an int32; false when reading threw.
bool readClientInt(DisplayObject* o, ScriptObject* client, const char* name, int32_t* out) {
    PlayerVMCore* core = o->playerCore();
    bool done = false;
    runDroppingScriptErrors(core, [&] {
        ScriptValue v = o->toplevel()->getPublicProperty(objectToValue(client), core->internStringLatin1(name));
        *out = core->valueToInt32(v);
        done = true;
    });
    return done;
}

// The client, asking the listeners for one when the host has none.
ScriptObject* clientOrStart(DisplayObject* o, StageAccess* host) {
    if (!host->imeClient())
        dispatchImeStartComposition(o, host);
    return host->imeClient();
}

}  // namespace

bool DisplayObject::deliverTextInput(const std::u16string& text) {
    if (gDeliveringText)
        return false;
    PlayerVMCore* core = playerCore();
    TextEventInput input;
    input.type = core->constantString(kPlayerStrTextInput);
    input.text = core->newStringUTF16(text.data(), int32_t(text.size()));
    gDeliveringText = true;
    bool prevented = dispatchTextEvent(this, input);
    gDeliveringText = false;
    return prevented;
}

void DisplayObject::imeUpdateComposition(const std::u16string& text, int32_t start, int32_t end) {
    StageAccess* host = hostOf(this);
    if (!host)
        return;
    ScriptObject* client = clientOrStart(this, host);
    if (!client)
        return;
    PlayerVMCore* core = playerCore();
    // No input method here reports clauses: the attributes are null.
    ScriptValue args[4] = {unitsValue(core, text), kNullObject, intToValue(start), intToValue(end)};
    host->setImeCallActive(true);
    callClient(this, client, "updateComposition", 4, args);
    host->setImeCallActive(false);
}

void DisplayObject::imeConfirmComposition(const std::u16string& text, bool preserveSelection) {
    StageAccess* host = hostOf(this);
    if (!host || gConfirmingText || !host->imeClient())
        return;
    PlayerVMCore* core = playerCore();
    ScriptValue args[2] = {unitsValue(core, text), boolToValue(preserveSelection)};
    if (callClient(this, host->imeClient(), "confirmComposition", 2, args)) {
        TextEventInput input;
        input.type = core->constantString(kPlayerStrTextInput);
        input.text = core->newStringUTF16(text.data(), int32_t(text.size()));
        gConfirmingText = true;
        dispatchTextEvent(this, input);
        gConfirmingText = false;
    }
    host->setImeClient(nullptr);
}

bool DisplayObject::imeTextBounds(int32_t start, int32_t end, SRECT* out) {
    StageAccess* host = hostOf(this);
    ScriptObject* client = host ? host->imeClient() : nullptr;
    if (!client)
        return false;
    ScriptValue args[2] = {intToValue(start), intToValue(end)};
    ScriptValue rect = kNullObject;
    if (!callClient(this, client, "getTextBounds", 2, args, &rect) || !isObjectValue(rect))
        return false;
    PlayerVMCore* core = playerCore();
    double x = 0, y = 0, w = 0, h = 0;
    bool read = false;
    runDroppingScriptErrors(core, [&] {
        auto field = [&](const char* name) {
            return core->valueToNumber(toplevel()->getPublicProperty(rect, core->internStringLatin1(name)));
        };
        x = field("x"), y = field("y"), w = field("width"), h = field("height");
        read = true;
    });
    if (!read)
        return false;
    auto rounded = [](double v) { return int32_t(std::lround(v)); };
    *out = SRECT{rounded(x), rounded(x + w), rounded(y), rounded(y + h)};
    return true;
}

bool DisplayObject::imeCompositionRange(int32_t* start, int32_t* end) {
    StageAccess* host = hostOf(this);
    ScriptObject* client = host ? host->imeClient() : nullptr;
    if (!client)
        return false;
    if (!readClientInt(this, client, "compositionStartIndex", start) ||
        !readClientInt(this, client, "compositionEndIndex", end)) {
        *start = *end = -1;
        return false;
    }
    return *start >= 0 && *start < *end;
}

bool DisplayObject::imeVerticalLayout() {
    StageAccess* host = hostOf(this);
    ScriptObject* client = host ? host->imeClient() : nullptr;
    if (!client)
        return false;
    PlayerVMCore* core = playerCore();
    bool vertical = false;
    runDroppingScriptErrors(core, [&] {
        ScriptValue v = toplevel()->getPublicProperty(objectToValue(client), core->internStringLatin1("verticalTextLayout"));
        vertical = v != kFalseValue;
    });
    return vertical;
}

bool DisplayObject::imeSelectionRange(int32_t* first, int32_t* last, bool* editable) {
    *first = *last = -1;
    *editable = false;
    StageAccess* host = hostOf(this);
    ScriptObject* client = host ? clientOrStart(this, host) : nullptr;
    if (!client)
        return false;
    *editable = true;
    int32_t anchor = -1, active = -1;
    if (!readClientInt(this, client, "selectionAnchorIndex", &anchor) ||
        !readClientInt(this, client, "selectionActiveIndex", &active))
        return false;
    *first = std::min(anchor, active);
    *last = std::max(anchor, active);
    return *first >= 0;
}

void DisplayObject::imeSelectRange(int32_t start, int32_t end) {
    StageAccess* host = hostOf(this);
    ScriptObject* client = host ? host->imeClient() : nullptr;
    if (!client)
        return;
    ScriptValue args[2] = {intToValue(start), intToValue(end)};
    callClient(this, client, "selectRange", 2, args);
}

bool DisplayObject::imeTextInRange(int32_t start, int32_t end, std::u16string* out) {
    StageAccess* host = hostOf(this);
    ScriptObject* client = host ? host->imeClient() : nullptr;
    if (!client)
        return false;
    ScriptValue args[2] = {intToValue(start), intToValue(end)};
    ScriptValue text = kNullObject;
    if (callClient(this, client, "getTextInRange", 2, args, &text) && isStringValue(text)) {
        std::u16string units = unitsOfString(text);
        if (!units.empty()) {
            *out = std::move(units);
            return true;
        }
    }
    host->setImeClient(nullptr);
    return false;
}

bool DisplayObject::imeWantsComposition() {
    if (!hostOf(this))
        return false;
    PlayerVMCore* core = playerCore();
    return willTriggerFor(core->constantString(kPlayerStrImeStartComposition), OwnerCheck::Off);
}

}  // namespace tuvo
