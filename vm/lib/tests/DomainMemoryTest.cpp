// Domain memory served by a ByteArray: the domain environment follows the
// array's bytes as they grow and move, falls back to its scratch memory when
// the array becomes too short or is taken away, and refuses what cannot
// serve.
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Toplevel.h"

namespace tuvo::test::domain_memory {

class DomainMemoryTest : public BuiltinScriptTest {
protected:
    ByteArrayObject* newByteArray(uint32_t length) {
        ClassClosure* c = toplevel->builtinClass(kClassByteArray);
        ScriptValue args[1] = {c->toValue()};
        ByteArrayObject* a = nullptr;
        EXPECT_EQ(thrown([&] {
                      a = static_cast<ByteArrayObject*>(objectOf(c->construct(0, args)));
                      a->bytes().setLengthFromSetter(length);
                  }),
                  0u);
        return keep(a);
    }
    ScriptDomainEnv* newEnv() {
        ScriptDomain* d = hold(ScriptDomain::create(core->loader(), core->builtinScriptDomain()));
        return hold(ScriptDomainEnv::create(core->loader(), d, toplevel->abcEnv()->domainEnv()));
    }
};

TEST_F(DomainMemoryTest, TheEnvironmentFollowsTheArraysBytes) {
    ScriptDomainEnv* env = newEnv();
    ASSERT_EQ(env->memoryBase(), env->scratchMemory());
    ByteArrayObject* a = newByteArray(2048);
    ASSERT_TRUE(env->setMemoryObject(a));
    EXPECT_EQ(env->memoryObject(), a);
    EXPECT_EQ(env->memoryBase(), a->bytes().data());
    EXPECT_EQ(env->memorySize(), 2048);
    // Growth moves the bytes; the environment hears of it.
    a->bytes().setLengthFromSetter(1 << 20);
    EXPECT_EQ(env->memoryBase(), a->bytes().data());
    EXPECT_EQ(env->memorySize(), 1 << 20);
    // While it serves, the array cannot become too short (RangeError 1506)
    // and the environment keeps its bytes.
    EXPECT_EQ(errorOf([&] { a->bytes().setLengthFromSetter(100); }), "RangeError 1506");
    EXPECT_EQ(env->memoryBase(), a->bytes().data());
    EXPECT_EQ(env->memorySize(), 1 << 20);

    // Another array replaces it; the first no longer moves the environment.
    ByteArrayObject* b = newByteArray(1024);
    ASSERT_TRUE(env->setMemoryObject(b));
    EXPECT_EQ(env->memoryBase(), b->bytes().data());
    a->bytes().setLengthFromSetter(1 << 16);
    EXPECT_EQ(env->memoryBase(), b->bytes().data());
    EXPECT_EQ(env->memorySize(), 1024);
    EXPECT_FALSE(a->bytes().hasSubscribers());

    // Null returns to the scratch memory.
    ASSERT_TRUE(env->setMemoryObject(nullptr));
    EXPECT_EQ(env->memoryObject(), nullptr);
    EXPECT_EQ(env->memoryBase(), env->scratchMemory());
    EXPECT_FALSE(b->bytes().hasSubscribers());
}

TEST_F(DomainMemoryTest, WhatCannotServeIsRefusedAndChangesNothing) {
    ScriptDomainEnv* env = newEnv();
    ByteArrayObject* a = newByteArray(2048);
    ASSERT_TRUE(env->setMemoryObject(a));
    // Shorter than 1024 bytes, or no ByteArray at all.
    EXPECT_FALSE(env->setMemoryObject(newByteArray(1023)));
    ScriptObject* plain = nullptr;
    ScriptValue args[1] = {toplevel->objectClass()->toValue()};
    EXPECT_EQ(thrown([&] { plain = keep(objectOf(toplevel->objectClass()->construct(0, args))); }), 0u);
    if (plain) {
        EXPECT_FALSE(env->setMemoryObject(plain));
    }
    EXPECT_EQ(env->memoryObject(), a);
    EXPECT_EQ(env->memoryBase(), a->bytes().data());
    // Two environments on one array both follow it.
    ScriptDomainEnv* other = newEnv();
    ASSERT_TRUE(other->setMemoryObject(a));
    a->bytes().setLengthFromSetter(1 << 18);
    EXPECT_EQ(env->memoryBase(), a->bytes().data());
    EXPECT_EQ(other->memoryBase(), a->bytes().data());
}

}  // namespace tuvo::test::domain_memory
