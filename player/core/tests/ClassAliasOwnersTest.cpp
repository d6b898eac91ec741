// Class aliases in a realm shared by several blocks of code: every program
// run here gets a code context of its own in the same top level, so each
// keeps the classes it registered itself, and code that registered nothing
// sees the latest registration made in the top level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using ClassAliasOwners = testing::LaunchedHost;

using Lines = std::vector<std::string>;

// Functions the first program leaves behind (later programs reach them
// through Object's prototype): its own view of the alias and an AMF3 round trip through it.
constexpr const char* kFirst =
    "import zarvel.net.*; import zarvel.utils.*;\n"
    "class A { public var n:int = 1; }\n"
    "registerClassAlias('a', A);\n"
    "function firstSees():String { return getQualifiedClassName(getClassByAlias('a')); }\n"
    "function firstReads(b:ByteArray):String { b.position = 0; return getQualifiedClassName(b.readObject()); }\n"
    "function firstWrites():ByteArray { var b:ByteArray = new ByteArray(); b.writeObject(new A()); return b; }\n"
    "Object.prototype.sees = firstSees; Object.prototype.reads = firstReads; Object.prototype.writes = firstWrites;\n";

TEST_F(ClassAliasOwners, EachCodeSeesItsOwnRegistrationAndOthersTheLatest) {
    EXPECT_EQ(run(kFirst), Lines{});
    EXPECT_EQ(run("import zarvel.net.*; import zarvel.utils.*;\n"
                  "class B { public var n:int = 2; }\n"
                  "registerClassAlias('a', B);\n"
                  "trace(getQualifiedClassName(getClassByAlias('a')));\n"
                  "var first:Object = {};\n"
                  "trace(first.sees());\n"
                  // What the first code writes carries the alias, and each
                  // side reads it back as its own class.
                  "var bytes:ByteArray = first.writes();\n"
                  "bytes.position = 0; trace(getQualifiedClassName(bytes.readObject()));\n"
                  "trace(first.reads(bytes));\n"),
              (Lines{"program.as::B", "program.as::A", "program.as::B", "program.as::A"}));
    // Code that registered nothing sees the latest registration.
    EXPECT_EQ(run("import zarvel.net.*; import zarvel.utils.*;\n"
                  "trace(getQualifiedClassName(getClassByAlias('a')));\n"
                  "var b:ByteArray = ({}).writes(); b.position = 0;\n"
                  "trace(getQualifiedClassName(b.readObject()));\n"),
              (Lines{"program.as::B", "program.as::B"}));
}

TEST_F(ClassAliasOwners, ReRegisteringFromTheSameCodeTakesTheAliasFromTheFirstClass) {
    EXPECT_EQ(run("import zarvel.net.*; import zarvel.utils.*;\n"
                  "class C {} class D {}\n"
                  "registerClassAlias('x', C);\n"
                  "registerClassAlias('x', D);\n"
                  "trace(getQualifiedClassName(getClassByAlias('x')));\n"
                  // C has no alias any more: written anonymously, read back
                  // as a plain Object.
                  "var b:ByteArray = new ByteArray(); b.writeObject(new C()); b.position = 0;\n"
                  "trace(getQualifiedClassName(b.readObject()));\n"
                  "b = new ByteArray(); b.writeObject(new D()); b.position = 0;\n"
                  "trace(getQualifiedClassName(b.readObject()));\n"),
              (Lines{"program.as::D", "Object", "program.as::D"}));
    EXPECT_EQ(run("import zarvel.net.*;\n"
                  "try { getClassByAlias('y'); } catch (e:ReferenceError) { trace(e.errorID); }\n"),
              (Lines{"1014"}));
}

}  // namespace
}  // namespace tuvo
