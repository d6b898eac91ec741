// The legacy Array and String methods through their native functions:
// against node where the legacy rule is ECMAScript 3's (each case's result
// and the receiver afterwards, as JSON), and the legacy rules where they
// differ (the sort's option bits and its order of equal keys, splice with a
// negative count, split under the rules of old movies, substring bounds).
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// A value of a case: a number, a text, undefined or an array of values.
struct V {
    // The kind decides which one of the members below is read; the others keep their empty values.
    // A List holds further V in its items, so arrays can nest.
    enum Kind { Number, Text, Undefined, List } kind;
    double number = 0;
    std::string text;
    std::vector<V> items;
};
// These short builders fill the members in declaration order, so a change to the order of V's
// members must be made here too.
V n(double x) { return {V::Number, x, {}, {}}; }
V s(const char* t) { return {V::Text, 0, t, {}}; }
V u() { return {V::Undefined, 0, {}, {}}; }
V list(std::initializer_list<V> items) { return {V::List, 0, {}, items}; }

// Numbers as JSON writes them (the shortest text that reads back).
std::string numberJson(double x) {
    // JSON has no NaN or infinity, and JSON.stringify writes null for them. A NaN result therefore
    // looks the same as undefined in these comparisons; tests that must tell them apart check the
    // value itself.
    if (std::isnan(x) || std::isinf(x))
        return "null";
    char b[64];
    // Whole numbers need their own branch: with one digit of precision "%g" writes 10 as "1e+01",
    // which reads back as 10 and would be taken, while JSON has "10".
    if (x == std::trunc(x) && std::fabs(x) < 1e21) {
        std::snprintf(b, sizeof b, "%.0f", x);
        return b;
    }
    // 2.5 prints as "2" at precision 1, which does not read back, and as "2.5" at precision 2,
    // which does. Seventeen digits are enough for any double, so the loop ends with an exact text.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(b, sizeof b, "%.*g", precision, x);
        if (std::strtod(b, nullptr) == x)
            break;
    }
    return b;
}

// Quotes and backslashes are escaped and other bytes pass unchanged, which suits UTF-8 letters.
// Case texts must therefore hold no control characters, and no single quote either, because the
// node script is wrapped in single quotes.
std::string textJson(const std::string& t) {
    std::string out = "\"";
    for (char c : t) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The value as node source.
std::string source(const V& v) {
    // Numbers and texts share their JSON form with JavaScript source. Undefined has none in JSON,
    // so it is spelled out here, while the result side writes it as null.
    switch (v.kind) {
    case V::Number:
        return numberJson(v.number);
    case V::Text:
        return textJson(v.text);
    case V::Undefined:
        return "undefined";
    case V::List: {
        std::string out = "[";
        for (size_t i = 0; i < v.items.size(); ++i)
            out += (i ? "," : "") + source(v.items[i]);
        return out + "]";
    }
    }
    return "";
}

// The name drives node and the number drives the native call. Nothing ties the two together, so a
// wrong pair shows up as a disagreement between the two results and not as an error in the table.
struct Case {
    V receiver;
    const char* method;  // node's name
    uint32_t number;     // the native method
    std::vector<V> args;
};

// Labels a failure with the call as node would write it, such as ["a","b","c"].slice(-2).
std::string caseName(const Case& c) {
    std::string out = source(c.receiver) + "." + c.method + "(";
    for (size_t i = 0; i < c.args.size(); ++i)
        out += (i ? "," : "") + source(c.args[i]);
    return out + ")";
}

// The tests call make, json, native and call from inside inPlayer, since these work on the
// player's values. agreeWithNode makes its own entry, after node has run, and is called from
// outside one.
class LegacyArrayString : public LegacyPlayer {
protected:
    // Builds a fresh value at every call, nested lists included. One V can thus serve many cases
    // even when the method under test changes its receiver.
    Raz1Value make(const V& v) {
        switch (v.kind) {
        case V::Number: return player->raz1()->newNumber(v.number);
        case V::Text: return player->raz1()->newString(v.text.c_str());
        case V::Undefined:
            return Raz1Value::undefined();
        case V::List: {
            Raz1Object* a = player->raz1()->newArray();
            for (const V& item : v.items)
                a->push(make(item), 0);
            return Raz1Value::fromObject(a);
        }
        }
        return Raz1Value::undefined();
    }
    // The value as JSON.stringify writes it (undefined as null).
    std::string json(Raz1Value v) {
        if (v.isNumber())
            return numberJson(v.numberValue());
        if (v.isString())
            return textJson(text(v));
        if (v.isBoolean())
            return v.booleanValue() ? "true" : "false";
        // Any object is written as an array through its length, which lets the tests print
        // array-like objects too. An element that is missing leaves e undefined and prints as
        // null, as JSON.stringify does for a hole.
        if (Raz1Object* o = v.object()) {
            std::string out = "[";
            for (int32_t i = 0; i < o->getLength(); ++i) {
                Raz1Value e = Raz1Value::undefined();
                o->getElement(i, &e);
                out += (i ? "," : "") + json(e);
            }
            return out + "]";
        }
        return "null";
    }
    // Makes a new function object for the class and method number, then calls it on self. The
    // argument vector stays the caller's and has to live until the call returns; Construct is
    // passed for calls that stand for "new".
    Raz1Value native(uint32_t cls, uint32_t method, Raz1Value self, const std::vector<Raz1Value>& argv,
                     Raz1PlayerState::CallKind kind = Raz1PlayerState::CallKind::Call) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(cls, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), self, int32_t(argv.size()), argv.data(), kind);
    }
    // Shorthand for a plain call with arguments written as V. The argument values are made here
    // and not handed back, so a test that needs one again afterwards uses native.
    Raz1Value call(uint32_t cls, uint32_t method, Raz1Value self, std::initializer_list<V> args) {
        std::vector<Raz1Value> argv;
        for (const V& a : args)
            argv.push_back(make(a));
        return native(cls, method, self, argv);
    }
    // Runs every case here and in node: "[result, receiver]" must agree.
    void agreeWithNode(uint32_t cls, const std::vector<Case>& cases) {
        std::string script;
        for (const Case& c : cases) {
            // The braces give every case its own r and x. A pop on ["a"] becomes { const r =
            // ["a"]; const x = r.pop(); console.log(JSON.stringify([x, r])); }, so the receiver is
            // written after the method has changed it.
            script += "{ const r = " + source(c.receiver) + "; const x = r." + c.method + "(";
            for (size_t i = 0; i < c.args.size(); ++i)
                script += (i ? "," : "") + source(c.args[i]);
            script += "); console.log(JSON.stringify([x, r])); }";
        }
        std::vector<std::string> want = testing::commandLines("node -e '" + script + "'");
        // An exception in node ends the script early and leaves fewer lines; stopping here keeps
        // want[i] within bounds.
        ASSERT_EQ(want.size(), cases.size());
        inPlayer([&] {
            // The string and array rules depend on the movie version, so version 8 has to be in
            // force while the values are made and the methods run.
            TargetScope scope(player, nullptr, 8);
            for (size_t i = 0; i < cases.size(); ++i) {
                const Case& c = cases[i];
                Raz1Value self = make(c.receiver);
                std::vector<Raz1Value> argv;
                for (const V& a : c.args)
                    argv.push_back(make(a));
                Raz1Value result = native(cls, c.number, self, argv);
                // The receiver is printed after the call, as in the script. Popping ["a","b","c"]
                // gives ["c",["a","b"]], and popping an empty array gives [null,[]] on both sides.
                EXPECT_EQ("[" + json(result) + "," + json(self) + "]", want[i]) << caseName(c);
            }
        });
    }
};

TEST_F(LegacyArrayString, ArrayMethodsAgreeWithNode) {
    V abc = list({s("a"), s("b"), s("c")});
    // Class 252 holds the Array methods. The arguments aim at the edges: concat opens one level,
    // so [[3]] adds [3]; slice(2, 1) is empty; splice(-1, 1, "x", "y") replaces "c"; a count of 99
    // is cut to what is left; and the default sort compares as text, giving 1, 10, 9, "B", "a".
    agreeWithNode(252, {
                           {abc, "push", 1, {s("d"), n(5)}},
                           {abc, "pop", 2, {}},
                           {list({}), "pop", 2, {}},
                           {abc, "concat", 3, {list({n(1), n(2)}), s("x"), list({list({n(3)})})}},
                           {abc, "shift", 4, {}},
                           {list({}), "shift", 4, {}},
                           {abc, "unshift", 5, {n(1), n(2)}},
                           {abc, "slice", 6, {}},
                           {abc, "slice", 6, {n(-2)}},
                           {abc, "slice", 6, {n(2), n(1)}},
                           {abc, "slice", 6, {n(1), n(-1)}},
                           {abc, "slice", 6, {n(-9), n(9)}},
                           {abc, "join", 7, {}},
                           {abc, "join", 7, {s("--")}},
                           {list({n(1), n(2.5), s("x")}), "join", 7, {n(0)}},
                           {abc, "splice", 8, {n(1)}},
                           {abc, "splice", 8, {n(-1), n(1), s("x"), s("y")}},
                           {abc, "splice", 8, {n(0), n(2)}},
                           {abc, "splice", 8, {n(1), n(0), s("z")}},
                           {abc, "splice", 8, {n(1), n(99)}},
                           {abc, "toString", 9, {}},
                           {list({n(10), n(9), n(1), s("B"), s("a")}), "sort", 10, {}},
                           {abc, "reverse", 11, {}},
                           {list({n(1), n(2), n(3), n(4)}), "reverse", 11, {}},
                       });
}

TEST_F(LegacyArrayString, StringMethodsAgreeWithNode) {
    V text = s("abcdef");
    // Class 251 holds the String methods. substring(4, 1) swaps its bounds and gives "bcd" where
    // slice(4, 1) gives "", and substr(-3, 2) counts from the end and gives "de". charCodeAt(6) is
    // past the end, so its NaN appears as null. Splitting "" gives [""] with a comma but [] with
    // an empty separator.
    agreeWithNode(251, {
                           {text, "toUpperCase", 3, {}},
                           {s("ÀéÑß-xY"), "toLowerCase", 4, {}},
                           {s("àéñ-xY"), "toUpperCase", 3, {}},
                           {text, "charAt", 5, {n(2)}},
                           {text, "charAt", 5, {n(9)}},
                           {text, "charAt", 5, {n(-1)}},
                           {text, "charCodeAt", 6, {n(1)}},
                           {text, "charCodeAt", 6, {n(6)}},
                           {s("€"), "charCodeAt", 6, {}},
                           {text, "concat", 7, {s("g"), n(1)}},
                           {s("abcabc"), "indexOf", 8, {s("c")}},
                           {s("abcabc"), "indexOf", 8, {s("c"), n(3)}},
                           {s("abc"), "indexOf", 8, {s("c"), n(5)}},
                           {s("abc"), "indexOf", 8, {s("")}},
                           {s("abcabc"), "lastIndexOf", 9, {s("b")}},
                           {s("abcabc"), "lastIndexOf", 9, {s("b"), n(3)}},
                           {s("abc"), "lastIndexOf", 9, {s("")}},
                           {text, "slice", 10, {n(-2)}},
                           {text, "slice", 10, {n(1), n(-1)}},
                           {text, "slice", 10, {n(4), n(1)}},
                           {text, "substring", 11, {n(4), n(1)}},
                           {text, "substring", 11, {n(-3), n(2)}},
                           {text, "substr", 13, {n(-3), n(2)}},
                           {text, "substr", 13, {n(2)}},
                           {text, "substr", 13, {n(1), n(-2)}},
                           {s("a,b,,c"), "split", 12, {s(",")}},
                           {s("a,b,,c"), "split", 12, {s(","), n(2)}},
                           {s("a--b--"), "split", 12, {s("--")}},
                           {s("abc"), "split", 12, {s("")}},
                           {s(""), "split", 12, {s(",")}},
                           {s(""), "split", 12, {s("")}},
                           {s("a,b"), "split", 12, {}},
                           {s("a,b"), "split", 12, {s(","), n(0)}},
                       });
}

TEST_F(LegacyArrayString, ArrayConstructor) {
    inPlayer([&] {
        Raz1Value plain = Raz1Value::fromObject(player->raz1()->newObject());
        // A single number is taken as the length and no elements are stored, so the array has
        // length 3 but no member "0". The text "3" below is an element instead.
        Raz1Value three = native(252, 0, plain, {player->raz1()->newNumber(3)}, Raz1PlayerState::CallKind::Construct);
        ASSERT_TRUE(three.isObject());
        EXPECT_EQ(three.object()->kind(), kRaz1KindArray);
        EXPECT_EQ(three.object()->getLength(), 3);
        EXPECT_EQ(three.object()->findMember(name("0"), NameCase::Sensitive), nullptr);
        Raz1Value text = native(252, 0, Raz1Value::fromObject(player->raz1()->newObject()), {name("3")},
                                Raz1PlayerState::CallKind::Construct);
        EXPECT_EQ(json(text), "[\"3\"]");
        // Called without Construct and without a receiver, the constructor still returns a new
        // array.
        Raz1Value made = call(252, 0, Raz1Value::undefined(), {n(1), n(2)});
        EXPECT_EQ(json(made), "[1,2]");
        EXPECT_EQ(json(call(252, 0, Raz1Value::undefined(), {})), "[]");
        // A receiver that is not plain stays as it is.
        Raz1Value date = Raz1Value::fromObject(player->raz1()->newObject());
        // Setting the kind by hand is enough to make the receiver count as not plain; no real date
        // is needed.
        date.object()->setKind(kRaz1KindDate);
        native(252, 0, date, {}, Raz1PlayerState::CallKind::Construct);
        EXPECT_EQ(date.object()->kind(), kRaz1KindDate);
    });
}

TEST_F(LegacyArrayString, SpliceWithANegativeCountDoesNothing) {
    inPlayer([&] {
        // The three calls share one array, so the last check covers them together. In node a
        // negative count acts as 0 and would still insert "x", and splice(undefined) would remove
        // every element.
        Raz1Value a = make(list({s("a"), s("b"), s("c")}));
        EXPECT_TRUE(call(252, 8, a, {n(0), n(-1), s("x")}).isUndefined());
        EXPECT_TRUE(call(252, 8, a, {u()}).isUndefined());
        EXPECT_TRUE(call(252, 8, a, {}).isUndefined());
        EXPECT_EQ(json(a), "[\"a\",\"b\",\"c\"]");
        // The methods serve an object that is no Array through its length.
        Raz1Object* like = player->raz1()->newObject();
        // The object starts with a length of 0; push stores at 0 and 1 and moves the length to 2,
        // which json and join then rely on.
        like->setMember(name("length"), player->raz1()->newNumber(0), 0);
        Raz1Value l = Raz1Value::fromObject(like);
        call(252, 1, l, {s("p"), s("q")});
        EXPECT_EQ(json(l), "[\"p\",\"q\"]");
        EXPECT_EQ(text(call(252, 7, l, {s("+")})), "p+q");
    });
}

// Sort options: case (1), descending (2), unique (4), indexes (8), numeric
// (16); the order of equal keys is the specified quicksort's.
TEST_F(LegacyArrayString, SortOptions) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        // The result is what the call returns and after is the receiver's content. Option bits add
        // up: 18 is numeric and descending, 26 also asks for indexes. So [30,10,20] with 26
        // returns [0,2,1] and stays unsorted. Unique with a duplicate returns 0 and leaves the
        // array alone. A first argument of text or undefined gives undefined, printed as null, and
        // sorts nothing.
        struct SortCase {
            V array;
            std::vector<V> args;
            const char* result;
            const char* after;
        } cases[] = {
            {list({n(10), n(9), n(1)}), {n(16)}, "[1,9,10]", "[1,9,10]"},
            {list({n(10), n(9), n(1)}), {}, "[1,10,9]", "[1,10,9]"},
            {list({n(10), n(9), n(1)}), {n(18)}, "[10,9,1]", "[10,9,1]"},
            {list({s("b"), s("A"), s("a"), s("B")}), {n(0)}, "[\"A\",\"B\",\"a\",\"b\"]", "[\"A\",\"B\",\"a\",\"b\"]"},
            {list({n(1), n(1)}), {n(4)}, "0", "[1,1]"},
            {list({n(3), n(1), n(2)}), {n(4)}, "[1,2,3]", "[1,2,3]"},
            {list({n(30), n(10), n(20)}), {n(8)}, "[1,2,0]", "[30,10,20]"},
            {list({n(30), n(10), n(20)}), {n(26)}, "[0,2,1]", "[30,10,20]"},
            {list({s("x")}), {s("x")}, "null", "[\"x\"]"},
            {list({n(2), n(1)}), {u()}, "null", "[2,1]"},
        };
        for (const SortCase& c : cases) {
            Raz1Value a = make(c.array);
            std::vector<Raz1Value> argv;
            for (const V& v : c.args)
                argv.push_back(make(v));
            Raz1Value r = native(252, 10, a, argv);
            std::string got = r.object() == a.object() ? json(a) : json(r);
            EXPECT_EQ(got, c.result) << source(c.array);
            EXPECT_EQ(json(a), c.after) << source(c.array);
        }
        // Case folding makes "a" and "A" (and "b" and "B") equal; their
        // order is the quicksort's: pivot "b", the partition exchanges "B"
        // and "A", then "b" and "A", and the two-element range "A", "a"
        // stays as it is.
        Raz1Value folded = make(list({s("b"), s("a"), s("B"), s("A")}));
        call(252, 10, folded, {n(1)});
        // A sort that kept equal keys in their old order would give "a", "A", "b", "B", so this
        // result depends on the exact partition steps and changes if they do.
        EXPECT_EQ(json(folded), "[\"A\",\"a\",\"b\",\"B\"]");
    });
}

TEST_F(LegacyArrayString, SortWithACompareFunction) {
    // The compare function answers b - a of its two numbers.
    auto descending = [](Raz1NativeCall& call) {
        // A positive answer puts the first value after the second: for 3 and 9 it is 6, so 9 comes
        // first.
        call.result = call.player->raz1()->newNumber(call.player->raz1()->toNumber(call.arg(1)) -
                                                     call.player->raz1()->toNumber(call.arg(0)));
    };
    inPlayer([&] {
        Raz1Value a = make(list({n(3), n(1), n(4), n(1), n(5), n(9), n(2), n(6)}));
        // The plus turns the lambda, which captures nothing, into the plain function pointer that
        // a call handler takes.
        Raz1Value f = Raz1Value::fromObject(function(+descending));
        Raz1Value r = native(252, 10, a, {f});
        EXPECT_EQ(r.object(), a.object());
        EXPECT_EQ(json(a), "[9,6,5,4,3,2,1,1]");
        // The options still apply after the function: the index array.
        Raz1Value b = make(list({n(3), n(1), n(4)}));
        // In descending order 4, 3, 1 sit at indexes 2, 0 and 1.
        EXPECT_EQ(json(native(252, 10, b, {f, player->raz1()->newNumber(8)})), "[2,0,1]");
    });
}

TEST_F(LegacyArrayString, SortOnFieldsAndTheirOptions) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        auto record = [&](double a, const char* b) {
            Raz1Object* o = player->raz1()->newObject();
            o->setMember(name("a"), player->raz1()->newNumber(a), 0);
            o->setMember(name("b"), name(b), 0);
            return Raz1Value::fromObject(o);
        };
        // Writes the records in their present order as a then b, each followed by a blank, so the
        // expected texts end in a blank too.
        auto order = [&](Raz1Value array) {
            std::string out;
            Raz1Object* o = array.object();
            for (int32_t i = 0; i < o->getLength(); ++i) {
                Raz1Value e, a, b;
                o->getElement(i, &e);
                player->raz1()->getMember(e.object(), name("a"), &a, 0, nullptr);
                player->raz1()->getMember(e.object(), name("b"), &b, 0, nullptr);
                out += numberJson(a.numberValue()) + text(b) + " ";
            }
            return out;
        };
        // Two records share a = 2, with "x" before "z", to show what happens to equal keys.
        // Sorting works in place, so each sort gets a new set.
        auto records = [&] {
            Raz1Object* list = player->raz1()->newArray();
            list->push(record(2, "x"), 0);
            list->push(record(10, "y"), 0);
            list->push(record(2, "z"), 0);
            list->push(record(1, "w"), 0);
            return Raz1Value::fromObject(list);
        };
        // By a ascending (as text: "10" before "2"), then b descending.
        Raz1Value r1 = records();
        // The second list gives one option per field, in the same order. As text "1" < "10" < "2",
        // and the two records with 2 are then decided by b, descending, so z comes before x.
        native(252, 12, r1, {make(list({s("a"), s("b")})), make(list({n(0), n(2)}))});
        EXPECT_EQ(order(r1), "1w 10y 2z 2x ");
        // Numeric on one field, descending applied at the end: the
        // ascending order 1w 2x 2z 10y reversed, the equal keys too.
        Raz1Value r2 = records();
        native(252, 12, r2, {name("a"), player->raz1()->newNumber(18)});
        EXPECT_EQ(order(r2), "10y 2z 2x 1w ");
        // The index array of a numeric sort on a.
        Raz1Value r3 = records();
        // 24 is numeric plus indexes: 1w is at 3, 2x at 0, 2z at 2 and 10y at 1. The records
        // themselves stay in the order they were pushed.
        EXPECT_EQ(json(native(252, 12, r3, {name("a"), player->raz1()->newNumber(24)})), "[3,0,2,1]");
        EXPECT_EQ(order(r3), "2x 10y 2z 1w ");
        EXPECT_TRUE(native(252, 12, r3, {}).isUndefined());
    });
}

TEST_F(LegacyArrayString, StringConstructorAndCharacterCodes) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        // With Construct the receiver becomes a String object that carries its length as a real
        // member, hidden from enumeration and protected from deletion.
        Raz1Value o = native(251, 0, Raz1Value::fromObject(player->raz1()->newObject()), {name("ab")},
                             Raz1PlayerState::CallKind::Construct);
        ASSERT_TRUE(o.isObject());
        EXPECT_EQ(o.object()->kind(), kRaz1KindString);
        Raz1Property* length = o.object()->findMember(name("length"), NameCase::Sensitive);
        ASSERT_NE(length, nullptr);
        EXPECT_EQ(length->value().numberValue(), 2);
        // Masking first leaves other attribute bits out of the comparison.
        EXPECT_EQ(length->attributes() & (kRaz1DontEnum | kRaz1DontDelete), uint32_t(kRaz1DontEnum | kRaz1DontDelete));
        EXPECT_EQ(text(native(251, 2, o, {})), "ab");
        EXPECT_TRUE(native(251, 2, name("ab"), {}).isUndefined()) << "toString wants a String object";
        EXPECT_EQ(text(native(251, 1, o, {})), "ab");
        EXPECT_EQ(text(call(251, 0, Raz1Value::undefined(), {n(12)})), "12");
        // No argument gives the empty text, not "undefined".
        EXPECT_EQ(text(call(251, 0, Raz1Value::undefined(), {})), "");
        EXPECT_EQ(text(call(251, 14, Raz1Value::undefined(), {n(72), n(105)})), "Hi");
        // Codes are cut to 16 bits: 65601 - 65536 is 65, which is "A".
        EXPECT_EQ(text(call(251, 14, Raz1Value::undefined(), {n(0x20AC), n(65536 + 65)})), "€A");
        EXPECT_TRUE(call(251, 15, name("x"), {}).isUndefined());
    });
}

TEST_F(LegacyArrayString, OldMoviesRules) {
    inPlayer([&] {
        {
            // The inner block ends this scope before the version 6 scope below opens. Under
            // version 5 charCodeAt on an empty text answers 0, and under version 6 it answers NaN.
            TargetScope five(player, nullptr, 5);
            EXPECT_EQ(call(251, 6, name(""), {n(0)}).numberValue(), 0);
            // A clip of the movie calls: the legacy split.
            player->raz1()->currentTarget = player;
            // The legacy split divides at a separator of one character; a longer or an empty one
            // returns the whole text as a single element.
            EXPECT_EQ(json(call(251, 12, name("a--b"), {s("--")})), "[\"a--b\"]");
            EXPECT_EQ(json(call(251, 12, name("a--b"), {s("")})), "[\"a--b\"]");
            EXPECT_EQ(json(call(251, 12, name("a-b-"), {s("-")})), "[\"a\",\"b\",\"\"]");
            // With the target cleared the version is still 5, yet "--" now splits, so the legacy
            // rule needs both the old version and a current target. Clearing it also keeps the
            // target from reaching the calls that follow.
            player->raz1()->currentTarget = nullptr;
            EXPECT_EQ(json(call(251, 12, name("a--b"), {s("--")})), "[\"a\",\"b\"]");
        }
        // A start past the end empties both bounds (node gives "c").
        EXPECT_EQ(text(call(251, 11, name("abc"), {n(10), n(2)})), "");
        TargetScope six(player, nullptr, 6);
        EXPECT_TRUE(std::isnan(call(251, 6, name(""), {n(0)}).numberValue()));
    });
}

}  // namespace
}  // namespace tuvo
