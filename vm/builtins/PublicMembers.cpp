/*
 * Gathers the public names bound by a type and its base levels, then narrows them to the ones an
 * object coder writes. publicMembers walks the binding tables and looks up the metadata of each
 * name; serializedMembers filters that list and sorts it. The walk has to run from derived to
 * base, because the first binding met for a name is the one kept.
 */
#include "vm/builtins/PublicMembers.h"

#include <algorithm>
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
            // The insert comes last, so a name in a non-public namespace is not recorded and
            // cannot hide a public one of the same text in a base level.
            if (!ns || !ns->isPublic() || !seen.insert(table->keyAt(i)).second)
                continue;
            Binding binding = table->valueAt(i);
            uint32_t kind = bindingKind(binding);
            // Metadata is filed by slot for variables and constants and by method for the rest, so
            // the same index means different members in the two numberings.
            MemberIndex numbering = kind == kBindVar || kind == kBindConst ? MemberIndex::Slot : MemberIndex::Method;
            PublicMember m{table->keyAt(i), binding, marked(numbering, bindingIndex(binding)), false};
            // The setter of a pair sits one past its getter: a binding index of 6 has its setter
            // at 7.
            if (kind == kBindGetSet)
                m.setterTransient = marked(MemberIndex::Method, bindingIndex(binding) + 1);
            members.push_back(m);
        }
    }
    return members;
}

SerializedMembers serializedMembers(Traits* t, String* transientName) {
    std::vector<std::pair<uint64_t, String*>> found;
    for (const PublicMember& m : publicMembers(t, transientName)) {
        // The key puts the kind above the index: variable slot 9 gives 9, accessor 2 gives 2^32 +
        // 2, so variables sort first and the high half later tells the two apart.
        uint32_t kind = bindingKind(m.binding);
        if ((kind == kBindVar && !m.transient) || (kind == kBindGetSet && !m.transient && !m.setterTransient))
            found.push_back({uint64_t(kind == kBindVar ? 0 : 1) << 32 | bindingIndex(m.binding), m.name});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    SerializedMembers members;
    for (auto& f : found) {
        members.names.push_back(f.second);
        members.accessors.push_back(f.first >> 32 != 0);
    }
    return members;
}

}  // namespace tuvo
