// Date and TimeZone as script code sees them, on the builtin block: the
// class objects, their AS3 methods, accessors and prototype functions, with
// the zone pinned and the clock injected.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/TickClock.h"
#include "vm/builtins/TimeZoneClass.h"
#include "vm/builtins/tests/DateTestSupport.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"

namespace tuvo {
BuiltinBlock builtinBlock();
}

namespace tuvo::test {
namespace {

constexpr double kNaN = __builtin_nan("");

bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

class DateClassTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        ScriptValue failure = thrown([&] {
            core->initBuiltinPool(builtinBlock());
            toplevel = hold(core->initToplevel());
        });
        ASSERT_EQ(failure, 0u) << errorOf(failure);
        failure = thrown([&] {
            as3 = core->internNamespace(namespaceOf(global("AS3")));
            date = toplevel->builtinClass(kClassDate);
            timeZone = toplevel->builtinClass(kClassTimeZone);
        });
        ASSERT_EQ(failure, 0u) << describe(failure);
    }
    void TearDown() override {
        setLocalZoneOverride(nullptr);
        ObjectModelTest::TearDown();
    }

    // new Date(args...)
    ScriptValue make(std::vector<ScriptValue> args) {
        args.insert(args.begin(), date->toValue());
        return date->construct(int32_t(args.size()) - 1, args.data());
    }
    ScriptValue num(double d) { return core->doubleToValue(d); }
    // receiver.AS3::name(args...)
    ScriptValue callAS3(ScriptValue receiver, const char* name, std::vector<ScriptValue> args = {}) {
        args.insert(args.begin(), receiver);
        return objectOf(receiver)->callProperty(Multiname(as3, s(name)), int32_t(args.size()) - 1, args.data());
    }
    // receiver.name(args...) through the public names (accessors, prototype
    // functions).
    ScriptValue callPublic(ScriptValue receiver, const char* name, std::vector<ScriptValue> args = {}) {
        args.insert(args.begin(), receiver);
        return objectOf(receiver)->callProperty(pub(name), int32_t(args.size()) - 1, args.data());
    }
    // "Class id: message" of a thrown error.
    std::string describe(ScriptValue e) {
        if (!isObjectValue(e))
            return errorOf(e);
        ScriptValue m = toplevel->getPublicProperty(e, core->internStringLatin1("message"));
        return errorOf(e) + ": " + utf8(core->valueToString(m));
    }
    double number(ScriptValue v) { return core->valueToNumber(v); }
    std::string text(ScriptValue v) { return utf8(core->valueToString(v)); }

    Namespace* as3 = nullptr;
    ClassClosure* date = nullptr;
    ClassClosure* timeZone = nullptr;
};

TEST_F(DateClassTest, ClassBoots) {
    testing::ZoneScope zone("UTC");
    ScriptValue e = thrown([&] {
    ScriptValue d = make({num(0)});
    EXPECT_EQ(number(callPublic(d, "getTime")), 0);
    EXPECT_EQ(text(callPublic(d, "toString")), "Thu Jan 1 00:00:00 GMT+0000 1970");
    });
    EXPECT_EQ(e, 0u) << describe(e);
}

}  // namespace
}  // namespace tuvo::test
