// The display objects of a text field's img elements: a library symbol's
// class is constructed and added as the field's child, placed where the
// engine puts it, named after the element's id (or giving the element its
// instance name), masked by a shape of the field's bounds, and removed with
// its placeholder. Images from URLs keep their record and their room in the
// text, but are not loaded: the player has no URL request yet.
//
// Which images a field may name: content of the application and runtime
// sandboxes names an image only when one of the field's allowedDomains is
// the domain of the image's resolved URL, or is empty and the URL is an
// app:/ one.
#include "player/api/text/TextFieldImages.h"

#include <algorithm>
#include <string>

#include "player/api/text/TextFieldObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SwfMovie.h"
#include "player/text/RichEdit.h"
#include "PlayerClassNumbers.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

std::string utf8Of(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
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
    std::string url = player->resolveUrlForContext(utf8Of(src).c_str(), context).c_str();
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
    if (object.loadable)
        return;  // a URL: no request can be made yet
    // Text read before the field had a script object (its definition's)
    // was not asked: the rule holds here too.
    if (!allowsImage(object.src))
        return;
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
        bool current = false;
        for (const auto& o : field_->richEdit().inlineObjects())
            current = current || o.get() == &object;
        if (!current)
            return;
        if (insertChild(player, child->node(), parent, 0, TreeEvents::Dispatch) != ChildListResult::Done)
            return;
        if (!object.id.empty()) {
            setProperty(child, "name", stringToValue(vm->newStringUTF16(object.id.data(), int32_t(object.id.size()))));
        } else if (ScriptValue name = property(child, "name"); isStringValue(name)) {
            // An element without an id is known by its object's instance name.
            String* text = stringOf(name);
            object.id.assign(text->length(), u'\0');
            for (int32_t i = 0; i < text->length(); ++i)
                object.id[size_t(i)] = char16_t(text->charAt(i));
        }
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
        // taken for a URL; until URLs load it shows no object, and the text
        // keeps its room.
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
            masked->setMaskNode(nullptr);
    removeDisplayObject(player, node, TreeEvents::Dispatch);
}

// A symbol's object shows only inside the field: a white shape over the
// field's bounds, 3 pixels short at the bottom, masks it. The shape is the
// field's child, so it moves and scales with the field; new bounds make a
// new shape.
void TextFieldImages::ensureMask(InlineObject& object, DisplayObject* child) {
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
        ensureMask(object, child);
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
