// The natives of tuvo.security.Encryption: AES-CBC without padding over
// whole blocks (OpenSSL's AES, every step's result checked: a failure
// raises and leaves no bytes behind), and random bytes from the player's
// secure source.
#include <cstring>
#include <memory>
#include <new>

#include <openssl/evp.h>

#include "BuiltinClassNumbers.h"
#include "platform/linux/port/PlatformRandom.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

enum class CipherDirection { Encrypt, Decrypt };

constexpr uint32_t kAesBlockBytes = 16;

[[noreturn]] void raiseOperationFailed(MethodEnv* env) {
    static_cast<PlayerVMCore*>(env->core())
        ->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), kErrorOperationFailed);
}

ByteArrayObject* byteArrayArgument(ScriptValue v) {
    return isNullOrUndefined(v) ? nullptr : static_cast<ByteArrayObject*>(objectOf(v));
}

// The checks in their order: nulls (data, key, iv), then the key's, the
// iv's and the data's lengths. Answers the cipher of the key's size.
const EVP_CIPHER* checkEncryptionArguments(MethodEnv* env, ByteArrayObject* data, ByteArrayObject* key,
                                           ByteArrayObject* iv) {
    Toplevel* toplevel = env->toplevel();
    if (!data)
        toplevel->raiseNullArgumentError("data");
    if (!key)
        toplevel->raiseNullArgumentError("key");
    if (!iv)
        toplevel->raiseNullArgumentError("iv");
    const EVP_CIPHER* cipher = nullptr;
    switch (key->bytes().length()) {
    case 16: cipher = EVP_aes_128_cbc(); break;
    case 24: cipher = EVP_aes_192_cbc(); break;
    case 32: cipher = EVP_aes_256_cbc(); break;
    default: toplevel->raiseArgumentErrorNamed(kErrorInvalidArgument, "key.length");
    }
    if (iv->bytes().length() != kAesBlockBytes)
        toplevel->raiseArgumentErrorNamed(kErrorInvalidArgument, "iv.length");
    if (data->bytes().length() % kAesBlockBytes != 0)
        toplevel->raiseArgumentErrorNamed(kErrorInvalidArgument, "data.length");
    return cipher;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The whole of data (from 0, whatever its position) through the cipher;
// the iv is read from its start and its position left at 16.
ScriptValue runAesCipher(MethodEnv* env, ScriptValue* argv, CipherDirection direction) {
    ByteArrayObject* data = byteArrayArgument(argv[1]);
    ByteArrayObject* key = byteArrayArgument(argv[2]);
    ByteArrayObject* iv = byteArrayArgument(argv[3]);
    const EVP_CIPHER* cipher = checkEncryptionArguments(env, data, key, iv);
    uint8_t ivBlock[kAesBlockBytes];
    iv->bytes().setPosition(0);
    iv->bytes().read(ivBlock, kAesBlockBytes);

    uint32_t length = data->bytes().length();
    ByteArrayObject* result = newByteArray(env->toplevel());
    result->bytes().setLength(length);
    if (length == 0)
        return result->toValue();
    uint8_t* out = result->bytes().dataForWrite();
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    int enc = direction == CipherDirection::Encrypt ? 1 : 0;
    int written = 0;
    int tail = 0;
    bool ok = context && EVP_CipherInit_ex(context.get(), cipher, nullptr, key->bytes().data(), ivBlock, enc) == 1 &&
              EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
              EVP_CipherUpdate(context.get(), out, &written, data->bytes().data(), int(length)) == 1 &&
              EVP_CipherFinal_ex(context.get(), out + written, &tail) == 1 && uint32_t(written + tail) == length;
    if (!ok) {
        std::memset(out, 0, length);
        raiseOperationFailed(env);
    }
    return result->toValue();
}

}  // namespace

class EncryptionClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) EncryptionClass(t);
    }
    explicit EncryptionClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
        createPrototype();
    }
};

void nativeClass_EncryptionClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&EncryptionClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(EncryptionClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_Encryption_encrypt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return runAesCipher(env, argv, CipherDirection::Encrypt);
}

ScriptValue native_Encryption_decrypt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return runAesCipher(env, argv, CipherDirection::Decrypt);
}

// Every byte comes from the secure source, or the call raises: a short
// read never leaves predictable bytes behind.
ScriptValue native_Encryption_getRandomBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto length = uint32_t(env->core()->valueToInt32(argv[1]));
    ByteArrayObject* result = newByteArray(env->toplevel());
    result->bytes().setLength(length);
    if (length > 0) {
        SecureRandomSource source;
        if (source.fill(result->bytes().dataForWrite(), length) != kSecureRandomOk) {
            result->bytes().setLength(0);
            raiseOperationFailed(env);
        }
    }
    return result->toValue();
}

}  // namespace tuvo
