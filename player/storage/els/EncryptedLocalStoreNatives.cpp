// The natives of EncryptedLocalStore.as: the caller's "fileAppstore"
// privilege first, then the store of the application's data directory
// (ElsFileStore), read afresh for every call so that two players of one
// application never work on stale records.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/base/PlatformFileSystem.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/ApplicationSecurityHost.h"
#include "player/storage/els/ElsFileStore.h"
#include "player/storage/files/FileObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

class EncryptedLocalStoreClass final : public ClassClosure {
public:
    // Builds the class object in place, in memory taken from the collector that owns the dispatch
    // table; an ordinary new would put it where the collector does not look.
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) EncryptedLocalStoreClass(t);
    }
    // Passes createPlainInstance, so instances carry no native fields. The instance size given in
    // nativeClass_EncryptedLocalStoreClass() relies on this and has to change together with it.
    explicit EncryptedLocalStoreClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {
        createPrototype();
    }
};

// A null string becomes the empty string, so callers need no null test of their own. The length is
// passed on explicitly, which keeps a zero byte inside the text from cutting it short.
std::string textOf(String* s) {
    if (!s)
        return {};
    StringUtf8Copy c(s);
    return std::string(c.c_str(), size_t(c.length()));
}

// The store and the identity of the calling application, after the
// privilege check; false (with the status) when there is none.
bool storeOf(MethodEnv* env, std::unique_ptr<ElsFileStore>& store, ElsIdentity& who) {
    checkFilePrivilege(env, "fileAppstore");
    auto* core = static_cast<PlayerVMCore*>(env->core());
    ZarvelString base;
    PlatformFileSystem* fs = core->player()->fileSystem();
    if (!fs || !fs->documentsDirectory(base))
        return false;
    // Without a host object the identifier stays empty and the store is still made; false comes
    // back just for a missing file system or documents directory. The natives below all turn that
    // false into kElsOutOfMemory.
    if (ApplicationSecurityHost* host = core->hostObject())
        who.applicationId = textOf(host->applicationId());
    store = std::make_unique<ElsFileStore>(ConfinedRoot(base.c_str()), who.applicationId);
    return true;
}

}  // namespace

void nativeClass_EncryptedLocalStoreClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&EncryptedLocalStoreClass::createClass);
    // Size and slot offset are one value because the slots start right behind the C++ object. A
    // field added to the class therefore moves them along, as long as the size fits in 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(EncryptedLocalStoreClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_EncryptedLocalStore_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    // Content of version 15 and later has the store.
    auto* core = static_cast<PlayerVMCore*>(env->core());
    return boolToValue(core->player()->runningSwfVersion() > 14);
}

ScriptValue native_EncryptedLocalStore_setItemNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    // Tested before the privilege, so content of version 14 gets kElsNotSupported whatever its
    // rights, while version 15 goes on to storeOf().
    if (core->player()->runningSwfVersion() <= 14)
        return uintToValue(kElsNotSupported);
    std::unique_ptr<ElsFileStore> store;
    ElsIdentity who;
    if (!storeOf(env, store, who))
        return uintToValue(kElsOutOfMemory);
    std::string digest;
    // Just a strongly bound item needs the application's hash. When there is no host or no hash,
    // the call ends here, before setItem(), so no item is left behind without its digest.
    if (isTrueValue(argv[3])) {
        ApplicationSecurityHost* host = core->hostObject();
        digest = host ? textOf(host->applicationHash()) : "";
        if (digest.empty())
            return uintToValue(kElsDigestComputationError);
    }
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(objectOf(argv[2]))->bytes();
    // Copies the whole array from its first byte, wherever its read position stands. argv[2] has
    // to hold a ByteArray by now.
    std::vector<uint8_t> data(bytes.data(), bytes.data() + bytes.length());
    return uintToValue(store->setItem(textOf(stringOf(argv[1])), data, who, isTrueValue(argv[3]), digest));
}

ScriptValue native_EncryptedLocalStore_getItemNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::unique_ptr<ElsFileStore> store;
    ElsIdentity who;
    if (!storeOf(env, store, who))
        return uintToValue(kElsOutOfMemory);
    std::vector<uint8_t> data;
    std::string digest;
    ElsStatus status = store->getItem(textOf(stringOf(argv[1])), who, data, digest);
    // The caller's array is filled just for a successful read that found bytes. An item of zero
    // length returns kElsOk and leaves the array as it came.
    if (status == kElsOk && !data.empty()) {
        ByteArrayCore& bytes = static_cast<ByteArrayObject*>(objectOf(argv[2]))->bytes();
        // The length is set before the write pointer is taken, because growing an array can move
        // its storage.
        bytes.setLength(uint32_t(data.size()));
        std::memcpy(bytes.dataForWrite(), data.data(), data.size());
        // Back to the start, so that the caller reads the item from its first byte.
        bytes.setPosition(0);
    }
    return uintToValue(status);
}

ScriptValue native_EncryptedLocalStore_removeItemNative(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::unique_ptr<ElsFileStore> store;
    ElsIdentity who;
    if (!storeOf(env, store, who))
        return uintToValue(kElsOutOfMemory);
    return uintToValue(store->removeItem(textOf(stringOf(argv[1])), who));
}

ScriptValue native_EncryptedLocalStore_resetNative(MethodEnv* env, int32_t, ScriptValue*) {
    std::unique_ptr<ElsFileStore> store;
    ElsIdentity who;
    if (!storeOf(env, store, who))
        return uintToValue(kElsOutOfMemory);
    return uintToValue(store->reset(who));
}

}  // namespace tuvo
