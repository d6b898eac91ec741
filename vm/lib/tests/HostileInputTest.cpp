// What script code that asks for too much gets: long library calls end at a
// script timeout like script loops do, texts and strings that could not be
// made are a catchable MemoryError 1000, and library calls over millions of
// values stay correct.
#include <functional>
#include <string>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ArrayGeneric.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

class HostileInputTest : public BuiltinScriptTest {};

// Library code that loops over a length the script chose stops at a script
// timeout as script loops do. The timeout waits when the call starts:
// library methods are not interrupted on entry, so it is the poll of the
// long loop that throws it (join's loop is the builtin block's compiled
// code, stringify's a native's), where a loop without polls would run for
// minutes.
TEST_F(HostileInputTest, ATimeoutEndsALongLoopOfLibraryCode) {
    ClassClosure* array = toplevel->builtinClass(kClassArray);
    ScriptValue length[2] = {array->toValue(), uintToValue(4294967295u)};
    ScriptValue big = array->construct(1, length);
    hold(objectOf(big));
    ScriptValue json = toplevel->builtinClass(kClassJSON)->toValue();
    struct Call {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"join", [&] {
             ScriptValue args[2] = {big, stringToValue(s(""))};
             callProperty(toplevel, big, pub("join"), 1, args);
         }},
        {"JSON.stringify", [&] {
             ScriptValue args[2] = {json, big};
             callProperty(toplevel, json, pub("stringify"), 1, args);
         }},
    };
    for (const Call& c : calls) {
        core->requestInterrupt(kInterruptTimeout);
        EXPECT_EQ(errorOf([&] { c.call(); }), "ScriptTimeoutError 1502") << c.what;
        core->clearInterrupt();
    }
}

// Natives walking an object index by index (one of a class other than
// Object or Array, which may answer any index) up to a length of 2^32 - 1
// serve a waiting timeout: the first poll throws it, where a native without
// polls would run for minutes.
TEST_F(HostileInputTest, ATimeoutEndsALongNativeLoop) {
    ClassClosure* error = toplevel->builtinClass(kClassError);
    ScriptValue args[1] = {error->toValue()};
    ScriptValue big = error->construct(0, args);
    hold(objectOf(big));
    toplevel->setPublicProperty(big, s("length"), uintToValue(4294967295u));
    ScriptValue abs = toplevel->getPublicProperty(toplevel->builtinClass(kClassMath)->toValue(), s("abs"));
    struct Call {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"indexOf", [&] { arrayIndexOf(toplevel, big, intToValue(1), 0); }},
        {"lastIndexOf", [&] { arrayLastIndexOf(toplevel, big, intToValue(1), 0x7FFFFFFF); }},
        {"reverse", [&] { arrayReverse(toplevel, big); }},
        {"forEach", [&] { arrayIterate(toplevel, ArrayIteration::ForEach, big, abs, kNullObject); }},
    };
    for (const Call& c : calls) {
        core->requestInterrupt(kInterruptTimeout);
        EXPECT_EQ(errorOf([&] { c.call(); }), "ScriptTimeoutError 1502") << c.what;
        core->clearInterrupt();
    }
}

// Texts that could not become a String are refused before they are built:
// a pretty-printed XML whose indentation alone passes the longest string,
// and a string doubled past the longest an append may make (checked by the
// tests of the core with far less memory; here the script's view of it).
TEST_F(HostileInputTest, TextsTooLongForAStringAreACatchableMemoryError) {
    EXPECT_EQ(run("XML.prettyIndent = 1 << 30;\n"
                  "var x:XML = <a><b><c>text</c></b></a>;\n"
                  "try { x.toXMLString(); p('printed'); } catch (e:Error) { p(e.errorID); }\n"
                  "XML.prettyIndent = 0x7FFFFFFF;\n"
                  "try { x.toXMLString(); p('printed'); } catch (e:Error) { p(e.errorID); }\n"
                  "XML.prettyIndent = 2;\n"
                  "p(x.toXMLString().length);\n"),
              "1000\n1000\n37\n");
}

// fromCharCode through apply with a million codes of every width: the one
// text the codes spell, made in one pass.
TEST_F(HostileInputTest, FromCharCodeTakesMillionsOfCodes) {
    EXPECT_EQ(run("var codes:Array = [];\n"
                  "for (var i:int = 0; i < 1000000; i++) codes.push(i % 3 == 0 ? 65 + i % 26 : i % 3 == 1 ? 0x4E00 + i % 50 : 0x1F600 + i % 10);\n"
                  "var s:String = String.fromCharCode.apply(null, codes);\n"
                  "var ok:Boolean = s.length == 1333333;\n"
                  "for (var k:int = 0, j:int = 0; ok && k < 1000000; k++) {\n"
                  "  var c:int = codes[k];\n"
                  "  if (c > 0xFFFF) { ok = s.charCodeAt(j) == 0xD800 + ((c - 0x10000) >> 10) && s.charCodeAt(j + 1) == 0xDC00 + (c & 0x3FF); j += 2; }\n"
                  "  else { ok = s.charCodeAt(j) == c; j++; }\n"
                  "}\n"
                  "p(ok);\n"
                  "p(String.fromCharCode.apply(null, [72, 105, -1, 0x41]) == 'Hi\\u00ffA');\n"),
              "true\ntrue\n");
}

}  // namespace
}  // namespace tuvo::test
