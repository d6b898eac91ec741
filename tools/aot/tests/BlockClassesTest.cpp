// Which classes of a block the translator follows as types of their own.
#include "tools/aot/BlockClasses.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/aot/WorkingValueTypes.h"

namespace tuvo::aot {
namespace {

using namespace abc;

// A block declaring `count` classes C0, C1, ... in one private namespace,
// each with an instance initializer and a static initializer of its own.
AbcFile blockOfClasses(uint32_t count) {
    AbcFile f;
    f.strings = {"", "private"};
    f.namespaces = {Namespace{}, Namespace{NS_Private, 1}};
    f.multinames = {Multiname{}};
    f.methods.resize(1 + 2 * size_t(count));
    for (uint32_t c = 0; c < count; ++c) {
        f.strings.push_back("C" + std::to_string(c));
        Multiname qname;
        qname.kind = MN_QName;
        qname.ns = 1;
        qname.name = uint32_t(f.strings.size() - 1);
        f.multinames.push_back(qname);
        InstanceInfo inst;
        inst.name = uint32_t(f.multinames.size() - 1);
        inst.iinit = 1 + 2 * c;
        f.instances.push_back(inst);
        ClassInfo cls;
        cls.cinit = 2 + 2 * c;
        f.classes.push_back(cls);
    }
    return f;
}

// Class types and class-object types share one 16-bit number space: a class
// past the limit would otherwise take the number of another class's class
// object.
TEST(BlockClasses, ClassesPastTheTypeNumberSpaceAreNotFollowed) {
    const uint32_t count = uint32_t(kFollowedClassLimit) + 3;
    AbcFile f = blockOfClasses(count);
    BlockClasses classes(f, BlockKind::Program);
    const uint32_t last = uint32_t(kFollowedClassLimit) - 1;
    struct Case {
        uint32_t cls;
        int expected;
    } cases[] = {{0, 0}, {last, int(last)}, {last + 1, -1}, {count - 1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(classes.classOfTypeName(1 + c.cls), c.expected) << c.cls;
        EXPECT_EQ(classes.classOfMethod(1 + 2 * c.cls), c.expected) << c.cls;
        EXPECT_EQ(classes.classOfStaticMethod(2 + 2 * c.cls), c.expected) << c.cls;
    }
    // The last followed class's type and the first class object's type stay apart.
    EXPECT_TRUE(isClassTy(classTy(int(last))));
    EXPECT_FALSE(isClassObjectTy(classTy(int(last))));
    EXPECT_NE(classTy(int(last)), classObjectTy(0));
    EXPECT_EQ(classOfClassObjectTy(classObjectTy(int(last))), int(last));
}

}  // namespace
}  // namespace tuvo::aot
