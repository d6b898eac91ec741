// The legacy core classes called through their native functions: Object and
// Function (watch points, accessors, the own-property and prototype tests,
// class registration, the constructor, call, apply, broadcasts), Number and
// Boolean, case conversion, the global functions (escape, unescape and the
// two parses against node where the legacy rule is ECMAScript's, the legacy
// rules from their own cases), the type conversions, property attributes,
// native binding, the construct query and the update request.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "player/core/DebuggerAgent.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// What the recording function saw on its calls.
struct Recorded {
    // The two vectors run in parallel: entry i of each belongs to call i.
    std::vector<Raz1Value> receivers;
    std::vector<std::vector<Raz1Value>> arguments;
};
// The handler is a plain function and cannot carry state, so it finds the running test's record
// through this pointer. It is set between SetUp and TearDown and null otherwise.
Recorded* gRecorded = nullptr;

void recordingDispatch(Raz1NativeCall& call) {
    if (!gRecorded)
        return;
    gRecorded->receivers.push_back(call.thisValue);
    // The argument values are copied out of the call record, so that a test can look at them after
    // the call has returned.
    gRecorded->arguments.emplace_back(call.args, call.args + call.argc);
    // The result is the number of calls so far, this one included: 1 for the first, 2 for the
    // second. Tests use it to tell which call produced a value.
    call.result = Raz1Value::fromSmallInt(int32_t(gRecorded->receivers.size()));
}

// Node's character codes for a text, so that no quoting can change it.
std::string codesOf(const std::string& text) {
    // "ab" becomes "[97,98,]". JavaScript ignores the last comma, so it adds no element, and an
    // empty text gives "[]".
    std::string out = "[";
    // The bytes must be read as unsigned: the first byte of "é" is 195, but would come out as -61
    // where char is signed.
    for (unsigned char c : text)
        out += std::to_string(int(c)) + ",";
    return out + "]";
}

class LegacyCoreClasses : public LegacyPlayer {
protected:
    void SetUp() override {
        LegacyPlayer::SetUp();
        gRecorded = &recorded;
    }
    void TearDown() override {
        // Cleared before the base class shuts down, so that a recording function called during the
        // shutdown finds null and returns.
        gRecorded = nullptr;
        LegacyPlayer::TearDown();
    }
    // Calls native (class, method) with this and the arguments.
    Raz1Value native(uint32_t cls, uint32_t method, Raz1Value self, std::initializer_list<Raz1Value> args,
                     Raz1PlayerState::CallKind kind = Raz1PlayerState::CallKind::Call) {
        // A new function object is made for each call, so the test goes through the same binding
        // and call path as a function bound by number, and nothing set on one function object
        // carries over to the next call.
        Raz1Value f;
        player->raz1()->makeNativeFunction(cls, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        EXPECT_TRUE(f.isObject()) << cls << "/" << method;
        // The copy gives the arguments one contiguous block that lives until the call has
        // returned.
        std::vector<Raz1Value> argv(args);
        return player->raz1()->callMethod(f.object(), self, int32_t(argv.size()), argv.data(), kind);
    }
    Raz1Value number(double x) { return player->raz1()->newNumber(x); }
    // A text's value as node would print it (numbers as their shortest form).
    std::string shown(Raz1Value v) {
        if (v.isNumber()) {
            // NaN is named by hand because printf may write it in different ways on different
            // platforms.
            double x = v.numberValue();
            if (std::isnan(x))
                return "NaN";
            char b[64];
            // Seventeen significant digits tell any two different doubles apart, and -0 prints as
            // "-0". Equal texts therefore mean the same number, sign of zero included.
            std::snprintf(b, sizeof b, "%.17g", x);
            return b;
        }
        if (v.isUndefined())
            return "undefined";
        return text(v);
    }
    Raz1Object* newNumberObject(double x) {
        Raz1Value self = Raz1Value::fromObject(player->raz1()->newObject());
        // Class 106, method 2 is the Number constructor. Called as a construct, it turns the fresh
        // plain object into a Number and answers it.
        Raz1Value made = native(106, 2, self, {number(x)}, Raz1PlayerState::CallKind::Construct);
        return made.object();
    }

    Recorded recorded;
};

TEST_F(LegacyCoreClasses, NumberTextsInARadixAgreeWithNodeForIntegers) {
    // One table feeds both sides: it is written into the node script and then run through the
    // native method, so line i of node's output belongs to case i.
    struct Case {
        double value;
        int radix;
    } cases[] = {{255, 16}, {-255, 16}, {255, 2}, {35, 36}, {255, 10}, {255, 1}, {255, 37}, {0, 16},
                 {1e6, 8},  {-7, 3},    {123456789, 36}, {0.5, 10}, {1e21, 10}, {-1.25e-7, 10}};
    std::string script = "for (const [x, r] of [";
    for (const Case& c : cases) {
        char b[64];
        // "%.17g" writes enough digits for node to read back exactly the same double, for example
        // for -1.25e-7.
        std::snprintf(b, sizeof b, "[%.17g,%d],", c.value, c.radix);
        script += b;
    }
    // Outside 2 to 36 the legacy method ignores the radix where node throws.
    script += "]) console.log(r >= 2 && r <= 36 ? x.toString(r) : String(x));";
    // The shell gets the script in single quotes, so the script itself must not contain one.
    std::vector<std::string> want = testing::commandLines("node -e '" + script + "'");
    // If node is absent or prints something else, the test stops here and does not index past the
    // end of want.
    ASSERT_EQ(want.size(), std::size(cases));
    inPlayer([&] {
        // The last argument is the content version under which the natives run.
        TargetScope scope(player, nullptr, 8);
        for (size_t i = 0; i < std::size(cases); ++i) {
            Raz1Object* n = newNumberObject(cases[i].value);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->kind(), kRaz1KindNumber);
            // For example, 255 in radix 16 must give "ff", while radix 37 is out of range and must
            // give "255".
            Raz1Value got = native(106, 1, Raz1Value::fromObject(n), {number(cases[i].radix)});
            EXPECT_EQ(text(got), want[i]) << cases[i].value << " in radix " << cases[i].radix;
        }
        // The legacy form keeps only the integer part of a fraction (node
        // writes "ff.8"), and without a radix gives the standard form.
        EXPECT_EQ(text(native(106, 1, Raz1Value::fromObject(newNumberObject(255.5)), {number(16)})), "ff");
        // The argument list is empty here, which is not the same as passing a radix that is out of
        // range.
        EXPECT_EQ(text(native(106, 1, Raz1Value::fromObject(newNumberObject(255.5)), {})), "255.5");
        // The same through the conversion of any receiver (class 3).
        EXPECT_EQ(text(native(3, 4, number(255), {number(16)})), "ff");
    });
}

TEST_F(LegacyCoreClasses, NumberAndBooleanWrappers) {
    inPlayer([&] {
        Raz1Object* n = newNumberObject(2.5);
        EXPECT_EQ(native(106, 0, Raz1Value::fromObject(n), {}).numberValue(), 2.5);
        // Without new: the conversion, 0 without an argument.
        EXPECT_EQ(native(106, 2, Raz1Value::undefined(), {}).numberValue(), 0);
        // Called without new, the constructor converts the text "12" and answers a primitive
        // number, not a wrapper.
        EXPECT_EQ(native(106, 2, Raz1Value::undefined(), {name("12")}).numberValue(), 12);
        // Another kind of receiver is left alone.
        Raz1Object* array = player->raz1()->newArray();
        EXPECT_TRUE(native(106, 0, Raz1Value::fromObject(array), {}).isUndefined());
        // A construct call on an array must not turn it into a Number: the array comes back and
        // keeps its kind.
        Raz1Value notPlain =
            native(106, 2, Raz1Value::fromObject(array), {number(1)}, Raz1PlayerState::CallKind::Construct);
        EXPECT_EQ(notPlain.object()->kind(), kRaz1KindArray);

        // Unlike Number, which gives 0, Boolean without an argument gives undefined.
        EXPECT_TRUE(native(107, 2, Raz1Value::undefined(), {}).isUndefined());
        EXPECT_EQ(native(107, 2, Raz1Value::undefined(), {name("x")}), Raz1Value::fromBool(true));
        // 0 is chosen so that the wrapped value is false while the wrapper is an object. Reading
        // it back as false shows that the stored value is used and not the object.
        Raz1Value b = native(107, 2, Raz1Value::fromObject(player->raz1()->newObject()), {number(0)},
                             Raz1PlayerState::CallKind::Construct);
        ASSERT_TRUE(b.isObject());
        EXPECT_EQ(b.object()->kind(), kRaz1KindBoolean);
        EXPECT_EQ(native(107, 0, b, {}), Raz1Value::fromBool(false));
        EXPECT_EQ(text(native(107, 1, b, {})), "false");
        // The Boolean method refuses a Number wrapper and gives undefined instead of converting
        // its value.
        EXPECT_TRUE(native(107, 1, Raz1Value::fromObject(n), {}).isUndefined());
    });
}

TEST_F(LegacyCoreClasses, CaseConversionChangesOnlyAsciiLetters) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        EXPECT_EQ(text(native(102, 0, name("abc"), {})), "ABC");
        EXPECT_EQ(text(native(102, 1, name("ABC"), {})), "abc");
        // é and Ä are UTF-8 sequences whose bytes keep their values.
        EXPECT_EQ(text(native(102, 0, name("xé-Äy1"), {})), "Xé-ÄY1");
        EXPECT_EQ(text(native(102, 1, name("xé-ÄY1"), {})), "xé-Äy1");
        // A receiver that is not a string is converted to text first.
        EXPECT_EQ(text(native(102, 0, number(12), {})), "12");
    });
}

TEST_F(LegacyCoreClasses, IntegerParseKeepsTheLegacyPrefixRules) {
    inPlayer([&] {
        // "017" is octal, 1 * 8 + 7 = 15, but "018" has a digit that is not octal and is read as
        // decimal 18. "0x1A" with radix 10 gives 1: the prefix is skipped, "1" is read and "A"
        // ends the number. After a minus sign the octal prefix still counts, but the hexadecimal
        // one gives NaN.
        struct Case {
            const char* text;
            double radix;  // NaN: no radix argument
            double want;
        } cases[] = {
            {"0x1A", NAN, 26}, {"017", NAN, 15},  {"018", NAN, 18},   {"12abc", NAN, 12},  {"abc", NAN, NAN},
            {"-0x1A", NAN, NAN}, {"-017", NAN, -15}, {"0x1A", 16, 26}, {"0x1A", 10, 1}, {"ff", 16, 255},
            {"101", 2, 5},     {"7", 1, NAN},     {"7", 37, NAN},     {"0", NAN, 0},
        };
        for (const Case& c : cases) {
            // NaN in the table means that the argument is left out altogether, since passing a NaN
            // radix would be a different call.
            Raz1Value got = std::isnan(c.radix) ? native(100, 2, Raz1Value::undefined(), {name(c.text)})
                                                : native(100, 2, Raz1Value::undefined(), {name(c.text), number(c.radix)});
            // NaN is not equal to itself, so EXPECT_EQ could not check these rows.
            if (std::isnan(c.want))
                EXPECT_TRUE(std::isnan(got.numberValue())) << c.text;
            else
                EXPECT_EQ(got.numberValue(), c.want) << c.text << " radix " << c.radix;
        }
        // With no text at all the answer is undefined, not NaN.
        EXPECT_TRUE(native(100, 2, Raz1Value::undefined(), {}).isUndefined());
    });
}

// Texts without a leading "0" or white space, where the legacy integer
// parse and ECMAScript's agree; and float texts, whose parse agrees too.
TEST_F(LegacyCoreClasses, ParsesAgreeWithNodeWhereTheRulesAreTheSame) {
    // "1e5" must give 1, because the integer parse stops at the letter. 99999999999 does not fit
    // in 32 bits, so the result has to be built as a double. "" and "-" hold no digits and give
    // NaN.
    const char* ints[] = {"42", "-42", "+7", "12abc", "3.9", "1e5", "99999999999", "", "-", "abc", "9z"};
    // These cover an exponent without digits ("1e" gives 1), a number that starts with the point
    // ("+.5e-2" gives 0.005), leading spaces, and a lone point, which gives NaN.
    const char* floats[] = {"3.14abc", "-1.5e3x", ".5", "abc", "  42", "1e", "+.5e-2", "-0.0001", "12e+2", "", "."};
    std::string script = "for (const t of [";
    for (const char* t : ints)
        script += codesOf(t) + ",";
    script += "]) console.log(parseInt(String.fromCharCode(...t)));";
    script += "for (const t of [";
    for (const char* t : floats)
        script += codesOf(t) + ",";
    script += "]) console.log(parseFloat(String.fromCharCode(...t)));";
    // The output holds the lines for the integers first and then those for the floats. The loops
    // below must keep that order.
    std::vector<std::string> want = testing::commandLines("node -e '" + script + "'");
    ASSERT_EQ(want.size(), std::size(ints) + std::size(floats));
    inPlayer([&] {
        // One counter runs through both loops, so the float results start where the integer
        // results end.
        size_t line = 0;
        for (const char* t : ints) {
            Raz1Value got = native(100, 2, Raz1Value::undefined(), {name(t)});
            // Both sides are compared as text so that NaN matches NaN. An undefined result would
            // still differ from it.
            EXPECT_EQ(shown(got), shown(number(testing::oracleNumber(want[line++])))) << t;
        }
        for (const char* t : floats) {
            Raz1Value got = native(100, 3, Raz1Value::undefined(), {name(t)});
            EXPECT_EQ(shown(got), shown(number(testing::oracleNumber(want[line++])))) << t;
        }
    });
}

// Escape keeps only ASCII letters and digits: node's encodeURIComponent
// with its other kept characters escaped too. Unescape is node's
// decodeURIComponent on UTF-8 escapes (a "+" stays a "+").
TEST_F(LegacyCoreClasses, EscapeAndUnescapeAgreeWithNode) {
    // The third text holds characters that encodeURIComponent leaves alone, and the fourth has
    // UTF-8 sequences of two, three and four bytes.
    const char* texts[] = {"a b&c=d", "hello", "-_.!~*()'", "é€😀", "100%", "a+b/c?d#e", ""};
    // \x27 stands for the single quote, which would otherwise end the shell's quoted argument.
    std::string script = "const k = /[-_.!~*\\x27()]/g; for (const t of [";
    for (const char* t : texts)
        script += codesOf(t) + ",";
    // The codes are bytes, not characters, so Buffer joins them into UTF-8 text before node
    // encodes it.
    script +=
        "]) { const s = Buffer.from(t).toString(); const e = encodeURIComponent(s).replace(k, c => \"%\" + "
        "c.charCodeAt(0).toString(16).toUpperCase()); console.log(e + \" \" + "
        "JSON.stringify(decodeURIComponent(e))); }";
    std::vector<std::string> want = testing::commandLines("node -e '" + script + "'");
    ASSERT_EQ(want.size(), std::size(texts));
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        for (size_t i = 0; i < std::size(texts); ++i) {
            std::string escaped = text(native(100, 0, Raz1Value::undefined(), {name(texts[i])}));
            // A space in the input is escaped as %20, so the first space in node's line is the one
            // that ends the escaped part.
            EXPECT_EQ(escaped, want[i].substr(0, want[i].find(' '))) << texts[i];
            std::string back = text(native(100, 1, Raz1Value::undefined(), {name(escaped.c_str())}));
            EXPECT_EQ(back, texts[i]);
        }
        // "%2x" is kept as it stands because x is no hexadecimal digit, while "%41" becomes "A".
        // Node's decodeURIComponent throws on such input, so the expected text is written out
        // here.
        EXPECT_EQ(text(native(100, 1, Raz1Value::undefined(), {name("a+b%2x%41")})), "a+b%2xA");
    });
}

TEST_F(LegacyCoreClasses, EntityDecodingAndDebuggerTrace) {
    // The agent only stores trace texts. It is declared outside the lambda because its lines are
    // read after the lambda has ended.
    struct Agent : DebuggerAgent {
        bool isConnected() override { return true; }
        void reportFault(int32_t, int32_t, const char*, const char*) override {}
        void sendNotice(int32_t, const char*) override {}
        void sendTrace(const char* t) override { lines.push_back(t); }
        std::vector<std::string> lines;
    } agent;
    inPlayer([&] {
        // "&#65;" is a decimal character code and gives "A". The other entities are named ones.
        EXPECT_EQ(text(native(100, 5, Raz1Value::undefined(), {name("&lt;a href=&quot;x&quot;&gt;&amp;&#65;")})),
                  "<a href=\"x\">&A");
        // No agent is set yet, so this text must be dropped. The final check expects "12" and
        // nothing else.
        native(100, 4, Raz1Value::undefined(), {name("no debugger")});
        player->setDebuggerAgent(&agent);
        native(100, 4, Raz1Value::undefined(), {number(12)});
        // The player holds a pointer to a local object, so it is taken away before that object
        // goes out of scope.
        player->setDebuggerAgent(nullptr);
    });
    EXPECT_EQ(agent.lines, std::vector<std::string>{"12"});
}

TEST_F(LegacyCoreClasses, TypeConversionsActOnExactlyOneArgument) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 7);
        EXPECT_EQ(text(native(3, 0, Raz1Value::undefined(), {number(1.5)})), "1.5");
        // An undefined argument counts as one argument and is converted to text. Leaving it out,
        // as in the last check, gives undefined itself.
        EXPECT_EQ(text(native(3, 0, Raz1Value::undefined(), {Raz1Value::undefined()})), "undefined");
        EXPECT_EQ(native(3, 1, Raz1Value::undefined(), {name("0x10")}).numberValue(), 16);
        EXPECT_EQ(native(3, 2, Raz1Value::undefined(), {name("")}), Raz1Value::fromBool(false));
        Raz1Object* o = player->raz1()->newObject();
        // An object is answered as it is, neither copied nor wrapped.
        EXPECT_EQ(native(3, 3, Raz1Value::undefined(), {Raz1Value::fromObject(o)}).object(), o);
        // With two arguments the first one is not converted either: the answer is undefined.
        EXPECT_TRUE(native(3, 1, Raz1Value::undefined(), {number(1), number(2)}).isUndefined());
        EXPECT_TRUE(native(3, 0, Raz1Value::undefined(), {}).isUndefined());
    });
}

TEST_F(LegacyCoreClasses, ObjectToStringValueOfAndOwnPropertyTests) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* o = player->raz1()->newObject();
        Raz1Value self = Raz1Value::fromObject(o);
        EXPECT_EQ(text(native(101, 4, self, {})), "[object Object]");
        EXPECT_EQ(text(native(101, 4, Raz1Value::fromObject(function(&recordingDispatch)), {})), "[type Function]");
        // For a primitive receiver valueOf gives the value back.
        EXPECT_EQ(native(101, 3, number(7), {}).numberValue(), 7);

        o->setMember(name("shown"), number(1), 0);
        o->setMember(name("hidden"), number(2), kRaz1DontEnum);
        // setMember answers the property it stored, so the attribute can be added directly. The
        // property exists and has a value, but is marked unassigned.
        o->setMember(name("unassigned"), number(3), 0)->addAttributes(player->collector(), kRaz1Unassigned);
        // The two tests look at different attributes. The own-property test accepts a hidden
        // property and rejects an unassigned one, and the enumerable test does the reverse.
        struct Case {
            const char* name;
            bool own;
            bool enumerable;
        } cases[] = {{"shown", true, true}, {"hidden", true, false}, {"unassigned", false, true}, {"none", false, false}};
        for (const Case& c : cases) {
            EXPECT_EQ(native(101, 5, self, {name(c.name)}), Raz1Value::fromBool(c.own)) << c.name;
            EXPECT_EQ(native(101, 7, self, {name(c.name)}), Raz1Value::fromBool(c.enumerable)) << c.name;
        }
        // The prototype chain of the argument, not the argument itself.
        Raz1Object* child = player->raz1()->newObject();
        Raz1Object* grandchild = player->raz1()->newObject();
        child->setProto(self, 0);
        grandchild->setProto(Raz1Value::fromObject(child), 0);
        // The chain is grandchild, child, o, so o is found at the second step and not just as the
        // direct prototype.
        EXPECT_EQ(native(101, 6, self, {Raz1Value::fromObject(grandchild)}), Raz1Value::fromBool(true));
        EXPECT_EQ(native(101, 6, self, {self}), Raz1Value::fromBool(false));
        // The same pair the other way round: a descendant is not in the chain of its ancestor.
        EXPECT_EQ(native(101, 6, Raz1Value::fromObject(grandchild), {self}), Raz1Value::fromBool(false));
        // An argument that is not an object gives false.
        EXPECT_EQ(native(101, 6, self, {number(1)}), Raz1Value::fromBool(false));
    });
}

TEST_F(LegacyCoreClasses, WatchPointsAndGetterSetterProperties) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* o = player->raz1()->newObject();
        Raz1Value self = Raz1Value::fromObject(o);
        Raz1Value callback = Raz1Value::fromObject(function(&recordingDispatch));
        // A watch needs a callback: without one, or with a number in its place, it is refused with
        // false.
        EXPECT_EQ(native(101, 0, self, {name("x")}), Raz1Value::fromBool(false));
        EXPECT_EQ(native(101, 0, self, {name("x"), number(3)}), Raz1Value::fromBool(false));
        // "x" does not exist yet, so a watch can be set before the property is made. The third
        // argument is handed to the callback on each call.
        EXPECT_EQ(native(101, 0, self, {name("x"), callback, name("data")}), Raz1Value::fromBool(true));
        o->setMember(name("x"), number(5), 0);
        ASSERT_EQ(recorded.arguments.size(), 1u);
        EXPECT_EQ(text(recorded.arguments[0][0]), "x");
        // The callback gets the name at index 0, the new value at 2 and the watch's own data at 3.
        EXPECT_EQ(recorded.arguments[0][2].numberValue(), 5);
        EXPECT_EQ(text(recorded.arguments[0][3]), "data");
        EXPECT_EQ(native(101, 1, self, {name("x")}), Raz1Value::fromBool(true));
        // The second removal finds no watch and gives false. The store after it must then leave
        // the number of recorded calls at 1.
        EXPECT_EQ(native(101, 1, self, {name("x")}), Raz1Value::fromBool(false));
        o->setMember(name("x"), number(6), 0);
        EXPECT_EQ(recorded.arguments.size(), 1u);

        Raz1Value getter = Raz1Value::fromObject(function(&recordingDispatch));
        // An accessor property needs a name, a getter and a setter, so two arguments are refused.
        // The next checks refuse a getter that is not callable, a setter that is neither callable
        // nor null, and an object used as the name.
        EXPECT_EQ(native(101, 2, self, {name("p"), getter}), Raz1Value::fromBool(false));
        EXPECT_EQ(native(101, 2, self, {name("p"), number(1), Raz1Value::null()}), Raz1Value::fromBool(false));
        EXPECT_EQ(native(101, 2, self, {name("p"), getter, number(1)}), Raz1Value::fromBool(false));
        EXPECT_EQ(native(101, 2, self, {Raz1Value::fromObject(player->raz1()->newObject()), getter, Raz1Value::null()}),
                  Raz1Value::fromBool(false));
        EXPECT_EQ(native(101, 2, self, {name("p"), getter, Raz1Value::null()}), Raz1Value::fromBool(true));
        Raz1Value v;
        ASSERT_TRUE(player->raz1()->getMember(o, name("p"), &v, 0, nullptr));
        // The watch callback was call 1, so a 2 shows that this read ran the getter, and that the
        // refused attempts above did not.
        EXPECT_EQ(v.integerValue(), 2) << "the getter ran (the second recorded call)";
        // The getter runs with the object that owns the property as its receiver.
        EXPECT_EQ(recorded.receivers.back().object(), o);
    });
}

TEST_F(LegacyCoreClasses, RegisterClassBindsAndUnbindsSymbolNames) {
    inPlayer([&] {
        Raz1Object* cls = function(&recordingDispatch);
        Raz1Value u = Raz1Value::undefined();
        // A missing class, or a value that is no function, is refused before any context matters.
        EXPECT_EQ(native(101, 8, u, {name("Sym")}), Raz1Value::fromBool(false));
        EXPECT_EQ(native(101, 8, u, {name("Sym"), number(1)}), Raz1Value::fromBool(false));
        // No security context runs here: there is no registry.
        ASSERT_EQ(player->contentContexts().currentContext(), nullptr);
        EXPECT_EQ(native(101, 8, u, {name("Sym"), Raz1Value::fromObject(cls)}), Raz1Value::fromBool(false));
        SecurityContext* content = player->security().contexts().contextForUrl(
            ParsedURL("http://a.example.org/movie.swf", nullptr, ParsedURL::Resolve::No), 8);
        ASSERT_NE(content, nullptr);
        {
            // The scope makes content the current context for this block only, so the second half
            // of the test can enter another one.
            SecurityContextScope scope(player, content);
            EXPECT_EQ(native(101, 8, u, {name("Sym"), Raz1Value::fromObject(cls)}), Raz1Value::fromBool(true));
            EXPECT_EQ(player->raz1()->registeredClass(name("Sym")), cls);
            // Null in place of the class removes the binding and counts as success.
            EXPECT_EQ(native(101, 8, u, {name("Sym"), Raz1Value::null()}), Raz1Value::fromBool(true));
            EXPECT_EQ(player->raz1()->registeredClass(name("Sym")), nullptr);
            // This binding is left in place on purpose: the lookup from the other context below
            // proves something only while "Other" is still bound here.
            EXPECT_EQ(native(101, 8, u, {name("Other"), Raz1Value::fromObject(cls)}), Raz1Value::fromBool(true));
        }
        // The registry is the context's own.
        SecurityContext* other = player->security().contexts().contextForUrl(
            ParsedURL("http://b.example.org/movie.swf", nullptr, ParsedURL::Resolve::No), 8);
        SecurityContextScope scope(player, other);
        EXPECT_EQ(player->raz1()->registeredClass(name("Other")), nullptr);
    });
}

TEST_F(LegacyCoreClasses, ObjectConstructor) {
    inPlayer([&] {
        Raz1Object* given = player->raz1()->newObject();
        // Called without new and without an argument, it makes a new empty object, and null does
        // the same. An object argument comes back itself.
        Raz1Value made = native(101, 9, Raz1Value::undefined(), {});
        ASSERT_TRUE(made.isObject());
        EXPECT_EQ(made.object()->count(), 0u);
        EXPECT_TRUE(native(101, 9, Raz1Value::undefined(), {Raz1Value::null()}).isObject());
        EXPECT_EQ(native(101, 9, Raz1Value::undefined(), {Raz1Value::fromObject(given)}).object(), given);
        // With new: the receiver is replaced by the object argument.
        Raz1Object* receiver = player->raz1()->newObject();
        EXPECT_EQ(native(101, 9, Raz1Value::fromObject(receiver), {Raz1Value::fromObject(given)},
                         Raz1PlayerState::CallKind::Construct)
                      .object(),
                  given);
        // With new but no argument there is nothing to replace the receiver, so it is the answer.
        EXPECT_EQ(native(101, 9, Raz1Value::fromObject(receiver), {}, Raz1PlayerState::CallKind::Construct).object(),
                  receiver);
    });
}

TEST_F(LegacyCoreClasses, CallAndApplyPassReceiverAndArgumentsInOrder) {
    inPlayer([&] {
        Raz1Value f = Raz1Value::fromObject(function(&recordingDispatch));
        Raz1Object* receiver = player->raz1()->newObject();
        // The first argument becomes the receiver and is taken off, so the function sees the two
        // that are left.
        Raz1Value result = native(101, 10, f, {Raz1Value::fromObject(receiver), number(1), name("two")});
        // The handler answers its call count, so a 1 here shows that the called function's result
        // is passed back.
        EXPECT_EQ(result.integerValue(), 1);
        ASSERT_EQ(recorded.arguments.size(), 1u);
        EXPECT_EQ(recorded.receivers[0].object(), receiver);
        ASSERT_EQ(recorded.arguments[0].size(), 2u);
        EXPECT_EQ(recorded.arguments[0][0].numberValue(), 1);
        EXPECT_EQ(text(recorded.arguments[0][1]), "two");

        // Apply spreads the array: its elements 10, 11 and 12 arrive as three separate arguments
        // in the same order.
        Raz1Object* list = player->raz1()->newArray();
        for (int i = 0; i < 3; ++i)
            list->push(number(10 + i), 0);
        native(101, 11, f, {Raz1Value::null(), Raz1Value::fromObject(list)});
        ASSERT_EQ(recorded.arguments.size(), 2u);
        EXPECT_EQ(recorded.receivers[1].object(), player->raz1()->currentGlobalObject())
            << "null gives the global object";
        ASSERT_EQ(recorded.arguments[1].size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(recorded.arguments[1][size_t(i)].numberValue(), 10 + i);
        // A receiver that is no function calls nothing.
        EXPECT_TRUE(native(101, 10, Raz1Value::fromObject(receiver), {}).isUndefined());
        EXPECT_EQ(recorded.arguments.size(), 2u);
    });
}

// A listener that removes the first listener from the broadcaster's list.
Raz1Object* gBroadcaster = nullptr;
// The call is recorded before the list changes, so the first listener appears in the record
// although it removes itself.
void removeFirstListener(Raz1NativeCall& call) {
    recordingDispatch(call);
    Raz1Value list;
    // Shifting by -1 drops element 0 and moves each later element down by one, in the very list
    // the broadcast may be walking.
    if (call.player->raz1()->getMember(gBroadcaster, call.player->raz1()->newString("_listeners"), &list, 0, nullptr))
        list.object()->shiftElements(-1);
}

TEST_F(LegacyCoreClasses, BroadcastReachesTheListenersPresentAtItsStartFromVersion7) {
    for (int version : {6, 7}) {
        // Both versions run within one test, so the record is emptied by hand. gRecorded still
        // points to the same struct.
        recorded = {};
        inPlayer([&] {
            TargetScope scope(player, nullptr, version);
            Raz1Object* broadcaster = player->raz1()->newObject();
            gBroadcaster = broadcaster;
            Raz1Object* list = player->raz1()->newArray();
            broadcaster->setMember(name("_listeners"), Raz1Value::fromObject(list), 0);
            for (int i = 0; i < 3; ++i) {
                // Only listener 0 gets the handler that changes the list. The id lets the test
                // name the receivers in the order they were called.
                Raz1Object* listener = player->raz1()->newObject();
                listener->setMember(name("onPing"),
                                    Raz1Value::fromObject(function(i == 0 ? &removeFirstListener : &recordingDispatch)),
                                    0);
                listener->setMember(name("id"), number(i), 0);
                list->push(Raz1Value::fromObject(listener), 0);
            }
            list->push(number(5), 0);  // not an object: skipped
            // The first argument names the method to call and is not passed on, so each listener
            // must see just "arg".
            Raz1Value result = native(101, 12, Raz1Value::fromObject(broadcaster), {name("onPing"), name("arg")});
            EXPECT_EQ(result, Raz1Value::fromBool(true));
            std::vector<int> ids;
            for (Raz1Value r : recorded.receivers) {
                Raz1Value id;
                player->raz1()->getMember(r.object(), name("id"), &id, 0, nullptr);
                ids.push_back(id.integerValue());
            }
            // Version 6 walks the live list: the removal shifts listener 1
            // into the place already visited.
            std::vector<int> reached = version >= 7 ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 2};
            EXPECT_EQ(ids, reached) << version;
            for (const auto& args : recorded.arguments) {
                ASSERT_EQ(args.size(), 1u);
                EXPECT_EQ(text(args[0]), "arg");
            }
            // A message for which no listener has a method gives undefined instead of true, and so
            // does a broadcaster without a list.
            EXPECT_TRUE(native(101, 12, Raz1Value::fromObject(broadcaster), {name("onNothing")}).isUndefined());
            EXPECT_TRUE(
                native(101, 12, Raz1Value::fromObject(player->raz1()->newObject()), {name("onPing")}).isUndefined());
            // The pointer is cleared so that it does not outlive the object it names.
            gBroadcaster = nullptr;
        });
    }
}

TEST_F(LegacyCoreClasses, PropertyAttributesBySetAndClearMasks) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        // The attribute is observed through Object's own enumerable test, which answers true only
        // while the bit is clear.
        auto enumerable = [&](Raz1Object* o, const char* n) {
            return native(101, 7, Raz1Value::fromObject(o), {name(n)}) == Raz1Value::fromBool(true);
        };
        Raz1Object* o = player->raz1()->newObject();
        for (const char* n : {"a", "b", "c"})
            o->setMember(name(n), number(1), 0);
        Raz1Value self = Raz1Value::fromObject(o);
        // Null in place of a name list selects the object's own properties a, b and c. The third
        // argument is the set mask, and its bit 1 hides them from enumeration.
        native(1, 0, Raz1Value::undefined(), {self, Raz1Value::null(), number(1)});
        EXPECT_FALSE(enumerable(o, "a"));
        EXPECT_FALSE(enumerable(o, "b"));
        EXPECT_FALSE(enumerable(o, "c"));
        // Clearing bit 0 of two named properties (a name not found is skipped).
        native(1, 0, Raz1Value::undefined(), {self, name("a,c,zz"), number(4), number(1)});
        // The call above sets bit 4 and clears bit 1 on "a" and "c". "b" is not in the list and
        // must stay hidden.
        EXPECT_TRUE(enumerable(o, "a"));
        EXPECT_FALSE(enumerable(o, "b"));
        EXPECT_TRUE(enumerable(o, "c"));
        // The read-only bit set on "a" refuses the next store.
        EXPECT_EQ(o->setMember(name("a"), number(9), 0), nullptr);
        Raz1Value v;
        player->raz1()->getMember(o, name("a"), &v, 0, nullptr);
        EXPECT_EQ(v.numberValue(), 1);
        // An array is not of kind 0: its clear mask is ignored.
        Raz1Object* array = player->raz1()->newArray();
        array->setMember(name("k"), number(1), kRaz1DontEnum);
        native(1, 0, Raz1Value::undefined(), {Raz1Value::fromObject(array), name("k"), number(4), number(1)});
        // The mask asked to clear the hidden bit, but on an array "k" must stay hidden.
        EXPECT_FALSE(enumerable(array, "k"));
        // Both masks 0: the length becomes 0 and the elements go.
        array->push(number(1), 0);
        array->push(number(2), 0);
        native(1, 0, Raz1Value::undefined(), {Raz1Value::fromObject(array), Raz1Value::null(), number(0)});
        EXPECT_EQ(array->getLength(), 0);
        Raz1Value element;
        // The element itself must be gone, not merely lie beyond the new length.
        EXPECT_FALSE(array->getElement(0, &element));
        // Fewer than three arguments do nothing.
        native(1, 0, Raz1Value::undefined(), {self, Raz1Value::null()});
        // o still has "b" hidden from the first call, so a change made by the short call would
        // show here.
        EXPECT_FALSE(enumerable(o, "b"));
    });
}

TEST_F(LegacyCoreClasses, NativeBindingNamesFunctionsWithVersionPrefixes) {
    inPlayer([&] {
        Raz1Object* target = player->raz1()->newObject();
        Raz1Value t = Raz1Value::fromObject(target);
        // The names take method numbers upwards from 5, so "a" is 5 and "x9" is 10. Digits in
        // front of a name are a version prefix and are cut off.
        native(4, 0, Raz1Value::undefined(), {t, number(106), name("a,7b,10c,1d,6e,x9"), number(5)});
        // The prefix picks the attribute: 7 hides "b" in version 6, 10 hides "c" in 9, and 6 hides
        // "e" before 6. A prefix of 1 is removed but sets nothing, and the 9 in "x9" belongs to
        // the name because it is not in front.
        struct Case {
            const char* name;
            uintptr_t method;
            uint32_t attributes;
        } cases[] = {{"a", 5, 0},
                     {"b", 6, kRaz1HiddenIn6},
                     {"c", 7, kRaz1HiddenIn9},
                     {"d", 8, 0},
                     {"e", 9, kRaz1HiddenBefore6},
                     {"x9", 10, 0}};
        for (const Case& c : cases) {
            Raz1Property* p = target->findMember(name(c.name), NameCase::Sensitive);
            ASSERT_NE(p, nullptr) << c.name;
            ASSERT_TRUE(p->value().isObject()) << c.name;
            EXPECT_EQ(p->value().object()->nativeData(), c.method) << c.name;
            // The class number selects the handler, and the method number travels in the
            // function's native data.
            EXPECT_EQ(p->value().object()->callHandler(), &raz1DispatchNumber) << c.name;
            // Only the version bits are compared, so other attributes on the property do not
            // matter here.
            EXPECT_EQ(p->attributes() & kRaz1VersionBits, c.attributes) << c.name;
        }
        // Getter/setter pairs: methods (n, n + 1), n counting up by 2.
        native(4, 1, Raz1Value::undefined(), {t, number(3), name("g,8h"), number(2)});
        Raz1AccessorEntry* g = target->accessorEntry(player->raz1()->toInternedString(name("g")));
        Raz1AccessorEntry* h = target->accessorEntry(player->raz1()->toInternedString(name("h")));
        ASSERT_NE(g, nullptr);
        ASSERT_NE(h, nullptr);
        // Counting starts at 2, so "g" gets methods 2 and 3 and "h" gets 4 and 5.
        EXPECT_EQ(g->getter.get().object()->nativeData(), 2u);
        EXPECT_EQ(g->setter.get().object()->nativeData(), 3u);
        EXPECT_EQ(h->getter.get().object()->nativeData(), 4u);
        EXPECT_EQ(h->setter.get().object()->nativeData(), 5u);
        EXPECT_EQ(target->findMember(name("h"), NameCase::Sensitive)->attributes() & kRaz1VersionBits,
                  uint32_t(kRaz1HiddenIn7));
    });
}

TEST_F(LegacyCoreClasses, ConstructQueryAndUpdateRequest) {
    inPlayer([&] {
        EXPECT_EQ(native(2, 0, Raz1Value::undefined(), {}), Raz1Value::fromBool(false));
        // The receiver passed here is undefined, so undefined is the expected answer. The plain
        // call above gives false, which keeps the two cases apart.
        EXPECT_EQ(native(2, 7, Raz1Value::undefined(), {}, Raz1PlayerState::CallKind::Construct),
                  Raz1Value::undefined())
            << "a construct call answers its receiver";
        // The flag is cleared first, so that finding it set can only come from the native call.
        player->raz1()->updateAfterEvent = false;
        native(9, 3, Raz1Value::undefined(), {});
        EXPECT_TRUE(player->raz1()->updateAfterEvent);
    });
}

}  // namespace
}  // namespace tuvo
