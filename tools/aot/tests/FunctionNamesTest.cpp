// The names of the functions aot writes for a block's methods: made of the
// class and member names, unique, and never a name C++ or the generated
// code itself has taken.
#include "tools/aot/GeneratedText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace tuvo::aot {
namespace {

using namespace abc;

// Builds a block one declaration at a time; every method it declares gets
// the next method number.
class Block {
public:
    Block() {
        f.strings = {""};
        f.namespaces = {Namespace{}};
        f.multinames = {Multiname{}};
    }

    uint32_t string(const std::string& s) {
        f.strings.push_back(s);
        return uint32_t(f.strings.size() - 1);
    }
    uint32_t qname(const std::string& package, const std::string& name, uint8_t kind = NS_Package) {
        f.namespaces.push_back(Namespace{kind, string(package)});
        Multiname m;
        m.kind = MN_QName;
        m.ns = uint32_t(f.namespaces.size() - 1);
        m.name = string(name);
        f.multinames.push_back(m);
        return uint32_t(f.multinames.size() - 1);
    }
    uint32_t method(const std::string& ownName = "") {
        MethodInfo m;
        if (!ownName.empty())
            m.name = string(ownName);
        f.methods.push_back(m);
        return uint32_t(f.methods.size() - 1);
    }
    Trait member(uint32_t name, uint8_t kind, uint32_t method) {
        Trait t;
        t.name = name;
        t.kind = kind;
        t.index = method;
        return t;
    }
    // A class with its constructor and class initializer; returns its index.
    size_t cls(const std::string& package, const std::string& name) {
        InstanceInfo i;
        i.name = qname(package, name);
        i.iinit = method();
        f.instances.push_back(i);
        ClassInfo c;
        c.cinit = method();
        f.classes.push_back(c);
        return f.instances.size() - 1;
    }
    void body(uint32_t method, std::vector<uint8_t> code) {
        MethodBody b;
        b.method = method;
        b.code = std::move(code);
        f.bodies.push_back(b);
    }

    AbcFile f;
};

TEST(FunctionNames, ComeFromTheClassAndMemberNames) {
    Block b;
    // Members of a class: constructor, class initializer, a method, the
    // two accessors of one property, a static method.
    size_t sprite = b.cls("zarvel.display", "Sprite");
    uint32_t startDrag = b.method(), getX = b.method(), setX = b.method(), polar = b.method();
    b.f.instances[sprite].traits = {b.member(b.qname("", "startDrag"), TK_Method, startDrag),
                                    b.member(b.qname("", "x"), TK_Getter, getX),
                                    b.member(b.qname("", "x"), TK_Setter, setX)};
    b.f.classes[sprite].traits = {b.member(b.qname("", "polar"), TK_Method, polar)};
    // Two classes of one short name: both are qualified by their package.
    size_t eventA = b.cls("a.b", "Event"), eventC = b.cls("c", "Event");
    // One member name in two namespaces: each takes its method number.
    size_t array = b.cls("", "Array");
    uint32_t join = b.method(), as3Join = b.method();
    b.f.instances[array].traits = {b.member(b.qname("", "join"), TK_Method, join),
                                   b.member(b.qname("http://as3/builtin", "join", NS_Namespace), TK_Method, as3Join)};
    // Names C++ has taken once their words are joined, characters no
    // identifier holds, a leading underscore, a leading digit.
    size_t thread = b.cls("", "thread");
    uint32_t local = b.method();
    b.f.instances[thread].traits = {b.member(b.qname("", "local"), TK_Method, local)};
    size_t size = b.cls("", "size");
    uint32_t t = b.method();
    b.f.instances[size].traits = {b.member(b.qname("", "t"), TK_Method, t)};
    size_t cafe = b.cls("", "Caf\xc3\xa9");
    uint32_t underscored = b.method();
    b.f.instances[cafe].traits = {b.member(b.qname("", "__proto__x"), TK_Method, underscored)};
    size_t digit = b.cls("", "3D");
    // The script: its initializer, a package-level function in the unnamed
    // package and one in a named package, and one named "invoke0" (the
    // name of aot's first invoker, taken only without a prefix).
    uint32_t init = b.method(), trace = b.method(), getTimer = b.method(), invoke0 = b.method();
    ScriptInfo script;
    script.init = init;
    script.traits = {b.member(b.qname("", "trace"), TK_Method, trace),
                     b.member(b.qname("zarvel.utils", "getTimer"), TK_Method, getTimer),
                     b.member(b.qname("", "invoke0"), TK_Method, invoke0)};
    b.f.scripts.push_back(script);
    // Closures: two made by Sprite's class initializer (one stored under a
    // name, one returned), one made by the first of them, and two nothing
    // makes (one with a name of its own).
    uint32_t stored = b.method(), returned = b.method(), inner = b.method(), orphan = b.method(),
             helper = b.method("helper");
    uint32_t joinName = b.qname("", "join");
    b.body(b.f.classes[sprite].cinit,
           {OP_newfunction, uint8_t(stored), OP_setproperty, uint8_t(joinName), OP_newfunction, uint8_t(returned),
            OP_returnvalue});
    b.body(stored, {OP_newfunction, uint8_t(inner), OP_returnvalue});

    std::vector<std::string> names = functionNames(b.f);
    ASSERT_EQ(names.size(), b.f.methods.size());
    auto num = [](uint32_t m) { return std::to_string(m); };
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {b.f.instances[sprite].iinit, "Sprite_new"},
        {b.f.classes[sprite].cinit, "Sprite_static_init"},
        {startDrag, "Sprite_startDrag"},
        {getX, "Sprite_get_x"},
        {setX, "Sprite_set_x"},
        {polar, "Sprite_static_polar"},
        {b.f.instances[eventA].iinit, "a_b_Event_new"},
        {b.f.classes[eventC].cinit, "c_Event_static_init"},
        {join, "Array_join_m" + num(join)},
        {as3Join, "Array_join_m" + num(as3Join)},
        {local, "thread_local_m" + num(local)},
        {t, "size_t_m" + num(t)},
        {b.f.instances[cafe].iinit, "Caf_new"},
        {underscored, "Caf_proto_x"},
        {b.f.instances[digit].iinit, "m" + num(b.f.instances[digit].iinit)},
        {init, "script_0_init"},
        {trace, "global_trace"},
        {getTimer, "zarvel_utils_getTimer"},
        {invoke0, "global_invoke0"},
        {stored, "Sprite_static_init_function_join"},
        {returned, "Sprite_static_init_function"},
        {inner, "Sprite_static_init_function_join_function"},
        {orphan, "m" + num(orphan)},
        {helper, "function_helper"},
    };
    for (const auto& [method, name] : expected)
        EXPECT_EQ(names[method], name) << "method " << method;
    // Every name is unique and an identifier that reserves nothing: no
    // double underscore, no leading underscore or digit.
    std::set<std::string> seen;
    for (const std::string& n : names) {
        EXPECT_TRUE(seen.insert(n).second) << n;
        ASSERT_FALSE(n.empty());
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(n[0]))) << n;
        EXPECT_EQ(n.find("__"), std::string::npos) << n;
        for (char c : n)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << n;
    }
    // The labels the comments carry say the same.
    std::vector<std::string> labels = methodLabels(b.f);
    EXPECT_EQ(labels[stored], "Sprite/static init/function join");
    EXPECT_EQ(labels[inner], "Sprite/static init/function join/function");
    EXPECT_EQ(labels[orphan], "method " + num(orphan));
    EXPECT_EQ(labels[helper], "function helper");
}

// A name that is taken keeps its method number, and a taken name with its
// number still taken (a member literally named so) falls back to mN.
TEST(FunctionNames, ANameAlreadyGivenFallsBackToTheMethodNumber) {
    Block b;
    size_t c = b.cls("", "C");
    uint32_t first = b.method(), second = b.method(), third = b.method();
    std::string clash = "f_m" + std::to_string(first);
    b.f.instances[c].traits = {b.member(b.qname("", "f"), TK_Method, first),
                               b.member(b.qname("ns", "f", NS_Namespace), TK_Method, second),
                               b.member(b.qname("", clash), TK_Method, third)};
    std::vector<std::string> names = functionNames(b.f);
    EXPECT_EQ(names[first], "C_f_m" + std::to_string(first));
    EXPECT_EQ(names[second], "C_f_m" + std::to_string(second));
    EXPECT_EQ(names[third], "m" + std::to_string(third));
}

}  // namespace
}  // namespace tuvo::aot
