#include "vm/builtins/ObjectEncodingClass.h"

#include "BuiltinClassNumbers.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

enum class DictionaryKeys { Strong, Weak };

ScriptObject* newDictionary(Toplevel* toplevel, DictionaryKeys keys) {
    ClassClosure* cls = toplevel->builtinClass(kClassDictionary);
    ScriptValue argv[2] = {cls->toValue(), boolToValue(keys == DictionaryKeys::Weak)};
    return objectOf(cls->construct(1, argv));
}

}  // namespace

void* ObjectEncodingClass::createClass(void* classTable) {
    auto* c = constructClassObject<ObjectEncodingClass>(classTable);
    c->createPrototype();
    return c;
}

ObjectEncodingClass::ObjectEncodingClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {}

ObjectEncodingClass::~ObjectEncodingClass() = default;

bool ObjectEncodingClass::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(dynamicPropertyWriter_.get());
    gc->markObject(aliases_.get());
    return ClassClosure::gcTrace(gc, cursor);
}

ObjectEncodingClass* ObjectEncodingClass::of(Toplevel* toplevel) {
    return static_cast<ObjectEncodingClass*>(toplevel->builtinClass(kClassObjectEncoding));
}

ScriptValue ObjectEncodingClass::dynamicPropertyWriter() const {
    return dynamicPropertyWriter_ ? dynamicPropertyWriter_->toValue() : kNullObject;
}

void ObjectEncodingClass::setDynamicPropertyWriter(ScriptValue writer) {
    dynamicPropertyWriter_.set(this, asObject(writer));
}

void ObjectEncodingClass::registerClassAlias(String* alias, ClassClosure* cls) {
    Toplevel* tl = toplevel();
    if (!aliases_)
        aliases_.set(this, newDictionary(tl, DictionaryKeys::Strong));
    // The class is held weakly: the one key of a weak-key Dictionary.
    ScriptObject* holder = newDictionary(tl, DictionaryKeys::Weak);
    holder->setKeyProperty(cls->toValue(), kTrueValue);
    aliases_->setKeyProperty(stringToValue(alias), holder->toValue());
    if (Traits* it = cls->instanceTraits())
        classAliases_[it] = alias;
}

ClassClosure* ObjectEncodingClass::lookupAlias(String* alias) {
    if (!aliases_ || !alias)
        return nullptr;
    ScriptValue key = stringToValue(alias);
    if (!aliases_->hasKeyProperty(key))
        return nullptr;
    ScriptObject* holder = asObject(aliases_->getKeyProperty(key));
    if (!holder)
        return nullptr;
    for (int32_t i = holder->nextNameIndex(0); i > 0; i = holder->nextNameIndex(i)) {
        ScriptObject* o = asObject(holder->nextName(i));
        if (ClassClosure* c = o ? o->asClassClosure() : nullptr)
            return c;
    }
    return nullptr;
}

ClassClosure* ObjectEncodingClass::classOfAlias(String* alias) {
    ClassClosure* c = alias && alias->length() ? lookupAlias(alias) : nullptr;
    return c ? c : toplevel()->objectClass();
}

String* ObjectEncodingClass::aliasOfClass(Traits* t) {
    String* empty = core()->internStringLatin1("");
    auto found = classAliases_.find(t);
    if (found == classAliases_.end())
        return empty;
    // The alias counts only while it still names this class (another
    // registration may have taken it, or the class may have died and its
    // Traits' memory been reused).
    ClassClosure* c = lookupAlias(found->second);
    return c && c->instanceTraits() == t ? found->second : empty;
}

void nativeClass_ObjectEncodingClass(NativeClassEntry& e) {
    describeNativeClass<ObjectEncodingClass, ScriptObject>(e, &ObjectEncodingClass::createClass);
}

// ---- natives ----

ScriptValue native_ObjectEncoding_get_dynamicPropertyWriter(MethodEnv* env, int32_t, ScriptValue*) {
    return ObjectEncodingClass::of(env->toplevel())->dynamicPropertyWriter();
}

ScriptValue native_ObjectEncoding_set_dynamicPropertyWriter(MethodEnv* env, int32_t, ScriptValue* argv) {
    ObjectEncodingClass::of(env->toplevel())->setDynamicPropertyWriter(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_global_registerClassAlias(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* tl = env->toplevel();
    ScriptObject* cls = asObject(argv[2]);
    if (!cls || !cls->asClassClosure())
        tl->raiseNullArgumentError("classObject");
    if (!isStringValue(argv[1]))
        tl->raiseNullArgumentError("aliasName");
    String* alias = env->core()->internString(stringOf(argv[1]));
    if (alias->length() == 0)
        tl->raiseArgumentErrorNamed(kErrorEmptyStringParameter, "aliasName");
    ObjectEncodingClass::of(tl)->registerClassAlias(alias, cls->asClassClosure());
    return kUndefinedValue;
}

ScriptValue native_global_getClassByAlias(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* tl = env->toplevel();
    if (!isStringValue(argv[1]))
        tl->raiseNullArgumentError("aliasName");
    String* alias = env->core()->internString(stringOf(argv[1]));
    if (alias->length() == 0)
        tl->raiseArgumentErrorNamed(kErrorEmptyStringParameter, "aliasName");
    ClassClosure* c = ObjectEncodingClass::of(tl)->lookupAlias(alias);
    if (!c)
        tl->raiseReferenceErrorNamed(kErrorClassNotFound, alias);
    return c->toValue();
}

}  // namespace tuvo
