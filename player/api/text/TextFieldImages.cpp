// The display objects of a text field's img elements: a library symbol's
// class is constructed and added as the field's child, placed where the
// engine puts it, named after the element's id (or giving the element its
// instance name), masked by a shape of the field's bounds, and removed with
// its placeholder. An image or movie named by a URL (or a name that defines
// nothing) comes by a Loader child of the field, loaded under the field's
// content's rules; once its content is in, the field adopts its natural
// size (or scales it to the size the element gives) and the text flows
// around it anew.
//
// Which images a field may name: content of the application and runtime
// sandboxes names an image only when one of the field's allowedDomains is
// the domain of the image's resolved URL, or is empty and the URL is an
// app:/ one.
#include "player/api/text/TextFieldImages.h"

#include <algorithm>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/loading/LoaderInfoObject.h"
#include "player/api/loading/LoaderObject.h"
#include "player/api/text/TextFieldObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/text/RichEdit.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/UtfConversions.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Paired surrogates become one 4-byte sequence.
std::string utf8Of(const std::u16string& s) {
    std::string out(size_t(utf16ToUtf8(s.data(), s.size(), nullptr, 0)), '\0');
    utf16ToUtf8(s.data(), s.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}

// The host part of a URL ("scheme://host[:port]/..."), lower case.
std::string domainOf(const std::string& url) {
    size_t at = url.find("://");
    if (at == std::string::npos)
        return "";
    size_t start = at + 3, end = url.find_first_of(":/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : host)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return host;
}

}  // namespace

TextFieldImages::TextFieldImages(TextFieldObject* field) : field_(field) {}

PlayerVMCore* TextFieldImages::core() const { return field_->playerCore(); }

ScriptValue TextFieldImages::property(ScriptObject* object, const char* name) {
    Multiname n(core()->publicNamespaces(), core()->internStringLatin1(name));
    return object->toplevel()->getProperty(objectToValue(object), n, object->dispatchTable());
}

void TextFieldImages::setProperty(ScriptObject* object, const char* name, ScriptValue value) {
    Multiname n(core()->publicNamespaces(), core()->internStringLatin1(name));
    object->toplevel()->setProperty(objectToValue(object), n, value, object->dispatchTable());
}

bool TextFieldImages::allowsImage(const std::u16string& src) {
    PlayerVMCore* vm = core();
    CorePlayer* player = vm ? vm->player() : nullptr;
    DisplayNode* n = field_->node();
    SwfMovie* movie = n && n->def ? n->def->owner : nullptr;
    if (!movie && player && player->host())
        movie = player->host()->rootMovie();
    SecurityContext* context = movie ? movie->securityContext() : nullptr;
    SecurityRealm* realm = context ? context->effectiveRealm() : nullptr;
    if (!player || !realm)
        return false;
    if (!realm->isApplicationSandbox() && !realm->isRuntimeSandbox())
        return true;
    std::string url = player->security().resolveUrlForContext(utf8Of(src).c_str(), context).c_str();
    ScriptValue domains = property(field_, "allowedDomains");
    if (!isObjectValue(domains))
        return false;
    auto* list = static_cast<ScriptObject*>(valuePointer(domains));
    std::string domain = domainOf(url);
    for (uint32_t i = 0; i < list->getLength(); ++i) {
        ScriptValue entry = list->getIndexProperty(i);
        if (!isStringValue(entry))
            continue;
        StringUtf8Copy text(stringOf(entry));
        std::string allowed(text.c_str(), size_t(text.length()));
        if (allowed.empty() ? url.rfind("app:/", 0) == 0 : domainOf("x://" + allowed) == domain)
            return true;
    }
    return false;
}

void TextFieldImages::load(InlineObject& object) {
    // Text read before the field had a script object (its definition's)
    // was not asked: the rule holds here too.
    if (!allowsImage(object.src))
        return;
    if (!object.loadable)
        createSymbolChild(object);
    if (object.loadable && !object.clip)
        loadFromUrl(object);
}

bool TextFieldImages::isCurrent(const InlineObject& object) {
    for (const auto& o : field_->richEdit().inlineObjects())
        if (o.get() == &object)
            return true;
    return false;
}

void TextFieldImages::takeName(InlineObject& object, DisplayObject* child) {
    PlayerVMCore* vm = core();
    if (!object.id.empty()) {
        setProperty(child, "name", stringToValue(vm->newStringUTF16(object.id.data(), int32_t(object.id.size()))));
    } else if (ScriptValue name = property(child, "name"); isStringValue(name)) {
        // An element without an id is known by its object's instance name.
        String* text = stringOf(name);
        object.id.assign(text->length(), u'\0');
        for (int32_t i = 0; i < text->length(); ++i)
            object.id[size_t(i)] = char16_t(text->charAt(i));
    }
}

void TextFieldImages::loadFromUrl(InlineObject& object) {
    // One request per element: a load that could not start is not retried
    // at every placement.
    if (object.loadRequested)
        return;
    object.loadRequested = true;
    DisplayObject* loader = field_->createLoaderChild(object.src, object.id, object.checkPolicyFile);
    if (!loader)
        return;
    // Added events may have run script that replaced the text.
    if (!isCurrent(object)) {
        if (CorePlayer* player = core()->player(); player && loader->node())
            removeDisplayObject(player, loader->node(), TreeEvents::Dispatch);
        return;
    }
    object.clip = loader;
    takeName(object, loader);
}

// The content of an element's Loader is in: its natural size is the
// content's, adopted by the text unless the element gave both sizes, in
// which case the Loader is scaled to them.
void TextFieldImages::contentLoaded(LoaderObject* loader) {
    DisplayNode* node = loader->node();
    DisplayNode* parent = node ? node->parent.get() : nullptr;
    auto* owner = parent && parent->scriptObject ? static_cast<ScriptObject*>(parent->scriptObject.get()) : nullptr;
    TextFieldObject* field = owner ? textFieldOf(static_cast<DisplayObject*>(owner)) : nullptr;
    if (!field || !loader->content())
        return;
    RichEdit& edit = field->richEdit();
    const InlineObject* record = nullptr;
    for (const auto& o : edit.inlineObjects())
        if (o->clip == loader)
            record = o.get();
    if (!record)
        return;
    TextFieldImages images(field);
    PlayerVMCore* vm = images.core();
    DisplayObject* content = loader->content();
    double naturalWidth = vm->valueToNumber(images.property(content, "width"));
    double naturalHeight = vm->valueToNumber(images.property(content, "height"));
    auto pixels = [](double v) { return v >= 0 && v < 8192 ? int32_t(v + 0.5) : v >= 8192 ? 8192 : 0; };
    if (record->width > 0 && record->height > 0 && naturalWidth > 0 && naturalHeight > 0) {
        images.setProperty(loader, "scaleX", vm->doubleToValue(record->width / naturalWidth));
        images.setProperty(loader, "scaleY", vm->doubleToValue(record->height / naturalHeight));
    }
    edit.inlineObjectLoaded(loader, pixels(naturalWidth), pixels(naturalHeight));
    field->changed();
}

DisplayObject* TextFieldObject::createLoaderChild(const std::u16string& src, const std::u16string& id,
                                                  bool checkPolicyFile) {
    PlayerVMCore* vm = playerCore();
    CorePlayer* player = vm ? vm->player() : nullptr;
    auto* scope = static_cast<PlayerTopScope*>(toplevel());
    ClassClosure* loaderClass = scope->playerClass(kPlayerLoader);
    ClassClosure* requestClass = scope->playerClass(kPlayerURLRequest);
    ClassClosure* contextClass = scope->playerClass(kPlayerLoaderContext);
    if (!player || !node() || !loaderClass || !requestClass || !contextClass)
        return nullptr;
    CatchFrame frame(vm);
    DisplayNode* made = nullptr;
    try {
        ScriptValue self[1] = {objectToValue(loaderClass)};
        ScriptValue value = loaderClass->construct(0, self);
        if (!isObjectValue(value))
            return nullptr;
        auto* loader = static_cast<LoaderObject*>(valuePointer(value));
        made = loader->node();
        if (!made || insertChild(player, made, node(), 0, TreeEvents::Dispatch) != ChildListResult::Done)
            return nullptr;
        Multiname name(vm->publicNamespaces(), vm->internStringLatin1("name"));
        if (!id.empty())
            toplevel()->setProperty(value, name, stringToValue(vm->newStringUTF16(id.data(), int32_t(id.size()))),
                                    loader->dispatchTable());
        ScriptValue requestArgs[2] = {objectToValue(requestClass),
                                      stringToValue(vm->newStringUTF16(src.data(), int32_t(src.size())))};
        ScriptValue request = requestClass->construct(1, requestArgs);
        ScriptValue contextArgs[2] = {objectToValue(contextClass), boolToValue(checkPolicyFile)};
        ScriptValue context = contextClass->construct(1, contextArgs);
        loader->setCompletionObserver(&TextFieldImages::contentLoaded);
        Multiname load(vm->publicNamespaces(), vm->internStringLatin1("load"));
        ScriptValue loadArgs[3] = {value, request, context};
        tuvo::callProperty(toplevel(), value, load, 2, loadArgs);
        return loader;
    } catch (ScriptThrow& thrown) {
        // A load the content may not make (its sandbox's refusal, a bad
        // URL) shows nothing; the text keeps the element's room.
        frame.beginCatch(thrown);
        if (made && made->parent.get() == node())
            removeDisplayObject(player, made, TreeEvents::Dispatch);
    }
    return nullptr;
}

void TextFieldImages::createSymbolChild(InlineObject& object) {
    PlayerVMCore* vm = core();
    auto* scope = static_cast<PlayerTopScope*>(field_->toplevel());
    CorePlayer* player = vm->player();
    DisplayNode* parent = field_->node();
    if (!parent || !player)
        return;
    CatchFrame frame(vm);
    try {
        String* name = vm->newStringUTF16(object.src.data(), int32_t(object.src.size()));
        ScriptValue definition = scope->getDefinitionByName(name);
        if (!isObjectValue(definition))
            return;
        auto* cls = static_cast<ClassClosure*>(valuePointer(definition));
        ScriptValue args[1] = {definition};
        ScriptValue made = cls->construct(0, args);
        Traits* displayTraits = scope->playerClassTraits(kPlayerDisplayObject);
        if (!isObjectValue(made) || !displayTraits ||
            !static_cast<ScriptObject*>(valuePointer(made))->traits()->isSubtypeOf(displayTraits))
            return;
        auto* child = static_cast<DisplayObject*>(valuePointer(made));
        if (!child->node() || child->node()->isAncestorOf(parent))
            return;
        // The constructor may have replaced the text: a record that left the
        // field's list gets no object.
        if (!isCurrent(object))
            return;
        if (insertChild(player, child->node(), parent, 0, TreeEvents::Dispatch) != ChildListResult::Done)
            return;
        takeName(object, child);
        if (object.width > 0 && object.height > 0) {
            setProperty(child, "width", vm->doubleToValue(object.width));
            setProperty(child, "height", vm->doubleToValue(object.height));
        } else {
            // A symbol without a given size makes room for its own.
            object.width = vm->valueToInt32(property(child, "width"));
            object.height = vm->valueToInt32(property(child, "height"));
        }
        object.loaded = true;
        object.clip = child;
    } catch (ScriptThrow& thrown) {
        // A name that defines nothing (or a constructor that throws) is
        // taken for a URL.
        frame.beginCatch(thrown);
        object.loadable = true;
    }
}

// The records hold their objects by plain pointers: one is used only while
// it is still a child of the field (a script may have moved it away and let
// it go).
DisplayObject* TextFieldImages::fieldChild(void* object) {
    DisplayNode* parent = field_->node();
    for (DisplayNode* n = parent ? parent->firstChild.get() : nullptr; n && object; n = n->nextSibling)
        if (n->scriptObject && static_cast<ScriptObject*>(n->scriptObject.get()) == object)
            return static_cast<DisplayObject*>(static_cast<ScriptObject*>(n->scriptObject.get()));
    return nullptr;
}

DisplayObject* TextFieldImages::childOf(InlineObject& object) {
    DisplayObject* child = fieldChild(object.clip);
    if (!child)
        object.clip = nullptr;
    return child;
}

DisplayObject* TextFieldImages::maskOf(InlineObject& object) {
    DisplayObject* mask = fieldChild(object.mask);
    if (!mask)
        object.mask = nullptr;
    return mask;
}

void TextFieldImages::dropMask(InlineObject& object) {
    DisplayObject* mask = maskOf(object);
    object.mask = nullptr;
    object.maskBounds = SRECT::empty();
    CorePlayer* player = core()->player();
    if (!mask || !mask->node() || !player)
        return;
    // Detached from whatever it masks (the object's own mask, should a
    // script have set another, stays), then taken out of the field.
    DisplayNode* node = mask->node();
    if (node->flags & DisplayNode::kIsMask)
        if (DisplayNode* masked = node->mask(); masked && masked->mask() == node)
            masked->assignMask(nullptr);
    removeDisplayObject(player, node, TreeEvents::Dispatch);
}

// A symbol's object shows only inside the field: a white shape over the
// field's bounds, 3 pixels short at the bottom, masks it. The shape is the
// field's child, so it moves and scales with the field; new bounds make a
// new shape.
void TextFieldImages::makeMaskClip(InlineObject& object, DisplayObject* child) {
    SRECT bounds = field_->richEdit().bounds;
    if (maskOf(object) && object.maskBounds == bounds)
        return;
    dropMask(object);
    PlayerVMCore* vm = core();
    CorePlayer* player = vm ? vm->player() : nullptr;
    DisplayNode* parent = field_->node();
    auto* scope = static_cast<PlayerTopScope*>(field_->toplevel());
    ClassClosure* shapeClass = scope->playerClass(kPlayerShape);
    if (!player || !parent || !shapeClass || bounds.isEmpty())
        return;
    CatchFrame frame(vm);
    try {
        ScriptValue args[1] = {objectToValue(shapeClass)};
        ScriptValue made = shapeClass->construct(0, args);
        if (!isObjectValue(made))
            return;
        auto* mask = static_cast<DisplayObject*>(valuePointer(made));
        DisplayNode* node = mask->node();
        if (!node)
            return;
        int32_t bottom = std::max(bounds.ymin, bounds.ymax - 60);
        GraphicsRecorder& g = node->ensureGraphics();
        g.beginFill(node, 0xFFFFFF, 100);
        g.moveTo(node, bounds.xmin, bounds.ymin);
        g.lineTo(node, bounds.xmax, bounds.ymin);
        g.lineTo(node, bounds.xmax, bottom);
        g.lineTo(node, bounds.xmin, bottom);
        g.lineTo(node, bounds.xmin, bounds.ymin);
        g.endFill(node);
        // Added events may run script that takes the object away.
        if (insertChild(player, node, parent, 0, TreeEvents::Dispatch) != ChildListResult::Done)
            return;
        object.mask = mask;
        object.maskBounds = bounds;
        if (childOf(object) == child && maskOf(object) == mask)
            setProperty(child, "mask", made);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

void TextFieldImages::place(InlineObject& object, double x, double y) {
    DisplayObject* child = childOf(object);
    if (!child) {
        dropMask(object);
        return;
    }
    setProperty(child, "x", core()->doubleToValue(x));
    setProperty(child, "y", core()->doubleToValue(y));
    if (!object.loadable)
        makeMaskClip(object, child);
}

void TextFieldImages::remove(InlineObject& object) {
    dropMask(object);
    DisplayObject* child = childOf(object);
    object.clip = nullptr;
    CorePlayer* player = core()->player();
    if (child && player && child->node())
        removeDisplayObject(player, child->node(), TreeEvents::Dispatch);
}

}  // namespace tuvo
