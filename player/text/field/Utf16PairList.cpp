/*
 * Links owned heap pairs at the head, and steps head_ past each pair before deleting it.
 */
#include "player/text/field/Utf16PairList.h"

namespace tuvo {

void Utf16PairList::push(const std::u16string& first, const std::u16string& second) {
    head_ = new Pair{first, second, head_};
    ++size_;
}

void Utf16PairList::clear() {
    while (Pair* p = head_) {
        head_ = p->next;
        delete p;
    }
    size_ = 0;
}

}  // namespace tuvo
