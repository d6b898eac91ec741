/*
 * Maps declared ABC types to native C++ representations and writes the source text of the
 * functions that carry values across that boundary. One classification of type names decides
 * everything else: it gives the letters of a method's shape, and the shape gives the parameter
 * list of a body and the invoker that calls it with boxed arguments. The invoker reaches the body
 * through a cast function pointer, so both texts must list the same types in the same order.
 * Native entries go the other way, boxing typed arguments into an array for a handler.
 */
#include "tools/aot/MethodTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

Kind kindOfType(const AbcFile& f, uint32_t index) {
    // Index 0 is the ABC form of the untyped `*`; an index past the table is treated the same way,
    // so the lookup below stays in bounds.
    if (index == 0 || index >= f.multinames.size())
        return Kind::Value;
    const Multiname& m = f.multinames[index];
    // A parameterized type such as Vector.<int> is no QName and travels as an object pointer.
    if (m.kind != MN_QName)
        return Kind::Object;
    // The built-in names count only in the unnamed package: a class called `int` in a named
    // package or a private namespace stays Object.
    bool publicNs = m.ns < f.namespaces.size() && f.namespaces[m.ns].kind == NS_Package &&
                    abcString(f, f.namespaces[m.ns].name).empty();
    if (!publicNs)
        return Kind::Object;
    const std::string& n = abcString(f, m.name);
    if (n == "int") return Kind::Int;
    if (n == "uint") return Kind::Uint;
    if (n == "Boolean") return Kind::Boolean;
    if (n == "Number") return Kind::Number;
    if (n == "float") return Kind::Float;
    if (n == "String") return Kind::String;
    if (n == "Namespace") return Kind::Namespace;
    if (n == "Object" || n == "void" || n == "*") return Kind::Value;
    return Kind::Object;
}

bool startsAsZeros(const AbcFile& f, const Trait& t) {
    if (t.kind != TK_Slot && t.kind != TK_Const)
        return true;
    Kind k = kindOfType(f, t.index);
    // A nonzero value index means a declared default, and the answer is then false even if that
    // default is itself zero, as in `var n:int = 0`.
    return t.value == 0 && k != Kind::Value && k != Kind::Number && k != Kind::Float;
}

const char* cppType(Kind k) {
    switch (k) {
    case Kind::Int: case Kind::Boolean: return "int32_t";
    case Kind::Uint: return "uint32_t";
    case Kind::Number: return "double";
    case Kind::Float: return "float";
    case Kind::String: return "String*";
    case Kind::Namespace: return "Namespace*";
    case Kind::Object: return "ScriptObject*";
    default: return "ScriptValue";
    }
}

SignatureShape shapeOf(const AbcFile& f, uint32_t method) {
    // The method index is not checked here, so callers must pass one inside the table. For (int,
    // String):void the shape gets result 'A' and params "IS", so its key is "AIS", or "AIS+" with
    // a rest parameter.
    const MethodInfo& m = f.methods[method];
    SignatureShape s;
    s.result = kindOfType(f, m.returnType);
    for (uint32_t t : m.paramTypes)
        s.params += char(kindOfType(f, t));
    s.extra = (m.flags & (MF_NeedRest | MF_NeedArguments)) != 0;
    return s;
}

std::string bodyParameters(const SignatureShape& shape) {
    // Params "ID" with extra give: ScriptValue self, int32_t a1, double a2, ScriptValue* extra,
    // int32_t extraCount, MethodEnv* env. A change of order here needs the same change in
    // invokerSource, since the cast there hides a mismatch from the C++ compiler.
    std::string p = "ScriptValue self";
    for (size_t i = 0; i < shape.params.size(); ++i)
        p += std::string(", ") + cppType(Kind(shape.params[i])) + " a" + std::to_string(i + 1);
    if (shape.extra)
        p += ", ScriptValue* extra, int32_t extraCount";
    return p + ", MethodEnv* env";
}

std::string invokerSource(const SignatureShape& shape, const std::string& name) {
    std::string o = "ScriptValue " + name + "(MethodEnv* env, int32_t argc, ScriptValue* argv) {\n";
    // The cast to void keeps a shape without parameters, which never reads s, from drawing an
    // unused-variable warning.
    o += calls("    MethodShape* s = aotEnterInvoker(env, argc);\n    (void)s;\n");
    std::string types = "ScriptValue";
    std::string args = "argv[0]";
    // Each argument is converted in a statement of its own, so conversions run in declaration
    // order; C++ leaves the order unspecified among the arguments of one call. The receiver is
    // argv[0], hence the index i + 1.
    for (size_t i = 0; i < shape.params.size(); ++i) {
        Kind k = Kind(shape.params[i]);
        std::string n = "a" + std::to_string(i + 1);
        const char* fn = k == Kind::Int         ? routine("aotArgInt")
                         : k == Kind::Uint      ? routine("aotArgUint")
                         : k == Kind::Boolean   ? routine("aotArgBoolean")
                         : k == Kind::Number    ? routine("aotArgNumber")
                         : k == Kind::Float     ? routine("aotArgFloat")
                         : k == Kind::String    ? routine("aotArgString")
                         : k == Kind::Namespace ? routine("aotArgNamespace")
                         : k == Kind::Object    ? routine("aotArgObject")
                                                : routine("aotArgValue");
        o += std::string("    ") + cppType(k) + " " + n + " = " + fn + "(env, s, argc, argv, " +
             std::to_string(i + 1) + ");\n";
        types += std::string(", ") + cppType(k);
        args += ", " + n;
    }
    if (shape.extra) {
        size_t p = shape.params.size();
        types += ", ScriptValue*, int32_t";
        // argc leaves out the receiver: with two declared parameters and argc 5, the body gets
        // argv + 3 and a count of 3, covering argv[3] to argv[5].
        args += ", argv + " + std::to_string(p + 1) + ", argc - " + std::to_string(p);
    }
    types += ", MethodEnv*";
    args += ", env";
    o += std::string("    auto body = reinterpret_cast<") + cppType(shape.result) + " (*)(" + types +
         calls(")>(aotBodyOf(env));\n");
    std::string call = "body(" + args + ")";
    // The native result is boxed again by its kind; a Value result is already a ScriptValue and is
    // returned as it is.
    switch (shape.result) {
    case Kind::Int: o += calls("    return aotBoxInt(") + call + ");\n"; break;
    case Kind::Uint: o += calls("    return aotBoxUint(") + call + ");\n"; break;
    case Kind::Boolean: o += calls("    return aotBoxBoolean(") + call + ");\n"; break;
    case Kind::Number: o += calls("    return aotBoxDouble(env, ") + call + ");\n"; break;
    case Kind::Float: o += calls("    return aotBoxFloat(env, ") + call + ");\n"; break;
    case Kind::String: o += calls("    return aotBoxString(") + call + ");\n"; break;
    case Kind::Namespace: o += calls("    return aotBoxNamespace(") + call + ");\n"; break;
    case Kind::Object: o += calls("    return aotBoxObject(") + call + ");\n"; break;
    default: o += "    return " + call + ";\n"; break;
    }
    return o + "}\n";
}

std::string nativeEntryName(const std::string& kinds, size_t params) {
    // Both parts are needed to tell entries apart, because params sets the array size in the
    // generated code: "ID" with 3 gives nativeEntry_ID_3.
    return "nativeEntry_" + kinds + "_" + std::to_string(params);
}

std::string nativeEntrySource(const std::string& kinds, size_t params) {
    std::string o = "ScriptValue " + nativeEntryName(kinds, params) + "(ScriptValue self";
    std::string boxes = "self";
    for (size_t i = 0; i < kinds.size(); ++i) {
        Kind k = Kind(kinds[i]);
        std::string n = "a" + std::to_string(i + 1);
        o += std::string(", ") + cppType(k) + " " + n;
        switch (k) {
        case Kind::Int: boxes += calls(", aotBoxInt(") + n + ")"; break;
        case Kind::Uint: boxes += calls(", aotBoxUint(") + n + ")"; break;
        case Kind::Boolean: boxes += calls(", aotBoxBoolean(") + n + ")"; break;
        case Kind::Number: boxes += calls(", aotBoxDouble(env, ") + n + ")"; break;
        case Kind::Float: boxes += calls(", aotBoxFloat(env, ") + n + ")"; break;
        case Kind::String: boxes += calls(", aotBoxString(") + n + ")"; break;
        case Kind::Namespace: boxes += calls(", aotBoxNamespace(") + n + ")"; break;
        case Kind::Object: boxes += calls(", aotBoxObject(") + n + ")"; break;
        default: boxes += ", " + n; break;
        }
    }
    o += ", MethodEnv* env) {\n";
    // The array has room for the receiver and every declared parameter, so kinds must not be
    // longer than params, or the initializer would not compile. Kinds "ID" with params 3 give
    // argv[4] = {self, aotBoxInt(a1), aotBoxDouble(env, a2)}; the last element is
    // value-initialized, and the count passed on is 2, without the receiver. A braced list is
    // evaluated left to right, so boxing keeps argument order.
    o += "    ScriptValue argv[" + std::to_string(params + 1) + "] = {" + boxes + "};\n";
    o += calls("    return aotCallNativeTyped(env, ") + std::to_string(kinds.size()) + ", argv);\n}\n";
    return o;
}

}  // namespace tuvo::aot
