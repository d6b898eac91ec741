// The fixture of the E4X tree tests: a booted VM with the classes the
// parser's TypeErrors need, and helpers to parse and print through it.
#pragma once

#include <memory>
#include <string>

#include "vm/builtins/ErrorClass.h"
#include "vm/builtins/XmlPrinter.h"
#include "vm/builtins/XmlTextParser.h"
#include "vm/builtins/XmlTreeNode.h"
#include "vm/builtins/tests/NativeClassTestSupport.h"
#include "vm/core/String.h"

namespace tuvo::test {

class XmlTreeTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        tb = makeBlock(kBuiltinClassCount);
        describeNativeClasses(*tb, {{kClassObject, nativeClass_ObjectClass},
                                    {kClassClass, nativeClass_ClassClass},
                                    {kClassFunction, nativeClass_FunctionClass},
                                    {kClassError, nativeClass_ErrorClass}});
        ASSERT_NE(boot(*tb), nullptr);
    }
    String* str(const std::string& text) {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }
    XmlTreeNode* parse(const std::string& text, Namespace* wrapperNs = nullptr) {
        return hold(parseXmlTree(core, toplevel, str(text), settings, wrapperNs, core->publicNamespace()));
    }
    std::string print(const XmlTreeNode* node) {
        return utf8(XmlPrinter(core, settings, core->publicNamespace()).toXMLString(node));
    }
    std::string roundTrip(const std::string& text) { return print(parse(text)); }
    // "TypeError id" of a failing parse, "" when it succeeds.
    std::string parseError(const std::string& text) {
        ScriptValue e = thrown([&] { parse(text); });
        return e ? errorOf(e) : "";
    }
    Namespace* ns(const char* prefix, const char* uri) {
        return core->newNamespaceFromPrefixAndUri(s(prefix)->toValue(), s(uri)->toValue(), 0);
    }

    XmlSettings settings;
    std::unique_ptr<TestBlock> tb;
};

}  // namespace tuvo::test
