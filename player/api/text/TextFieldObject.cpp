/*
 * Implements the script class of text fields: native getters, setters and methods take the
 * receiver from argv[0], check their arguments, work on its RichEdit, and answer script values.
 * Field contents, selection, scroll and formats live in a TextFieldContent and its RichEdit, which
 * the script object shares with its display node. Setters that alter what is drawn finish with
 * changed(), which marks the node dirty and sends a scroll event when needed. Keys, pointer, input
 * method and links come in from the player side and leave as script events or URL requests. Most
 * script indexes count from 0, but scrollV counts from 1 while the engine counts from 0.
 */
#include "player/api/text/TextFieldObject.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "PlayerClassNumbers.h"
#include "player/api/display/NodeGeometry.h"
#include "player/api/events/InputDelivery.h"
#include "player/api/text/ScriptTextValues.h"
#include "player/api/text/TextFieldImages.h"
#include "player/api/text/TextFormatObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerUrlRequest.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/core/ZarvelKey.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"
#include "player/text/EditCommands.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "player/text/TextFormatRecord.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Script-created fields take the version of the running code; the player
// library knows no other, so the newest rules apply.
constexpr uint32_t kScriptFieldSwfVersion = 51;

// argv[0] is the receiver and argv[1] onward are the script's arguments. The cast checks nothing,
// so a native that uses this must be bound to text field instances only.
TextFieldObject* fieldOf(ScriptValue* argv) { return static_cast<TextFieldObject*>(valuePointer(argv[0])); }
RichEdit& editOf(ScriptValue* argv) { return fieldOf(argv)->richEdit(); }

// Copies the units into a new string of the VM with the length given, so zero units inside the
// text do not end it.
ScriptValue unitsToValue(MethodEnv* env, const std::u16string& s) {
    return stringToValue(env->core()->newStringUTF16(s.data(), int32_t(s.size())));
}

ScriptValue nameValue(MethodEnv* env, PlayerStringIndex name) { return stringToValue(playerString(env->core(), name)); }

// The names of the auto-size modes, in AutoSizeMode order.
constexpr PlayerStringIndex kAutoSizeNames[] = {kPlayerStrNone, kPlayerStrLeft, kPlayerStrCenter, kPlayerStrRight};



// Sizes from the engine (a script field measures in its own twips) answer
// in the field's font-size cap rules.
FontSizeCap sizeCapOf(const RichEdit& edit) {
    return edit.swfVersion() >= 12 ? FontSizeCap::Uncapped : FontSizeCap::Cap127;
}

// Common setter behind the boolean properties. flag is the engine's bit and on its wanted state,
// which for an inverted property is the opposite of what the script passed. Setting the state a
// field already has costs no layout and no redraw.
ScriptValue setFlag(ScriptValue* argv, uint32_t flag, bool on) {
    TextFieldObject* field = fieldOf(argv);
    RichEdit& edit = field->richEdit();
    if (((edit.flags & flag) != 0) == on)
        return kUndefinedValue;
    // Embedded fonts are switched through the engine's own method instead of the bit alone; the
    // other flags are plain bits.
    if (flag == kEditUseOutlines)
        edit.setEmbedFonts(on);
    else
        edit.flags = on ? (edit.flags | flag) : (edit.flags & ~flag);
    // These three change how text breaks into lines or which glyphs it shows, so the lines are
    // laid out again before the redraw is asked for. Background, border and the like leave the
    // lines alone.
    if (flag == kEditWordWrap || flag == kEditPassword || flag == kEditMultiline)
        edit.fullRelayout();
    field->changed();
    return kUndefinedValue;
}

// The range of getTextFormat and setTextFormat: [begin, end), empty when
// nothing is to be read or changed; RangeError 2006 for indexes outside.
void rangeOf(MethodEnv* env, RichEdit& edit, int32_t begin, int32_t end, int64_t* from, int64_t* to) {
    // The length is read once and both checks use it. In an empty field a begin of 0 already
    // fails, as 0 >= 0, and so does an end of 0; only -1 for both passes and gives the empty range
    // [0, 0).
    int64_t length = edit.length();
    if (begin < -1 || (begin != -1 && begin >= length))
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    if (end != -1 && (end < 1 || end > length))
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    // With a length of 10: (-1, -1) gives [0, 10), (3, -1) gives the single character [3, 4), (-1,
    // 4) gives [0, 4), and (6, 2) gives the empty range [6, 6) because the end is never placed
    // before the start.
    if (begin == -1 && end == -1) {
        *from = 0;
        *to = length;
    } else if (end == -1) {
        *from = begin;
        *to = int64_t(begin) + 1;
    } else {
        *from = begin == -1 ? 0 : begin;
        *to = std::max<int64_t>(*from, end);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TextFieldObject

void* TextFieldObject::create(void* classObject) {
    // Instance factory that the class hands to ClassClosure. It builds the object in collector
    // memory, ties it to a display node, finds or makes the content, and then connects the
    // engine's callbacks.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* o = ::new (ScriptObject::allocate(gcOf(c), it->traits())) TextFieldObject(it, c->prototype());
    // This must come before node() is read below, since it gives the new object its display node.
    attachScriptNode(o, classObject);
    // A field a timeline placed already has its content, read from its
    // definition; a field made by script gets one of its own.
    DisplayNode* n = o->node();
    // All three tests are needed before the cast: only a node whose definition is an edit text
    // carries content that is a TextFieldContent.
    if (n->content && n->def && n->def->kind == kCharEditText) {
        o->field_ = static_cast<TextFieldContent*>(n->content);
    } else {
        // Content of another kind is freed before it is replaced. The new content is stored both
        // in the object and in the node, so drawing and script see the same text.
        delete n->content;
        o->field_ = new TextFieldContent(kScriptFieldSwfVersion);
        n->content = o->field_;
        // Its embedded fonts are the application's.
        PlayerVMCore* core = o->playerCore();
        // Each link of this chain may be null, for instance without a host; the field is then made
        // without font movies.
        CorePlayer* player = core ? core->player() : nullptr;
        AppRuntime* host = player ? player->host() : nullptr;
        if (host)
            o->field_->setFontMovies(nullptr, host->rootMovie());
    }
    // The content learns its node and player before any callback is installed, as the work that
    // callbacks start leads back to both.
    o->field_->setNode(n);
    if (PlayerVMCore* core = o->playerCore())
        o->field_->setPlayer(core->player());
    // Fields of second-generation script read and write HTML.
    RichEdit& e = o->field_->edit();
    e.flags |= kEditHtml;
    // The script-side idea of an input field starts from the engine's read-only state. The type
    // setter later changes the two together.
    o->isInput = !e.readOnly();
    // The host kept here is a TextFieldImages, and getImageReference casts it back to that type
    // without a check. Another kind of host would need that cast changed too.
    o->field_->setObjectHost(std::make_unique<TextFieldImages>(o));
    // This callback and those below hold the object by plain pointer. They do not keep it alive,
    // so the edit must not call them once the object is gone.
    e.onTextInput = [o](const std::u16string& text) { return o->dispatchTextInput(text); };
    e.onLink = [o](const std::string& url, const std::string& target) { o->openLink(url, target); };
    e.onInteractionModeChange = [o] {
        o->dispatchSimpleEvent(o->playerCore()->constantString(kPlayerStrTextInteractionModeChange), EventBubbles::No,
                               EventCancelable::No);
    };
    e.onRichCopy = [o](std::u16string* richText) {
        // Copying goes through the script's public method, so an override in a subclass takes
        // part. A thrown error comes back as undefined, which is no string, and the engine is told
        // there is no rich text.
        ScriptValue xml = o->callPublicMethod("copyRichText", 0, nullptr);
        if (!isStringValue(xml))
            return false;
        *richText = unitsOfString(xml);
        return true;
    };
    e.onRichPaste = [o](const std::u16string& richText) {
        VMCore* core = o->playerCore();
        ScriptValue text = stringToValue(core->newStringUTF16(richText.data(), int32_t(richText.size())));
        // Any result other than undefined counts as a paste that was done. An error inside the
        // method is reported and gives undefined, hence false.
        return o->callPublicMethod("pasteRichText", 1, &text) != kUndefinedValue;
    };
    return o;
}

// Calls a public method of this field by name from native code. Script errors do not leave it:
// they are caught, reported and turned into undefined, so callers in the engine need no handling
// of their own.
ScriptValue TextFieldObject::callPublicMethod(const char* name, int32_t argc, ScriptValue* args) {
    PlayerVMCore* core = playerCore();
    // Opened before the catch frame and closed after it, so the run is still open while a caught
    // error is reported.
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        Multiname method(core->publicNamespaces(), core->internStringLatin1(name));
        // There is room for the receiver and one argument. The count is cut to 1 in the call
        // below, so further arguments would be dropped; a method with more needs a larger array
        // and another limit.
        ScriptValue argv[2] = {objectToValue(this), argc > 0 ? args[0] : kUndefinedValue};
        return tuvo::callProperty(toplevel(), objectToValue(this), method, std::min(argc, 1), argv);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
    }
    return kUndefinedValue;
}

bool TextFieldObject::dispatchTextInput(const std::u16string& text) {
    VMCore* core = playerCore();
    TextEventInput input;
    input.type = playerString(core, kPlayerStrTextInput);
    input.text = core->newStringUTF16(text.data(), int32_t(text.size()));
    // The engine asks whether it may insert the text, so the result of the dispatch is turned
    // round.
    return !dispatchTextEvent(this, input);
}

// Links whose URL starts with "event:" (after white space, in any case)
// are the script's: a "link" event carries the rest. Other links go to the
// player's request queue for a window of the system (the one the target
// names, "_self" without one) when the field's content may navigate there;
// the frame's request pass opens them after its own checks. A click is the
// user's gesture.
void TextFieldObject::openLink(const std::string& url, const std::string& target) {
    // For " Event:buy" at is 1, the six characters "Event:" are lowered to "event:", and the
    // script gets "buy". Only the copy is lowered; the rest is cut from the original URL and keeps
    // its case. A URL of white space alone gives an empty scheme and takes the navigation path.
    size_t at = url.find_first_not_of(" \t\r\n");
    std::string scheme = at == std::string::npos ? "" : url.substr(at, 6);
    for (char& c : scheme)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (scheme == "event:") {
        dispatchLink(url.substr(at + 6));
        return;
    }
    CorePlayer* player = playerCore()->player();
    DisplayNode* n = node();
    // The movie that defined the field answers for its links. A field made by script may have no
    // definition, and then the application's root movie stands in.
    SwfMovie* movie = n && n->def ? n->def->owner : nullptr;
    if (!movie && player && player->host())
        movie = player->host()->rootMovie();
    SecurityContext* context = movie ? movie->securityContext() : nullptr;
    // Without a player or a security context there is nothing to judge the navigation by, so the
    // link is dropped without an error.
    if (!player || !context)
        return;
    // The check runs before the request is made, so a refused link leaves nothing in the queue and
    // the script is not told.
    if (player->security().checkUrlNavigation(url.c_str(), context, kNavigateWindow, UserGesture::NotNeeded) !=
        kNavigationAllowed)
        return;
    auto* request = new PlayerUrlRequest(player->collector(), url.c_str(), target.empty() ? "_self" : target.c_str(),
                                         kUrlRequestToWindow, context);
    request->navigationPermitted = true;
    request->requesterSwfVersion = movie ? movie->swfVersion() : player->runningSwfVersion();
    player->security().admitUrlRequest(request);
}

void TextFieldObject::dispatchLink(const std::string& rest) {
    VMCore* core = playerCore();
    TextEventInput input;
    input.type = playerString(core, kPlayerStrLink);
    input.cancelable = false;
    // Link URLs are held as bytes and read as UTF-8 here, unlike typed text, which arrives in
    // UTF-16 units.
    input.text = core->newStringUTF8(reinterpret_cast<const uint8_t*>(rest.data()), int32_t(rest.size()));
    dispatchTextEvent(this, input);
}

// A user's edit tells the script with a bubbling "change" event.
int32_t TextFieldObject::keyPress(const EditKey& key) {
    // The engine applies the key first and reports what happened. A moved caret only needs a
    // redraw, while changed text also sends the event, after changed(), so that listeners read the
    // new text. The result tells the caller whether the key was used up.
    RichEdit::KeyEdit edit = field_->edit().userKey(key);
    if (edit.textChanged || edit.selectionMoved)
        changed();
    if (edit.textChanged)
        dispatchSimpleEvent(playerCore()->constantString(kPlayerStrChange), EventBubbles::Yes, EventCancelable::No);
    return edit.handled;
}

// Passes a pointer action in twips to the engine. Whether the action was handled and whether
// something moved are separate answers: a click may be taken without any need to redraw.
bool TextFieldObject::pointer(double x, double y, PointerKind kind, int32_t clickCount) {
    bool moved = false;
    bool handled = field_->edit().pointerAtTwips(x, y, kind, clickCount, &moved);
    if (moved)
        changed();
    return handled;
}

bool TextFieldObject::linkAtStagePoint(double stageX, double stageY, std::string* url) {
    DisplayNode* n = node();
    // Infinite and NaN points are turned away before they are narrowed to float and sent through
    // the node's matrix.
    if (!n || !std::isfinite(stageX) || !std::isfinite(stageY))
        return false;
    // Stage pixels become twips, 20 to a pixel, so 12.5 becomes 250. The point then goes to the
    // field's own space and from there to layout units, each axis on its own. The link's target is
    // read but not passed on.
    FloatPoint local = globalToLocalExact(n, FloatPoint{float(stageX * 20), float(stageY * 20)});
    RichEdit& e = field_->edit();
    std::string target;
    return e.linkAtPoint(e.twipsToLayout(local.x, Axis::Horizontal), e.twipsToLayout(local.y, Axis::Vertical), url,
                         &target);
}

RichEdit& TextFieldObject::richEdit() { return field_->edit(); }

// ---------------------------------------------------------------------------
// Input method

bool TextFieldObject::deliverTextInput(const std::u16string& text) {
    // Text from outside the key path replaces the selection as if typed. False means the field
    // takes no typing, being read-only or under a style sheet, and nothing was changed.
    RichEdit& e = field_->edit();
    if (e.isReadOnlyOrStyled())
        return false;
    e.replaceSel(text.data(), int64_t(text.size()), TextInput::Typed);
    changed();
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrChange), EventBubbles::Yes, EventCancelable::No);
    return true;
}

// Shows the text an input method is still composing. The display is refreshed on each update, but
// no change event is sent from here.
void TextFieldObject::imeUpdateComposition(const std::u16string& text, int32_t selectionStart, int32_t selectionEnd) {
    RichEdit& e = field_->edit();
    // Script hears of the composed text once, at the commit, against the
    // text it last knew.
    if (!e.compositionShown && !text.empty()) {
        // The snapshot is taken before the composition enters the text, and only on its first
        // non-empty update. Later updates must not replace it, or the composed text would count as
        // text the script already knew.
        e.textBeforeComposition = e.getTextUtf16(0, e.length());
        e.compositionShown = true;
    } else if (text.empty()) {
        e.compositionShown = false;
    }
    e.setComposition(text, selectionStart, selectionEnd);
    changed();
}

void TextFieldObject::imeConfirmComposition(const std::u16string& text, bool) {
    RichEdit& e = field_->edit();
    // Takes the snapshot made when the composition began, or the present text when none is shown,
    // as with a direct commit. It must be read before the commit changes the text.
    std::u16string before = e.compositionShown ? std::move(e.textBeforeComposition) : e.getTextUtf16(0, e.length());
    e.compositionShown = false;
    e.textBeforeComposition.clear();
    e.commitComposition(text);
    changed();
    // The whole text is compared, so a commit that leaves the field as it was sends nothing. With
    // "ab" before and "c" committed at the end, "abc" differs and one change event goes out.
    if (e.getTextUtf16(0, e.length()) != before)
        dispatchSimpleEvent(playerCore()->constantString(kPlayerStrChange), EventBubbles::Yes, EventCancelable::No);
}

// Gives the rectangle, in whole pixels, that spans the boxes of the two end positions, for placing
// input method windows. It fails when either position has no box; a reversed range is treated as
// the single position start.
bool TextFieldObject::imeTextBounds(int32_t start, int32_t end, SRECT* out) {
    RichEdit& e = field_->edit();
    TextBox first, last;
    if (!e.charBoundaries(start, BoundsMode::Caret, &first) ||
        !e.charBoundaries(std::max(start, end), BoundsMode::Caret, &last))
        return false;
    // The boxes do not take horizontal scrolling into account, so it is subtracted here. A left
    // edge of 250 twips is 12 whole pixels; with 3 pixels scrolled away it becomes 9.
    int32_t scrolled = int32_t(e.scriptPixels(e.scrollH, Axis::Horizontal));
    out->xmin = int32_t(std::min(first.left, last.left) / 20) - scrolled;
    out->xmax = int32_t(std::max(first.right, last.right) / 20) - scrolled;
    out->ymin = int32_t(std::min(first.top, last.top) / 20);
    out->ymax = int32_t(std::max(first.bottom, last.bottom) / 20);
    // Up to version 12 the height of the lines scrolled off the top has to be subtracted as well.
    // Newer fields use the vertical positions as they come.
    if (e.swfVersion() <= 12) {
        auto above = int32_t(e.scriptPixels(e.heightAboveScroll(), Axis::Vertical));
        out->ymin -= above;
        out->ymax -= above;
    }
    return true;
}

bool TextFieldObject::imeCompositionRange(int32_t* start, int32_t* end) {
    RichEdit& e = field_->edit();
    *start = int32_t(e.compositionStart);
    *end = int32_t(e.compositionEnd);
    // Both ends are written even when the answer is false; equal ends mean that nothing is being
    // composed.
    return *start < *end;
}

// The selection may run backwards, so its ends are sorted first. An empty selection, a bare caret,
// still answers true, with both values equal.
bool TextFieldObject::imeSelectionRange(int32_t* start, int32_t* end, bool* editable) {
    RichEdit& e = field_->edit();
    *start = int32_t(std::min(e.selectionStart, e.selectionEnd));
    *end = int32_t(std::max(e.selectionStart, e.selectionEnd));
    *editable = !e.readOnly() && !e.hasStyleSheet;
    return *end >= *start;
}

void TextFieldObject::imeSelectRange(int32_t start, int32_t end) {
    field_->edit().setSelection(start, end, SelectionScroll::Scroll, CaretFormat::Take);
    changed();
}

// A reversed range is refused and leaves out untouched; an empty one succeeds.
bool TextFieldObject::imeTextInRange(int32_t start, int32_t end, std::u16string* out) {
    if (end < start)
        return false;
    *out = field_->edit().getTextUtf16(start, end);
    return true;
}

// The field has focus only when it is the focus of the main stage. A missing core, player or stage
// counts as no focus.
bool TextFieldObject::hasFocus() {
    PlayerVMCore* core = playerCore();
    CorePlayer* player = core ? core->player() : nullptr;
    StageAccess* stage = player ? player->mainStage() : nullptr;
    return stage && stage->focus() == this;
}

// The common end of every edit that must be seen. The content is told first, then the node is
// marked for drawing, and the scroll check comes last, when the new state is in place. A scroll
// listener that sets scrollV comes back here through the setter.
void TextFieldObject::changed() {
    DisplayNode* n = node();
    field_->changed(n);
    if (n)
        n->markDirty(DisplayNode::kDirty);
    // Scripts hear of a new scroll position or scroll range.
    if (field_->edit().takeScrollChange())
        dispatchSimpleEvent(playerCore()->constantString(kPlayerStrScroll), EventBubbles::No, EventCancelable::No);
}

// Builds the class object itself in collector memory; its constructor names
// TextFieldObject::create as the maker of instances.
void* TextFieldClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TextFieldClass(t);
}

TextFieldClass::TextFieldClass(DispatchTable* vt) : ClassClosure(vt, &TextFieldObject::create) { createPrototype(); }

void nativeClass_TextFieldClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TextFieldClass::createClass);
    // Script slots start right after the C++ object, so size and slot offset are the same number.
    // Both are held in 16 bits, which limits how large either type may grow.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TextFieldClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TextFieldObject));
}

// ---------------------------------------------------------------------------
// Text

ScriptValue native_TextField_get_text(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return unitsToValue(env, e.getTextUtf16(0, e.length()));
}

// Both setters read null as an error naming "text"; only a change marks
// the field for redrawing.
ScriptValue setFieldText(MethodEnv* env, ScriptValue* argv, TextMarkup markup) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "text");
    std::u16string text = unitsOfString(argv[1]);
    if (fieldOf(argv)->setTextStyled(text, markup))
        fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_set_text(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setFieldText(env, argv, TextMarkup::Plain);
}

ScriptValue native_TextField_get_htmlText(MethodEnv* env, int32_t, ScriptValue* argv) {
    return unitsToValue(env, editOf(argv).htmlText());
}

ScriptValue native_TextField_set_htmlText(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setFieldText(env, argv, TextMarkup::Html);
}

ScriptValue native_TextField_get_length(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(editOf(argv).length()));
}

ScriptValue native_TextField_get_numLines(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(editOf(argv).lineCount());
}

ScriptValue native_TextField__replace(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null text is reported first, then a style sheet, then a bad range; the text is touched only
    // after all three have passed.
    if (isNullOrUndefined(argv[3]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "newText");
    RichEdit& e = editOf(argv);
    if (e.hasStyleSheet)
        env->toplevel()->raiseIllegalOperationError(kErrorStyleSheetField);
    int32_t begin = env->core()->valueToInt32(argv[1]);
    int32_t end = env->core()->valueToInt32(argv[2]);
    // Both ends may equal the length, so text can be added at the end: in a field of 5 characters
    // (5, 5, "!") appends. Unlike the format methods, -1 has no special meaning here.
    if (begin < 0 || end < begin || end > e.length())
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    std::u16string text = unitsOfString(argv[3]);
    e.replaceText(begin, end, text.data(), int64_t(text.size()));
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// Formats

ScriptValue native_TextField_set_defaultTextFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatObject* format = textFormatOf(argv[1]);
    if (!format)
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "format");
    RichEdit& e = editOf(argv);
    if (e.hasStyleSheet)
        env->toplevel()->raiseIllegalOperationError(kErrorStyleSheetField);
    // The size cap follows the field's version, so the same format may give different sizes in an
    // old field and a new one.
    format->record().applyAsDefault(e, sizeCapOf(e));
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

// Fills the format object that the script passed instead of returning a new one. With no format
// there is nothing to fill and no error is raised.
ScriptValue native_TextField__readDefault(MethodEnv*, int32_t, ScriptValue* argv) {
    if (TextFormatObject* format = textFormatOf(argv[1]))
        format->record().readDefault(editOf(argv));
    return kUndefinedValue;
}

ScriptValue native_TextField__readRange(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    int64_t from = 0, to = 0;
    // The range is checked before the format is looked at, so a bad index raises its RangeError
    // even without a format.
    rangeOf(env, e, env->core()->valueToInt32(argv[2]), env->core()->valueToInt32(argv[3]), &from, &to);
    if (TextFormatObject* format = textFormatOf(argv[1]))
        format->record().mergeRange(e, from, to);
    return kUndefinedValue;
}

// Unlike _readRange, this gives the indexes to the record as they are: -1 has no special meaning
// and no RangeError is raised here, so the range has to be worked out beforehand.
ScriptValue native_TextField__mergeRange(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (TextFormatObject* format = textFormatOf(argv[1]))
        format->record().mergeRange(editOf(argv), env->core()->valueToInt32(argv[2]), env->core()->valueToInt32(argv[3]));
    return kUndefinedValue;
}

// Where the run that starts at begin ends: at the first change of either
// format index, at most at end.
ScriptValue native_TextField__runEnd(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    int64_t begin = env->core()->valueToInt32(argv[1]);
    int64_t end = std::min<int64_t>(env->core()->valueToInt32(argv[2]), e.length());
    const EChar* first = e.charAt(begin);
    // With no character at begin there is no run to follow, so the clipped end is the answer.
    if (!first)
        return intToValue(int32_t(end));
    // Starting one past begin means that a run holds at least one character, so a caller that
    // steps from run to run moves forward. For formats A A B and the range 0 to 3, the loop stops
    // at 2.
    int64_t at = begin + 1;
    for (; at < end; ++at) {
        const EChar* c = e.charAt(at);
        if (!c || c->charFormat != first->charFormat || c->paraFormat != first->paraFormat)
            break;
    }
    return intToValue(int32_t(at));
}

ScriptValue native_TextField_setTextFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFormatObject* format = textFormatOf(argv[1]);
    if (!format)
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "format");
    RichEdit& e = editOf(argv);
    if (e.hasStyleSheet)
        env->toplevel()->raiseIllegalOperationError(kErrorStyleSheetField);
    int64_t from = 0, to = 0;
    rangeOf(env, e, env->core()->valueToInt32(argv[2]), env->core()->valueToInt32(argv[3]), &from, &to);
    format->record().applyToRange(e, from, to, sizeCapOf(e));
    // New formats can change line heights and breaks, so the last allowed scroll line may now lie
    // before the present one. The position is pulled back before changed() looks for a scroll
    // change; a field at its top needs no check.
    if (e.scrollV != 0 && e.scrollV > e.maxScrollV())
        e.scrollV = e.maxScrollV();
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// Settings

ScriptValue native_TextField_get_autoSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t code = int32_t(editOf(argv).autoSize);
    // The mode is an index into the name table. A value outside the table reads as the first name,
    // "none".
    return nameValue(env, kAutoSizeNames[code >= 0 && code <= 3 ? code : 0]);
}

ScriptValue native_TextField_set_autoSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "autoSize");
    // The position of the matching name is the mode's number, so the table must stay in enum
    // order. A string that matches no name raises an ArgumentError and leaves the mode alone.
    int32_t code = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (isPlayerString(env->core(), argv[1], kAutoSizeNames[i]))
            code = i;
    if (code < 0)
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "autoSize");
    RichEdit& e = editOf(argv);
    if (int32_t(e.autoSize) == code)
        return kUndefinedValue;
    e.autoSize = AutoSizeMode(code);
    // The stored measures belong to the old mode, so they are dropped before changed() makes use
    // of the field again.
    e.invalidateMetrics();
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

// Makes the getter and setter of one boolean property. Comparing with inverted flips the value
// when the engine stores the opposite: for selectable, true != true gives false and clears
// kEditNoSelect, and the getter turns the clear bit back into true.
#define TUVO_FIELD_FLAG(name, flag, inverted)                                                   \
    ScriptValue native_TextField_get_##name(MethodEnv*, int32_t, ScriptValue* argv) {          \
        return boolToValue(((editOf(argv).flags & (flag)) != 0) != (inverted));                 \
    }                                                                                           \
    ScriptValue native_TextField_set_##name(MethodEnv* env, int32_t, ScriptValue* argv) {      \
        return setFlag(argv, flag, env->core()->valueToBoolean(argv[1]) != (inverted));         \
    }
TUVO_FIELD_FLAG(wordWrap, kEditWordWrap, false)
TUVO_FIELD_FLAG(multiline, kEditMultiline, false)
TUVO_FIELD_FLAG(background, kEditBackground, false)
TUVO_FIELD_FLAG(border, kEditBorder, false)
TUVO_FIELD_FLAG(embedFonts, kEditUseOutlines, false)
TUVO_FIELD_FLAG(displayAsPassword, kEditPassword, false)
TUVO_FIELD_FLAG(selectable, kEditNoSelect, true)
TUVO_FIELD_FLAG(useRichTextClipboard, kEditRichClipboard, false)
#undef TUVO_FIELD_FLAG

ScriptValue native_TextField_get_type(MethodEnv* env, int32_t, ScriptValue* argv) {
    return nameValue(env, editOf(argv).readOnly() ? kPlayerStrDynamic : kPlayerStrInput);
}

ScriptValue native_TextField_set_type(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "type");
    // Only the two names are accepted, and anything else raises an ArgumentError before either
    // state is changed.
    bool input = isPlayerString(env->core(), argv[1], kPlayerStrInput);
    if (!input && !isPlayerString(env->core(), argv[1], kPlayerStrDynamic))
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "type");
    TextFieldObject* field = fieldOf(argv);
    // The object's isInput and the engine's read-only bit describe the same thing from opposite
    // sides and have to be changed together.
    field->isInput = input;
    RichEdit& e = field->richEdit();
    e.flags = input ? (e.flags & ~uint32_t(kEditReadOnly)) : (e.flags | kEditReadOnly);
    field->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_backgroundColor(MethodEnv*, int32_t, ScriptValue* argv) {
    // Script sees only the 24 colour bits; the opaque top byte that the setter adds is masked off
    // again.
    return uintToValue(fieldOf(argv)->field().backgroundColor & 0xFFFFFF);
}

ScriptValue native_TextField_set_backgroundColor(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The top byte of the script's number is ignored and the colour is stored opaque: 0x12345678
    // is kept as 0xFF345678 and reads back as 0x345678. The background flag is a separate property
    // and is not touched.
    fieldOf(argv)->field().backgroundColor = 0xFF000000u | (uint32_t(env->core()->valueToInt32(argv[1])) & 0xFFFFFF);
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_borderColor(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(fieldOf(argv)->field().borderColor & 0xFFFFFF);
}

ScriptValue native_TextField_set_borderColor(MethodEnv* env, int32_t, ScriptValue* argv) {
    fieldOf(argv)->field().borderColor = 0xFF000000u | (uint32_t(env->core()->valueToInt32(argv[1])) & 0xFFFFFF);
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_textColor(MethodEnv*, int32_t, ScriptValue* argv) {
    // Reads the caret's format, not the text, so in a field of mixed colours it need not match any
    // given character.
    return uintToValue(editOf(argv).charFormat.color & 0xFFFFFF);
}

// The colour goes into the caret format and into every format of the text.
ScriptValue native_TextField_set_textColor(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t rgb = uint32_t(env->core()->valueToInt32(argv[1])) & 0xFFFFFF;
    RichEdit& e = editOf(argv);
    e.charFormat.setColor(rgb);
    e.changeCharFormats(0, e.length(), [rgb](ECharFormat& f) { f.setColor(rgb); });
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_maxChars(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(editOf(argv).maxChars);
}

ScriptValue native_TextField_set_maxChars(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Only the limit is stored. Text already in the field is not cut here, and nothing needs a
    // redraw.
    editOf(argv).maxChars = env->core()->valueToInt32(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_TextField_get_condenseWhite(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(fieldOf(argv)->condenseWhite);
}

ScriptValue native_TextField_set_condenseWhite(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Kept on the script object and not in the edit; setting it leaves the present text alone.
    fieldOf(argv)->condenseWhite = env->core()->valueToBoolean(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_TextField_get_htmlParagraphBehavior(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(editOf(argv).htmlParagraphBehavior);
}

ScriptValue native_TextField_set_htmlParagraphBehavior(MethodEnv* env, int32_t, ScriptValue* argv) {
    editOf(argv).htmlParagraphBehavior = env->core()->valueToBoolean(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_TextField_get_mouseWheelEnabled(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }

ScriptValue native_TextField_set_mouseWheelEnabled(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

ScriptValue native_TextField_get_antiAliasType(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t type = fieldOf(argv)->field().csm.antiAliasType;
    // Type 1 reads as advanced in any field, type 3 only from version 8 on, and other values read
    // as normal.
    bool advanced = type == 1 || (type == 3 && editOf(argv).swfVersion() >= 8);
    return nameValue(env, advanced ? kPlayerStrAdvanced : kPlayerStrNormal);
}

ScriptValue native_TextField_set_antiAliasType(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "antiAliasType");
    // Any string but "advanced" selects normal without an error, unlike autoSize and type, which
    // refuse unknown names.
    fieldOf(argv)->field().csm.antiAliasType = isPlayerString(env->core(), argv[1], kPlayerStrAdvanced) ? 1 : 0;
    editOf(argv).fullRelayout();
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_gridFitType(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t type = fieldOf(argv)->field().csm.gridFitType;
    if (type == 7)
        type = 1;  // the settings' default is pixel fitting
    return nameValue(env, type == 1 ? kPlayerStrPixel : type == 2 ? kPlayerStrSubpixel : kPlayerStrNone);
}

ScriptValue native_TextField_set_gridFitType(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "gridFitType");
    // Unknown names fall through to 0, "none", without an error. The stored 7 that the getter
    // reads as "pixel" is never written here.
    fieldOf(argv)->field().csm.gridFitType = isPlayerString(env->core(), argv[1], kPlayerStrPixel)      ? 1
                                             : isPlayerString(env->core(), argv[1], kPlayerStrSubpixel) ? 2
                                                                                                        : 0;
    editOf(argv).fullRelayout();
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_thickness(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(fieldOf(argv)->field().csm.thickness);
}

ScriptValue native_TextField_set_thickness(MethodEnv* env, int32_t, ScriptValue* argv) {
    double v = env->core()->valueToNumber(argv[1]);
    // Values are held to -200 to 200, so 500 is stored as 200. NaN is stored as it is and kept out
    // of std::clamp, which needs values that can be ordered.
    fieldOf(argv)->field().csm.thickness = std::isnan(v) ? float(v) : float(std::clamp(v, -200.0, 200.0));
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_sharpness(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(fieldOf(argv)->field().csm.sharpness);
}

ScriptValue native_TextField_set_sharpness(MethodEnv* env, int32_t, ScriptValue* argv) {
    double v = env->core()->valueToNumber(argv[1]);
    // The same rule as for thickness, with the wider range of -400 to 400.
    fieldOf(argv)->field().csm.sharpness = std::isnan(v) ? float(v) : float(std::clamp(v, -400.0, 400.0));
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// Measures and scrolling

ScriptValue native_TextField_get_textWidth(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return env->core()->doubleToValue(e.scriptPixels(e.textWidth(), Axis::Horizontal));
}

ScriptValue native_TextField_get_textHeight(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return env->core()->doubleToValue(e.scriptPixels(e.textHeight(), Axis::Vertical));
}

ScriptValue native_TextField_get_scrollV(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(editOf(argv).scrollV + 1);
}

ScriptValue native_TextField_set_scrollV(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    int32_t v = env->core()->valueToInt32(argv[1]);
    // Script counts lines from 1 and the engine from 0. A value of 1 or less goes to the top; with
    // a maxScrollV() of 3, setting 9 stores 3 and reads back as 4.
    e.scrollV = v <= 1 ? 0 : std::min(v - 1, e.maxScrollV());
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_maxScrollV(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(editOf(argv).maxScrollV() + 1);
}

ScriptValue native_TextField_get_bottomScrollV(MethodEnv*, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return intToValue(e.scrollV + e.visibleLineCount());
}

ScriptValue native_TextField_get_scrollH(MethodEnv*, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return intToValue(int32_t(e.scriptPixels(e.scrollH, Axis::Horizontal)));
}

ScriptValue native_TextField_set_scrollH(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    // Records that the position came from script, even when the value turns out to be the one
    // already set.
    e.flags |= kEditScrollHSetByScript;
    // The product is made in 64 bits, since 200000000 pixels times 20 no longer fits in 32.
    // Negative positions become 0 and large ones stop at INT32_MAX before the conversion to device
    // units.
    int64_t twips = std::clamp<int64_t>(int64_t(env->core()->valueToInt32(argv[1])) * 20, 0, INT32_MAX);
    // The inner maximum keeps the upper bound from falling below 0, because std::clamp needs its
    // bounds in order.
    e.scrollH = std::clamp(e.toDevice(int32_t(twips), Axis::Horizontal), 0, std::max(e.maxScrollH(), 0));
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_maxScrollH(MethodEnv*, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return intToValue(int32_t(e.scriptPixels(e.maxScrollH(), Axis::Horizontal)));
}

// ---------------------------------------------------------------------------
// Lines

namespace {

// Shared by the line methods: converts a script line number, counted from 0, and raises a
// RangeError when it is negative or not below the line count. The engine calls that follow rely on
// this check.
int32_t checkedLine(MethodEnv* env, RichEdit& e, ScriptValue v) {
    int32_t line = env->core()->valueToInt32(v);
    if (line < 0 || line >= e.lineCount())
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    return line;
}

}  // namespace

ScriptValue native_TextField_getLineText(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return unitsToValue(env, e.lineText(checkedLine(env, e, argv[1])));
}

ScriptValue native_TextField_getLineLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return intToValue(e.lineLength(checkedLine(env, e, argv[1])));
}

ScriptValue native_TextField_getLineOffset(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return intToValue(int32_t(e.lineOffset(checkedLine(env, e, argv[1]))));
}

ScriptValue native_TextField__lineMetric(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    LineMetricsPixels m;
    // A line without metrics answers 0 for every measure instead of raising an error.
    if (!e.lineMetricsPixels(checkedLine(env, e, argv[1]), &m))
        return env->core()->doubleToValue(0);
    const double values[] = {m.x, m.width, m.ascent, m.descent, m.height, m.leading};
    // The second argument picks the measure by its place in the list above: 0 is x, 1 width, up to
    // 5 for leading. The clamp keeps the read inside the array, so 9 also gives leading.
    int32_t which = std::clamp(env->core()->valueToInt32(argv[2]), 0, 5);
    return env->core()->doubleToValue(values[which]);
}

// ---------------------------------------------------------------------------
// Size

// The rectangle keeps its top left corner; the new extent is the size in
// the parent divided by the node's scale along the axis. Negative and NaN
// sizes, and sizes along an axis scaled to nothing, are ignored.
ScriptValue native_TextField__setSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    double value = env->core()->valueToNumber(argv[1]);
    bool vertical = env->core()->valueToInt32(argv[2]) == 1;
    TextFieldObject* field = fieldOf(argv);
    DisplayNode* n = field->node();
    // Written as a negated comparison so that NaN, which compares false, is refused together with
    // negative sizes.
    if (!(value >= 0) || !n)
        return kUndefinedValue;
    const SMATRIX& m = n->matrix;
    // The length of the matrix column gives the scale even in a rotated node: with a = 0 and b =
    // 2, a quarter turn at double size, the horizontal scale is 2 and not 0.
    double scale = vertical ? std::hypot(m.getC(), m.getD()) : std::hypot(m.getA(), m.getB());
    if (!(scale > 0))
        return kUndefinedValue;
    // A width of 100 pixels at scale 2 gives 100 * 20 / 2 = 1000 twips, 50 pixels in the field's
    // own space. The upper limit also catches infinity, so the conversion to int32_t below stays
    // in range.
    double twips = std::clamp(std::trunc(value * 20.0 / scale), 0.0, double(0x7FFFFFF));
    RichEdit& e = field->richEdit();
    // The corner of an empty rectangle is not used; the new extent then starts from 0, 0.
    SRECT r = e.bounds.isEmpty() ? SRECT{0, 0, 0, 0} : e.bounds;
    if (vertical)
        r.ymax = r.ymin + int32_t(twips);
    else
        r.xmax = r.xmin + int32_t(twips);
    e.setBounds(r);
    field->changed();
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// Selection and editing

ScriptValue native_TextField_get_selectionBeginIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    // The stored ends keep the direction of the selection. For a start of 8 and an end of 3 this
    // answers 3, selectionEndIndex answers 8, and caretIndex, which is the moving end, answers 3.
    return intToValue(int32_t(std::min(e.selectionStart, e.selectionEnd)));
}

ScriptValue native_TextField_get_selectionEndIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    return intToValue(int32_t(std::max(e.selectionStart, e.selectionEnd)));
}

// ---------------------------------------------------------------------------
// Queries by character, point and paragraph

ScriptValue native_TextField_getRawText(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Line feeds kept, stored carriage returns left out.
    RichEdit& e = editOf(argv);
    std::u16string out;
    // Walks the stored characters instead of calling getTextUtf16, so the stored carriage returns
    // can be left out one by one. The result may therefore be shorter than length, and its indexes
    // need not match those of the field.
    for (int64_t i = 0; i < e.length(); ++i) {
        const EChar* c = e.charAt(i);
        if (c && c->code != 13)
            out.push_back(char16_t(c->code));
    }
    return unitsToValue(env, out);
}

// The box of a character in pixels of the field (x, y, width, height), or
// null when it has none (outside the text or the visible lines, or no width).
ScriptValue native_TextField__charBounds(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    TextBox box;
    if (!e.charBoundaries(env->core()->valueToInt32(argv[1]), BoundsMode::Character, &box))
        return kNullObject;
    ArrayObject* out = ArrayClass::of(env->toplevel())->createArray(0);
    // The engine gives edges in twips, and the script gets a corner and a size: edges of 40 and
    // 240 become x 2 and width 10. The order of the four values is what the receiver of the array
    // has to rely on.
    for (double v : {box.left / 20, box.top / 20, (box.right - box.left) / 20, (box.bottom - box.top) / 20})
        out->push(env->core()->doubleToValue(v));
    return objectToValue(out);
}

ScriptValue native_TextField_getCharIndexAtPoint(MethodEnv* env, int32_t, ScriptValue* argv) {
    VMCore* core = env->core();
    return intToValue(int32_t(editOf(argv).charIndexAtPoint(core->valueToNumber(argv[1]), core->valueToNumber(argv[2]))));
}

ScriptValue native_TextField_getCharIndexNearestPoint(MethodEnv* env, int32_t, ScriptValue* argv) {
    VMCore* core = env->core();
    // Uses the engine's insertion query, where getCharIndexAtPoint uses the query for the
    // character under the point, so the two may differ for the same point.
    return intToValue(
        int32_t(editOf(argv).insertionIndexAtPoint(core->valueToNumber(argv[1]), core->valueToNumber(argv[2]))));
}

ScriptValue native_TextField_getLineIndexAtPoint(MethodEnv* env, int32_t, ScriptValue* argv) {
    VMCore* core = env->core();
    return intToValue(editOf(argv).lineIndexAtPoint(core->valueToNumber(argv[1]), core->valueToNumber(argv[2])));
}

ScriptValue native_TextField_getLineIndexOfChar(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The index is not checked here, unlike the line numbers above; whatever the engine answers
    // for an index outside the text goes to the script.
    return intToValue(editOf(argv).lineOfChar(env->core()->valueToInt32(argv[1])));
}

ScriptValue native_TextField_getFirstCharInParagraph(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(editOf(argv).paragraphStart(env->core()->valueToInt32(argv[1]))));
}

ScriptValue native_TextField_getParagraphLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(editOf(argv).paragraphLength(env->core()->valueToInt32(argv[1]))));
}

ScriptValue native_TextField_getImageReference(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "name");
    RichEdit& e = editOf(argv);
    std::u16string id = unitsOfString(argv[1]);
    // The first object with the id decides. If its display object is no longer the field's child,
    // the answer is null and no later object with the same id is tried.
    for (const auto& object : e.inlineObjects()) {
        if (object->id != id)
            continue;
        auto* images = static_cast<TextFieldImages*>(fieldOf(argv)->field().objectHost());
        DisplayObject* child = images ? images->childOf(*object) : nullptr;
        return child ? objectToValue(child) : kNullObject;
    }
    return kNullObject;
}

// 0 "normal", 1 "selection" (text selected by touch); the engine changes
// it, scripts only read it.
ScriptValue native_TextField_get_textInteractionMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t mode = editOf(argv).interactionMode;
    // A mode without a name answers null instead of being shown as one of the two known ones.
    if (mode != 0 && mode != 1)
        return kNullObject;
    return nameValue(env, mode == 0 ? kPlayerStrNormal : kPlayerStrSelection);
}

ScriptValue native_TextField_get_alwaysShowSelection(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(editOf(argv).alwaysShowSelection);
}

// Turning it on while the field is not focused shows the remembered
// selection (the whole text when none was remembered); turning it off
// remembers the live one and collapses it.
ScriptValue native_TextField_set_alwaysShowSelection(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    bool on = env->core()->valueToBoolean(argv[1]);
    if (on == e.alwaysShowSelection)
        return kUndefinedValue;
    // A focused field already shows its live selection, so then only the setting is stored and the
    // selection stays as it is.
    if (!fieldOf(argv)->hasFocus()) {
        if (on) {
            e.restoreSelection();
        } else {
            // Saving comes before collapsing; the other way round, the empty selection at 0 would
            // be the one remembered.
            e.saveSelection();
            e.setSelection(0, 0, SelectionScroll::Quiet, CaretFormat::Keep);
        }
        fieldOf(argv)->changed();
    }
    // Set last, so that the selection calls above still run under the old setting.
    e.alwaysShowSelection = on;
    return kUndefinedValue;
}

ScriptValue native_TextField_get_caretIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(int32_t(editOf(argv).selectionEnd));
}

ScriptValue native_TextField_setSelection(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The two indexes go to the engine unsorted and unchecked by this method. The second one
    // becomes the caret end, which is why a selection can run backwards.
    editOf(argv).setSelection(env->core()->valueToInt32(argv[1]), env->core()->valueToInt32(argv[2]),
                              SelectionScroll::Scroll, CaretFormat::Take);
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_replaceSelectedText(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseTypeErrorNamed(kErrorNullParameter, "value");
    if (editOf(argv).hasStyleSheet)
        env->toplevel()->raiseIllegalOperationError(kErrorStyleSheetField);
    std::u16string text = unitsOfString(argv[1]);
    // Marked as script input, while text from the input method is marked as typed. No change event
    // is sent here, because that event stands for the user's edits.
    editOf(argv).replaceSel(text.data(), int64_t(text.size()), TextInput::Script);
    fieldOf(argv)->changed();
    return kUndefinedValue;
}

ScriptValue native_TextField_get_restrict(MethodEnv* env, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    // Null means that no restriction was given, which is different from a restriction that is an
    // empty string.
    return e.restrictGiven() ? unitsToValue(env, e.restrictString()) : kNullObject;
}

ScriptValue native_TextField_set_restrict(MethodEnv*, int32_t, ScriptValue* argv) {
    RichEdit& e = editOf(argv);
    if (isNullOrUndefined(argv[1])) {
        // A null pointer removes the restriction. An empty string takes the other branch, where
        // data() is not null even at size 0, so the engine can tell the two apart. The present
        // text is not filtered here.
        e.setRestrict(nullptr, 0);
    } else {
        std::u16string text = unitsOfString(argv[1]);
        e.setRestrict(text.data(), int64_t(text.size()));
    }
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// Key input

EditKey editKeyOf(const ZarvelKey& key) {
    // The values are matched to the fields of EditKey by position, so a change of order in that
    // struct must be made here as well.
    return EditKey{key.key, key.isSpecial, key.shift, key.control, key.alternate, key.command};
}

// Turns a display object into a text field, or gives null for anything else. The player's entry
// points go through this, so they can be called with whatever object has the focus or lies under
// the pointer.
TextFieldObject* textFieldOf(DisplayObject* object) {
    if (!object)
        return nullptr;
    auto* scope = static_cast<PlayerTopScope*>(object->toplevel());
    // The class is looked up in the object's own top scope. The subtype test accepts script
    // subclasses of the text field and is what makes the cast below valid.
    Traits* field = scope ? scope->playerClassTraits(kPlayerTextField) : nullptr;
    if (!field || !object->traits()->isSubtypeOf(field))
        return nullptr;
    return static_cast<TextFieldObject*>(object);
}

// Answers 0, not handled, when the focus is no text field, so the caller can use the key in
// another way.
int32_t textFieldKeyPress(DisplayObject* focus, const ZarvelKey& key) {
    TextFieldObject* field = textFieldOf(focus);
    return field ? field->keyPress(editKeyOf(key)) : 0;
}

}  // namespace tuvo
