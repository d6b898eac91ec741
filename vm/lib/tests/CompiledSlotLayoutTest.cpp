// The slot offsets the ahead-of-time translator works out from a block's
// class declarations (compiled code reads and writes typed fields at them)
// against the layout the VM gives the same classes when it loads the block.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "tools/aot/BlockClasses.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledSites.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

class CompiledSlotLayoutTest : public BuiltinScriptTest {};

// Every width in mixed declaration order, a chain of subclasses, constants,
// a class whose base is Object with no slots and one below it; a dynamic
// class and a sealed class on a dynamic base (whose instances hold a
// property table), where the translator gives no offset.
const char* const kClasses = R"(
class Mixed {
    public var count:int = -3;
    public var ratio:Number = 0.5;
    public var label:String = "m";
    public var on:Boolean = true;
    public var mask:uint = 7;
    public var other:Object;
    public static var shared:Number = 1;
    public var scale:Number = 2.25;
    public const fixed:int = 4;
    public var small:float;
    public var any:*;
}
class Deeper extends Mixed {
    public var extra:Number = 1.5;
    public var tag:int = 7;
    public var flag:Boolean;
    public var node:Mixed;
}
class Deepest extends Deeper {
    public var last:uint = 9;
    public var more:Number;
}
class Empty {}
class AfterEmpty extends Empty {
    public var value:Number = 11;
    public var index:int = 12;
}
dynamic class Loose {
    public var weight:Number = 3;
}
class OnLoose extends Loose {
    public var density:Number = 0.25;
}
var made:Array = [new Mixed(), new Deeper(), new Deepest(), new AfterEmpty(), new Loose(), new OnLoose()];
out = "ran";
)";

TEST_F(CompiledSlotLayoutTest, TheTranslatorsOffsetsAreTheVMsLayout) {
    ASSERT_EQ(run(kClasses), "ran");
    const abc::AbcFile f = abc::readAbc(blocks.back()->bytes);
    aot::BlockClasses classes(f, aot::BlockKind::Program);
    AbcPool* pool = lastScript->abcEnv()->pool();
    int predicted = 0;
    for (size_t c = 0; c < f.instances.size(); ++c) {
        std::string name = f.strings[f.multinames[f.instances[c].name].name];
        Traits* t = pool->classAt(uint32_t(c))->instanceTraits();
        t->resolveAll(toplevel);
        bool expectOffsets = name != "Loose" && name != "OnLoose";
        for (const abc::Trait& trait : f.instances[c].traits) {
            if (trait.kind != abc::TK_Slot && trait.kind != abc::TK_Const)
                continue;
            Multiname m;
            pool->multinameAt(trait.name, m);
            Binding b = t->bindings()->findBinding(m.name, m.namespaceAt(0));
            ASSERT_NE(b, Binding(0)) << name;
            uint32_t actual = t->bindings()->slot(bindingIndex(b)).offset();
            uint32_t expected = classes.expectedSlotOffset(int(c), trait.name);
            std::string where = name + "." + utf8(m.name);
            if (expectOffsets) {
                EXPECT_EQ(expected, actual) << where;
                ++predicted;
            } else {
                EXPECT_EQ(expected, 0u) << where;
            }
        }
        // Inherited slots are where the base has them.
        for (size_t base = 0; base < f.instances.size(); ++base) {
            if (base == c || !expectOffsets || !t->isSubtypeOf(pool->classAt(uint32_t(base))->instanceTraits()))
                continue;
            for (const abc::Trait& trait : f.instances[base].traits) {
                if (trait.kind == abc::TK_Slot || trait.kind == abc::TK_Const) {
                    EXPECT_EQ(classes.expectedSlotOffset(int(c), trait.name),
                              classes.expectedSlotOffset(int(base), trait.name))
                        << name;
                }
            }
        }
    }
    EXPECT_EQ(predicted, 18);
}

// A site whose generated code reads at a fixed offset takes its inline path
// only for receivers whose slot is there: any other receiver is served by
// the late-bound routine and leaves the inline key empty.
TEST_F(CompiledSlotLayoutTest, ASiteServesItsFixedOffsetOnlyWhereTheSlotIs) {
    ASSERT_EQ(run("class Mixed { public var count:int = -3; public var ratio:Number = 0.5; }\n"
                  "var made:Mixed = new Mixed();\nout = \"ran\";\n"),
              "ran");
    AbcPool* pool = lastScript->abcEnv()->pool();
    ScriptObject* g = lastScript->global();
    Multiname made, ratio;
    for (uint32_t i = 1; i < pool->multinameCount(); ++i) {
        Multiname m;
        pool->multinameAt(i, m);
        if (m.name && utf8(m.name) == "made")
            made = m;
        if (m.name && utf8(m.name) == "ratio")
            ratio = m;
    }
    ScriptValue receiver = toplevel->getProperty(g->toValue(), made, g->dispatchTable());
    ASSERT_TRUE(isObjectValue(receiver));
    ScriptObject* object = objectOf(receiver);
    Traits* t = object->traits();
    Binding b = t->bindings()->findBinding(ratio.name, ratio.namespaceAt(0));
    uint32_t offset = t->bindings()->slot(bindingIndex(b)).offset();
    auto* sites = keep(static_cast<CompiledSite*>(gc->alloc(2 * sizeof(CompiledSite), AllocZeroed | AllocWithPointers)));
    SiteContext c{lastScript, sites};
    struct Case {
        uint32_t at;
        bool inlinePath;
    } cases[] = {{offset, true}, {offset + 8, false}, {offset - 4, false}};
    for (const Case& k : cases) {
        CompiledSite& s = sites[0];
        s = CompiledSite{};
        ScriptValue v = siteGet(c, ratio, receiver, &s, aotSiteKindAt(kSiteNumber, k.at));
        EXPECT_EQ(numberOf(v), 0.5) << k.at;
        EXPECT_EQ(s.table != nullptr, k.inlinePath) << k.at;
        EXPECT_EQ(s.lateTable, object->dispatchTable()) << k.at;
        // The same for a write: the value lands in the slot either way.
        CompiledSite& w = sites[1];
        w = CompiledSite{};
        siteSet(c, ratio, receiver, core->doubleToValue(2.5), &w, aotSiteKindAt(kSiteNumber, k.at));
        EXPECT_EQ(*reinterpret_cast<const double*>(reinterpret_cast<const char*>(object) + offset), 2.5) << k.at;
        EXPECT_EQ(w.table != nullptr, k.inlinePath) << k.at;
        siteSet(c, ratio, receiver, core->doubleToValue(0.5), &w, kSiteNumber);
    }
}

// A class key takes the first object whose Traits bind every name of the
// layout where it says (storage and offset; a written name to a variable),
// keeps it, and never takes another class: a layout the receiver does not
// have leaves the key empty and remembers the table that failed.
TEST_F(CompiledSlotLayoutTest, AClassKeyHoldsOnlyAClassWhoseSlotsAreWhereTheLayoutSays) {
    ASSERT_EQ(run("class Mixed { public var count:int = -3; public var ratio:Number = 0.5;\n"
                  "    public var label:String = \"m\"; public const fixed:int = 4; }\n"
                  "class Other { public var ratio:Number = 1; }\n"
                  "var made:Mixed = new Mixed();\nvar other:Other = new Other();\nout = \"ran\";\n"),
              "ran");
    AbcPool* pool = lastScript->abcEnv()->pool();
    ScriptObject* g = lastScript->global();
    std::map<std::string, uint32_t> index;
    std::map<std::string, Multiname> names;
    for (uint32_t i = 1; i < pool->multinameCount(); ++i) {
        Multiname m;
        pool->multinameAt(i, m);
        if (m.name && !index.count(utf8(m.name))) {
            index[utf8(m.name)] = i;
            names[utf8(m.name)] = m;
        }
    }
    ScriptValue made = toplevel->getProperty(g->toValue(), names["made"], g->dispatchTable());
    ScriptValue other = toplevel->getProperty(g->toValue(), names["other"], g->dispatchTable());
    ASSERT_TRUE(isObjectValue(made) && isObjectValue(other));
    Traits* t = objectOf(made)->traits();
    auto at = [&](const char* name) {
        const Multiname& m = names[name];
        const TraitsBindings::SlotEntry& e = t->bindings()->slot(bindingIndex(t->bindings()->findBinding(m.name, m.namespaceAt(0))));
        return aotSiteKindAt(e.storage(), e.offset());
    };
    uint32_t count = at("count"), ratio = at("ratio"), label = at("label"), fixed = at("fixed");
    ASSERT_EQ(label & 0xff, 1u);  // String storage
    auto* sites = keep(static_cast<CompiledSite*>(gc->alloc(sizeof(CompiledSite), AllocZeroed | AllocWithPointers)));
    SiteContext c{lastScript, sites};
    struct Case {
        const char* what;
        std::vector<uint32_t> layout;
        bool taken;
    } cases[] = {
        {"every kind where it is", {4, index["count"], count, index["ratio"], ratio | kClassKeyWritten, index["label"], label, index["fixed"], fixed}, true},
        {"a constant read", {1, index["fixed"], fixed}, true},
        {"a constant written", {1, index["fixed"], fixed | kClassKeyWritten}, false},
        {"one offset off", {2, index["count"], count, index["ratio"], ratio + (8u << kSiteOffsetShift)}, false},
        {"another storage", {1, index["count"], (count & ~0xffu) | 5u}, false},
        {"a name the class lacks", {1, index["other"], ratio}, false},
        {"no names", {0}, true},
    };
    for (const Case& k : cases) {
        CompiledSite& key = sites[0];
        key = CompiledSite{};
        EXPECT_EQ(siteClassKey(c, pool, made, &key, k.layout.data()), k.taken) << k.what;
        EXPECT_EQ(key.table, k.taken ? objectOf(made)->dispatchTable() : nullptr) << k.what;
        EXPECT_EQ(key.lateTable, k.taken ? nullptr : objectOf(made)->dispatchTable()) << k.what;
        // The answer stands for that class, and the key takes no other.
        EXPECT_EQ(siteClassKey(c, pool, made, &key, k.layout.data()), k.taken) << k.what;
        EXPECT_FALSE(siteClassKey(c, pool, other, &key, k.layout.data()) && k.taken) << k.what;
        for (ScriptValue v : {kNullObject, kUndefinedValue, core->doubleToValue(1.5)})
            EXPECT_FALSE(siteClassKey(c, pool, v, &key, k.layout.data())) << k.what;
    }
    // The other class holds the name at another offset (its own first
    // Number slot): it fails the layout of Mixed, and passes its own.
    CompiledSite& key = sites[0];
    key = CompiledSite{};
    std::vector<uint32_t> mixedRatio = {1, index["ratio"], ratio};
    EXPECT_FALSE(siteClassKey(c, pool, other, &key, mixedRatio.data()));
    EXPECT_TRUE(siteClassKey(c, pool, made, &key, mixedRatio.data()));
    EXPECT_FALSE(siteClassKey(c, pool, other, &key, mixedRatio.data()));
}

}  // namespace
}  // namespace tuvo::test
