// The native half of zarvel.xml.XMLParser: a text's tokens from the VM's
// XML tokenizer, four array entries a token (type, value, empty,
// attributes), then the code the text ended with. The whole text is read
// at once: the tokenizer lives on the stack, where the collector finds the
// names it keeps.
#include <new>
#include <vector>

#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/XmlTextParser.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

class XMLParserClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) XMLParserClass(t);
    }
    explicit XMLParserClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {
        createPrototype();
    }
};

}  // namespace

void nativeClass_XMLParserClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&XMLParserClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(XMLParserClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

// With ignoreWhite, white space before every token is skipped (so a text
// keeps its trailing white space, and a blank run is no token).
ScriptValue native_XMLParser__tokenize(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* toplevel = env->toplevel();
    VMCore* core = env->core();
    String* source = isStringValue(argv[1]) ? stringOf(argv[1]) : core->newStringLatin1("");
    bool ignoreWhite = argv[2] == kTrueValue;
    ArrayObject* out = newArray(toplevel);
    XmlTextParser parser(core, source);
    parser.ignoreWhitespace = ignoreWhite;
    XmlTextToken token(core->gc());
    for (;;) {
        token.clear();
        int32_t code = parser.next(token);
        if (code != kXmlToken) {
            out->push(intToValue(code));
            break;
        }
        String* value = token.text;
        if (!value && token.endTag)
            value = core->newStringUTF16(token.endTag, int32_t(token.endTagLength));
        ScriptValue attributes = kNullObject;
        if (token.attributeCount() > 0) {
            ScriptObject* o = static_cast<ObjectClass*>(toplevel->objectClass())->createPlainObject();
            for (uint32_t i = 0; i < token.attributeCount(); ++i)
                toplevel->setPublicProperty(o->toValue(), core->internString(token.attributeName(i)),
                                            stringToValue(token.attributeValue(i)));
            attributes = o->toValue();
        }
        out->push(uintToValue(uint32_t(token.kind)));
        out->push(value ? stringToValue(value) : stringToValue(core->newStringLatin1("")));
        out->push(boolToValue(token.empty));
        out->push(attributes);
    }
    return out->toValue();
}

}  // namespace tuvo
