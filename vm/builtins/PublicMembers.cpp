#include "vm/builtins/PublicMembers.h"

#include <unordered_set>

#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsMetadata.h"

namespace tuvo {

std::vector<PublicMember> publicMembers(Traits* t, String* transientName) {
    std::vector<PublicMember> members;
    std::unordered_set<String*> seen;
    TraitsMetadata* metadata = t->metadata();
    using MemberIndex = TraitsMetadata::MemberIndex;
    auto marked = [&](MemberIndex kind, uint32_t index) {
        if (!metadata)
            return false;
        AbcPool* pool = nullptr;
        const uint8_t* list = metadata->memberMetadata(kind, index, &pool);
        return list && pool && pool->hasMetadataNamed(list, transientName);
    };
    for (TraitsBindings* b = t->bindings(); b; b = b->base()) {
        MultinameBindingTable* table = b->names();
        if (!table)
            continue;
        for (uint32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
            Namespace* ns = table->namespaceAt(i);
            if (!ns || !ns->isPublic() || !seen.insert(table->keyAt(i)).second)
                continue;
            Binding binding = table->valueAt(i);
            uint32_t kind = bindingKind(binding);
            MemberIndex numbering = kind == kBindVar || kind == kBindConst ? MemberIndex::Slot : MemberIndex::Method;
            PublicMember m{table->keyAt(i), binding, marked(numbering, bindingIndex(binding)), false};
            if (kind == kBindGetSet)
                m.setterTransient = marked(MemberIndex::Method, bindingIndex(binding) + 1);
            members.push_back(m);
        }
    }
    return members;
}

}  // namespace tuvo
