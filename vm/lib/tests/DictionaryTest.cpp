// Dictionary keys and collection: a weak dictionary lets its key objects
// die and drops their entries; a strong one keeps them alive.
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

#include "BuiltinClassNumbers.h"

#include <algorithm>
#include <vector>

#include "vm/builtins/DictionaryClass.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo::test {
namespace {

class DictionaryTest : public BuiltinScriptTest {
protected:
    DictionaryObject* newDictionary(ScriptValue weakKeys) {
        ClassClosure* c = toplevel->builtinClass(kClassDictionary);
        ScriptValue args[2] = {c->toValue(), weakKeys};
        DictionaryObject* d = nullptr;
        ScriptValue failure = thrown([&] { d = static_cast<DictionaryObject*>(objectOf(c->construct(1, args))); });
        EXPECT_EQ(failure, 0u);
        return hold(d);
    }

    // The keys enumeration yields.
    static std::vector<ScriptValue> keysOf(DictionaryObject* d) {
        std::vector<ScriptValue> keys;
        for (int32_t i = d->nextNameIndex(0); i; i = d->nextNameIndex(i))
            keys.push_back(d->nextName(i));
        return keys;
    }
};

// Objects stored as keys in a frame that returns: nothing but the
// dictionary refers to them afterwards.
__attribute__((noinline)) void addDyingKeys(Toplevel* toplevel, DictionaryObject* d, int n) {
    for (int i = 0; i < n; i++) {
        ScriptObject* key = ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype());
        d->setKeyProperty(key->toValue(), intToValue(i));
    }
}

TEST_F(DictionaryTest, WeakKeysGoAwayAfterACollectionStrongKeysStay) {
    DictionaryObject* weak = newDictionary(kTrueValue);
    DictionaryObject* strong = newDictionary(kFalseValue);
    ASSERT_TRUE(weak && strong);
    EXPECT_TRUE(weak->entries()->weakKeys());
    EXPECT_FALSE(strong->entries()->weakKeys());
    ScriptObject* kept = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype()));
    weak->setKeyProperty(kept->toValue(), kTrueValue);
    // A string key is never weak.
    weak->setKeyProperty(core->internStringLatin1("name")->toValue(), kTrueValue);
    addDyingKeys(toplevel, weak, 50);
    addDyingKeys(toplevel, strong, 50);
    EXPECT_EQ(keysOf(weak).size(), 52u);
    clearStackBelow();
    gc->collect();
    gc->collect();

    std::vector<ScriptValue> keys = keysOf(weak);
    // The conservative stack scan may keep a stray key alive; the rest are
    // gone, and their entries with them.
    EXPECT_LT(keys.size(), 10u);
    EXPECT_NE(std::find(keys.begin(), keys.end(), kept->toValue()), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), core->internStringLatin1("name")->toValue()), keys.end());
    for (ScriptValue k : keys)
        EXPECT_NE(k, kUndefinedValue);
    // Enumeration removed the dead entries from the table itself.
    const ValueHashtable& table = weak->entries()->table;
    uint32_t live = 0;
    for (uint32_t e = 0; e < table.capacityPairs(); e++) {
        ScriptValue k = table.rawKey(e);
        live += k != 0 && k != kUndefinedValue;
    }
    EXPECT_EQ(live, keys.size());
    EXPECT_EQ(weak->getKeyProperty(kept->toValue()), kTrueValue);

    // The strong dictionary kept every key object, and each still finds its
    // value.
    keys = keysOf(strong);
    ASSERT_EQ(keys.size(), 50u);
    std::vector<int64_t> values;
    for (ScriptValue k : keys) {
        ASSERT_TRUE(isObjectValue(k));
        values.push_back(integerPayload(strong->getKeyProperty(k)));
    }
    std::sort(values.begin(), values.end());
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(values[size_t(i)], i);
}

// An instance made without running the constructor gets a strong table
// when it is first used.
TEST_F(DictionaryTest, WithoutInitTheTableIsStrong) {
    ClassClosure* c = toplevel->builtinClass(kClassDictionary);
    auto* d = hold(static_cast<DictionaryObject*>(DictionaryObject::create(c)));
    ScriptObject* key = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype()));
    d->setKeyProperty(key->toValue(), intToValue(5));
    EXPECT_FALSE(d->entries()->weakKeys());
    EXPECT_EQ(d->getKeyProperty(key->toValue()), intToValue(5));
    EXPECT_TRUE(d->hasKeyProperty(key->toValue()));
    EXPECT_TRUE(d->deleteKeyProperty(key->toValue()));
    EXPECT_FALSE(d->hasKeyProperty(key->toValue()));
}

}  // namespace
}  // namespace tuvo::test
