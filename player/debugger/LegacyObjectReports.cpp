#include "player/debugger/LegacyObjectReports.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/debugger/DebugFocusObject.h"
#include "player/debugger/DebugMessageBuffer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The display properties a clip's get-variable lists, by their index.
const char* const kDisplayPropertyNames[DebugFocusObject::kPropertyCount] = {
    "_x",         "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes", "_alpha",  "_visible",
    "_width",     "_height", "_rotation",   "_target",    "_framesloaded", "_name",        "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
constexpr int32_t kVisibleProperty = 7;

// The display tree is shallow; the bound only guards the stack.
constexpr int32_t kMaxTreeDepth = 4096;

// Variable-record flags of accessor members.
constexpr uint32_t kHasAccessorFlags = 0x80000;

// A copy of a legacy C string (systemMalloc'd), freed.
std::string taken(char* text) {
    std::string s = text ? text : "";
    if (text)
        systemFree(text);
    return s;
}

std::string nameOf(const Raz1Property& p) {
    WideString* name = p.name();
    return name ? taken(name->toUtf8Copy()) : std::string();
}

uint64_t idOf(const void* object) { return uint64_t(reinterpret_cast<uintptr_t>(object)); }

// The clip a value shows: a clip reference's node, or a clip object's.
DisplayNode* clipNodeOf(Raz1Value v) {
    Raz1Value r = v.resolved();
    if (r.isClip())
        return r.toDisplayObject();
    return nullptr;
}

// Whether a member is one the debugger is shown (enumerable members only).
bool shown(const Raz1Property& p) { return !p.isFree() && !(p.attributes() & kRaz1DontEnum); }

}  // namespace

bool LegacyObjectReports::servesPlayer(CorePlayer* player) {
    SwfMovie* root = player ? player->mainMovie() : nullptr;
    return root && !root->isActionScript3 && player->displayList();
}

uint16_t LegacyObjectReports::typeCode(Raz1Value v) {
    switch (v.resolved().kind()) {
    case Raz1Kind::Integer:
    case Raz1Kind::Double: return 0;
    case Raz1Kind::Boolean: return 1;
    case Raz1Kind::String:
    case Raz1Kind::Interned: return 2;
    case Raz1Kind::Object: return 3;
    case Raz1Kind::Clip: return 4;
    case Raz1Kind::Null: return 5;
    case Raz1Kind::Undefined: break;
    }
    return 6;
}

std::string LegacyObjectReports::valueText(Raz1Value v) {
    Raz1Value r = v.resolved();
    if (Raz1Object* o = r.object())
        return std::to_string(idOf(o));
    if (r.isClip()) {
        Raz1Object* o = clipObjectOfNode(clipNodeOf(r));
        return o ? std::to_string(idOf(o)) : std::string();
    }
    return taken(player_->raz1()->toCString(r));
}

std::string LegacyObjectReports::className(Raz1Object* object) {
    Raz1Value name = object ? object->className() : Raz1Value::undefined();
    WideString* s = name.string();
    return s ? taken(s->toUtf8Copy()) : std::string();
}

void LegacyObjectReports::putValue(DebugMessageBuffer& out, Raz1Value v) {
    Raz1Value r = v.resolved();
    switch (typeCode(r)) {
    case 5:
    case 6: return;
    case 1: out.putU8(r.booleanValue() ? 1 : 0); return;
    case 3: {
        Raz1Object* o = r.object();
        if (!o) {
            out.putU32(0xFFFFFFFFu);
            return;
        }
        out.putU64(idOf(o));
        out.putU32(o->kind());
        out.putU16(o->nativeHandler() || o->callHandler() ? 1 : 0);
        out.putU16(0);
        out.putCString(className(o).c_str());
        return;
    }
    case 4: {
        Raz1Object* o = clipObjectOfNode(clipNodeOf(r));
        if (!o) {
            out.putU32(0xFFFFFFFFu);
            return;
        }
        out.putU64(idOf(o));
        out.putU32(o->kind());
        out.putU32(0);
        out.putCString(className(o).c_str());
        return;
    }
    default: out.putCString(valueText(r).c_str());
    }
}

void LegacyObjectReports::putVariable(DebugMessageBuffer& out, uint64_t parent, const std::string& name,
                                      Raz1Value value, uint32_t flags) {
    out.putU64(parent);
    out.putCString(name.c_str());
    out.putU16(typeCode(value));
    out.putU32(flags);
    putValue(out, value);
}

void LegacyObjectReports::reportMember(uint64_t parent, const std::string& name, Raz1Value value, uint32_t flags,
                                       DebugMessageBuffer& out) {
    if (squelched_ && name != "$version")
        return;
    Raz1Value r = value.resolved();
    DebugMessageBuffer m;
    m.putU64(parent);
    m.putCString(name.c_str());
    uint16_t code = typeCode(r);
    m.putU16(code);
    m.putU32(flags);
    switch (code) {
    case 0: m.putDouble(r.numberValue()); break;
    case 5:
    case 6: break;
    case 3:
        // Shown now: the debugger may ask for its members.
        m.putU64(idOf(r.object()));
        if (r.object())
            reported_.insert(idOf(r.object()));
        break;
    case 4:
        if (Raz1Object* o = clipObjectOfNode(clipNodeOf(r))) {
            m.putU64(idOf(o));
            reported_.insert(idOf(o));
        } else {
            m.putU64(0);
        }
        break;
    case 1: m.putU8(r.booleanValue() ? 1 : 0); break;
    default:
        m.putCString(valueText(r).c_str());
        out.putMessage(kOutMemberText, m);
        return;
    }
    out.putMessage(kOutMember, m);
}

void LegacyObjectReports::reportObjectMembers(Raz1Object* object, DebugMessageBuffer& out) {
    uint64_t id = idOf(object);
    for (uint32_t i = 0; i < object->count(); ++i) {
        const Raz1Property& p = object->properties()[i];
        if (shown(p))
            reportMember(id, nameOf(p), p.value(), p.attributes(), out);
    }
}

void LegacyObjectReports::reportPlacedClip(DisplayNode* node, DebugMessageBuffer& out) {
    Raz1Object* object = clipObjectOfNode(node);
    if (!object)
        return;
    DebugMessageBuffer m;
    m.putU64(idOf(object));
    m.putCString(targetPathOf(player_, node, '/').c_str());
    out.putMessage(kOutPlacedClip, m);
    reportObjectMembers(object, out);
    reported_.insert(idOf(object));
    clips_.insert(idOf(object));
}

void LegacyObjectReports::reportClips(DisplayNode* node, int32_t depth, std::unordered_set<uint64_t>& seen,
                                      DebugMessageBuffer& out) {
    if (!node || depth > kMaxTreeDepth)
        return;
    if (Raz1Object* object = clipObjectOfNode(node)) {
        uint64_t id = idOf(object);
        seen.insert(id);
        if (!clips_.count(id))
            reportPlacedClip(node, out);
    }
    for (DisplayNode* child = node->firstChild; child; child = child->nextSibling)
        reportClips(child, depth + 1, seen, out);
}

void LegacyObjectReports::reportDisplayTree(DebugMessageBuffer& out) {
    reset();
    if (!servesPlayer(player_))
        return;
    announced_ = true;
    std::unordered_set<uint64_t> seen;
    reportClips(player_->displayList()->root, 0, seen, out);
    if (Raz1Object* global = player_->raz1()->currentGlobalObject()) {
        reportObjectMembers(global, out);
        reported_.insert(idOf(global));
    }
    DebugMessageBuffer m;
    m.putU32(kGlobalId);
    m.putCString("_global");
    out.putMessage(kOutPlacedClip, m);
}

void LegacyObjectReports::reportChanges(DebugMessageBuffer& out) {
    if (!announced_) {
        // A debugger that came before the root movie: the snapshot once
        // the movie is there.
        if (servesPlayer(player_))
            reportDisplayTree(out);
        return;
    }
    if (!servesPlayer(player_))
        return;
    std::unordered_set<uint64_t> seen;
    reportClips(player_->displayList()->root, 0, seen, out);
    std::vector<uint64_t> gone;
    for (uint64_t id : clips_)
        if (!seen.count(id))
            gone.push_back(id);
    for (uint64_t id : gone)
        reportRemovedObject(id, out);
}

void LegacyObjectReports::reportRemovedObject(uint64_t id, DebugMessageBuffer& out) {
    DebugMessageBuffer m;
    m.putU64(id);
    out.putMessage(kOutRemovedObject, m);
    clips_.erase(id);
    reported_.erase(id);
}

void LegacyObjectReports::reset() {
    announced_ = false;
    reported_.clear();
    clips_.clear();
}

Raz1Object* LegacyObjectReports::find(uint64_t id) {
    if (!id || !reported_.count(id) || !servesPlayer(player_))
        return nullptr;
    // Breadth first from the live clips and the global object, through
    // members holding objects.
    std::vector<Raz1Object*> level;
    std::unordered_set<const Raz1Object*> visited;
    auto collect = [&](DisplayNode* node, int32_t depth, auto& self) -> void {
        if (!node || depth > kMaxTreeDepth)
            return;
        if (Raz1Object* o = clipObjectOfNode(node))
            level.push_back(o);
        for (DisplayNode* child = node->firstChild; child; child = child->nextSibling)
            self(child, depth + 1, self);
    };
    collect(player_->displayList()->root, 0, collect);
    if (Raz1Object* global = player_->raz1()->currentGlobalObject())
        level.push_back(global);
    for (int32_t depth = 0; depth <= kMaxLookupDepth && !level.empty(); ++depth) {
        std::vector<Raz1Object*> next;
        for (Raz1Object* o : level) {
            if (!visited.insert(o).second)
                continue;
            if (idOf(o) == id)
                return o;
            if (visited.size() >= kMaxLookupObjects)
                return nullptr;
            for (uint32_t i = 0; i < o->count(); ++i) {
                const Raz1Property& p = o->properties()[i];
                if (p.isFree())
                    continue;
                if (Raz1Object* member = p.value().resolved().object())
                    next.push_back(member);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

void LegacyObjectReports::putMembers(DebugMessageBuffer& out, uint64_t id, Raz1Object* object) {
    for (uint32_t i = 0; i < object->count(); ++i) {
        const Raz1Property& p = object->properties()[i];
        if (!shown(p))
            continue;
        uint32_t flags = p.attributes();
        if (flags & kRaz1HasAccessor)
            flags |= kHasAccessorFlags;
        putVariable(out, id, nameOf(p), p.value(), flags);
        if (Raz1Object* member = p.value().resolved().object())
            reported_.insert(idOf(member));
    }
    DisplayNode* node = object->displayObject();
    if (!node)
        return;
    for (DisplayNode* child = node->firstChild; child; child = child->nextSibling) {
        Raz1Object* clip = clipObjectOfNode(child);
        if (clip && !child->name.empty()) {
            putVariable(out, id, child->name, Raz1Value::fromObject(clip), 0);
            reported_.insert(idOf(clip));
        }
    }
    for (int32_t index = 0; index < DebugFocusObject::kPropertyCount; ++index) {
        std::optional<std::string> text = DebugFocusObject::propertyText(player_, node, index);
        if (!text)
            continue;
        Raz1Value value;
        char* end = nullptr;
        double number = std::strtod(text->c_str(), &end);
        if (index == kVisibleProperty)
            value = Raz1Value::fromBool(*text == "true");
        else if (!text->empty() && end && *end == '\0')
            value = Raz1Value::fromDouble(player_, number);
        else
            value = player_->raz1()->newString(text->c_str());
        putVariable(out, id, kDisplayPropertyNames[index], value, 0);
    }
    DisplayNode* parent = node->parent;
    if (Raz1Object* parentClip = clipObjectOfNode(parent)) {
        putVariable(out, id, "_parent", Raz1Value::fromObject(parentClip), 0);
        reported_.insert(idOf(parentClip));
    }
}

bool LegacyObjectReports::getVariable(uint64_t id, const std::string& name, uint32_t flags,
                                      DebugMessageBuffer& out) {
    if (!reported_.count(id))
        return false;
    Raz1Object* object = find(id);
    if (!object)
        return true;  // reported once, gone now: an empty reply
    if (name.empty()) {
        putVariable(out, 0, "", Raz1Value::fromObject(object), 0);
        if (flags & 2)
            putMembers(out, id, object);
        return true;
    }
    Raz1Property* p = object->findMemberByName(name.c_str());
    if (!p)
        return true;
    Raz1Value value = p->value();
    putVariable(out, id, name, value, p->attributes());
    if (Raz1Object* member = value.resolved().object()) {
        reported_.insert(idOf(member));
        if (flags & 2)
            putMembers(out, idOf(member), member);
    }
    return true;
}

bool LegacyObjectReports::setVariable(uint64_t id, const std::string& name, const std::string& type,
                                      const std::string& value, DebugMessageBuffer& out) {
    if (!reported_.count(id))
        return false;
    Raz1Object* object = find(id);
    if (!object || name.empty())
        return true;
    std::string t = type, v = value;
    for (char& c : t)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : v)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    Raz1Value typed = Raz1Value::undefined();
    if (t == "string") {
        typed = player_->raz1()->newString(value.c_str());
    } else if (t == "number") {
        double number = std::nan("");
        if (value == "Infinity") {
            number = HUGE_VAL;
        } else if (value == "-Infinity") {
            number = -HUGE_VAL;
        } else if (value != "NaN" && !value.empty()) {
            char* end = nullptr;
            double parsed = std::strtod(value.c_str(), &end);
            if (end && *end == '\0' && std::isfinite(parsed))
                number = parsed;
        }
        typed = Raz1Value::fromDouble(player_, number);
    } else if (t == "boolean") {
        typed = Raz1Value::fromBool(v == "true");
    } else if (t == "null") {
        typed = Raz1Value::null();
    }
    settingVariable_ = true;
    Raz1Property* p = object->setMemberByName(name.c_str(), typed, 0);
    settingVariable_ = false;
    if (p)
        reportMember(id, name, p->value(), p->attributes(), out);
    return true;
}

void LegacyObjectReports::memberSet(Raz1Object* object, const Raz1Property* property, DebugMessageBuffer& out) {
    if (settingVariable_ || !object || !property || !reported_.count(idOf(object)) || !shown(*property))
        return;
    reportMember(idOf(object), nameOf(*property), property->value(), property->attributes(), out);
}

void LegacyObjectReports::memberDeleted(Raz1Object* object, const char* name, DebugMessageBuffer& out) {
    if (squelched_ || !object || !reported_.count(idOf(object)))
        return;
    DebugMessageBuffer m;
    m.putU64(idOf(object));
    m.putCString(name);
    out.putMessage(kOutDeletedMember, m);
}

}  // namespace tuvo
