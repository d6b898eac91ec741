// describeType's XML of sample classes, checked through its printed text:
// the type element's attributes, the order of its children (bases,
// interfaces, constructor, members, class metadata, then the factory), and
// the member elements' attributes.
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

#include "BuiltinClassNumbers.h"
#include "vm/builtins/DescribeTypeXml.h"
#include "vm/builtins/ObjectEncodingClass.h"
#include "vm/builtins/TypeDescriptionTree.h"
#include "vm/builtins/XmlPrinter.h"
#include "vm/exec/Toplevel.h"

namespace tuvo::test {
namespace {

// Runs small scripts that register classes under aliases, fetches those classes back in C++ by
// alias, and compares the XML text describing them with literal fragments. A test first calls
// load(), since an alias can be looked up only once the script has registered it, then passes a
// value to describe(), which builds the XML tree and prints it. Errors thrown on the way come back
// as text through the same return value, so success and failure are both checked by string
// comparison. Built-in classes and primitives need no script and go straight to describe().
class DescribeTypeTest : public BuiltinScriptTest {
protected:
    // The classes the program registers under the alias "Subject" and
    // "Other"; the program's output must be empty.
    void load(const std::string& program) { ASSERT_EQ(run(program), ""); }

    // A failed lookup is reported without ending the test: the caller then gets undefined, which
    // describe() prints as type "void", so the later text checks fail as well.
    ScriptValue aliased(const char* alias) {
        ClassClosure* c = ObjectEncodingClass::of(toplevel)->lookupAlias(core->internStringLatin1(alias));
        EXPECT_NE(c, nullptr);
        return c ? c->toValue() : kUndefinedValue;
    }

    // The printed XML, or the error as "ClassName id".
    std::string describe(ScriptValue value, uint32_t flags = kDescribeAll) {
        // Filled inside the lambda, so that an error from building the tree or from printing it is
        // caught by the same thrown() call.
        std::string text;
        ScriptValue failure = thrown([&] {
            XmlElementNode* x = describeTypeXml(toplevel, value, flags);
            XmlSettings settings;
            text = utf8(XmlPrinter(core, settings, core->publicNamespace()).toXMLString(x));
        });
        // A zero value means that nothing was thrown.
        return failure ? errorOf(failure) : text;
    }
};

// Sample has one member for each case checked below: x has a getter and a setter and so is
// readwrite, ro has just a getter, wo just a setter. The closing registerClassAlias calls make
// both classes reachable from C++.
constexpr const char* kSamples = R"(
import zarvel.net.registerClassAlias;
interface IThing { function thing():void; }
class Base {
    public var baseVar:int;
    public function baseMethod(a:int, b:String = "x"):Boolean { return true; }
}
[Event(name="change", type="x.Event")]
dynamic class Sample extends Base implements IThing {
    public const K:int = 1;
    public var v:String;
    [Bindable] public function get x():Number { return 0; }
    public function set x(n:Number):void {}
    public function get ro():int { return 1; }
    public function set wo(n:int):void {}
    public function thing():void {}
    public function Sample(a:int, b:* = null) {}
    private var hidden:int;
    public static var count:int;
}
final class Plain {}
registerClassAlias("Subject", Sample);
registerClassAlias("Other", Plain);
)";

TEST_F(DescribeTypeTest, ClassValueHasTheClassSideAndAFactory) {
    load(kSamples);
    // These attributes describe the class object, not its instances: Sample is not declared final,
    // yet isFinal is true, and the base is Class rather than Base.
    std::string x = describe(aliased("Subject"));
    // The type element and its attributes, in order.
    EXPECT_EQ(x.find("<type name=\"test.as::Sample\" base=\"Class\" isDynamic=\"true\" isFinal=\"true\" "
                     "isStatic=\"true\">"),
              0u)
        << x;
    // npos is the largest size_t, so a missing static variable fails the comparison with the
    // factory's position, while a missing class side needs its own check against npos.
    size_t classSide = x.find("<extendsClass type=\"Class\"/>");
    size_t statics = x.find("<variable name=\"count\" type=\"int\"/>");
    size_t factory = x.find("<factory type=\"test.as::Sample\">");
    EXPECT_NE(classSide, std::string::npos) << x;
    EXPECT_LT(classSide, statics) << x;
    EXPECT_LT(statics, factory) << x;
    // The factory: bases nearest first, then interfaces, the constructor,
    // members and the class metadata last.
    std::string f = x.substr(factory);
    // Parameter a has no default, so it is not optional; b defaults to null, so it is.
    std::vector<std::string> ordered = {
        "<extendsClass type=\"test.as::Base\"/>",
        "<extendsClass type=\"Object\"/>",
        "<implementsInterface type=\"test.as::IThing\"/>",
        "<constructor>",
        "<parameter index=\"1\" type=\"int\" optional=\"false\"/>",
        "<parameter index=\"2\" type=\"*\" optional=\"true\"/>",
        "</constructor>",
    };
    // Each search starts after the previous match, which enforces the order. A piece that is not
    // found leaves the position alone, so the remaining ones are still checked.
    size_t at = 0;
    for (const std::string& piece : ordered) {
        size_t found = f.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << "\n" << f;
        if (found != std::string::npos)
            at = found + piece.size();
    }
    size_t members = at;
    size_t classMetadata = f.rfind("<metadata name=\"Event\">");
    EXPECT_NE(classMetadata, std::string::npos) << f;
    EXPECT_LT(members, classMetadata) << f;
    EXPECT_NE(f.find("<arg key=\"name\" value=\"change\"/>", classMetadata), std::string::npos) << f;
    // Members are searched independently, so their relative order is left open. The tags for x and
    // baseMethod end in ">" because they have children: metadata for x, parameters for baseMethod.
    for (const char* piece : {
             "<constant name=\"K\" type=\"int\"/>",
             "<variable name=\"v\" type=\"String\"/>",
             "<variable name=\"baseVar\" type=\"int\"/>",
             "<accessor name=\"ro\" access=\"readonly\" type=\"int\" declaredBy=\"test.as::Sample\"/>",
             "<accessor name=\"wo\" access=\"writeonly\" type=\"int\" declaredBy=\"test.as::Sample\"/>",
             "<accessor name=\"x\" access=\"readwrite\" type=\"Number\" declaredBy=\"test.as::Sample\">",
             "<metadata name=\"Bindable\"/>",
             "<method name=\"thing\" declaredBy=\"test.as::Sample\" returnType=\"void\"/>",
             "<method name=\"baseMethod\" declaredBy=\"test.as::Base\" returnType=\"Boolean\">",
             "<parameter index=\"2\" type=\"String\" optional=\"true\"/>",
         })
        EXPECT_NE(f.find(piece, members), std::string::npos) << piece << "\n" << f;
    // Private members, and Object's own members (HIDE_OBJECT), are left out;
    // no public item has a uri.
    EXPECT_EQ(x.find("hidden"), std::string::npos) << x;
    EXPECT_EQ(x.find("hasOwnProperty"), std::string::npos) << x;
    EXPECT_EQ(f.find("uri="), std::string::npos) << f;
}

TEST_F(DescribeTypeTest, InstanceHasNoFactory) {
    load(kSamples);
    // Assigned inside the lambda; the assertion stops the test if construction throws, before the
    // value is used.
    ScriptValue instance = 0;
    ASSERT_EQ(thrown([&] {
                  ClassClosure* c = objectOf(aliased("Other"))->asClassClosure();
                  ScriptValue argv[1] = {c->toValue()};
                  instance = c->construct(0, argv);
              }),
              0u);
    std::string x = describe(instance);
    // Plain has no members, interfaces or metadata, so the whole text can be compared, which also
    // proves that there is no factory element.
    EXPECT_EQ(x, "<type name=\"test.as::Plain\" base=\"Object\" isDynamic=\"false\" isFinal=\"true\" "
                 "isStatic=\"false\">\n  <extendsClass type=\"Object\"/>\n</type>");
}

TEST_F(DescribeTypeTest, PrimitivesAndMissingTraits) {
    // Position 0 means that the text starts with this element; what follows the quoted part is not
    // checked.
    EXPECT_EQ(describe(kUndefinedValue).find("<type name=\"void\""), 0u);
    EXPECT_EQ(describe(kNullObject).find("<type name=\"null\""), 0u);
    EXPECT_EQ(describe(intToValue(5)).find("<type name=\"int\""), 0u);
    EXPECT_EQ(describe(stringToValue(core->internStringLatin1("s"))).find("<type name=\"String\" base=\"Object\""),
              0u);
    // Without the traits (or the bases) the description cannot be read.
    EXPECT_EQ(describe(intToValue(5), kDescribeAll & ~kDescribeIncludeTraits), "TypeError 1009");
    EXPECT_EQ(describe(intToValue(5), kDescribeAll & ~kDescribeIncludeBases), "TypeError 1009");
}

TEST_F(DescribeTypeTest, BuiltinMetadataIsHidden) {
    // Passing the class object itself gives both the class side and the factory, so the search for
    // "native" covers both.
    std::string x = describe(toplevel->builtinClass(kClassByteArray)->toValue());
    EXPECT_EQ(x.find("name=\"native\""), std::string::npos) << x;
    EXPECT_NE(x.find("<factory type=\"zarvel.utils::ByteArray\">"), std::string::npos) << x;
    // Interfaces appended to the numbering after ByteArray are listed like
    // the older ones, each once.
    for (const char* name : {"IDataInput", "IDataOutput", "IDataInput2", "IDataOutput2"}) {
        std::string element = std::string("<implementsInterface type=\"zarvel.utils::") + name + "\"/>";
        size_t at = x.find(element);
        EXPECT_NE(at, std::string::npos) << name << "\n" << x;
        // A second match past the first would be a duplicate. If the first search failed, npos + 1
        // wraps to 0 and this one finds nothing either, so just the missing element is reported.
        EXPECT_EQ(x.find(element, at + 1), std::string::npos) << name << "\n" << x;
    }
    EXPECT_NE(x.find("<method name=\"readObject\" declaredBy=\"zarvel.utils::ByteArray\" returnType=\"*\"/>"),
              std::string::npos)
        << x;
}

}  // namespace
}  // namespace tuvo::test
