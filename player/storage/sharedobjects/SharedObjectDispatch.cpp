/*
 * Carries out the shared-object commands of legacy native calls. Finding and opening turn the
 * arguments into a name, a path and a secure flag, check what the running content may do, and
 * resolve them to a location. A find then searches the player's list by key, while an open builds
 * a core, ties it to its face and script peer, lists it and loads its file. Instance commands get
 * back to the core through the face, and the domain commands work on whole folders without needing
 * an open object.
 */
#include "player/storage/sharedobjects/SharedObjectDispatch.h"
#include "player/legacy/Raz1PlayerState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/WideString.h"
#include "player/security/SecurityContext.h"
#include "player/storage/sharedobjects/ScriptSharedObjectCore.h"
#include "player/storage/sharedobjects/SharedObjectList.h"
#include "player/storage/sharedobjects/SharedObjectObject.h"
#include "vm/exec/Traits.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// A legacy string argument as UTF-8 (false for a value that is no string).
bool textOf(CorePlayer* player, Raz1Value v, std::string& out) {
    // On false, out keeps its old content, so callers have to test the result before using the
    // text.
    if (!v.isString())
        return false;
    // A text that holds a NUL would reach the checks and the paths cut
    // short there: it is no name at all (a name's characters below the
    // space are refused anyway).
    if (WideString* s = v.resolved().string())
        for (int32_t i = 0; i < s->length(); ++i)
            if (s->chars()[i] == 0)
                return false;
    // The converted text is a buffer this function must free, so it is copied into out first.
    char* text = player->raz1()->toCString(v);
    out = text;
    systemFree(text);
    return true;
}

bool contentIsSecure(SecurityContext* context) {
    // Without a context the URL is empty and the answer is false. The match is case-sensitive and
    // only at the very start.
    const char* url = context ? context->contentUrl().text() : "";
    return std::string(url).rfind("https:", 0) == 0;
}

bool mayUseLocalStorage(CorePlayer* player, SecurityContext* context) {
    // Running without a context counts as privileged here; other content is turned away only when
    // its networking mode is kNetworkingNone.
    bool privileged = !context || context->hasPrivilegedRealm();
    return privileged || player->contentContexts().networkingMode() != kNetworkingNone;
}

// The legacy System.onStatus handler hears {code: "SharedObject.Failed"}:
// only legacy content can have set one, so nothing is made for it when
// the player has no legacy state.
void reportSharedObjectFailed(CorePlayer* player) {
    if (!player->existingRaz1())
        return;
    Raz1Object* global = player->raz1()->currentGlobalObject();
    Raz1Value system;
    if (!global || !player->raz1()->getMemberByName(global, "System", &system, 0, nullptr) || !system.isObject())
        return;
    Raz1Object* info = player->raz1()->newObject();
    info->setMemberString("code", "SharedObject.Failed");
    info->setMemberString("level", "error");
    info->setMemberString("description", "Could not create shared object.");
    Raz1Value argv[1] = {Raz1Value::fromObject(info)};
    Raz1Value result;
    player->raz1()->callMethodByName(system.object(), player->raz1()->newString("onStatus"), 1, argv, &result);
}

// Resolves a local object's paths for the running content.
bool resolveLocal(CorePlayer* player, SharedObjectList* list, const std::string& name, Raz1Value localPath,
                  bool secure, FileLookup lookup, SharedObjectLocation& out) {
    SharedObjectRequest request;
    request.context = player->contentContexts().currentContext();
    request.name = name;
    request.secure = secure;
    request.lookup = lookup;
    request.hasLocalPath = textOf(player, localPath, request.localPath);
    // A path that is no text (one with a NUL) fails; none at all is none.
    if (!request.hasLocalPath && localPath.isString())
        return false;
    return list->roots().resolve(request, out);
}

// Looks only among open objects, so the paths are resolved without a file lookup: the key is
// enough. A call refused early leaves the result undefined, while a finished search that finds no
// core, or one without a face, answers null.
void findLocal(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    SecurityContext* context = player->contentContexts().currentContext();
    std::string name;
    if (!mayUseLocalStorage(player, context) || !textOf(player, call.arg(0), name))
        return;
    bool secure = player->raz1()->toBoolean(call.arg(2));
    if (secure && !contentIsSecure(context))
        return;
    SharedObjectList* list = SharedObjectList::of(player);
    SharedObjectLocation location;
    if (!list || !resolveLocal(player, list, name, call.arg(1), secure, FileLookup::No, location))
        return;
    if (SharedObjectCore* core = list->findLocal(location.key, secure)) {
        // Without this the next pass would remove a core that a script has just got hold of.
        core->unreached = false;  // a script has it again
        if (core->face)
            call.result = Raz1Value::fromObject(core->face);
    }
    if (call.result.isUndefined())
        call.result = Raz1Value::null();
}

// Code 302: the proxy of a script instance becomes the face of a new core.
void openLocal(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    // Set first, so that each refusal further down answers false just by returning.
    call.result = Raz1Value::fromBool(false);
    SecurityContext* context = player->contentContexts().currentContext();
    Raz1Value proxyValue = call.arg(0);
    Raz1Object* proxy = proxyValue.isObject() ? proxyValue.object() : nullptr;
    SharedObjectObject* peer = nullptr;
    // The cast to SharedObjectObject rests on these checks in turn: a wrapper proxy, an object
    // value inside it, and traits derived from the player's SharedObject class. Asking for the
    // context here as well means it is not null once a peer was found.
    if (proxy && proxy->kind() == kRaz1KindScriptWrapper && context) {
        ScriptValue wrapped = ScriptValue(proxy->nativeData());
        if (isObjectValue(wrapped)) {
            ScriptObject* o = objectOf(wrapped);
            auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
            Traits* soTraits = scope->playerClassTraits(kPlayerSharedObject);
            if (soTraits && o->traits()->isSubtypeOf(soTraits))
                peer = static_cast<SharedObjectObject*>(o);
        }
    }
    if (!peer) {
        // A proxy of the wrong sort raises the content error and answers undefined, unlike an
        // ordinary refusal, which answers false and is reported to the legacy handler.
        player->contentError().raise();
        call.result = Raz1Value::undefined();
        return;
    }
    std::string name;
    bool secure = player->raz1()->toBoolean(call.arg(3));
    SharedObjectList* list = SharedObjectList::of(player);
    SharedObjectLocation location;
    // The order counts: textOf fills name before resolveLocal uses it, and the null test of list
    // comes before resolveLocal goes through it.
    if (!mayUseLocalStorage(player, context) || !textOf(player, call.arg(1), name) ||
        (secure && !contentIsSecure(context)) || !list ||
        !resolveLocal(player, list, name, call.arg(2), secure, FileLookup::Yes, location)) {
        reportSharedObjectFailed(player);
        return;
    }
    auto* core = new ScriptSharedObjectCore(list, peer);
    // Just one leading slash goes: "/a/b" becomes "a/b" and "//a" becomes "/a". Loading compares
    // the stored name with this form, so it must be set before load.
    core->name = name.size() && name[0] == '/' ? name.substr(1) : name;
    core->location = location;
    core->privileged = context->hasPrivilegedRealm();
    core->flags = kSharedObjectPersistent | kSharedObjectLocal | (secure ? kSharedObjectSecure : 0);
    core->face = proxy;
    // Kind and native data change together, since coreOfFace trusts the kind to tell it that the
    // data is a core pointer. The wrapped script value held there until now is replaced.
    proxy->setKind(kRaz1KindSharedObject);
    proxy->setNativeData(reinterpret_cast<uintptr_t>(core));
    peer->setCore(core);
    // From here the list owns the core and deletes it in remove. Listing comes before load because
    // load may serialize the members, which can run script getters.
    list->add(core);
    core->load(location.oldestPath);
    call.result = Raz1Value::fromBool(true);
}

// Codes 206 and 207 for privileged content: deletion and usage of the
// objects of a URL's domain, whose folders a dummy name's resolution gives.
bool domainOf(SharedObjectList* list, const std::string& url, SharedObjectLocation& location) {
    SharedObjectRequest request;
    request.explicitUrl = url;
    request.name = "dummy";
    request.lookup = FileLookup::No;
    return list->roots().resolve(request, location);
}

uint32_t usageFor(SharedObjectList* list, const std::string& url) {
    SharedObjectLocation location;
    // Counts the current layout's folder only, whereas deleteFor also clears the legacy one. A URL
    // that does not resolve counts as 0.
    return domainOf(list, url, location)
               ? list->roots().directoryUsage(location.domainDir, "", SharedObjectRoots::Depth::Subdirectories)
               : 0;
}

void deleteFor(SharedObjectList* list, const std::string& url) {
    SharedObjectLocation location;
    if (!domainOf(list, url, location))
        return;
    list->roots().deleteDirectoryTree(location.legacyDomainDir, SharedObjectRoots::Depth::Subdirectories);
    list->roots().deleteDirectoryTree(location.domainDir, SharedObjectRoots::Depth::Subdirectories);
    // Objects still open lose their files but keep their members. Marked dirty, they are written
    // again by their next flush instead of being taken for unchanged.
    list->markDomainDirty(location.domainDir);
}

void domainCommand(Raz1NativeCall& call, uint32_t code) {
    CorePlayer* player = call.player;
    SecurityContext* context = player->contentContexts().currentContext();
    std::string url;
    if ((context && !context->hasPrivilegedRealm()) || !textOf(player, call.arg(0), url))
        return;
    SharedObjectList* list = SharedObjectList::of(player);
    if (!list)
        return;
    // Drops the nine characters of the prefix and puts the scheme back, so a host "a.b" becomes
    // "b".
    if (url.rfind("http://a.", 0) == 0)
        url = "http://" + url.substr(9);
    bool local = url == "file:///" || (context && context->sandboxType() != kSandboxRemote &&
                                       context->sandboxType() != kSandboxApplication);
    if (code == kSharedObjectDeleteAll) {
        if (local) {
            deleteFor(list, "file:///local");
            deleteFor(list, "file:///localWithNet");
        } else {
            deleteFor(list, url);
        }
    }
    // Both commands answer with the usage, so a deletion reports what is left after it. The cast
    // makes the sum 64 bits wide, so two large 32-bit counts cannot wrap, and the result is
    // capped: 3000000000 is answered as 2147483647.
    uint64_t usage = local ? uint64_t(usageFor(list, "file:///local")) + usageFor(list, "file:///localWithNet")
                           : usageFor(list, url);
    call.result = player->raz1()->newNumber(double(std::min<uint64_t>(usage, INT32_MAX)));
}

}  // namespace

SharedObjectCore* coreOfFace(Raz1Object* face) {
    // The kind test is what permits the cast. When a core is removed its face becomes a plain
    // object again, so a face that outlives its core gives null here.
    if (!face || face->kind() != kRaz1KindSharedObject)
        return nullptr;
    return reinterpret_cast<SharedObjectCore*>(face->nativeData());
}

void raz1DispatchSharedObject(Raz1NativeCall& call) {
    uint32_t code = uint32_t(call.methodNumber);
    switch (code) {
    case kSharedObjectFindLocal: findLocal(call); return;
    case kSharedObjectOpenLocal: openLocal(call); return;
    case kSharedObjectFindRemote: call.result = Raz1Value::null(); return;
    case kSharedObjectOpenLocalLegacy:
    case kSharedObjectOpenRemoteLegacy:
    case kSharedObjectOpenRemote:
        // Remote objects need a connection this player cannot make, and no
        // legacy content runs: the opening fails as a refused one does.
        call.result = Raz1Value::fromBool(false);
        reportSharedObjectFailed(call.player);
        return;
    case kSharedObjectDeleteAll:
    case kSharedObjectDiskUsage: domainCommand(call, code); return;
    default: break;
    }
    // The codes left over work on an object; a this value that is no face leaves the result
    // undefined.
    SharedObjectCore* core = coreOfFace(call.thisValue.isObject() ? call.thisValue.object() : nullptr);
    if (!core)
        return;
    switch (code) {
    case kSharedObjectFlush: {
        if (!core->persistent())
            return;
        Raz1Value arg = call.arg(0);
        double min = arg.isNumber() ? arg.numberValue() : 0;
        // Converting a double outside the int64_t range is undefined, so NaN and negative numbers
        // become 0 and large ones stop at 9.0e15. A fraction is cut off: 1500.7 asks for 1500
        // bytes.
        int64_t minDiskSpace = std::isnan(min) || min < 0 ? 0 : min > 9.0e15 ? int64_t(9.0e15) : int64_t(min);
        call.result = Raz1Value::fromBool(core->flush(minDiskSpace, SharedObjectCore::Limit::StorageLimit));
        return;
    }
    case kSharedObjectClose:
        // While a callback of this core runs, only a note is made; the list's next pass then
        // closes and deletes the core. Otherwise the object is just flushed and stays open.
        if (core->inCallback)
            core->closeDeferred = true;
        else
            core->close();
        return;
    case kSharedObjectSize: call.result = call.player->raz1()->newNumber(double(core->size())); return;
    case kSharedObjectClear:
        core->clearData();
        core->version = 0;
        // Forces the flush past its shortcut for unchanged objects. Unlimited skips the space
        // check, so a domain over its limit can still be cleared.
        core->dirty = true;
        core->flush(0, SharedObjectCore::Limit::Unlimited);
        return;
    case kSharedObjectConnect: call.result = Raz1Value::fromBool(false); return;
    default: return;  // send and fps belong to remote objects
    }
}

}  // namespace tuvo
