// The natives of SharedObject.as: getLocal and the static queries go to
// the dispatcher directly, the instance methods through invoke with their
// command codes, in the caller's security context.
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Bridge.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/storage/sharedobjects/RemoteSharedObject.h"
#include "player/storage/sharedobjects/SharedObjectCore.h"
#include "player/storage/sharedobjects/SharedObjectDispatch.h"
#include "player/storage/sharedobjects/SharedObjectList.h"
#include "player/storage/sharedobjects/SharedObjectObject.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// The casts here and in selfOf are unchecked: these natives must be bound to the SharedObject
// script class and run under a player's top scope.
PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
CorePlayer* playerOf(MethodEnv* env) { return scopeOf(env)->playerCore()->player(); }
SharedObjectObject* selfOf(ScriptValue* argv) { return static_cast<SharedObjectObject*>(objectOf(argv[0])); }

// A script value as a dispatcher argument: strings, numbers, Booleans and
// null as themselves, objects wrapped.
Raz1Value legacyArgument(PlayerTopScope* top, CorePlayer* player, ScriptValue v) {
    if (v == kUndefinedValue)
        return Raz1Value::undefined();
    if (isNull(v))
        return Raz1Value::null();
    if (isBooleanValue(v))
        return Raz1Value::fromBool(isTrueValue(v));
    if (isStringValue(v))
        return player->raz1()->stringFromVmString(stringOf(v));
    if (isIntegerValue(v) || isDoubleValue(v))
        return player->raz1()->newNumber(numberOf(v));
    (void)top;
    // Each conversion makes a new wrapper, so the same script object passed twice gives two
    // different legacy objects.
    Raz1Object* wrapper = Raz1Object::make(player);
    wrapper->setAs3Wrapper(v);
    return Raz1Value::fromObject(wrapper);
}

// Runs one command of the dispatcher in the caller's security context.
Raz1Value dispatch(MethodEnv* env, uint32_t code, Raz1Value thisValue, int32_t argc, Raz1Value* args) {
    PlayerTopScope* top = scopeOf(env);
    CorePlayer* player = playerOf(env);
    // The scope object must outlive the dispatcher call below: the caller's security context is in
    // force only while it exists.
    SecurityContextScope scope(player, top->callerSecurityContext());
    Raz1NativeCall call{};
    call.player = player;
    call.argc = argc;
    call.args = args;
    // Preset so that a command that sets no result answers undefined.
    call.result = Raz1Value::undefined();
    call.thisValue = thisValue;
    call.methodNumber = code;
    raz1DispatchSharedObject(call);
    return call.result;
}

// Raises a player error of the given built-in class and does not return, so callers need no return
// after it, and any state to be undone must be undone before the call.
[[noreturn]] void raise(MethodEnv* env, uint32_t errorClass, int32_t id, const char* a1 = nullptr,
                        const char* a2 = nullptr, const char* a3 = nullptr) {
    PlayerTopScope* top = scopeOf(env);
    ExecCore* core = top->core();
    auto text = [&](const char* s) { return s ? core->newStringFromUTF8CString(s) : nullptr; };
    top->playerCore()->raisePlayerError(top->builtinClass(errorClass), id, text(a1), text(a2), text(a3));
}

// SharedObject instances on which the dispatcher may work.
SharedObjectObject* validSelf(MethodEnv* env, ScriptValue* argv) {
    SharedObjectObject* self = selfOf(argv);
    // Remote objects fail here too, since openRemote gives them no face; methods that also serve
    // remote objects therefore test remote() before they call this.
    if (!self->face())
        raise(env, kClassError, kErrorSharedObjectInvalid);
    return self;
}

// Stops the call with a SecurityError when the networking mode is none. The message names the
// caller's content URL (an empty text without a caller context), then the API and the mode.
void checkNetworking(MethodEnv* env, const char* api) {
    CorePlayer* player = playerOf(env);
    if (player->contentContexts().networkingMode() != kNetworkingNone)
        return;
    SecurityContext* context = scopeOf(env)->callerSecurityContext();
    raise(env, kClassSecurityError, kErrorNetworkingNotAllowed, context ? context->contentUrl().text() : "", api,
          "none");
}

// A new SharedObject of the class, in the class's default encoding, with
// an empty data object.
ScriptValue newSharedObject(PlayerTopScope* top, ScriptValue classValue) {
    auto* cls = static_cast<SharedObjectClass*>(objectOf(classValue));
    ScriptValue made = cls->makeInstance();
    auto* instance = static_cast<SharedObjectObject*>(objectOf(made));
    // Copied at creation, so a later change of the class default leaves existing instances as they
    // are.
    instance->setObjectEncoding(cls->defaultObjectEncoding);
    instance->setData(static_cast<ObjectClass*>(top->objectClass())->createPlainObject());
    return made;
}

// The folders the do-not-back-up mark applies to: "#SharedObjects" in the
// base storage directory.
const char kBackupAttribute[] = "user.xdg.robots.backup";

// Gives the path with the base directory in front, since the attribute calls take a plain path and
// not one relative to the confined root. The folder is not created here. On false, out is
// untouched.
bool storeFolderOf(CorePlayer* player, std::string& out) {
    SharedObjectList* list = SharedObjectList::of(player);
    if (!list)
        return false;
    out = joinPath(list->roots().files().path(), "#SharedObjects");
    return true;
}

}  // namespace

// ---- static ----

ScriptValue native_SharedObject_getLocal(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* top = scopeOf(env);
    CorePlayer* player = playerOf(env);
    if (isNull(argv[1]))
        top->raiseNullArgumentError("name");
    checkNetworking(env, "SharedObject.getLocal");
    // A null path is passed as undefined, not as null. The find command gets the first three slots
    // (name, path, secure flag), and the same three go on to the open command below.
    Raz1Value args[4] = {legacyArgument(top, player, argv[1]),
                         isNull(argv[2]) ? Raz1Value::undefined() : legacyArgument(top, player, argv[2]),
                         Raz1Value::fromBool(isTrueValue(argv[3])), Raz1Value::undefined()};
    Raz1Value found = dispatch(env, kSharedObjectFindLocal, Raz1Value::undefined(), 3, args);
    // An object already open is answered with its existing script peer, so two getLocal calls for
    // it share one instance and one data object. A core without a script peer falls through to the
    // open command.
    if (found.isObject())
        if (SharedObjectCore* core = coreOfFace(found.object()))
            if (SharedObjectObject* peer = core->scriptPeer())
                return peer->toValue();
    ScriptValue made = newSharedObject(top, argv[0]);
    auto* instance = static_cast<SharedObjectObject*>(objectOf(made));
    // The face is attached before the open command runs, because that command receives the proxy
    // as its first argument; name, path and flag move up by one slot.
    Raz1Object* proxy = Raz1Object::make(player);
    proxy->setAs3Wrapper(made);
    instance->setFace(proxy);
    Raz1Value open[4] = {Raz1Value::fromObject(proxy), args[0], args[1], args[2]};
    if (!dispatch(env, kSharedObjectOpenLocal, Raz1Value::undefined(), 4, open).booleanValue()) {
        // Taking the face off first leaves the half-made instance invalid for validSelf; nothing
        // after raise would run.
        instance->setFace(nullptr);
        raise(env, kClassError, kErrorCannotCreateSharedObject);
    }
    return made;
}

ScriptValue native_SharedObject_openRemote(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* top = scopeOf(env);
    if (isNull(argv[1]))
        top->raiseNullArgumentError("name");
    checkNetworking(env, "SharedObject.getRemote");
    ScriptValue persistence = argv[3];
    if (!isBooleanValue(persistence) && !(isStringValue(persistence)))
        raise(env, kClassArgumentError, kErrorIncorrectType, "persistence", "String or Boolean");
    // A name or path with a NUL would be cut short there: it names no
    // object, as other bad names do not.
    for (ScriptValue text : {argv[1], argv[2], persistence})
        if (isStringValue(text) && stringOf(text)->indexOfChar(0) >= 0)
            raise(env, kClassError, kErrorCannotCreateSharedObject);
    ScriptValue made = newSharedObject(top, argv[0]);
    auto* instance = static_cast<SharedObjectObject*>(objectOf(made));
    StringUtf8Copy name(stringOf(argv[1]));
    std::string path = isStringValue(argv[2]) ? StringUtf8Copy(stringOf(argv[2])).c_str() : "";
    // A string counts as persistent whatever it holds, and so does true; only false gives an
    // object that is not persistent.
    bool persistent = isStringValue(persistence) || isTrueValue(persistence);
    // The instance owns the remote half, which is handed a plain pointer back to it.
    instance->setRemote(std::make_unique<RemoteSharedObject>(instance, playerOf(env), name.c_str(), path, persistent,
                                                             isTrueValue(argv[4])));
    return made;
}

// An argument that is null or not an object clears the handler in its place instead of raising.
// The order is changes, status, message.
ScriptValue native_SharedObject_bindRemote(MethodEnv*, int32_t, ScriptValue* argv) {
    auto functionOf = [](ScriptValue v) { return isObjectValue(v) && !isNull(v) ? objectOf(v) : nullptr; };
    selfOf(argv)->setRemoteHandlers(functionOf(argv[1]), functionOf(argv[2]), functionOf(argv[3]));
    return kUndefinedValue;
}

ScriptValue native_SharedObject_get_isRemote(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(selfOf(argv)->remote() != nullptr);
}

ScriptValue native_SharedObject_remote(MethodEnv* env, int32_t, ScriptValue* argv) {
    SharedObjectObject* self = selfOf(argv);
    RemoteSharedObject* remote = self->remote();
    if (!remote)
        raise(env, kClassError, kErrorSharedObjectInvalid);
    uint32_t code = uint32_t(integerPayload(argv[1]));
    auto* args = isObjectValue(argv[2]) && !isNull(argv[2]) ? static_cast<ArrayObject*>(objectOf(argv[2])) : nullptr;
    // Reading past the end of the array, or with no array at all, gives undefined, so the cases
    // below need no length checks.
    auto arg = [&](uint32_t i) { return args && i < args->getLength() ? args->get(i) : kUndefinedValue; };
    switch (code) {
    case kSharedObjectConnect: {
        ScriptValue c = arg(0);
        ClassClosure* connections = scopeOf(env)->playerClass(kPlayerNetConnection);
        // The cast is done only after the instance check against the NetConnection class; anything
        // else reaches connect as a null connection.
        auto* connection = isObjectValue(c) && !isNull(c) && connections && connections->isInstance(c)
                               ? static_cast<NetConnectionObject*>(objectOf(c))
                               : nullptr;
        return boolToValue(remote->connect(connection, arg(1)));
    }
    case kSharedObjectSend:
        remote->send(args);
        return kUndefinedValue;
    case kSharedObjectClose:
        remote->close();
        return kUndefinedValue;
    case kSharedObjectFps: {
        ScriptValue n = arg(0);
        // A value that is not a number is passed on as -1.
        remote->setFps(isIntegerValue(n) || isDoubleValue(n) ? numberOf(n) : -1);
        return kUndefinedValue;
    }
    default:
        return kUndefinedValue;
    }
}

namespace {

// Shared by deleteAll and getDiskUsage. An answer that is not a number, such as the undefined that
// dispatch presets, is raised as an unavailable feature; a number is cut to an int32_t.
int32_t domainQuery(MethodEnv* env, ScriptValue url, uint32_t code) {
    PlayerTopScope* top = scopeOf(env);
    if (isNull(url))
        top->raiseNullArgumentError("url");
    Raz1Value args[1] = {legacyArgument(top, playerOf(env), url)};
    Raz1Value answer = dispatch(env, code, Raz1Value::undefined(), 1, args);
    if (!answer.isNumber())
        raise(env, kClassIllegalOperationError, kErrorFeatureUnavailable);
    return int32_t(answer.numberValue());
}

}  // namespace

ScriptValue native_SharedObject_deleteAll(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(domainQuery(env, argv[1], kSharedObjectDeleteAll));
}

ScriptValue native_SharedObject_getDiskUsage(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(domainQuery(env, argv[1], kSharedObjectDiskUsage));
}

ScriptValue native_SharedObject_get_defaultObjectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(static_cast<SharedObjectClass*>(objectOf(argv[0]))->defaultObjectEncoding);
}

ScriptValue native_SharedObject_set_defaultObjectEncoding(MethodEnv*, int32_t, ScriptValue* argv) {
    // Any value is kept; an instance takes it when made.
    static_cast<SharedObjectClass*>(objectOf(argv[0]))->defaultObjectEncoding = uint32_t(integerPayload(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SharedObject_get_preventBackupImpl(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* cls = static_cast<SharedObjectClass*>(objectOf(argv[0]));
    std::string folder;
    // At most seven bytes are read, leaving one for the terminator that getxattr does not write.
    // The five bytes of "false" give n = 5 and value[5] = 0, so the comparison holds and backup is
    // reported as prevented. A value longer than seven bytes makes the call fail, and the class
    // flag answers.
    char value[8];
    if (storeFolderOf(playerOf(env), folder)) {
        ssize_t n = getxattr(folder.c_str(), kBackupAttribute, value, sizeof value - 1);
        if (n >= 0) {
            value[n] = 0;
            return boolToValue(std::strcmp(value, "false") == 0);
        }
    }
    return boolToValue(cls->preventBackup);
}

ScriptValue native_SharedObject_set_preventBackupImpl(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* cls = static_cast<SharedObjectClass*>(objectOf(argv[0]));
    // Set first, and whatever the attribute calls below return, because the getter falls back to
    // this flag.
    cls->preventBackup = isTrueValue(argv[1]);
    std::string folder;
    // Where the file system keeps no user attributes only the value stays.
    if (storeFolderOf(playerOf(env), folder)) {
        // Length 5 leaves out the terminator, and flag 0 lets the call both create and replace the
        // attribute. Turning prevention off removes it, after which the getter finds none and
        // answers the flag, now false.
        if (cls->preventBackup)
            setxattr(folder.c_str(), kBackupAttribute, "false", 5, 0);
        else
            removexattr(folder.c_str(), kBackupAttribute);
    }
    return kUndefinedValue;
}

// ---- instance ----

ScriptValue native_SharedObject_get_data(MethodEnv* env, int32_t, ScriptValue* argv) {
    SharedObjectObject* self = selfOf(argv);
    // Made on the first read when no data object is set, and kept, so later reads return the same
    // object.
    if (!self->data())
        self->setData(static_cast<ObjectClass*>(scopeOf(env)->objectClass())->createPlainObject());
    return self->data()->toValue();
}

ScriptValue native_SharedObject_get_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (selfOf(argv)->remote())
        return uintToValue(selfOf(argv)->objectEncoding());
    return uintToValue(validSelf(env, argv)->objectEncoding());
}

ScriptValue native_SharedObject_set_objectEncoding(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t encoding = uint32_t(integerPayload(argv[1]));
    // Only 0 and 3 are accepted here, while the class default takes any number, so an instance can
    // start with a value this setter would refuse.
    if (encoding != 0 && encoding != 3)
        raise(env, kClassArgumentError, kErrorNotAcceptedValue, "objectEncoding");
    SharedObjectObject* self = selfOf(argv);
    if (self->remote()) {
        // A remote object's encoding is fixed while it has a connection; before that it can still
        // be chosen.
        if (self->remote()->connection())
            raise(env, kClassReferenceError, kErrorWriteToReadOnly, "objectEncoding", "zarvel.net::SharedObject");
        self->setObjectEncoding(encoding);
        return kUndefinedValue;
    }
    self = validSelf(env, argv);
    SharedObjectCore* core = self->core();
    if (core && !core->isLocal())
        raise(env, kClassReferenceError, kErrorWriteToReadOnly, "objectEncoding", "zarvel.net::SharedObject");
    self->setObjectEncoding(encoding);
    return kUndefinedValue;
}

ScriptValue native_SharedObject_get_client(MethodEnv*, int32_t, ScriptValue* argv) {
    SharedObjectObject* self = selfOf(argv);
    return self->client() ? self->client()->toValue() : self->toValue();
}

ScriptValue native_SharedObject_set_client(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        raise(env, kClassTypeError, kErrorInvalidParameter);
    SharedObjectObject* self = selfOf(argv);
    ScriptObject* client = objectOf(argv[1]);
    // The object itself is stored as null, which the getter turns back into the object, so the
    // instance does not end up referring to itself.
    self->setClient(client == self ? nullptr : client);
    return kUndefinedValue;
}

ScriptValue native_SharedObject_setDirty(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNull(argv[1]))
        scopeOf(env)->raiseNullArgumentError("propertyName");
    SharedObjectObject* self = selfOf(argv);
    if (!self->remote())
        self = validSelf(env, argv);
    StringUtf8Copy name(stringOf(argv[1]));
    // Bit 0 is added and the other bits of the entry stay; a first change creates the entry, so 0
    // becomes 1. The length is passed so that a name with an embedded NUL is kept whole.
    self->changeMap()[std::string(name.c_str(), size_t(name.length()))] |= 1;
    if (RemoteSharedObject* remote = self->remote())
        remote->markChanged();
    if (SharedObjectCore* core = self->core()) {
        // The two flags are independent: a persistent core becomes dirty, a non-local one gets a
        // pending change, and a core that is both gets both.
        if (core->persistent())
            core->dirty = true;
        if (!core->isLocal())
            core->changesPending = true;
    }
    return kUndefinedValue;
}

namespace {

// Both invoke natives end here. Without a face the command runs with an undefined this value, so
// validity is left to the dispatcher instead of being checked with validSelf.
ScriptValue invokeWith(MethodEnv* env, SharedObjectObject* self, uint32_t code, int32_t argc, const ScriptValue* argv) {
    PlayerTopScope* top = scopeOf(env);
    CorePlayer* player = playerOf(env);
    // At most a few arguments are read; the rest are dropped unconverted.
    constexpr int32_t kMaxArguments = 8;
    Raz1Value args[kMaxArguments];
    // With argc 10, eight arguments are converted and 8 is passed as the count, so the count
    // matches the array.
    int32_t n = argc < kMaxArguments ? argc : kMaxArguments;
    for (int32_t i = 0; i < n; ++i)
        args[i] = legacyArgument(top, player, argv[i]);
    Raz1Value thisValue = self->face() ? Raz1Value::fromObject(self->face()) : Raz1Value::undefined();
    Raz1Value answer = dispatch(env, code, thisValue, n, args);
    return Raz1Bridge::primitiveToScriptValue(top->core(), answer);
}

}  // namespace

ScriptValue native_SharedObject_invoke(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    uint32_t code = uint32_t(integerPayload(argv[1]));
    // The count includes the command code but not the receiver, so for a code and two values argc
    // is 3: two are passed on, starting at argv[2].
    return invokeWith(env, selfOf(argv), code, argc - 1, argv + 2);
}

ScriptValue native_SharedObject_invokeWithArgsArray(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t code = uint32_t(integerPayload(argv[1]));
    std::vector<ScriptValue> values;
    // Anything but an object gives an empty list. Keep the bound of 8 in step with kMaxArguments
    // in invokeWith, which would drop further elements anyway.
    if (isObjectValue(argv[2])) {
        ScriptObject* array = objectOf(argv[2]);
        uint32_t length = array->getLength();
        for (uint32_t i = 0; i < length && i < 8; ++i)
            values.push_back(array->getIndexProperty(i));
    }
    return invokeWith(env, selfOf(argv), code, int32_t(values.size()), values.data());
}

}  // namespace tuvo
