/*
 * Connects script TextSnapshot objects to the TextSnapshotCore that does the text work, and also
 * answers StaticText's text. A container's textSnapshot getter finds the top of the display tree,
 * builds a core from it, constructs the script object and attaches both. The other natives fetch
 * that core from argv[0], convert their arguments and pass the stored root along with most calls.
 * An object that was never attached has no core, so each native checks for that first or soon
 * after and returns an empty answer.
 */
#include "player/api/text/TextSnapshotObject.h"

#include <new>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/StaticText.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

// Constructs the object in collector memory with no core and no root. attach() supplies them
// later.
void* TextSnapshotObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TextSnapshotObject(it, c->prototype());
}

// The root is a collected object held only through this member, so it must be marked here to stay
// alive as long as the snapshot. The core is owned by a unique_ptr and freed with the object. The
// base class then continues its own tracing from the cursor.
bool TextSnapshotObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(root_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void TextSnapshotObject::attach(std::unique_ptr<TextSnapshotCore> core, DisplayNode* root) {
    core_ = std::move(core);
    // The member is set through GCMember with this object as the holder, so the collector learns
    // of the new reference. A core attached before is destroyed by the move above.
    root_.set(this, root);
}

void* TextSnapshotClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TextSnapshotClass(t);
}

TextSnapshotClass::TextSnapshotClass(DispatchTable* vt) : ClassClosure(vt, &TextSnapshotObject::create) {
    createPrototype();
}

// As slot offsets equal the C++ sizes, script slots start right after the native fields. Both
// sizes must fit in 16 bits.
void nativeClass_TextSnapshotClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TextSnapshotClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TextSnapshotClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TextSnapshotObject));
}

namespace {

TextSnapshotObject* snapshotOf(ScriptValue v) { return static_cast<TextSnapshotObject*>(valuePointer(v)); }

ScriptValue textValue(MethodEnv* env, const std::u16string& text) {
    return stringToValue(env->core()->newStringUTF16(text.data(), int32_t(text.size())));
}

// A null string gives empty text. The copy goes character by character through charAt, so it does
// not depend on how the string stores its characters.
std::u16string unitsOf(String* s) {
    std::u16string out;
    if (!s)
        return out;
    out.reserve(size_t(s->length()));
    for (int32_t i = 0; i < s->length(); ++i)
        out.push_back(char16_t(s->charAt(i)));
    return out;
}

ScriptValue key(MethodEnv* env, const char* name) { return stringToValue(env->core()->internStringLatin1(name)); }

// One glyph's description as a plain object, its properties in the order
// the legacy run records list them.
ScriptValue runRecordOf(MethodEnv* env, const GlyphRunInfo& g) {
    VMCore* core = env->core();
    // Names and values alternate in one flat list, so its length is always even and newObject gets
    // half of it as the count. Without font and corners there are 10 properties in 20 entries;
    // both together bring it to 19 properties.
    std::vector<ScriptValue> pairs;
    auto add = [&](const char* name, ScriptValue value) {
        pairs.push_back(key(env, name));
        pairs.push_back(value);
    };
    // The font is left out altogether when unknown, so scripts see a missing property and not an
    // empty name.
    if (g.hasFont)
        add("font", stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(g.font.data()),
                                                      int32_t(g.font.size()))));
    add("color", core->doubleToValue(double(g.color)));
    add("indexInRun", intToValue(g.indexInRun));
    add("height", core->doubleToValue(g.height));
    add("matrix_a", core->doubleToValue(g.a));
    add("matrix_b", core->doubleToValue(g.b));
    add("matrix_c", core->doubleToValue(g.c));
    add("matrix_d", core->doubleToValue(g.d));
    add("matrix_tx", core->doubleToValue(g.tx));
    add("matrix_ty", core->doubleToValue(g.ty));
    add("selected", boolToValue(g.selected));
    if (g.hasCorners) {
        static const char* const kCorners[4][2] = {
            {"corner0x", "corner0y"}, {"corner1x", "corner1y"}, {"corner2x", "corner2y"}, {"corner3x", "corner3y"}};
        for (int i = 0; i < 4; ++i) {
            add(kCorners[i][0], core->doubleToValue(g.corners[i][0]));
            add(kCorners[i][1], core->doubleToValue(g.corners[i][1]));
        }
    }
    return objectToValue(env->newObject(pairs.data(), int32_t(pairs.size() / 2)));
}

// The node scripts' snapshots are resolved from: the stage's root for a
// container on a stage, else the top of the container's own tree.
DisplayNode* snapshotRootOf(DisplayNode* container) {
    // The container must not be null. One without a parent is its own root.
    DisplayNode* top = container;
    while (top->parent)
        top = top->parent;
    return top;
}

}  // namespace

ScriptValue native_TextSnapshot_get_charCount(MethodEnv*, int32_t, ScriptValue* argv) {
    TextSnapshotCore* s = snapshotOf(argv[0])->core();
    return intToValue(s ? s->charCount() : 0);
}

ScriptValue native_TextSnapshot_findText(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A value that is not a string becomes a null pointer, so it takes the same path as null in
    // the check that follows. That check precedes the core test, so it also applies to an object
    // without a snapshot.
    String* find = isStringValue(argv[2]) ? stringOf(argv[2]) : nullptr;
    static_cast<PlayerTopScope*>(env->toplevel())->checkNull(find, "textToFind");
    TextSnapshotCore* s = snapshotOf(argv[0])->core();
    if (!s)
        return intToValue(-1);
    return intToValue(
        s->findText(env->core()->valueToInt32(argv[1]), unitsOf(find), env->core()->valueToBoolean(argv[3])));
}

ScriptValue native_TextSnapshot_getSelected(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextSnapshotObject* o = snapshotOf(argv[0]);
    if (!o->core())
        return boolToValue(false);
    int32_t begin = env->core()->valueToInt32(argv[1]);
    int32_t end = env->core()->valueToInt32(argv[2]);
    // Scripts give an end just past the range while the core takes the last index, so 2 and 5
    // become 2 and 4. The subtraction is done in 64 bits because the lowest int32_t minus one
    // would overflow.
    return boolToValue(o->core()->getSelected(o->root(), begin, int32_t(int64_t(end) - 1)));
}

ScriptValue native_TextSnapshot_setSelected(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextSnapshotObject* o = snapshotOf(argv[0]);
    if (!o->core())
        return kUndefinedValue;
    int32_t begin = env->core()->valueToInt32(argv[1]);
    int32_t end = env->core()->valueToInt32(argv[2]);
    // The end is lowered by one as in getSelected, so the same pair of arguments selects and
    // queries the same characters.
    o->core()->setSelected(o->root(), begin, int32_t(int64_t(end) - 1), env->core()->valueToBoolean(argv[3]));
    return kUndefinedValue;
}

ScriptValue native_TextSnapshot_getText(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextSnapshotObject* o = snapshotOf(argv[0]);
    if (!o->core())
        return textValue(env, u"");
    int32_t begin = env->core()->valueToInt32(argv[1]);
    int32_t end = env->core()->valueToInt32(argv[2]);
    // Here the end is passed on unchanged, unlike in the two selection calls.
    return textValue(env, o->core()->getText(o->root(), begin, end, env->core()->valueToBoolean(argv[3])));
}

ScriptValue native_TextSnapshot_getSelectedText(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextSnapshotObject* o = snapshotOf(argv[0]);
    if (!o->core())
        return textValue(env, u"");
    return textValue(env, o->core()->getSelectedText(o->root(), env->core()->valueToBoolean(argv[1])));
}

ScriptValue native_TextSnapshot_hitTestTextNearPos(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextSnapshotObject* o = snapshotOf(argv[0]);
    // -1 stands for no character found, the same answer findText gives without a core.
    if (!o->core())
        return intToValue(-1);
    VMCore* core = env->core();
    int32_t index = o->core()->hitTestTextNearPos(o->root(), core->valueToNumber(argv[1]), core->valueToNumber(argv[2]),
                                                  core->valueToNumber(argv[3]));
    return intToValue(index);
}

ScriptValue native_TextSnapshot_setSelectColor(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextSnapshotObject* o = snapshotOf(argv[0]);
    if (!o->core())
        return kUndefinedValue;
    // The colour is opaque: red, green and blue of the value, alpha 255.
    uint32_t rgb = uint32_t(env->core()->valueToInt32(argv[1])) & 0xffffffu;
    // The top byte of the argument is dropped before alpha is put in, so 0x123456 and 0x80123456
    // both give 0xff123456.
    o->core()->setSelectColor(o->root(), int32_t(0xff000000u | rgb));
    return kUndefinedValue;
}

ScriptValue native_TextSnapshot_getTextRunInfo(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextSnapshotObject* o = snapshotOf(argv[0]);
    if (!o->core())
        return kNullValue;
    std::vector<GlyphRunInfo> runs;
    int32_t begin = env->core()->valueToInt32(argv[1]);
    int32_t end = env->core()->valueToInt32(argv[2]);
    // A refusal by the core gives null, while success with no glyphs gives an empty array.
    if (!o->core()->getTextRunInfo(o->root(), begin, end, runs))
        return kNullValue;
    ArrayObject* out = ArrayClass::of(env->toplevel())->createArray(0);
    for (const GlyphRunInfo& g : runs)
        out->push(runRecordOf(env, g));
    return objectToValue(out);
}

ScriptValue native_StaticText_get_text(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The script object may have no node, or one of another kind. Both read as null, not as empty
    // text.
    DisplayNode* node = static_cast<DisplayObject*>(valuePointer(argv[0]))->node();
    if (!node || node->kind != kCharStaticText)
        return kNullString;
    // Rows are separated by a line feed from SWF 10 on, joined before.
    SwfMovie* movie = node->def ? node->def->owner : nullptr;
    // Kept static so that the pointer passed below refers to one lasting string.
    static const std::u16string kLineFeed = u"\n";
    // A node without a definition or owning movie counts as old content, so its rows are joined.
    bool separated = movie && movie->swfVersion() >= 10;
    std::u16string text;
    // The range from 0 to the largest int32_t asks for the whole text. A null separator means that
    // nothing is put between rows.
    if (!StaticText::extractStaticText(node, 0, 0x7fffffff, separated ? &kLineFeed : nullptr, text))
        return kNullString;
    return textValue(env, text);
}

ScriptValue native_DisplayObjectContainer_get_textSnapshot(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* node = static_cast<DisplayObject*>(valuePointer(argv[0]))->node();
    if (!node)
        return kNullValue;
    DisplayNode* root = snapshotRootOf(node);
    // The core is made before the script object, so a failure returns null without constructing
    // anything. The root given here must be the one attached below, since later calls hand it back
    // to the core.
    std::unique_ptr<TextSnapshotCore> core = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, node);
    if (!core)
        return kNullValue;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    // The one entry is the receiver slot, which is why the argument count passed is 0.
    ScriptValue args[1] = {kUndefinedValue};
    ScriptValue made = scope->playerClass(kPlayerTextSnapshot)->construct(0, args);
    // Until this runs the new object answers as empty. Ownership of the core moves into it here.
    snapshotOf(made)->attach(std::move(core), root);
    return made;
}

}  // namespace tuvo
