#include "vm/exec/TypeDescription.h"

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

Traits* describedTraits(Toplevel* toplevel, ScriptValue v) {
    ExecCore* core = toplevel->core();
    if (v == kUndefinedValue)
        return core->builtinTraits(kBuiltinVoid);
    if (isNull(v))
        return core->builtinTraits(kBuiltinNull);
    if (isIntegerValue(v) && integerPayload(v) >= -(int64_t(1) << 28) && integerPayload(v) < (int64_t(1) << 28))
        return core->builtinTraits(kBuiltinInt);
    return toplevel->traitsOfValue(v);
}

String* typeName(Toplevel* toplevel, Traits* t) {
    ExecCore* core = toplevel->core();
    if (!t)
        return core->internStringLatin1("*");
    // A class is named as its instances are: class Traits names end in "$"
    // (the instance name and "$" for script classes and vector
    // instantiations; Vector$int and its kin for the builtin vector
    // classes), so the instance Traits give the name where there are some.
    bool classSide = t->kind() == kTraitsClass || (t->kind() == kTraitsParameterized && t->instanceTraits());
    bool stripDollar = classSide;
    if (classSide && t->instanceTraits()) {
        t = t->instanceTraits();
        stripDollar = false;
    }
    TextBuffer buffer(core->gc());
    TextWriter w(&buffer);
    Multiname(t->ns(), t->name()).print(w);
    int32_t n = buffer.length();
    if (stripDollar && n > 0 && buffer.text()[n - 1] == '$')
        --n;
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), n);
}

String* describeTypeName(Toplevel* toplevel, ScriptValue v) { return typeName(toplevel, describedTraits(toplevel, v)); }

String* describeBaseName(Toplevel* toplevel, ScriptValue v) {
    Traits* t = describedTraits(toplevel, v);
    ScriptObject* o = asObject(v);
    if (ClassClosure* c = o ? o->asClassClosure() : nullptr)
        if (c->instanceTraits())
            t = c->instanceTraits();
    Traits* base = t ? t->base() : nullptr;
    if (!base || base == toplevel->core()->builtinTraits(kBuiltinClass))
        return nullptr;
    return typeName(toplevel, base);
}

}  // namespace tuvo
