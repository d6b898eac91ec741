// The native side of tuvo.security.Digest: the algorithm chosen at
// construction and the ByteArray that collects the written bytes.
#pragma once

#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ByteArrayObject;
class MethodEnv;
struct NativeClassEntry;

// The algorithms, in the order their names are tested.
enum class DigestAlgorithm : uint8_t { None, Sha1, Sha256, Sha512, Md5 };

// The digest of length bytes into out (room for 64 bytes); the digest's
// length in bytes, or 0 when the algorithm is None or the library failed.
uint32_t computeDigest(DigestAlgorithm algorithm, const uint8_t* bytes, size_t length, uint8_t* out);

class DigestObject : public ScriptObject {
public:
    static void* create(void* classObject);
    DigestObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    DigestAlgorithm algorithm() const { return algorithm_; }
    void setAlgorithm(DigestAlgorithm a) { algorithm_ = a; }
    ScriptValue data() const { return data_.word(); }
    void setData(ScriptValue v) { data_.set(this, v); }
    // The collected bytes, or null when the data is no ByteArray (the
    // player's own users of a Digest read them here).
    ByteArrayObject* dataBytes();

private:
    DigestAlgorithm algorithm_ = DigestAlgorithm::None;
    ValueMember data_;
};

class DigestClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit DigestClass(DispatchTable* vt);
};

void nativeClass_DigestClass(NativeClassEntry& e);

ScriptValue native_Digest_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Digest_get__data(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Digest_set__data(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Digest_digest(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
