/*
 * Releasing a holder either deletes its outline or, once handed over, records it in the thread's
 * pass table, whose owning scope deletes it.
 */
#include "player/text/GlyphOutlineHolder.h"

namespace tuvo {

thread_local PassOutlines* passOutlineTable = nullptr;

void GlyphOutlineHolder::fill(std::unique_ptr<CsmGlyphOutline> outline) {
    // Must precede the flag reset, because the flags decide the old outline's fate.
    release();
    handedOver_ = recorded_ = false;
    outline_ = outline.release();
}

void GlyphOutlineHolder::release() {
    if (handedOver_) {
        // An explicit release is followed by the destructor's; recorded_ prevents a second entry
        // and thus a double delete.
        if (outline_ && passOutlineTable && !recorded_) {
            passOutlineTable->emplace(outline_->characterCode, outline_);
            recorded_ = true;
        }
        return;
    }
    delete outline_;
    outline_ = nullptr;
}

PassOutlineScope::PassOutlineScope() {
    if (!passOutlineTable) {
        passOutlineTable = &table_;
        owner_ = true;
    }
}

PassOutlineScope::~PassOutlineScope() {
    if (!owner_)
        return;
    passOutlineTable = nullptr;
    for (auto& entry : table_)
        delete entry.second;
}

CsmGlyphOutline* PassOutlineScope::find(uint32_t characterCode) const {
    // An inner scope's own table_ stays empty, so it searches the outer one.
    const PassOutlines* table = owner_ ? &table_ : passOutlineTable;
    if (!table)
        return nullptr;
    auto it = table->find(characterCode);
    return it == table->end() ? nullptr : it->second;
}

}  // namespace tuvo
