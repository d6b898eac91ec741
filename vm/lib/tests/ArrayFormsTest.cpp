// The two forms of an instance of a non-dynamic subclass of Array, chosen by
// the calling code's sealed-array switch: with it the no-elements form, an
// ordinary array that refuses every element; without it (content of the
// oldest versions) the restricted form, whose property operations are those
// of any sealed object.
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

#include <string>

#include "vm/builtins/ArrayObject.h"
#include "vm/core/VMCore.h"

namespace tuvo::test::array_forms {

class ArrayFormsTest : public BuiltinScriptTest {
protected:
    std::string runWithSealedSwitch(bool on, const std::string& program) {
        CompatibilityFlags* flags = core->defaultCompatibilityFlags();
        uint32_t saved = flags->mask();
        uint32_t mask = on ? saved | (1u << ArrayObject::kSealedArraySwitch)
                           : saved & ~(1u << ArrayObject::kSealedArraySwitch);
        flags->low = uint16_t(mask);
        flags->high = uint8_t(mask >> 16);
        std::string out = run(program);
        flags->low = uint16_t(saved);
        flags->high = uint8_t(saved >> 16);
        return out;
    }
};

const char* const kProgram = R"(
class Sealed extends Array { public var x:int = 7; }
function id(f:Function):String {
    try { f(); } catch (e:Error) { return String(e.errorID); }
    return "ok";
}
var s:Sealed = new Sealed();
var d:* = s;
p("index " + id(function():void { d[0] = 1; }));
p("name " + id(function():void { d.name = 1; }));
p("read " + id(function():void { d.missing; }));
p("declared " + d.x);
p("has " + ("0" in d) + " " + ("x" in d));
p("delete " + (delete d[0]));
p("push " + id(function():void { s.push(1, 2); }) + " " + s.length);
s.length = 0;
p("length " + s.length);
p("splice 0 " + id(function():void { s.splice(0, 0, 9); }));
p("splice 1 " + id(function():void { s.splice(0, 1); }));
)";

TEST_F(ArrayFormsTest, NoElementsFormUnderTheSwitch) {
    EXPECT_EQ(runWithSealedSwitch(true, kProgram),
              "index 1056\nname 1056\nread 1069\ndeclared 7\nhas false true\ndelete false\n"
              "push 1056 0\nlength 0\nsplice 0 1056\nsplice 1 ok\n");
}

TEST_F(ArrayFormsTest, RestrictedFormWithoutTheSwitch) {
    EXPECT_EQ(runWithSealedSwitch(false, kProgram),
              "index 1056\nname 1056\nread 1069\ndeclared 7\nhas false true\ndelete false\n"
              "push ok 2\nlength 2\nsplice 0 ok\nsplice 1 1069\n");
}

}  // namespace tuvo::test::array_forms
