#include "player/api/system/MemberNameIterator.h"

#include <new>

#include "PlayerClassNumbers.h"
#include "player/api/system/SamplerClassSupport.h"
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/QNameObject.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"

namespace tuvo {

void nativeClass_MemberNameIteratorClass(NativeClassEntry& e) { describeSamplerClass<MemberNameIteratorObject>(e); }

void* MemberNameIteratorObject::create(void* classObject) {
    return newSamplerInstance<MemberNameIteratorObject>(classObject);
}

bool MemberNameIteratorObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(level_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

MemberNameIteratorObject* MemberNameIteratorObject::make(PlayerTopScope* scope, Traits* traits) {
    ScriptValue argv[1] = {kUndefinedValue};
    auto* it = static_cast<MemberNameIteratorObject*>(
        asObject(scope->playerClass(kPlayerMemberNameIterator)->construct(0, argv)));
    it->level_.set(it, traits->bindings());
    it->ordinal_ = 0;
    return it;
}

int32_t MemberNameIteratorObject::nextNameIndex(int32_t index) {
    while (TraitsBindings* level = level_.get()) {
        uint32_t next = level->names() ? level->names()->nextIndex(ordinal_) : 0;
        if (next) {
            ordinal_ = next;
            return index + 1;
        }
        level_.set(this, level->base());
        ordinal_ = 0;
    }
    return 0;
}

ScriptValue MemberNameIteratorObject::nextName(int32_t index) { return intToValue(index - 1); }

ScriptValue MemberNameIteratorObject::nextValue(int32_t) {
    TraitsBindings* level = level_.get();
    if (!level || !ordinal_ || !level->names())
        return kUndefinedValue;
    MultinameBindingTable* names = level->names();
    return objectToValue(QNameObject::fromNamespaceAndName(toplevel(), names->namespaceAt(ordinal_),
                                                          stringToValue(names->keyAt(ordinal_)), NameKind::Element));
}

}  // namespace tuvo
