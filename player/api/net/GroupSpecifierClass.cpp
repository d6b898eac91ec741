// The natives of zarvel.net.GroupSpecifier (GroupSpecifier.as holds the
// rest): the caller's SWF version, which picks the specifier version, and
// the digest and random text of its options, from the peer-to-peer
// library's SHA-256 and the platform's secure random source.
#include <new>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "platform/linux/port/Sha256.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The most random bytes one call gives.
constexpr uint32_t kMaxRandomBytes = 32;

class GroupspecClass : public ClassClosure {
public:
    // Builds the class object in place, in memory from the collector that owns the dispatch table.
    // The table arrives as a void pointer because the native class entry keeps this function as a
    // plain integer.
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) GroupspecClass(t);
    }
    explicit GroupspecClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {
        createPrototype();
    }
};

// Shared by the digest and the random text. The count travels with the pointer, so the bytes may
// hold zeros; only the finished hex text is read as a C string.
ScriptValue hexText(MethodEnv* env, const uint8_t* bytes, size_t count) {
    std::string text = rtmfpHex({bytes, count});
    return stringToValue(env->core()->newStringFromUTF8CString(text.c_str()));
}

}  // namespace

void nativeClass_GroupspecClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&GroupspecClass::createClass);
    // The slots start right after the C++ object, so size and slot offset are one value, which has
    // to fit in 16 bits. Instances have no C++ type of their own, hence ScriptObject's size below.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(GroupspecClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_GroupSpecifier_swfVersion(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = static_cast<PlayerTopScope*>(env->toplevel())->callerSecurityContext();
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    // The caller's context comes first, then the version the player is running, and 0 when there
    // is neither.
    return intToValue(caller ? caller->swfVersion() : player ? player->runningSwfVersion() : 0);
}

ScriptValue native_GroupSpecifier_calcSHA256Digest(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The cast below dereferences the argument, so null and undefined must not get past this
    // check.
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("bytes");
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]))->bytes();
    // Every byte, wherever the position stands.
    uint8_t digest[Sha256Context::kDigestSize];
    Sha256Context sha;
    uint32_t length = bytes.length();
    // An empty array hashes as the empty message and still gives a full digest.
    sha.update(length ? bytes.data() : nullptr, length);
    sha.final(digest);
    return hexText(env, digest, sizeof digest);
}

ScriptValue native_GroupSpecifier_GetCryptoRandomString(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t n = uint32_t(env->core()->valueToNumber(argv[1]));
    // Too large a count is refused, not cut down: 32 fills the buffer exactly, 33 returns null.
    // The check has to stay ahead of the fill.
    if (n > kMaxRandomBytes)
        return kNullObject;
    uint8_t random[kMaxRandomBytes];
    // A count of 0 skips the random source; when the source fails, null goes back instead of the
    // unfilled buffer's contents.
    if (n > 0 && !rtmfpRandomBytes(random, n))
        return kNullObject;
    return hexText(env, random, n);
}

}  // namespace tuvo
