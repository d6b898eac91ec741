/*
 * Gives scripts a message digest over a ByteArray, using OpenSSL's EVP functions. The constructor
 * turns the algorithm's name into an enum value on the object, scripts read and replace the byte
 * array through the data accessors, and digest() hashes the array's whole content into a new
 * ByteArray. The object keeps no running hash state, so each digest starts from the first byte
 * again. The class entry at the end gives the VM the sizes and the function that creates the
 * class.
 */
#include "player/api/utils/DigestObject.h"

#include <new>

#include <openssl/evp.h>

#include "BuiltinClassNumbers.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Runs parallel to kAlgorithms: the constructor uses the index of the matching name to pick the
// algorithm, so both lists must keep the same order and length.
const char* const kAlgorithmNames[] = {"SHA-1", "SHA-256", "SHA-512", "MD5"};
constexpr DigestAlgorithm kAlgorithms[] = {DigestAlgorithm::Sha1, DigestAlgorithm::Sha256, DigestAlgorithm::Sha512,
                                           DigestAlgorithm::Md5};

const EVP_MD* mdOf(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::Sha1: return EVP_sha1();
    case DigestAlgorithm::Sha256: return EVP_sha256();
    case DigestAlgorithm::Sha512: return EVP_sha512();
    case DigestAlgorithm::Md5: return EVP_md5();
    case DigestAlgorithm::None: break;
    }
    return nullptr;
}

DigestObject* digestOf(ScriptValue receiver) { return static_cast<DigestObject*>(objectOf(receiver)); }

}  // namespace

// Answers the number of bytes written, or 0 on failure, including for DigestAlgorithm::None. No
// digest here is empty (the shortest, MD5, has 16 bytes), so 0 is free to mean failure. The buffer
// must have room for the largest digest, 64 bytes for SHA-512.
uint32_t computeDigest(DigestAlgorithm algorithm, const uint8_t* bytes, size_t length, uint8_t* out) {
    const EVP_MD* md = mdOf(algorithm);
    unsigned int written = 0;
    if (!md || EVP_Digest(bytes, length, out, &written, md, nullptr) != 1)
        return 0;
    return written;
}

void* DigestObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) DigestObject(it, c->prototype());
}

bool DigestObject::gcTrace(GC* gc, size_t cursor) {
    // The byte array is held in a field of the native object, so it is marked here before the base
    // class traces the rest.
    gc->markValue(data_.word());
    return ScriptObject::gcTrace(gc, cursor);
}

ByteArrayObject* DigestObject::dataBytes() { return byteArrayOf(toplevel(), data_.word()); }

void* DigestClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) DigestClass(t);
}

DigestClass::DigestClass(DispatchTable* vt) : ClassClosure(vt, &DigestObject::create) { createPrototype(); }

void nativeClass_DigestClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&DigestClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(DigestClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(DigestObject));
}

// The name must be one of the four exactly (case counts).
ScriptValue native_Digest_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    // argv[0] is the receiver, so the script's first argument is argv[1].
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("algorithm");
    String* name = stringOf(argv[1]);
    for (size_t i = 0; i < sizeof(kAlgorithms) / sizeof(kAlgorithms[0]); ++i) {
        if (name->equalsLatin1(kAlgorithmNames[i])) {
            digestOf(argv[0])->setAlgorithm(kAlgorithms[i]);
            return kUndefinedValue;
        }
    }
    env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "algorithm");
}

ScriptValue native_Digest_get__data(MethodEnv*, int32_t, ScriptValue* argv) { return digestOf(argv[0])->data(); }

ScriptValue native_Digest_set__data(MethodEnv*, int32_t, ScriptValue* argv) {
    digestOf(argv[0])->setData(argv[1]);
    return kUndefinedValue;
}

// Every collected byte, from 0 to the length whatever the position; the
// collected bytes stay, so a later digest covers later writes too.
ScriptValue native_Digest_digest(MethodEnv* env, int32_t, ScriptValue* argv) {
    DigestObject* self = digestOf(argv[0]);
    ByteArrayObject* data = self->dataBytes();
    if (!data)
        return kNullObject;
    if (self->algorithm() == DigestAlgorithm::None)
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "algorithm");
    uint8_t digest[EVP_MAX_MD_SIZE];
    ByteArrayCore& bytes = data->bytes();
    uint32_t length = computeDigest(self->algorithm(), bytes.data(), bytes.length(), digest);
    if (length == 0)
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError), kErrorOperationFailed);
    ByteArrayObject* result = newByteArray(env->toplevel());
    result->bytes().write(digest, length);
    // Writing leaves the position after the last byte. It goes back to 0 so that a script reads
    // the digest from its start.
    result->bytes().setPosition(0);
    return result->toValue();
}

}  // namespace tuvo
