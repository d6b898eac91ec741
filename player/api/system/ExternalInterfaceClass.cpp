#include "player/api/system/ExternalInterfaceClass.h"

#include <cstdio>
#include <new>
#include <string>

#include "BuiltinClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/ExternalHost.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"
#include "vm/core/UtfConversions.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

const char kExternalInterfaceHelperScript[] =
    "function __zarvel__arrayToXML(obj) {\n"
    "  var s = \"<array>\";\n"
    "  for (var i = 0; i < obj.length; i++) {\n"
    "    s += \"<property id=\\\"\" + i + \"\\\">\" + __zarvel__toXML(obj[i]) + \"</property>\";\n"
    "  }\n"
    "  return s + \"</array>\";\n"
    "}\n"
    "function __zarvel__argumentsToXML(obj, index) {\n"
    "  var s = \"<arguments>\";\n"
    "  for (var i = index; i < obj.length; i++) {\n"
    "    s += __zarvel__toXML(obj[i]);\n"
    "  }\n"
    "  return s + \"</arguments>\";\n"
    "}\n"
    "function __zarvel__objectToXML(obj) {\n"
    "  var s = \"<object>\";\n"
    "  for (var prop in obj) {\n"
    "    s += \"<property id=\\\"\" + __zarvel__escapeXML(prop) + \"\\\">\" + __zarvel__toXML(obj[prop]) + "
    "\"</property>\";\n"
    "  }\n"
    "  return s + \"</object>\";\n"
    "}\n"
    "function __zarvel__escapeXML(s) {\n"
    "  return s.replace(/&/g, \"&amp;\").replace(/</g, \"&lt;\").replace(/>/g, \"&gt;\")."
    "replace(/\"/g, \"&quot;\").replace(/'/g, \"&apos;\");\n"
    "}\n"
    "function __zarvel__toXML(value) {\n"
    "  var type = typeof value;\n"
    "  if (type == \"string\") {\n"
    "    return \"<string>\" + __zarvel__escapeXML(value) + \"</string>\";\n"
    "  } else if (type == \"undefined\") {\n"
    "    return \"<undefined/>\";\n"
    "  } else if (type == \"number\") {\n"
    "    return \"<number>\" + value + \"</number>\";\n"
    "  } else if (value == null) {\n"
    "    return \"<null/>\";\n"
    "  } else if (type == \"boolean\") {\n"
    "    return value ? \"<true/>\" : \"<false/>\";\n"
    "  } else if (value instanceof Date) {\n"
    "    return \"<date>\" + value.getTime() + \"</date>\";\n"
    "  } else if (value instanceof Array) {\n"
    "    return __zarvel__arrayToXML(value);\n"
    "  } else if (type == \"object\") {\n"
    "    return __zarvel__objectToXML(value);\n"
    "  } else {\n"
    "    return \"<null/>\";\n"
    "  }\n"
    "}\n";

namespace {

PlayerVMCore* externalCoreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

std::string utf8Of(String* s) {
    std::u16string units(size_t(s->length()), u'\0');
    for (int32_t i = 0; i < s->length(); ++i)
        units[size_t(i)] = s->charAt(i);
    std::string out(size_t(utf16ToUtf8(units.data(), units.size(), nullptr, 0)), '\0');
    utf16ToUtf8(units.data(), units.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}

ScriptValue stringValueOf(MethodEnv* env, const std::string& utf8) {
    return stringToValue(env->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()),
                                                    int32_t(utf8.size())));
}

// The class object keeps the function the page's calls go to (the script
// half's dispatcher) and whether the page has its helper script.
class ExternalInterfaceClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ExternalInterfaceClass(t);
    }
    explicit ExternalInterfaceClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
        createPrototype();
    }
    bool gcTrace(GC* gc, size_t cursor) override {
        gc->markValue(callIn_.word());
        return ClassClosure::gcTrace(gc, cursor);
    }
    ValueMember callIn_;
    bool helperSent_ = false;
};

ExternalInterfaceClass* externalClassOf(ScriptValue receiver) {
    return static_cast<ExternalInterfaceClass*>(objectOf(receiver));
}

// Only the root player's content reaches the page.
ExternalInterfaceHost* hostFor(MethodEnv* env) {
    CorePlayer* player = externalCoreOf(env)->player();
    return player && player->isPrimaryPlayer() ? externalInterfaceHost() : nullptr;
}

void appendHex4(std::u16string& out, char16_t c) {
    char b[8];
    std::snprintf(b, sizeof b, "\\u%04X", unsigned(c));
    for (const char* p = b; *p; ++p)
        out.push_back(char16_t(*p));
}

ScriptValue quoted(MethodEnv* env, String* s) {
    std::u16string units(size_t(s->length()), u'\0');
    for (int32_t i = 0; i < s->length(); ++i)
        units[size_t(i)] = s->charAt(i);
    std::u16string q = quoteForJavaScript(units.data(), units.size());
    return stringToValue(env->core()->newStringUTF16(q.data(), int32_t(q.size())));
}

}  // namespace

// Every version's content gets the strict form: the legacy one left the
// backslash and the line separators as they were, which let a string end
// the page's literal early.
std::u16string quoteForJavaScript(const char16_t* units, size_t length) {
    std::u16string out;
    out.reserve(length + 2);
    out.push_back(u'"');
    for (size_t i = 0; i < length; ++i) {
        char16_t c = units[i];
        switch (c) {
        case u'\b': out += u"\\b"; break;
        case u'\t': out += u"\\t"; break;
        case u'\n': out += u"\\n"; break;
        case u'\f': out += u"\\f"; break;
        case u'\r': out += u"\\r"; break;
        case u'"': out += u"\\\""; break;
        case u'/': out += u"\\/"; break;
        case u'\\': out += u"\\\\"; break;
        default:
            if (c < 32 || c == 0x2028 || c == 0x2029)
                appendHex4(out, c);
            else
                out.push_back(c);
        }
    }
    out.push_back(u'"');
    return out;
}

void nativeClass_ExternalInterfaceClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ExternalInterfaceClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ExternalInterfaceClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_ExternalInterface_get_available(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(hostFor(env) != nullptr);
}

ScriptValue native_ExternalInterface_get_activeX(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }

ScriptValue native_ExternalInterface_get_objectID(MethodEnv* env, int32_t, ScriptValue*) {
    ExternalInterfaceHost* host = hostFor(env);
    std::string id = host ? host->objectId() : std::string();
    return id.empty() ? kNullObject : stringValueOf(env, id);
}

// The page gets the helper functions once; it need not answer.
ScriptValue native_ExternalInterface__initJS(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExternalInterfaceClass* self = externalClassOf(argv[0]);
    ExternalInterfaceHost* host = hostFor(env);
    if (self->helperSent_ || !host)
        return kUndefinedValue;
    self->helperSent_ = true;
    std::string ignored;
    host->evaluate(kExternalInterfaceHelperScript, &ignored);
    return kUndefinedValue;
}

ScriptValue native_ExternalInterface__evalJS(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = externalCoreOf(env)->player();
    if (player && player->contentError().isRaised())
        return kNullObject;
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("expression");
    std::string script = utf8Of(stringOf(argv[1]));
    ExternalInterfaceHost* host = hostFor(env);
    std::string answer;
    if (script.empty() || !host || !host->evaluate(script, &answer))
        return kNullObject;
    return stringValueOf(env, answer);
}

ScriptValue native_ExternalInterface__callOut(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("request");
    std::string request = utf8Of(stringOf(argv[1]));
    ExternalInterfaceHost* host = hostFor(env);
    std::string answer;
    if (request.empty() || !host || !host->callOut(request, &answer))
        return kNullObject;
    return stringValueOf(env, answer);
}

// The script half keeps the functions by name; the page's calls go to its
// dispatcher, the closure given here.
ScriptValue native_ExternalInterface__addCallback(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("name");
    ExternalInterfaceClass* self = externalClassOf(argv[0]);
    if (!isNullOrUndefined(argv[2]))
        self->callIn_.set(self, argv[2]);
    externalCoreOf(env)->setExternalInterfaceClass(self);
    if (ExternalInterfaceHost* host = hostFor(env))
        host->addCallback(utf8Of(stringOf(argv[1])));
    return kUndefinedValue;
}

ScriptValue native_ExternalInterface__quotedStringFromString(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("string");
    return quoted(env, stringOf(argv[1]));
}

ScriptValue native_ExternalInterface__quotedStringFromError(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("error");
    return quoted(env, env->core()->valueToString(argv[1]));
}

bool externalInterfaceCallIn(CorePlayer* player, const std::string& request, std::string* answer) {
    PlayerVMCore* core = player ? player->vmCore() : nullptr;
    auto* cls = core ? static_cast<ExternalInterfaceClass*>(core->externalInterfaceClass()) : nullptr;
    ScriptObject* function = cls && isObjectValue(cls->callIn_.word()) ? objectOf(cls->callIn_.word()) : nullptr;
    if (!function)
        return false;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        ScriptValue argv[2] = {kNullObject,
                               stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(request.data()),
                                                                 int32_t(request.size())))};
        ScriptValue result = callFunctionWithJitter(function, 1, argv);
        if (answer)
            *answer = isStringValue(result) ? utf8Of(stringOf(result)) : std::string();
        return true;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
        return false;
    }
}

}  // namespace tuvo
