// RegExp objects below the script level: compiled patterns shared through
// the core's cache, the trace of a pattern that does not compile, engine
// errors raised as Errors, and subjects with unpaired surrogates.
#include "vm/builtins/ErrorClass.h"
#include "vm/builtins/BooleanClass.h"
#include "vm/builtins/ClassClass.h"
#include "vm/builtins/FunctionClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/RegExpObject.h"
#include "vm/core/String.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/builtins/tests/NativeClassTestSupport.h"

namespace tuvo::test {
namespace {

class RegExpObjectTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        tb = makeBlock(kBuiltinClassCount);
        describeNativeClasses(*tb, {{kClassObject, nativeClass_ObjectClass},
                                    {kClassClass, nativeClass_ClassClass},
                                    {kClassFunction, nativeClass_FunctionClass},
                                    {kClassError, nativeClass_ErrorClass},
                                    {kClassRegExp, nativeClass_RegExpClass}});
        ASSERT_NE(boot(*tb), nullptr);
    }
    RegExpObject* make(String* source, String* flags) { return regExpClassOf(toplevel)->newRegExp(source, flags); }
    String* utf16(const std::u16string& s) { return core->newStringUTF16(s.data(), int32_t(s.size())); }
    int32_t search(RegExpObject* r, const std::u16string& subject) { return r->search(utf16(subject)); }
    std::unique_ptr<TestBlock> tb;
};

TEST_F(RegExpObjectTest, PatternsAreSharedByTheIdentityOfTheirStrings) {
    String* source = core->newStringLatin1("a+b");
    String* flags = core->newStringLatin1("gm");
    RegExpObject* a = make(source, flags);
    RegExpObject* b = make(source, flags);
    EXPECT_EQ(a->compiled(), b->compiled());
    EXPECT_TRUE(b->global());
    // Equal text in another string object is another key (one-character
    // strings are shared constants, so the flags here are two).
    RegExpObject* c = make(source, core->newStringLatin1("gm"));
    EXPECT_NE(c->compiled(), a->compiled());
    // Flags read from the source ("/" twice) are kept with the entry too.
    String* slashed = core->newStringLatin1("x/y/gi");
    RegExpObject* d = make(slashed, nullptr);
    RegExpObject* e = make(slashed, nullptr);
    EXPECT_EQ(d->compiled(), e->compiled());
    EXPECT_TRUE(e->global());
    EXPECT_NE(e->options() & kRegexCaseless, 0u);
    // A holder outlives the cache entry while a RegExp uses it.
    core->regExpCache().clear();
    gc->collect();
    EXPECT_EQ(search(a, u"xaab"), 1);
}

TEST_F(RegExpObjectTest, APatternThatDoesNotCompileIsTracedUnderItsSwitchAndNeverMatches) {
    TextBuffer out(gc);
    core->setConsoleStream(&out);
    RegExpObject* quiet = make(core->newStringLatin1("(a"), core->emptyString());
    EXPECT_STREQ(out.text(), "");
    core->setVerboseSwitches(kVerboseRegExp);
    RegExpObject* traced = make(core->newStringLatin1("[b"), core->emptyString());
    EXPECT_NE(std::string(out.text()).find("RegExp /[b/ does not compile: missing terminating ]"), std::string::npos)
        << out.text();
    core->setVerboseSwitches(0);
    core->setConsoleStream(nullptr);
    EXPECT_EQ(search(quiet, u"(a"), -1);
    EXPECT_EQ(search(traced, u"[b"), -1);
    EXPECT_TRUE(isNull(quiet->exec(core->newStringLatin1("(a"))));
}

TEST_F(RegExpObjectTest, EngineErrorsRaiseAnErrorAndOnlyNoMatchIsNoMatch) {
    RegExpObject* runaway = make(core->newStringLatin1("(a|aa)+$"), core->emptyString());
    std::u16string subject(46, u'a');
    subject.back() = u'b';
    EXPECT_EQ(errorOf([&] { search(runaway, subject); }), "Error 0");
    RegExpObject* plain = make(core->newStringLatin1("z"), core->emptyString());
    EXPECT_EQ(search(plain, subject), -1);
}

TEST_F(RegExpObjectTest, UnpairedSurrogatesKeepTheirPlaceAndSurviveReplacement) {
    // The engine sees U+FFFD for each unpaired unit; indices and pieces are
    // those of the string.
    RegExpObject* y = make(core->newStringLatin1("y"), core->emptyString());
    EXPECT_EQ(search(y, u"\xdc00\xd800y"), 2);
    String* replaced = y->replace(utf16(u"\xdc00y\xd800"), core->newStringLatin1("Z"));
    EXPECT_EQ(std::u16string(replaced->chars16(), size_t(replaced->length())), u"\xdc00Z\xd800");
    // A pattern of "any character" takes a pair whole and a lone unit alone.
    RegExpObject* any = make(core->newStringLatin1("."), core->newStringLatin1("g"));
    String* dashed = any->replace(utf16(u"\xd83d\xde00\xdc00"), core->newStringLatin1("-"));
    EXPECT_EQ(utf8(dashed), "--");
}

TEST_F(RegExpObjectTest, ADeeplyNestedPatternNearTheStackLimitRaisesTheStackOverflowError) {
    std::string deep = std::string(200, '(') + "a" + std::string(200, ')');
    char here;
    uintptr_t saved = core->stackLimit();
    // The compile's nesting runs into a limit a little below this frame.
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 16 * 1024);
    std::string error = errorOf([&] { make(core->newStringLatin1(deep.c_str()), core->emptyString()); });
    core->setStackLimit(saved);
    EXPECT_EQ(error, "Error 1023");
    // With room to spare the same pattern compiles and matches.
    EXPECT_EQ(search(make(core->newStringLatin1(deep.c_str()), core->emptyString()), u"xa"), 1);
}

}  // namespace
}  // namespace tuvo::test
